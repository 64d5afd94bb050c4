#pragma once

#include <cstddef>
#include <string>

namespace zorlan {

class WorkspaceController;

// The bar under the card list while cards are multi-selected: the count, a spinner while the selected files are
// being added to a folder, the clear button and "Применить ко всем". The clear button always acts; the actions
// button only while the panel may act on its cards.
struct SelectionBarModel {
    static constexpr double rowSpacing = 4, spacing = 6, verticalPadding = 6;
    static constexpr double countPoints = 11, clearSymbolPoints = 10, clearSide = 20, actionsHeight = 24;
    static constexpr double backgroundOpacity = 0.055;
    static constexpr const char* clearSymbol = "xmark";

    bool present = false;  // absent, taking no room, while nothing is selected
    std::string countText;
    bool spinner = false;
    bool actionsEnabled = false;
    std::string clearHelp;
    std::string clearLabel;
    double horizontalPadding = 10;

    struct Inputs {
        std::size_t selected = 0;
        bool preparingSelectedFiles = false;
        bool stopped = false;
        bool mutatingDocuments = false;
        bool resizingPanel = false;
        bool workspaceAvailable = true;
        bool workspaceActive = true;
        bool compact = false;

        static Inputs of(const WorkspaceController& controller, bool compact);
    };
    static SelectionBarModel make(const Inputs& inputs);
    friend bool operator==(const SelectionBarModel&, const SelectionBarModel&) = default;
};

}  // namespace zorlan
