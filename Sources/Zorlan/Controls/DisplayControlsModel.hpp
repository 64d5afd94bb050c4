#pragma once

#include <array>
#include <string>

#include "Zorlan/Controls/ColourRole.hpp"

namespace zorlan {

class WorkspaceController;

// One button of the display controls: a symbol in a 22-point square, blue on a blue tint when it shows the current
// value (with the selected trait), otherwise secondary on a faint grey ("Окна") or on nothing ("Карточки").
struct DisplayColumnButton {
    static constexpr double side = 22, cornerRadius = 5;

    int count = 1;
    std::string symbol;
    std::string label;       // help text and accessibility label
    std::string identifier;  // "window-columns-N" or "card-columns-N"
    double symbolPoints = 12;
    bool selected = false;
    bool enabled = true;
    Paint foreground;
    Paint background;

    friend bool operator==(const DisplayColumnButton&, const DisplayColumnButton&) = default;
};

// One group of three buttons with its title: beside them on one line, or above them (stacked) hugging the group's
// own side of the box: windows the leading side, cards the trailing one.
struct DisplayControlGroup {
    static constexpr double titlePoints = 9, buttonSpacing = 3, stackedSpacing = 2;

    std::string title;
    bool windows = true;
    std::array<DisplayColumnButton, 3> buttons;

    // The group's ideal width, given its title's width.
    static double idealWidth(double titleWidth, bool stacked);
    friend bool operator==(const DisplayControlGroup&, const DisplayControlGroup&) = default;
};

// The framed box of the display controls: how many columns the document windows take beside the panel and how many
// columns of cards the list shows. It renders the controller's values; the controller validates and stores a click.
struct DisplayControlsModel {
    static constexpr double groupSpacing = 6, twoLineSpacing = 3;
    static constexpr double horizontalPadding = 6, verticalPadding = 4;
    static constexpr double cornerRadius = 7, fillOpacity = 0.02, borderOpacity = 0.05, borderWidth = 1;

    // The first of these whose ideal width fits: both groups on one line, both with their titles stacked above the
    // buttons, or two lines (windows leading above cards trailing), which always serves.
    enum class Arrangement { oneLine, stackedTitles, twoLines };

    DisplayControlGroup windows;
    DisplayControlGroup cards;
    std::string label;  // the box's accessibility label

    struct Inputs {
        int windowColumnCount = 1;
        int columnCount = 1;
        bool mutatingDocuments = false;

        static Inputs of(const WorkspaceController& controller);
    };
    static DisplayControlsModel make(const Inputs& inputs);

    // `contentWidth` is the width offered to the box less its padding; the title widths are as drawn.
    static Arrangement arrangement(double contentWidth, double windowsTitleWidth, double cardsTitleWidth);
    friend bool operator==(const DisplayControlsModel&, const DisplayControlsModel&) = default;
};

// A click on a button: the controller's setter for its group, with the button's count.
void chooseDisplayColumns(WorkspaceController& controller, bool windows, int count);

}  // namespace zorlan
