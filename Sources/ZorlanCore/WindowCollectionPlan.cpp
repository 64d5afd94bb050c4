/*
 * Splits candidate windows into ids that may be moved and ids that stay, the latter each with one
 * reason. The constructor walks the candidates once and passes each usable one to verdict, where
 * the first test that applies decides the reason. One table serves both directions of the text
 * conversion, so a name written by toString reads back as the same case.
 */
#include "ZorlanCore/WindowCollectionPlan.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

constexpr std::array<std::pair<CollectionExclusion, std::string_view>, 6> rawValues{{
    {CollectionExclusion::serviceWindow, "serviceWindow"},
    {CollectionExclusion::unknownDocument, "unknownDocument"},
    {CollectionExclusion::modalWindow, "modalWindow"},
    {CollectionExclusion::fullScreen, "fullScreen"},
    {CollectionExclusion::sharedOrUnknownSpace, "sharedOrUnknownSpace"},
    {CollectionExclusion::managedByOtherInstance, "managedByOtherInstance"},
}};

std::optional<CollectionExclusion> verdict(const CollectionWindowCandidate& candidate,
                                           const std::set<std::uint64_t>& userSpaces,
                                           const std::set<std::string>& serviceWindowTitles) {
    // A known document skips both title tests, so it can be eligible with an empty title or one
    // that matches a service window.
    if (!candidate.knownDocument) {
        const std::string title = trimmed(candidate.title);
        if (serviceWindowTitles.contains(title)) return CollectionExclusion::serviceWindow;
        if (title.empty()) return CollectionExclusion::unknownDocument;
    }
    if (candidate.hasSheet) return CollectionExclusion::modalWindow;
    if (candidate.fullScreen) return CollectionExclusion::fullScreen;
    // This test has to precede the any_of below, which is false for an empty list and would let a
    // window with no known desktop through.
    if (candidate.spaces.empty()) return CollectionExclusion::sharedOrUnknownSpace;
    // A desktop that is not an ordinary user desktop is a full-screen one (or one we cannot move windows onto).
    const bool offUserSpace =
        std::ranges::any_of(candidate.spaces, [&](std::uint64_t space) { return !userSpaces.contains(space); });
    if (offUserSpace) return CollectionExclusion::fullScreen;
    // By now every listed desktop is a user desktop. With user spaces 1 and 2, a window on 1 and 2
    // stops here as shared, while one on 1 and 9 has already been excluded as full screen.
    if (candidate.spaces.size() > 1) return CollectionExclusion::sharedOrUnknownSpace;
    if (candidate.managedByOtherInstance) return CollectionExclusion::managedByOtherInstance;
    return std::nullopt;
}

}  // namespace

std::string_view toString(CollectionExclusion exclusion) {
    for (const auto& [value, raw] : rawValues)
        if (value == exclusion) return raw;
    return {};
}

std::optional<CollectionExclusion> collectionExclusionFromString(std::string_view rawValue) {
    for (const auto& [value, raw] : rawValues)
        if (raw == rawValue) return value;
    return std::nullopt;
}

WindowCollectionPlan::WindowCollectionPlan(std::span<const CollectionWindowCandidate> candidates,
                                           const std::set<std::uint64_t>& userSpaces,
                                           const std::set<std::string>& serviceWindowTitles) {
    std::set<std::uint32_t> seen;
    for (const auto& candidate : candidates) {
        // An unknown number cannot be moved or reported; a repeated number was judged at its first occurrence.
        if (candidate.id == 0 || !seen.insert(candidate.id).second) continue;
        if (auto reason = verdict(candidate, userSpaces, serviceWindowTitles))
            excluded.emplace(candidate.id, *reason);
        else
            eligible.push_back(candidate.id);
    }
}

}  // namespace zorlan
