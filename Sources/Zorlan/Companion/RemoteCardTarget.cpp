/*
 * Builds the text key that names a published card between catalogs and decides whether a target
 * built later still stands for that card, comparing its fields, its configuration and its native
 * identity.
 */
#include "Zorlan/Companion/RemoteCardTarget.hpp"

namespace zorlan {

std::string RemoteCardTarget::key() const {
    if (!card.savedOnly && !card.isApplicationShortcut) return "window:" + std::to_string(card.id);
    std::string configured = "default";
    // The card's own rule wins over the inherited one, and without either the part reads
    // "default". Saved file 3 with no rule and no opening application gives "file:3:default:",
    // with an empty last part.
    if (configuration && configuration->rule && configuration->rule->application)
        configured = configuration->rule->application->bundleID;
    else if (configuration && configuration->inheritedRule && configuration->inheritedRule->application)
        configured = configuration->inheritedRule->application->bundleID;
    const std::string opening = card.openingApplication ? card.openingApplication->bundleID : std::string();
    return "file:" + std::to_string(card.savedFileID.value_or(card.id)) + ":" + configured + ":" + opening;
}

bool RemoteCardTarget::matches(const RemoteCardTarget& other) const {
    const OfficeDocument& a = card;
    const OfficeDocument& b = other.card;
    return a.id == b.id && a.windowID == b.windowID && a.kind == b.kind && a.fileURL == b.fileURL &&
           a.savedFileID == b.savedFileID && a.savedOnly == b.savedOnly && a.fullScreen == b.fullScreen &&
           a.title == b.title && a.applicationBundleID == b.applicationBundleID &&
           configuration == other.configuration && nativeIdentity == other.nativeIdentity;
}

}  // namespace zorlan
