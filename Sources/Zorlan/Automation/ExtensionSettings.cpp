#include "Zorlan/Automation/ExtensionSettings.hpp"

namespace zorlan {

ExtensionSettings::ExtensionSettings(UserDefaults& defaults, bool appliesToSystem)
    : preferences(ExtensionPreferences(defaults)), defaults_(defaults), appliesToSystem_(appliesToSystem) {}

ExtensionSettings& ExtensionSettings::shared() {
    static ExtensionSettings settings(UserDefaults::standard(), true);
    return settings;
}

std::vector<OfficeDocumentProvider> activeDocumentProviders() {
    return OfficeDocumentProvider::active(ExtensionSettings::shared().preferences.get());
}

}  // namespace zorlan
