#include "ZorlanStripCore/StripLayoutMatching.hpp"

#include <optional>
#include <string>
#include <unordered_set>

#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

// A hint with its texts normalised once. The two passes compare every saved hint with every live one; comparing
// normalised texts directly gives the hint's own relations without normalising again for each pair.
struct Clues {
    const StripWindowHint* hint = nullptr;
    std::string application;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> document;
    std::optional<std::string> identifier;

    explicit Clues(const StripWindowHint& source) : hint(&source), application(nfc(source.application)) {
        if (source.bundleIdentifier) bundleIdentifier = nfc(*source.bundleIdentifier);
        if (source.document) document = nfc(*source.document);
        if (source.identifier) identifier = nfc(*source.identifier);
    }

    // StripWindowHint::sameLiveWindow: all eight fields equal; the numbers first, as they differ most often.
    bool sameLiveWindow(const Clues& other) const {
        return hint->windowID == other.hint->windowID && hint->processID == other.hint->processID &&
               hint->processBirth == other.hint->processBirth && hint->boot == other.hint->boot &&
               application == other.application && bundleIdentifier == other.bundleIdentifier &&
               document == other.document && identifier == other.identifier;
    }

    // StripWindowHint::sameDocument: both carry a document, with the same application and bundle identifier.
    bool sameDocument(const Clues& other) const {
        return document && other.document && *document == *other.document && application == other.application &&
               bundleIdentifier == other.bundleIdentifier;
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
