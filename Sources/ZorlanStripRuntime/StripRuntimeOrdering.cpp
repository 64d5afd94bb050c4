/*
 * Pure helpers that turn the runtime's hash maps and process lists into fixed orders, lookups and
 * filtered copies, so that hash iteration order does not decide what the user or a log sees. They
 * keep no state and hand back new values, which leaves the caller's maps untouched. Sorting by
 * window number is shared by the two diagnostic listings, while collection has its own order
 * because windows already in the strip must hold their places. The two hint functions are halves
 * of one step: one filters what was read again, the other lays fresh hints over remembered ones.
 */
#include "ZorlanStripRuntime/StripRuntimeOrdering.hpp"

#include <algorithm>
#include <tuple>

namespace zorlan::StripRuntimeOrdering {

std::vector<NativeWindowSnapshot> collectionOrder(std::vector<NativeWindowSnapshot> gathered,
                                                  std::span<const StripScrollWindow> windows) {
    std::unordered_map<WindowToken, std::size_t> positions;
    // A token listed twice keeps its first index, the same position indexOf would give for it.
    for (std::size_t i = 0; i < windows.size(); ++i) positions.try_emplace(windows[i].identity.token, i);
    const auto position = [&](const NativeWindowSnapshot& s) -> std::optional<std::size_t> {
        const auto found = positions.find(s.identity.token);
        return found == positions.end() ? std::nullopt : std::optional(found->second);
    };
    // With a strip of [B, A] and gathered A, C at x 300, D at x 100 and B, the result is B, A, D,
    // C. The sort is stable, so new windows equal in both x and window number stay in the order
    // they were gathered.
    std::ranges::stable_sort(gathered, [&](const NativeWindowSnapshot& a, const NativeWindowSnapshot& b) {
        const auto pa = position(a);
        const auto pb = position(b);
        if (pa && pb) return *pa < *pb;
        // Exactly one of the two is in the strip here, and that one goes first wherever it stands
        // on screen.
        if (pa || pb) return pa.has_value();
        if (a.frame.x != b.frame.x) return a.frame.x < b.frame.x;
        return a.identity.windowID < b.identity.windowID;
    });
    return gathered;
}

std::vector<NativeWindowIdentity> exitOrder(const std::unordered_map<WindowToken, NativeWindowIdentity>& exitOwned) {
    std::vector<NativeWindowIdentity> identities;
    identities.reserve(exitOwned.size());
    for (const auto& [token, identity] : exitOwned) identities.push_back(identity);
    std::ranges::sort(identities, [](const NativeWindowIdentity& a, const NativeWindowIdentity& b) {
        // The token settles equal window numbers; without it their order would follow the map's
        // iteration and could differ between runs.
        return std::tie(a.windowID, a.token.rawValue) < std::tie(b.windowID, b.token.rawValue);
    });
    return identities;
}

std::unordered_map<std::int32_t, std::string> applicationLabels(std::span<const StripCatalogProcess> processes) {
    std::unordered_map<std::int32_t, std::string> labels;
    for (const auto& process : processes) {
        if (labels.contains(process.processID)) continue;
        labels.emplace(process.processID,
                       process.bundleIdentifier ? *process.bundleIdentifier : process.bundleURL.lastPathComponent());
    }
    return labels;
}

namespace {

// Both diagnostic listings end here, so a window has the same rank relative to its neighbours
// whether one process or the whole catalog is listed.
std::vector<NativeWindowSnapshot> sortedByWindowNumber(std::vector<NativeWindowSnapshot> windows) {
    std::ranges::sort(windows, [](const NativeWindowSnapshot& a, const NativeWindowSnapshot& b) {
        return std::tie(a.identity.windowID, a.identity.token.rawValue) <
               std::tie(b.identity.windowID, b.identity.token.rawValue);
    });
    return windows;
}

}  // namespace

std::vector<NativeWindowSnapshot> byWindowNumber(const Snapshots& snapshots) {
    std::vector<NativeWindowSnapshot> windows;
    windows.reserve(snapshots.size());
    for (const auto& [token, snapshot] : snapshots) windows.push_back(snapshot);
    return sortedByWindowNumber(std::move(windows));
}

std::vector<NativeWindowSnapshot> windowsOfProcess(const Snapshots& snapshots, std::int32_t processID) {
    std::vector<NativeWindowSnapshot> windows;
    for (const auto& [token, snapshot] : snapshots)
        if (snapshot.identity.processID == processID) windows.push_back(snapshot);
    return sortedByWindowNumber(std::move(windows));
}

Snapshots stripScoped(const Snapshots& snapshots, const ScopeAdmission& admission,
                      const std::optional<NativePlacementContext>& context) {
    // The context is dereferenced for each window below, so its absence has to be settled first.
    if (!admission || !context) return snapshots;
    Snapshots scoped;
    for (const auto& [token, snapshot] : snapshots)
        if (admission(snapshot, *context)) scoped.emplace(token, snapshot);
    return scoped;
}

std::unordered_map<WindowToken, bool> survivingResizeCapabilities(
    const std::unordered_map<WindowToken, bool>& resizeCapabilities, std::span<const StripScrollWindow> windows) {
    std::unordered_map<WindowToken, bool> kept;
    for (const auto& window : windows) {
        const auto found = resizeCapabilities.find(window.identity.token);
        // A window without a recorded capability gets no entry, which keeps "not recorded" apart
        // from a recorded false.
        if (found != resizeCapabilities.end()) kept.insert(*found);
    }
    return kept;
}

std::optional<std::size_t> indexOf(std::span<const StripScrollWindow> windows, const WindowToken& token) {
    const auto found =
        std::ranges::find_if(windows, [&](const StripScrollWindow& w) { return w.identity.token == token; });
    if (found == windows.end()) return std::nullopt;
    return static_cast<std::size_t>(found - windows.begin());
}

std::unordered_map<std::int32_t, std::optional<std::string>> bundleIdentifiers(
    std::span<const StripCatalogProcess> processes) {
    std::unordered_map<std::int32_t, std::optional<std::string>> identifiers;
    for (const auto& process : processes) identifiers.try_emplace(process.processID, process.bundleIdentifier);
    return identifiers;
}

Hints documentHints(const Hints& fresh) {
    Hints kept;
    for (const auto& [token, hint] : fresh)
        if (hint.document) kept.emplace(token, hint);
    return kept;
}

Hints mergedHints(Hints remembered, const Hints& fresh) {
    // Replacement is by whole hint, not field by field; tokens absent from the fresh map keep what
    // was remembered.
    for (const auto& [token, hint] : fresh) remembered.insert_or_assign(token, hint);
    return remembered;
}

}  // namespace zorlan::StripRuntimeOrdering
