#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanCore/OfficeDocumentProvider.hpp"
#include "ZorlanCore/ZorlanExtension.hpp"
#include "ZorlanFoundation/Published.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"

namespace zorlan {

// The application-wide extension settings: which extensions are on, read once from the defaults. Main thread only.
class ExtensionSettings {
public:
    ExtensionSettings(UserDefaults& defaults, bool appliesToSystem);

    // Made on first use with the standard defaults.
    static ExtensionSettings& shared();

    Published<ExtensionPreferences> preferences;
    Published<std::optional<std::string>> error;  // the editor bridge's last installation error
    UserDefaults& defaults() const { return defaults_; }
    bool appliesToSystem() const { return appliesToSystem_; }

private:
    UserDefaults& defaults_;
    bool appliesToSystem_;
};

// The document providers the window readers use, by the shared settings; computed afresh on every call.
std::vector<OfficeDocumentProvider> activeDocumentProviders();

}  // namespace zorlan
