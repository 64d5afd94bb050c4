/*
 * Pairs editor windows with native window numbers in successive passes: remembered pairs, the
 * focused pair, unique paths, then unique names. Each later pass adds only pairs whose two sides
 * are still open, so earlier passes take precedence. The passes share `result` and `claimed`,
 * which must change together to keep the mapping one-to-one.
 */
#include "ZorlanCore/EditorWindowMapping.hpp"

#include <vector>

namespace zorlan::EditorWindowMapping {

namespace {

// The single holder of each text, or none where two or more hold it.
template <typename Key>
std::map<std::string, std::optional<Key>> uniqueHolders(const std::vector<std::pair<Key, std::string>>& entries) {
    std::map<std::string, std::optional<Key>> holders;
    for (const auto& [key, text] : entries) {
        // A shared text keeps its slot with an empty holder, so a third holder cannot pass for the
        // only one. Entries 1:a, 2:b, 3:a give a no holder and b the holder 2.
        auto [slot, inserted] = holders.try_emplace(text, key);
        if (!inserted) slot->second.reset();
    }
    return holders;
}

}  // namespace

std::map<std::int64_t, std::uint32_t> reconcile(const std::map<std::int64_t, std::uint32_t>& known,
                                                const std::map<std::int64_t, std::string>& editorPaths,
                                                const std::map<std::uint32_t, std::string>& nativePaths,
                                                const std::set<std::uint32_t>& liveNativeIDs,
                                                std::optional<std::pair<std::int64_t, std::uint32_t>> focusedPair,
                                                const std::map<std::int64_t, std::string>& editorNames,
                                                const std::map<std::uint32_t, std::string>& nativeNames) {
    std::map<std::int64_t, std::uint32_t> result;
    std::map<std::uint32_t, int> claims;  // window number → number of editor windows claiming it

    // Remembered pairs survive a vanished window number: the window may be on another desktop for a moment.
    for (const auto& [editor, number] : known) {
        if (!editorPaths.contains(editor)) continue;
        result.emplace(editor, number);
        // Counted only after the existence check, so a pair left over from a closed editor window
        // does not spoil the claim of one that still exists.
        ++claims[number];
    }
    // A window number claimed twice means the memory is wrong for all of its claimants.
    std::erase_if(result, [&](const auto& pair) { return claims[pair.second] > 1; });

    // Gathered after the conflicting pairs are gone, which reopens their number: if 1 and 2 both
    // remembered window 7, both pairs are dropped and a later pass may assign 7 again.
    std::set<std::uint32_t> claimed;
    for (const auto& [editor, number] : result) claimed.insert(number);
    // Call this only after `free` has agreed: emplace keeps an existing entry, yet `claimed` would
    // still take the new number.
    const auto pair = [&](std::int64_t editor, std::uint32_t number) {
        result.emplace(editor, number);
        claimed.insert(number);
    };
    const auto free = [&](std::int64_t editor, std::uint32_t number) {
        return !result.contains(editor) && !claimed.contains(number);
    };

    if (focusedPair) {
        const auto [editor, number] = *focusedPair;
        if (free(editor, number) && liveNativeIDs.contains(number)) {
            const auto editorPath = editorPaths.find(editor);
            const auto nativePath = nativePaths.find(number);
            // A missing entry differs from an empty path. Two missing entries pair, and so do two
            // empty paths, but an empty path against a missing entry does not.
            const bool neither = editorPath == editorPaths.end() && nativePath == nativePaths.end();
            const bool same = editorPath != editorPaths.end() && nativePath != nativePaths.end() &&
                              editorPath->second == nativePath->second;
            if (neither || same) pair(editor, number);
        }
    }

    {
        // Uniqueness is counted over all windows, including those already paired, so a path held
        // by two editor windows stays unresolved here even when one of them is mapped.
        const auto editors =
            uniqueHolders(std::vector<std::pair<std::int64_t, std::string>>(editorPaths.begin(), editorPaths.end()));
        const auto natives =
            uniqueHolders(std::vector<std::pair<std::uint32_t, std::string>>(nativePaths.begin(), nativePaths.end()));
        for (const auto& [path, editor] : editors) {
            if (path.empty() || !editor) continue;
            const auto native = natives.find(path);
            if (native == natives.end() || !native->second) continue;
            if (free(*editor, *native->second)) pair(*editor, *native->second);
        }
    }

    {
        // Only windows listed with an empty path compete by name. One with a real path, or with no
        // path entry, is left out and does not make a name ambiguous.
        std::vector<std::pair<std::int64_t, std::string>> editorCandidates;
        for (const auto& [editor, name] : editorNames) {
            const auto path = editorPaths.find(editor);
            if (path != editorPaths.end() && path->second.empty()) editorCandidates.emplace_back(editor, name);
        }
        std::vector<std::pair<std::uint32_t, std::string>> nativeCandidates;
        for (const auto& [number, name] : nativeNames) {
            const auto path = nativePaths.find(number);
            if (path != nativePaths.end() && path->second.empty()) nativeCandidates.emplace_back(number, name);
        }
        const auto editors = uniqueHolders(editorCandidates);
        const auto natives = uniqueHolders(nativeCandidates);
        for (const auto& [name, editor] : editors) {
            if (name.empty() || !editor) continue;
            const auto native = natives.find(name);
            if (native == natives.end() || !native->second) continue;
            if (liveNativeIDs.contains(*native->second) && free(*editor, *native->second))
                pair(*editor, *native->second);
        }
    }
    return result;
}

}  // namespace zorlan::EditorWindowMapping
