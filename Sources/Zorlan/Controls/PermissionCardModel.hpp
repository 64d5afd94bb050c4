#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Controls/ColourRole.hpp"

namespace zorlan {

// One permission line of the permission card: a check mark in green when granted, an empty circle in the secondary
// style when not; its accessibility label says which.
struct PermissionStatusLine {
    static constexpr double textPoints = 10;

    std::string title;  // shown as given
    bool allowed = false;
    std::string symbol;
    ColourRole colour = ColourRole::secondary;
    std::string accessibilityLabel;

    static PermissionStatusLine make(const std::string& title, bool allowed);
    friend bool operator==(const PermissionStatusLine&, const PermissionStatusLine&) = default;
};

// The card at the top of the card list while the panel lacks a permission its display needs: which permissions are
// granted (screen recording only while cards show thumbnails), what to do, the progress of a running setup step, the
// setup button (disabled while a step runs), the links to the privacy settings and to the help, and the help itself
// while it is open.
struct PermissionCardModel {
    static constexpr double spacing = 10, padding = 12, cornerRadius = 12, fillOpacity = 0.035;
    static constexpr double titlePoints = 12, explanationPoints = 11, progressPoints = 10, progressSpacing = 6;
    static constexpr double setupPoints = 11, linkPoints = 10, helpPoints = 10;

    std::string title;
    std::vector<PermissionStatusLine> statuses;
    std::string explanation;
    std::optional<std::string> progress;  // the setup step that runs, shown as given
    std::string setupTitle;
    bool setupEnabled = true;
    std::string settingsTitle;
    std::string helpToggleTitle;
    bool helpVisible = false;
    std::string helpText;
    std::string showCopyTitle;
    std::string checkTitle;

    static PermissionCardModel make(bool accessibilityAllowed, bool captureAllowed, bool thumbnails,
                                    const std::optional<std::string>& requestDescription, bool helpVisible);
};

}  // namespace zorlan
