#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanCore/DocumentGroup.hpp"

namespace zorlan {

class WorkspaceController;

// How the group jump bar lays itself out: a scrolling row of titled buttons or a grid of icon buttons, how many grid
// columns, and whether the document count shows beside them. A pure function of the compact switch, the panel's
// width W, the number of groups n and the count's text.
struct GroupJumpLayout {
    static constexpr double titledWidth = 370;  // from this width a few groups fit with their titles
    static constexpr std::size_t titledGroupLimit = 6;
    static constexpr double cellStride = 28;  // an icon cell and its spacing
    static constexpr double summaryCharacterWidth = 6.2, summaryPadding = 12, summaryGap = 4;

    bool titled = true;
    int columns = 1;
    bool summaryShown = true;
    double pad = 10;       // the bar's horizontal padding
    double reserved = 0;   // what the shown count takes beside the grid

    // The estimate of the count's width the thresholds use, whatever width the text really takes.
    static double summaryWidth(std::string_view summary);
    static GroupJumpLayout make(bool compact, double width, std::size_t groups, std::string_view summary);
    friend bool operator==(const GroupJumpLayout&, const GroupJumpLayout&) = default;
};

// The bar's document count: every card of the tab, or during a search the matching ones over all of them.
struct GroupJumpSummary {
    static constexpr double fontPoints = 10, horizontalPadding = 6, verticalPadding = 2, fillOpacity = 0.055;

    std::string text;
    std::string accessibilityLabel;

    static GroupJumpSummary make(std::size_t total, std::optional<std::size_t> matching);
    friend bool operator==(const GroupJumpSummary&, const GroupJumpSummary&) = default;
};

// One group's button: its icon and, in the titled row, its title.
struct GroupJumpButton {
    static constexpr double iconSide = 14, spacing = 4, titlePoints = 10, horizontalPadding = 5, minimumHeight = 26;
    static constexpr double cornerRadius = 5, fillOpacity = 0.035, hoverOpacity = 0.07;

    DocumentGroup group;
    std::string title;
    std::string help;  // also the accessibility label

    friend bool operator==(const GroupJumpButton&, const GroupJumpButton&) = default;
};

// What the bar shows for a panel now: a button per group of the shown tab that has a card matching the search, in
// group order, and the count.
struct GroupJumpBarModel {
    static constexpr double spacing = 4, bottomPadding = 5, gridMinimumColumn = 24;

    std::vector<GroupJumpButton> buttons;
    GroupJumpSummary summary;

    static GroupJumpBarModel of(const WorkspaceController& controller);
    friend bool operator==(const GroupJumpBarModel&, const GroupJumpBarModel&) = default;
};

}  // namespace zorlan
