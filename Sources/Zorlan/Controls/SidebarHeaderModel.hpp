#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Zorlan/Controls/HostViewBuilder.hpp"

namespace zorlan {

class WorkspaceController;

// The top row of the side panel: the program's name over the instance's subtitle, the host's mode switch (regular
// width only) and the settings button. The leading inset keeps the title clear of the window's own buttons, which
// sit in the same area under the transparent title bar.
struct SidebarHeaderModel {
    static constexpr double spacing = 6, titleSpacing = 2;
    static constexpr double compactTitlePoints = 12, regularTitlePoints = 13, subtitlePoints = 9;
    static constexpr double compactLeading = 50, regularLeading = 52, compactTrailing = 10, regularTrailing = 12;
    static constexpr double verticalPadding = 8;
    static constexpr double settingsSide = 26, settingsSymbolPoints = 13, settingsHoverOpacity = 0.06;
    static constexpr const char* settingsSymbol = "gearshape";

    std::string title;
    double titlePoints = regularTitlePoints;
    std::string subtitle;
    std::string subtitleHelp;  // the screen's name
    bool showsModeSwitch = false;
    // The host's builder of the switch while it shows; a new builder makes a new switch.
    std::shared_ptr<const HostViewBuilder> modeSwitch;
    std::string settingsLabel;  // help text and accessibility label of the settings button
    double leading = regularLeading;
    double trailing = regularTrailing;

    struct Inputs {
        bool compact = false;
        std::string instanceSubtitle{};
        std::string screenName{};
        std::shared_ptr<const HostViewBuilder> modeSwitch{};  // the one the host installed, if any

        static Inputs of(const WorkspaceController& controller, bool compact);
    };
    static SidebarHeaderModel make(const Inputs& inputs);
    friend bool operator==(const SidebarHeaderModel&, const SidebarHeaderModel&) = default;
};

// What the header's settings button does.
struct SidebarHeaderActions {
    std::function<void()> showSettings;
};

// The header's actions on a panel, each acting while the panel lives.
SidebarHeaderActions panelHeaderActions(std::weak_ptr<WorkspaceController> controller);

// Which long document operation the action box shows progress for: at most one, collecting before opening a saved
// set before closing documents.
enum class SidebarProgressKind { none, collecting, opening, closing };

// The progress row under the action buttons: a spinner, the operation's text as the controller publishes it (it may
// be empty; the row still shows) and "Остановить". The stop button of collecting and closing answers Escape; the
// opening row's does not.
struct SidebarProgressRow {
    static constexpr double padding = 8, spacing = 6, textPoints = 10;

    SidebarProgressKind kind = SidebarProgressKind::none;
    std::string text;
    std::string stopTitle;
    bool stopAnswersEscape = false;

    friend bool operator==(const SidebarProgressRow&, const SidebarProgressRow&) = default;
};

// The action box's content: the Finder button, a 26-point divider and "Собрать все окна" side by side, then the
// progress row of a running operation.
struct ActionControlsModel {
    static constexpr double rowSpacing = 4, dividerHeight = 26;
    static constexpr const char* finderPath = "/System/Library/CoreServices/Finder.app";
    static constexpr const char* collectSymbol = "arrow.down.left.and.arrow.up.right";

    bool finderEnabled = true;
    bool collectEnabled = true;
    std::string collectTitle;
    std::string collectHelp;
    std::string collectHint;
    SidebarProgressRow progress;

    struct Inputs {
        bool mutatingDocuments = false;
        bool accessibilityAllowed = false;
        bool anyKindEnabled = false;
        bool collectingWindows = false;
        bool openingSavedSet = false;
        bool closingDocuments = false;
        std::string collectionProgress{};
        std::string saveCloseProgress{};

        static Inputs of(const WorkspaceController& controller);
    };
    static ActionControlsModel make(const Inputs& inputs);
    friend bool operator==(const ActionControlsModel&, const ActionControlsModel&) = default;
};

// What the action box's controls do. `stop` stops the operation the panel shows progress for when it is pressed.
struct ActionControlsActions {
    std::function<void()> openFinder;
    std::function<void()> collectAllWindows;
    std::function<void()> stop;
};

// The action box's actions on a panel, each acting while the panel lives; what the panel shows when the stop is
// pressed decides which operation it stops.
ActionControlsActions panelActionControlsActions(std::weak_ptr<WorkspaceController> controller);

// The stop button of a progress row: cancels the stored collection or close task (nothing when none is stored), or
// ends a folder's opening by showing «Все».
void stopSidebarOperation(WorkspaceController& controller, SidebarProgressKind kind);

}  // namespace zorlan
