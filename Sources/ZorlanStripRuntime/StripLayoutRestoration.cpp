/*
 * Keeps saved strip slots tied to window tokens, so that live windows can take their places in a
 * saved layout again. `ids` maps a token to its saved id, `hints` to its recorded description, and
 * `bound` holds the ids in use by live windows; an id outside `bound` waits under a placeholder
 * token. `load` and `retire` create such placeholders, `record` binds live windows, and `proposal`
 * pairs free slots with live windows. `proposal` must see new hints before `record` stores them,
 * since it compares them with the recorded ones.
 */
#include "ZorlanStripRuntime/StripLayoutRestoration.hpp"

#include <algorithm>
#include <cassert>
#include <vector>

#include "ZorlanStripCore/StripLayoutMatching.hpp"

namespace zorlan {

namespace {

// A random token stands for no live window; it lets a free slot sit in the same tables as an
// occupied one.
WindowToken placeholder() {
    return WindowToken{Uuid::random()};
}

// The recorded hint named no document and the live one does, while everything that identifies the window itself
// (boot session, process and its start time, window number, application and bundle identifier) stayed the same.
bool gainedDocument(const StripWindowHint& recorded, const StripWindowHint& live) {
    // A change from one document to another is no gain, so it returns `false`.
    if (recorded.document || !live.document) return false;
    StripWindowHint widened = recorded;
    widened.document = live.document;
    widened.identifier = live.identifier;  // the identifier plays no part here
    return widened.sameLiveWindow(live);
}

}  // namespace

// The saved ids go into `ids` and `hints` but not into `bound`, which is what marks them as free
// for `proposal`. Earlier state is dropped even when there is no layout to load.
void StripLayoutRestoration::load(const std::optional<StripSavedLayout>& saved) {
    *this = StripLayoutRestoration{};
    pending = saved;
    if (!saved) return;
    for (const auto& column : saved->columns)
        for (const auto& window : column.windows) {
            const WindowToken token = placeholder();
            ids.emplace(token, window.id);
            hints.emplace(token, window.hint);
        }
}

// Unlike `retire`, this keeps no placeholder for a retired window. Retired tokens go first, so one
// that is in both arguments comes back under a new id.
void StripLayoutRestoration::record(const Hints& live, const std::unordered_set<WindowToken>& retired) {
    for (const auto& token : retired) {
        if (const auto id = ids.find(token); id != ids.end()) {
            bound.erase(id->second);
            ids.erase(id);
        }
        hints.erase(token);
    }
    for (const auto& [token, hint] : live) {
        // `try_emplace` keeps the id a token already has, so only unknown windows get a new one.
        const Uuid id = ids.try_emplace(token, Uuid::random()).first->second;
        hints.insert_or_assign(token, hint);
        bound.insert(id);
    }
}

std::unordered_map<WindowToken, WindowToken> StripLayoutRestoration::retire(
    const std::unordered_set<WindowToken>& tokens) {
    std::unordered_map<WindowToken, WindowToken> kept;
    for (const auto& token : tokens) {
        const auto id = ids.find(token);
        if (id == ids.end()) continue;
        const Uuid savedID = id->second;
        ids.erase(id);
        bound.erase(savedID);
        std::optional<StripWindowHint> hint;
        if (const auto found = hints.find(token); found != hints.end()) {
            hint = std::move(found->second);
            hints.erase(found);
        }
        // Only a window with a document leaves a placeholder; others lose their slot and are
        // absent from the result.
        if (!hint || !hint->document) continue;
        const WindowToken holder = placeholder();
        ids.emplace(holder, savedID);
        hints.emplace(holder, std::move(*hint));
        kept.emplace(token, holder);
    }
    return kept;
}

std::optional<StripLayoutRestoration::Proposal> StripLayoutRestoration::proposal(
    const Hints& live, const std::optional<StripSavedLayout>& current) {
    // 1. The layout to apply.
    const std::optional<StripSavedLayout>& chosenLayout = current ? current : pending;
    // A refusal here leaves `pending` in place for a later call.
    if (!chosenLayout || !chosenLayout->isValid()) return std::nullopt;
    const StripSavedLayout chosen = *chosenLayout;  // `pending` is cleared below

    // 2. Windows that gained a document since they were recorded may move into a slot saved for that document.
    std::unordered_set<Uuid> gained;
    for (const auto& [token, hint] : live) {
        const auto id = ids.find(token);
        const auto recorded = hints.find(token);
        if (id != ids.end() && recorded != hints.end() && gainedDocument(recorded->second, hint))
            gained.insert(id->second);
    }

    // 3.–5. What is free on both sides, paired by the hints.
    std::vector<StripSavedWindow> savedCandidates;
    for (const auto& column : chosen.columns)
        for (const auto& window : column.windows)
            if (!bound.contains(window.id) && !gained.contains(window.id)) savedCandidates.push_back(window);
    Hints liveCandidates;
    // A window bound to its own slot is left alone unless it gained a document.
    for (const auto& [token, hint] : live) {
        const auto id = ids.find(token);
        if (id == ids.end() || !bound.contains(id->second) || gained.contains(id->second))
            liveCandidates.emplace(token, hint);
    }
    // Without a pair, a loaded layout is still proposed once, with placeholders for its free
    // slots; with nothing loaded there is nothing to change.
    const auto pairs = StripLayoutMatching::matches(savedCandidates, liveCandidates);

    // 6.
    if (pairs.empty() && !pending) return std::nullopt;

    // 7.–8. Bind the pairs.
    std::unordered_map<Uuid, WindowToken> tokens;
    for (const auto& [token, id] : ids) {
        [[maybe_unused]] const bool unique = tokens.emplace(id, token).second;
        assert(unique && "a saved id is held by two tokens");
    }
    std::unordered_set<Uuid> displaced;
    // Example: a live window holds slot A, gains a document and is paired with the free slot B.
    // B's placeholder goes, the window takes B, and A is displaced.
    for (const auto& [savedID, liveToken] : pairs) {
        if (const auto holder = tokens.find(savedID); holder != tokens.end()) {
            ids.erase(holder->second);
            hints.erase(holder->second);
        }
        if (const auto old = ids.find(liveToken); old != ids.end() && old->second != savedID) {
            tokens.erase(old->second);
            bound.erase(old->second);
            if (gained.contains(old->second)) displaced.insert(old->second);
        }
        tokens.insert_or_assign(savedID, liveToken);
        ids.insert_or_assign(liveToken, savedID);
        hints.insert_or_assign(liveToken, live.at(liveToken));
        bound.insert(savedID);
    }

    // 9. The displaced slots go, and with them columns left empty.
    StripSavedLayout proposed;
    for (const auto& column : chosen.columns) {
        StripSavedColumn kept = column;
        std::erase_if(kept.windows, [&](const StripSavedWindow& window) { return displaced.contains(window.id); });
        if (kept.windows.empty()) continue;
        const bool selectionKept =
            std::any_of(kept.windows.begin(), kept.windows.end(),
                        [&](const StripSavedWindow& window) { return window.id == kept.selected; });
        // When the selected window was displaced, the column's first remaining one takes over.
        if (!selectionKept) kept.selected = kept.windows.front().id;
        proposed.columns.push_back(std::move(kept));
    }
    proposed.selected = chosen.selected;
    if (!proposed.selected || displaced.contains(*proposed.selected)) {
        proposed.selected.reset();
        if (!proposed.columns.empty()) proposed.selected = proposed.columns.front().selected;
    }

    // 10. Every saved window without a live partner waits under a placeholder.
    for (const auto& column : proposed.columns)
        for (const auto& window : column.windows) {
            // These placeholders stay out of `bound`, so a later call can still pair them.
            if (tokens.contains(window.id)) continue;
            const WindowToken holder = placeholder();
            tokens.emplace(window.id, holder);
            ids.emplace(holder, window.id);
            hints.emplace(holder, window.hint);
        }

    // 11.–12.
    pending.reset();
    // `tokens` covers every window of the proposed layout, and can also hold recorded ids that are
    // not part of it.
    return Proposal{std::move(proposed), std::move(tokens)};
}

}  // namespace zorlan
