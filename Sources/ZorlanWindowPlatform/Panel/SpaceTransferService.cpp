/*
 * Translates the managed-display list and the per-window space lists into plain space ids.
 * `desktopLocations` and `userSpaces` walk down from the displays and share `userDesktopsOf`;
 * `onlyOnFullScreenSpaces` and `desktop` start from a window's `spaces` and then ask for the type
 * of the ids. Malformed entries are skipped singly and do not fail the whole list, so a missing id
 * can mean unreadable as well as absent.
 */
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

#include <algorithm>
#include <cctype>

#include "MacPlatform/PrivateSpaces.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"

namespace zorlan::SpaceTransferService {

namespace {

// The second key is tried only when the first holds no number, not when that number fails to
// convert.
std::optional<std::uint64_t> spaceIDOf(const mac::Dictionary& space) {
    const mac::Number* number = space.number("ManagedSpaceID");
    if (!number) number = space.number("id64");
    return number ? number->exactUInt64() : std::nullopt;
}

// An entry without a type is not taken for a user desktop, and full-screen spaces drop out here
// too.
bool isUserDesktop(const mac::Dictionary& space) {
    const mac::Number* type = space.number("type");
    return type && type->truncatedInt64() == mac::kSpaceTypeUser;
}

// The user desktops listed under "Spaces", in order; entries that are not dictionaries or lack a type or id are
// skipped.
std::vector<std::uint64_t> userDesktopsOf(const mac::Dictionary& display) {
    std::vector<std::uint64_t> result;
    const mac::Array* spaces = display.array("Spaces");
    if (!spaces) return result;
    for (const mac::Value& entry : *spaces) {
        const mac::Dictionary* space = entry.asDictionary();
        if (!space || !isUserDesktop(*space)) continue;
        if (const auto id = spaceIDOf(*space)) result.push_back(*id);
    }
    return result;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal is given no end for `b`.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Every screen is tried by UUID before the name "Main" falls back to the first screen in the list.
// Null means no match, and the caller then leaves that display out.
mac::ScreenRef screenFor(const std::string& identifier, const std::vector<mac::ScreenRef>& screens) {
    for (const mac::ScreenRef& screen : screens) {
        const auto uuid = displayUUID(*screen);
        if (uuid && equalIgnoringCase(*uuid, identifier)) return screen;
    }
    if (identifier == "Main" && !screens.empty()) return screens.front();
    return nullptr;
}

std::optional<std::uint64_t> currentSpaceOf(const mac::Dictionary& display) {
    const mac::Dictionary* current = display.dictionary("Current Space");
    if (!current) current = display.dictionary("CurrentSpace");
    return current ? spaceIDOf(*current) : std::nullopt;
}

}  // namespace

std::vector<DesktopLocation> desktopLocations() {
    std::vector<DesktopLocation> result;
    const auto screens = mac::System::current().screens().screens();
    const auto displays = VRNManagedDisplays();
    if (!displays) return result;
    for (const mac::Value& entry : *displays) {
        const mac::Dictionary* display = entry.asDictionary();
        if (!display) continue;
        const std::string* identifier = display->string("Display Identifier");
        if (!identifier) identifier = display->string("DisplayIdentifier");
        if (!identifier) continue;
        const mac::ScreenRef screen = screenFor(*identifier, screens);
        if (!screen) continue;
        const auto current = currentSpaceOf(*display);
        // With user desktops 3 and 4 and current space 4, only 4 is active. When the current space
        // is a full-screen one, or cannot be read, none of the display's desktops is marked
        // active.
        for (std::uint64_t space : userDesktopsOf(*display))
            result.push_back(DesktopLocation{space, screen, current && *current == space});
    }
    return result;
}

std::vector<std::uint64_t> spaces(std::uint32_t windowID) {
    std::vector<std::uint64_t> result;
    const auto list = VRNWindowSpaces(windowID);
    if (!list) return result;
    for (const mac::Value& entry : *list)
        if (const auto id = entry.uint64Value()) result.push_back(*id);
    return result;
}

bool onlyOnFullScreenSpaces(std::uint32_t windowID) {
    if (windowID == 0) return false;
    const std::vector<std::uint64_t> windowSpaces = spaces(windowID);
    // The emptiness test is needed because std::all_of is true for an empty list, which would turn
    // "cannot tell" into "full screen only".
    return !windowSpaces.empty() && std::all_of(windowSpaces.begin(), windowSpaces.end(), [](std::uint64_t space) {
        return VRNSpaceType(space) == mac::kSpaceTypeFullScreen;
    });
}

std::optional<std::uint64_t> desktop(std::uint32_t windowID) {
    const auto list = spaces(windowID);
    // One distinct space, however often it is listed.
    const auto other = [&](std::uint64_t space) { return space != list.front(); };
    // The list 5, 5 passes as desktop 5, while 5, 6 gives none. Emptiness is tested first, so
    // `front` is not reached on an empty list.
    if (list.empty() || std::any_of(list.begin(), list.end(), other)) return std::nullopt;
    const std::uint64_t only = list.front();
    if (VRNSpaceType(only) != mac::kSpaceTypeUser) return std::nullopt;
    return only;
}

// Being a set, the result loses display order and repeats; it suits membership tests, while
// `desktopLocations` keeps the order.
std::set<std::uint64_t> userSpaces() {
    std::set<std::uint64_t> result;
    const auto displays = VRNManagedDisplays();
    if (!displays) return result;
    for (const mac::Value& entry : *displays)
        if (const mac::Dictionary* display = entry.asDictionary())
            for (std::uint64_t space : userDesktopsOf(*display)) result.insert(space);
    return result;
}

// Goes from screen to screen number to UUID, and either step may fail. `screenFor` matches
// displays by this text, so a screen without it can be found only through the "Main" fallback.
std::optional<std::string> displayUUID(const mac::Screen& screen) {
    const auto number = mac::screenNumber(screen);
    if (!number) return std::nullopt;
    const auto uuid = mac::System::current().screens().displayUUID(*number);
    if (!uuid) return std::nullopt;
    return uuid->uuidString();
}

}  // namespace zorlan::SpaceTransferService
