/*
 * Turns the controller's two column counts and its document operation state into what the display
 * controls box draws, and passes clicks back. Inputs::of copies the values out of the controller,
 * make builds both groups from that copy, and arrangement picks a layout from the title widths. A
 * click goes through chooseDisplayColumns to the controller and leaves an existing model
 * untouched, so a new count shows only in a model made from fresh inputs.
 */
#include "Zorlan/Controls/DisplayControlsModel.hpp"

#include <algorithm>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

struct DisplayButtonRow {
    const char* symbol;
    const char* label;
};

constexpr DisplayButtonRow displayWindowButtons[] = {
    {"rectangle", "Одно окно на всю область"},
    {"rectangle.split.2x1", "Два окна рядом"},
    {"rectangle.split.3x1", "Три окна рядом"},
};
constexpr DisplayButtonRow displayCardButtons[] = {
    {"rectangle.grid.1x2", "Одна колонка"},
    {"square.grid.2x2", "Две колонки"},
    {"square.grid.3x3", "Три колонки"},
};

// Row N of the chosen table becomes the button for N + 1 columns, so the order of the rows decides
// what a button sets, and both tables need three rows. A current value outside 1 to 3 leaves all
// three buttons unselected.
DisplayControlGroup displayGroup(bool windows, int current, bool enabled) {
    DisplayControlGroup group;
    group.windows = windows;
    group.title = L(windows ? "Окна" : "Карточки");
    const auto& rows = windows ? displayWindowButtons : displayCardButtons;
    for (int index = 0; index < 3; ++index) {
        DisplayColumnButton& button = group.buttons[std::size_t(index)];
        button.count = index + 1;
        button.symbol = rows[index].symbol;
        button.label = L(rows[index].label);
        button.identifier = (windows ? "window-columns-" : "card-columns-") + std::to_string(button.count);
        button.symbolPoints = windows ? 12 : 11;
        button.selected = current == button.count;
        button.enabled = enabled;
        button.foreground = button.selected ? Paint::ofKind(SystemColor::blue) : Paint::of(ColourRole::secondary);
        if (button.selected)
            button.background = Paint::ofKind(SystemColor::blue, 0.1);
        else
            button.background = windows ? Paint::of(ColourRole::primary, 0.035) : Paint::none();
    }
    return group;
}

}  // namespace

double DisplayControlGroup::idealWidth(double titleWidth, bool stacked) {
    // Three 22-point buttons and two 3-point gaps take 72 points. A 40-point title needs 40 + 3 +
    // 72 = 115 points beside them but 72 above them, where it costs width only once it is wider
    // than the buttons.
    const double buttonsWidth = 3 * DisplayColumnButton::side + 2 * buttonSpacing;
    if (stacked) return std::max(titleWidth, buttonsWidth);
    return titleWidth + buttonSpacing + buttonsWidth;
}

DisplayControlsModel::Inputs DisplayControlsModel::Inputs::of(const WorkspaceController& controller) {
    return Inputs{.windowColumnCount = *controller.windowColumnCount,
                  .columnCount = *controller.columnCount,
                  .mutatingDocuments = controller.mutatingDocuments()};
}

DisplayControlsModel DisplayControlsModel::make(const Inputs& inputs) {
    DisplayControlsModel model;
    // The window columns would change the layout under a running document operation; the card columns only change
    // the panel's own list.
    model.windows = displayGroup(true, inputs.windowColumnCount, !inputs.mutatingDocuments);
    model.cards = displayGroup(false, inputs.columnCount, true);
    model.label = L("Настройки отображения");
    return model;
}

DisplayControlsModel::Arrangement DisplayControlsModel::arrangement(double contentWidth, double windowsTitleWidth,
                                                                    double cardsTitleWidth) {
    // Side by side with a flexible space of no minimum between them: two spacings.
    const auto line = [&](bool stacked) {
        return DisplayControlGroup::idealWidth(windowsTitleWidth, stacked) + 2 * groupSpacing +
               DisplayControlGroup::idealWidth(cardsTitleWidth, stacked);
    };
    // With titles of 30 and 50 points, one line needs 105 + 12 + 125 = 242 points and stacked
    // titles 72 + 12 + 72 = 156. So a content width of 242 gives oneLine, 200 gives stackedTitles
    // and 150 gives twoLines.
    if (line(false) <= contentWidth) return Arrangement::oneLine;
    if (line(true) <= contentWidth) return Arrangement::stackedTitles;
    return Arrangement::twoLines;
}

void chooseDisplayColumns(WorkspaceController& controller, bool windows, int count) {
    if (windows)
        controller.setWindowColumnCount(count);
    else
        controller.setColumnCount(count);
}

}  // namespace zorlan
