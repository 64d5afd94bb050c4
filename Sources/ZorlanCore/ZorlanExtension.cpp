/*
 * Maps each extension to its id, title and bundle ID, and keeps the set of enabled ids between a
 * defaults store and memory. Constructing from a store loads the set, setEnabled changes it in
 * memory only, and save writes it back.
 */
#include "ZorlanCore/ZorlanExtension.hpp"

#include "ZorlanFoundation/UserDefaults.hpp"

namespace zorlan {

std::string_view toString(ZorlanExtension extension) {
    switch (extension) {
        case ZorlanExtension::sublimeTabs:
            return "sublimeTabs";
    }
    return "sublimeTabs";
}

std::optional<ZorlanExtension> zorlanExtensionFromString(std::string_view rawValue) {
    // Compares against toString, so the spelling of an id lives in one place; the match is exact,
    // including case.
    for (ZorlanExtension extension : allZorlanExtensions)
        if (toString(extension) == rawValue) return extension;
    return std::nullopt;
}

std::string_view title(ZorlanExtension extension) {
    switch (extension) {
        case ZorlanExtension::sublimeTabs:
            return "Sublime Text";
    }
    return "";
}

std::string_view bundleID(ZorlanExtension extension) {
    switch (extension) {
        case ZorlanExtension::sublimeTabs:
            return "com.sublimetext.4";
    }
    return "";
}

ExtensionPreferences::ExtensionPreferences(const UserDefaults& defaults) {
    if (auto ids = defaults.stringArray(defaultsKey)) enabledIDs.insert(ids->begin(), ids->end());
}

bool ExtensionPreferences::isEnabled(ZorlanExtension extension) const {
    // The set's default ordering looks up only std::string keys, hence the conversion from the
    // view.
    return enabledIDs.contains(std::string(toString(extension)));
}

void ExtensionPreferences::setEnabled(bool enabled, ZorlanExtension extension) {
    if (enabled)
        enabledIDs.insert(std::string(toString(extension)));
    else
        enabledIDs.erase(std::string(toString(extension)));
}

void ExtensionPreferences::save(UserDefaults& defaults) const {
    // Starts from an empty array, so ids disabled since loading drop out of the stored value.
    Json ids = Json::array();
    for (const std::string& id : enabledIDs) ids.push_back(id);  // a std::set iterates in ascending order
    defaults.set(defaultsKey, std::move(ids));
}

}  // namespace zorlan
