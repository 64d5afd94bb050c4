#pragma once

class QPushButton;

namespace zorlan::ui {

// The look of a window's or a sheet's default button, one for every window of the program: as a Mac draws it, white
// text on the accent colour in a rounded bezel, darker while pressed; disabled, it is a plain button. Only the look:
// the window decides which key presses it (most answer Return themselves).
void useDefaultButtonLook(QPushButton& button);

}  // namespace zorlan::ui
