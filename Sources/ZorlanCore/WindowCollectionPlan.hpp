#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan {

// One window offered for collection, as the collection service read it.
struct CollectionWindowCandidate {
    std::uint32_t id = 0;  // window-server number; 0 means unknown
    std::string title;
    std::vector<std::uint64_t> spaces;  // the desktops the window stands on
    bool knownDocument = false;
    bool hasSheet = false;
    bool fullScreen = false;
    bool managedByOtherInstance = false;

    friend bool operator==(const CollectionWindowCandidate&, const CollectionWindowCandidate&) = default;
};

// Why a window stays where it is. The order of the cases is the order in which the plan tests them.
enum class CollectionExclusion {
    serviceWindow,
    unknownDocument,
    modalWindow,
    fullScreen,
    sharedOrUnknownSpace,
    managedByOtherInstance,
};

std::string_view toString(CollectionExclusion exclusion);
std::optional<CollectionExclusion> collectionExclusionFromString(std::string_view rawValue);

// Sorts the windows a collection found into those that may be moved onto the panel's desktop and those that must
// stay, each with its reason. Takes plain values, returns plain values, never fails, reads no clock.
struct WindowCollectionPlan {
    WindowCollectionPlan(std::span<const CollectionWindowCandidate> candidates,
                         const std::set<std::uint64_t>& userSpaces, const std::set<std::string>& serviceWindowTitles);

    std::vector<std::uint32_t> eligible;  // in candidate order
    std::map<std::uint32_t, CollectionExclusion> excluded;

    friend bool operator==(const WindowCollectionPlan&, const WindowCollectionPlan&) = default;
};

}  // namespace zorlan
