/*
 * Picks one display's entry out of the managed-display list and turns its user desktops into
 * identities, and separately reads the boot session. Decoding first settles on a single matching
 * entry, then checks the shape of its desktop list, then converts desktop by desktop. Doubt about
 * the list as a whole gives an empty result, while a single desktop that cannot be used is
 * skipped.
 */
#include "ZorlanSpaces/NativeWorkspaceIdentity.hpp"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/Hashing.hpp"

namespace zorlan {

namespace {

const std::string* displayIdentifier(const mac::Dictionary& entry) {
    if (const std::string* identifier = entry.string("Display Identifier")) return identifier;
    return entry.string("DisplayIdentifier");
}

bool matches(const mac::Dictionary& entry, const std::optional<Uuid>& displayUUID, bool primary) {
    const std::string* identifier = displayIdentifier(entry);
    if (!identifier) return false;
    // Testing displayUUID first matters: otherwise an identifier that is no UUID could compare
    // equal to an absent displayUUID and match the wrong display.
    if (displayUUID && Uuid::parse(*identifier) == displayUUID) return true;
    return primary && *identifier == "Main";
}

// A Space id must be a whole number above 0 that fits in 64 bits unsigned. A huge value such as 1e30 passes the
// other tests but has no 64-bit counterpart, so it drops the Space too.
std::optional<std::uint64_t> spaceID(const mac::Dictionary& space) {
    const mac::Number* number = space.number("ManagedSpaceID");
    // The second key is tried when the first holds no number. A first number that fails the tests
    // below is not replaced by the second.
    if (!number) number = space.number("id64");
    if (!number) return std::nullopt;
    const double value = number->doubleValue();
    if (!std::isfinite(value) || value <= 0 || value != std::floor(value)) return std::nullopt;
    return number->exactUInt64();
}

std::optional<NativeWorkspaceIdentity> identity(const mac::Dictionary& space, std::uint32_t displayID,
                                                const std::optional<Uuid>& displayUUID) {
    const mac::Number* type = space.number("type");
    if (!type || type->truncatedInt64() != 0) return std::nullopt;  // user desktops only
    const auto id = spaceID(space);
    if (!id) return std::nullopt;
    // A missing or unreadable UUID does not drop the desktop; it stays usable through its live
    // Space id.
    std::optional<Uuid> spaceUUID;
    if (const std::string* text = space.string("uuid")) spaceUUID = Uuid::parse(*text);
    return NativeWorkspaceIdentity{displayID, *id, displayUUID, spaceUUID};
}

const mac::ProcessWideKey bootSessionOnce{"NativeWorkspaceIdentity.bootSession"};
constexpr const char* kBootSessionName = "kern.bootsessionuuid";

// Asks for the size first, then for the value. The size must leave room for one character and the
// terminating zero, and the upper bound keeps the buffer small.
std::optional<Uuid> readBootSession(mac::System& system) {
    const mac::ProcessInfo& info = system.processInfo();
    std::size_t size = 0;
    if (info.sysctlByName(kBootSessionName, nullptr, &size) != 0) return std::nullopt;
    if (size < 2 || size > 255) return std::nullopt;  // the size counts the terminating zero
    std::string buffer(size, '\0');
    std::size_t length = size;
    if (info.sysctlByName(kBootSessionName, buffer.data(), &length) != 0) return std::nullopt;
    // Read up to the first zero, and never past the buffer when the value brings none.
    return Uuid::parse(std::string_view(buffer.data(), strnlen(buffer.data(), buffer.size())));
}

}  // namespace

std::vector<NativeWorkspaceIdentity> NativeWorkspaceIdentity::decode(std::span<const mac::Dictionary> entries,
                                                                     std::uint32_t displayID,
                                                                     const std::optional<Uuid>& displayUUID,
                                                                     bool primary) {
    if (displayID == 0) return {};

    const mac::Dictionary* entry = nullptr;
    for (const mac::Dictionary& candidate : entries) {
        if (!matches(candidate, displayUUID, primary)) continue;
        if (entry) return {};  // two entries claim the display: neither is trusted
        entry = &candidate;
    }
    if (!entry) return {};

    const mac::Array* spaces = entry->array("Spaces");
    if (!spaces || spaces->size() > maxSpacesPerDisplay) return {};
    // One entry that is no dictionary rejects the whole list. This pass also lets the loop below
    // dereference asDictionary without a test.
    for (const mac::Value& space : *spaces)
        if (!space.asDictionary()) return {};

    std::vector<NativeWorkspaceIdentity> result;
    std::set<std::uint64_t> ids;
    std::set<Uuid> uuids;
    for (const mac::Value& space : *spaces) {
        auto decoded = identity(*space.asDictionary(), displayID, displayUUID);
        if (!decoded) continue;
        // Duplicates are looked for among the user desktops kept so far; a skipped desktop adds
        // nothing to either set. Desktops without a UUID cannot clash by UUID.
        if (!ids.insert(decoded->spaceID).second) return {};
        if (decoded->spaceUUID && !uuids.insert(*decoded->spaceUUID).second) return {};
        result.push_back(*decoded);
    }
    return result;
}

std::optional<Uuid> NativeWorkspaceIdentity::bootSession() {
    mac::System& system = mac::System::current();
    // The stored value is itself optional, so a failed read is kept as "none" and not tried again.
    return *system.processWide<std::optional<Uuid>>(bootSessionOnce, [&system] { return readBootSession(system); });
}

}  // namespace zorlan

std::size_t std::hash<zorlan::NativeWorkspaceIdentity>::operator()(
    const zorlan::NativeWorkspaceIdentity& identity) const noexcept {
    std::size_t seed = std::hash<std::uint32_t>{}(identity.displayID);
    const auto mix = [&seed](std::size_t value) { zorlan::hashCombine(seed, value); };
    mix(std::hash<std::uint64_t>{}(identity.spaceID));
    // An absent UUID mixes in a fixed value. Every field that equality compares goes into the
    // seed, so equal identities hash alike.
    mix(identity.displayUUID ? std::hash<zorlan::Uuid>{}(*identity.displayUUID) : 0x5bd1e995);
    mix(identity.spaceUUID ? std::hash<zorlan::Uuid>{}(*identity.spaceUUID) : 0x5bd1e995);
    return seed;
}
