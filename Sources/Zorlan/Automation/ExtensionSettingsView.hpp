#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanCore/ZorlanExtension.hpp"

namespace zorlan {

class ExtensionSettings;

// The settings section "Расширения" as its widget draws it: one card per extension with its switch, the editor
// bridge's installation error, a note while switching is blocked, and "Готово". Read afresh on every call; the
// settings' `objectWillChange` says when any panel's busy state may have changed it. Main thread only.
struct ExtensionSettingsView {
    struct Card {
        ZorlanExtension extension = ZorlanExtension::sublimeTabs;
        std::string title;     // shown as it stands
        std::string bundleID;  // whose application icon the card shows
        std::string identifier;  // "extension-" and the id
        bool on = false;
        bool enabled = true;
    };

    ExtensionSettings& settings;
    std::function<void()> done;

    std::vector<Card> cards() const;
    std::optional<std::string> error() const;
    bool showsBusyNote() const;
    // The switch was moved; a refusal (a panel is busy) leaves the stored value, which the next drawing shows.
    void setEnabled(ZorlanExtension extension, bool on) const;
};

}  // namespace zorlan
