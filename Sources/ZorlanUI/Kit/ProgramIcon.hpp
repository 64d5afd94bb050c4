#pragma once

#include <QIcon>

namespace zorlan::ui {

// The program's own icon, the one its Dock tile shows: a white "Z" on an indigo rounded square, drawn sharp at any
// size. Wherever the program shows its icon (the About panel, the sign-in window, its alerts) it shows this one.
QIcon programIcon();

}  // namespace zorlan::ui
