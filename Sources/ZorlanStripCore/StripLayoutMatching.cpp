#include "ZorlanStripCore/StripLayoutMatching.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "ZorlanFoundation/Hashing.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

// Text made only of code points below U+0300 is already in its composed normal form (no combining mark comes
// earlier), so the usual ASCII and Latin paths skip the normaliser, which would otherwise dominate the matching.
std::string normalized(std::string_view text) {
    // ASCII eight bytes at a time: paths are long and mostly ASCII.
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
    }
    for (; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) continue;
        const bool belowCombiningMarks = byte >= 0xC2 && byte <= 0xCB && i + 1 < text.size() &&
                                         (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80;
        if (!belowCombiningMarks) return nfc(text);
        ++i;
    }
    return std::string(text);
}

std::size_t hashText(const std::optional<std::string>& text) {
    return text ? std::hash<std::string>{}(*text) : 0x5bd1e995;
}

// A hint with its texts normalised and its two relations hashed once. The two passes compare every saved hint with
// every live one, so a pair is told apart by its hashes and only a pair with equal hashes compares its texts, which
// may be thousands of bytes long.
struct Clues {
    const StripWindowHint* hint = nullptr;
    std::string application;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> document;
    std::optional<std::string> identifier;
    std::size_t documentKey = 0;
    std::size_t liveWindowKey = 0;

    explicit Clues(const StripWindowHint& source) : hint(&source), application(normalized(source.application)) {
        if (source.bundleIdentifier) bundleIdentifier = normalized(*source.bundleIdentifier);
        if (source.document) document = normalized(*source.document);
        if (source.identifier) identifier = normalized(*source.identifier);
        hashCombine(documentKey, std::hash<std::string>{}(application));
        hashCombine(documentKey, hashText(bundleIdentifier));
        hashCombine(documentKey, hashText(document));
        liveWindowKey = documentKey;
        hashCombine(liveWindowKey, hashText(identifier));
        hashCombine(liveWindowKey, std::hash<Uuid>{}(source.boot));
        hashCombine(liveWindowKey, std::hash<std::int32_t>{}(source.processID));
        hashCombine(liveWindowKey, hashDouble(source.processBirth));
        hashCombine(liveWindowKey, std::hash<std::uint32_t>{}(source.windowID));
    }

    // StripWindowHint::sameLiveWindow: all eight fields equal.
    bool sameLiveWindow(const Clues& other) const {
        return liveWindowKey == other.liveWindowKey && hint->windowID == other.hint->windowID &&
               hint->processID == other.hint->processID && hint->processBirth == other.hint->processBirth &&
               hint->boot == other.hint->boot && application == other.application &&
               bundleIdentifier == other.bundleIdentifier && document == other.document &&
               identifier == other.identifier;
    }

    // StripWindowHint::sameDocument: both carry a document, with the same application and bundle identifier.
    bool sameDocument(const Clues& other) const {
        return document && other.document && documentKey == other.documentKey && *document == *other.document &&
               application == other.application && bundleIdentifier == other.bundleIdentifier;
    }
};

struct LiveEntry {
    WindowToken token;
    Clues clues;
};

}  // namespace

std::unordered_map<Uuid, WindowToken> StripLayoutMatching::matches(
    const std::vector<StripSavedWindow>& saved, const std::unordered_map<WindowToken, StripWindowHint>& live) {
    std::unordered_map<Uuid, WindowToken> bindings;
    if (saved.size() > maximumCount || live.size() > maximumCount) return bindings;
    std::unordered_set<Uuid> savedIDs;
    for (const auto& window : saved)
        if (!savedIDs.insert(window.id).second || !window.isValid()) return bindings;
    for (const auto& [token, hint] : live)
        if (!hint.isValid()) return bindings;

    std::vector<Clues> savedClues;
    savedClues.reserve(saved.size());
    for (const auto& window : saved) savedClues.emplace_back(window.hint);
    std::vector<LiveEntry> liveEntries;
    liveEntries.reserve(live.size());
    for (const auto& [token, hint] : live) liveEntries.push_back(LiveEntry{token, Clues(hint)});

    std::vector<bool> savedBound(saved.size(), false);
    std::vector<bool> liveUsed(liveEntries.size(), false);
    const auto bind = [&](std::size_t s, std::size_t l) {
        bindings.emplace(saved[s].id, liveEntries[l].token);
        savedBound[s] = true;
        liveUsed[l] = true;
    };

    // Pass 1: the same live window. Two saved windows with one live-window hint block each other, so a token cannot
    // be bound twice here.
    for (std::size_t s = 0; s < saved.size(); ++s) {
        std::optional<std::size_t> candidate;
        bool several = false;
        for (std::size_t l = 0; l < liveEntries.size() && !several; ++l) {
            if (!savedClues[s].sameLiveWindow(liveEntries[l].clues)) continue;
            several = candidate.has_value();
            candidate = l;
        }
        if (!candidate || several) continue;
        std::size_t twins = 0;
        for (std::size_t other = 0; other < saved.size() && twins < 2; ++other)
            if (savedClues[other].sameLiveWindow(liveEntries[*candidate].clues)) ++twins;
        if (twins == 1) bind(s, *candidate);
    }

    // Pass 2: the same document, among the windows pass 1 left; bindings made here count at once.
    for (std::size_t s = 0; s < saved.size(); ++s) {
        if (savedBound[s]) continue;
        std::optional<std::size_t> candidate;
        bool several = false;
        for (std::size_t l = 0; l < liveEntries.size() && !several; ++l) {
            if (liveUsed[l] || !savedClues[s].sameDocument(liveEntries[l].clues)) continue;
            several = candidate.has_value();
            candidate = l;
        }
        if (!candidate || several) continue;
        std::size_t rivals = 0;
        for (std::size_t other = 0; other < saved.size() && rivals < 2; ++other)
            if (!savedBound[other] && savedClues[other].sameDocument(liveEntries[*candidate].clues)) ++rivals;
        if (rivals == 1) bind(s, *candidate);
    }
    return bindings;
}

}  // namespace zorlan
