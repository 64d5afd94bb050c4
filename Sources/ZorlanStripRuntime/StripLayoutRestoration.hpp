#pragma once

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripCore/StripSavedLayout.hpp"

namespace zorlan {

// Ties the windows of one desktop's saved layout, known by their saved ids, to the strip's live windows, known by
// token. It remembers the hint of every window it has seen, keeps the slot of a departed document window under a
// placeholder so the reopened document can take the same place, and proposes the layout to apply with every saved
// id bound to a token. A pure value: a caller may ask a copy for a proposal to learn whether one would do anything.
struct StripLayoutRestoration {
    using Hints = std::unordered_map<WindowToken, StripWindowHint>;

    struct Proposal {
        StripSavedLayout saved;
        std::unordered_map<Uuid, WindowToken> tokens;  // every saved id known, to a live token or a placeholder
    };

    // The saved id of every token known, live windows and placeholders alike; no id is held by two tokens.
    std::unordered_map<WindowToken, Uuid> ids;
    Hints hints;                              // the hint last recorded for each token of `ids`
    std::optional<StripSavedLayout> pending;  // handed over by `load` and not yet used
    std::unordered_set<Uuid> bound;           // the saved ids held by live windows; never a placeholder's

    // Starts over for a new strip runtime: every saved window waits under a placeholder.
    void load(const std::optional<StripSavedLayout>& saved);
    // Remembers the live windows' hints (a new token gets a fresh saved id) and forgets the windows that left.
    void record(const Hints& live, const std::unordered_set<WindowToken>& retired);
    // Unbinds departed windows; one that shows a document keeps its slot under a placeholder, returned as
    // departed token to placeholder. A window without a document loses its saved id for good.
    std::unordered_map<WindowToken, WindowToken> retire(const std::unordered_set<WindowToken>& tokens);
    // The layout to apply now: `current` when given, else the pending one. None, with nothing changed, when there is
    // no layout, the chosen one is invalid, or nothing matched and nothing is pending.
    std::optional<Proposal> proposal(const Hints& live, const std::optional<StripSavedLayout>& current);
};

}  // namespace zorlan
