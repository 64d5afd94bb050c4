#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Panel/WorkspaceSeams.hpp"
#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanCore/OpeningApplication.hpp"
#include "ZorlanCore/PanelGeometry.hpp"
#include "ZorlanCore/WorkspacePreferences.hpp"

namespace zorlan {

class WorkspaceController;

// A panel instance's settings window as its widget draws it: the section picker, the window's size, what the
// general and file-opening sections show, and what their controls and the root's reactions call. Everything is read
// from the instance on each call; nothing is kept. Main thread only.
struct SettingsModel {
    static constexpr double width = 470, margin = 20, spacing = 14;
    static constexpr double maximumHeight = 650, screenAllowance = 100;
    static constexpr double generalSpacing = 18, openingSpacing = 14;

    struct SectionItem {
        SettingsSection section;
        std::string label;
    };

    // The general section ("Общие").
    struct General {
        static constexpr int minimumPercent = 15, maximumPercent = 50;
        bool showsHostHeader = false;
        // The companion link's block shows in every build, in the state the link is in: in a build whose link does
        // not run, it waits for the account.
        std::string statusTitle;
        // Asks for the icons view while cards show as thumbnails (the companion works with icons only).
        std::string statusDetail;
        bool showsRetry = false;  // absent exactly while the link is online
        CardDisplayMode cardDisplayMode = CardDisplayMode::icons;
        bool showsGroupNavigation = false;
        PanelEdge panelEdge = PanelEdge::left;
        int widthPercent = 15;
        std::string widthText;       // "23%"
        bool panelControlsEnabled = true;  // the edge and width blocks, off while documents are being changed
        bool showsBusyNote = false;
    };

    // One entry of a group's application menu: none stands for the system's choice.
    struct OpeningEntry {
        std::optional<OpeningApplication> application;
        std::string title;
        bool enabled = true;
    };
    struct OpeningRow {
        static constexpr double minimumHeight = 38, iconSide = 17, titleWidth = 90, spacing = 8, inset = 10;
        DocumentGroup group = DocumentGroup::word();
        std::string title;
        std::string identifier;          // "opening-default-" and the group key
        std::string accessibilityLabel;  // "Приложение для …"
        std::optional<OpeningApplication> current;
        std::vector<OpeningEntry> entries;
        std::size_t selected = 0;  // the entry showing `current`
    };
    // The file-opening section ("Открытие файлов").
    struct OpeningDefaults {
        std::vector<OpeningRow> rows;
        bool enabled = true;  // off while documents are being changed or the folders cannot be written
    };

    WorkspaceController& controller;

    static std::vector<SectionItem> sections();
    // The content height: the main screen's visible height less 100, at most 650 (650 without a screen).
    static double contentHeight(std::optional<double> mainScreenVisibleHeight);
    // The main screen's visible height now; none without screens.
    static std::optional<double> mainScreenVisibleHeight();
    // The width fraction as a whole percentage, halves away from zero.
    static int widthPercent(double fraction);

    // Every text the link's detail line can show: the request for the icons view and each state's explanation.
    // The line keeps room for the tallest, so the controls under it stay put when the text changes.
    static std::vector<std::string> statusDetailTexts();

    General generalSettings() const;
    OpeningDefaults openingDefaults() const;

    // The picker chose `section`.
    void choose(SettingsSection section) const;
    // The shown section changed: the opening section asks for the applications its menus list, once per switch.
    void sectionChanged(SettingsSection section) const;
    // The program resigned active: a group-header drag it interrupted leaves no dimmed header or bar behind.
    void applicationResignedActive() const;

    void retryConnection() const;
    // The width slider: editing begins, the value moves (whole percent), editing ends.
    void beginWidthEditing() const;
    void widthChanged(int percent) const;
    void endWidthEditing() const;
    // An entry of a group's menu was chosen; a disabled entry or one past the end does nothing.
    void chooseOpeningDefault(const OpeningRow& row, std::size_t entry) const;
    void done() const;
};

}  // namespace zorlan
