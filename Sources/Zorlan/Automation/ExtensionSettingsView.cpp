/*
 * Builds the section's cards, error and busy note from the live settings and passes switch moves
 * back to them, keeping no copy of its own.
 */
#include "Zorlan/Automation/ExtensionSettingsView.hpp"

#include "Zorlan/Automation/ExtensionSettings.hpp"

namespace zorlan {

std::vector<ExtensionSettingsView::Card> ExtensionSettingsView::cards() const {
    std::vector<Card> cards;
    // Asked once before the loop, so all cards of one drawing agree on whether they can be
    // switched.
    const bool canChange = settings.canChange();
    for (const ZorlanExtension extension : allZorlanExtensions) {
        cards.push_back({extension, std::string(title(extension)), std::string(bundleID(extension)),
                         "extension-" + std::string(toString(extension)), settings.preferences->isEnabled(extension),
                         canChange});
    }
    return cards;
}

std::optional<std::string> ExtensionSettingsView::error() const {
    return settings.error.get();
}

bool ExtensionSettingsView::showsBusyNote() const {
    return !settings.canChange();
}

void ExtensionSettingsView::setEnabled(ZorlanExtension extension, bool on) const {
    (void)settings.setEnabled(on, extension);
}

}  // namespace zorlan
