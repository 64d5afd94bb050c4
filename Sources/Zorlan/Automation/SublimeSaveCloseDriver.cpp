/*
 * Carries out save-and-close steps for editor tabs as a two-step exchange with the bridge: a
 * prepare obtains a ticket, and the matching close spends it. Tickets are kept by card id in a
 * state that the coroutines share with the driver, so a running step does not depend on the
 * driver's lifetime. A close without a stored ticket fails before any request is sent.
 */
#include "Zorlan/Automation/SublimeSaveCloseDriver.hpp"

namespace zorlan {

namespace {

using State = SublimeSaveCloseDriver::State;

// The tab recorded for the card while it still shows what the target says; a tab saved under another name since is
// not the document the user chose.
std::optional<SublimeViewReference> reference(const State& state, const SaveCloseTarget& target) {
    const auto found = state.references.find(target.id);
    if (found == state.references.end()) return std::nullopt;
    const SublimeViewReference& tab = found->second;
    if (tab.path != target.path || tab.title != target.title) return std::nullopt;
    return tab;
}

Task<SaveCloseOutcome<void>> prepareWith(std::shared_ptr<State> state, SaveCloseTarget target, std::string action) {
    auto tab = reference(*state, target);
    if (!tab) co_return std::unexpected(SaveCloseError::of(SaveCloseFailure::closeFailed));
    auto sent = state->bridge->request(std::move(action), std::move(*tab));
    const auto answer = co_await std::move(sent);
    if (!answer) co_return std::unexpected(answer.error());  // a failed prepare keeps the earlier ticket
    // The outer value is the success, the inner one the optional ticket. A success without a
    // ticket clears an older one, so a later close cannot spend a ticket from a previous prepare.
    if (*answer)
        state->tickets[target.id] = **answer;
    else
        state->tickets.erase(target.id);
    co_return SaveCloseOutcome<void>();
}

Task<SaveCloseOutcome<bool>> closeWith(std::shared_ptr<State> state, SaveCloseTarget target, std::string action) {
    const auto stored = state->tickets.find(target.id);
    if (stored == state->tickets.end()) co_return std::unexpected(SaveCloseError::of(SaveCloseFailure::closeFailed));
    // Moved out first, because the erase destroys the stored string. If the tab check below then
    // fails, the ticket is gone all the same and a new prepare is needed.
    std::string ticket = std::move(stored->second);
    state->tickets.erase(stored);  // used up, whatever the close brings
    auto tab = reference(*state, target);
    if (!tab) co_return std::unexpected(SaveCloseError::of(SaveCloseFailure::closeFailed));
    auto sent = state->bridge->request(std::move(action), std::move(*tab), std::move(ticket));
    const auto answer = co_await std::move(sent);
    if (!answer) co_return std::unexpected(answer.error());
    co_return true;
}

}  // namespace

// A null bridge selects the shared one. The driver does not own the bridge, which must outlive the
// steps that use it.
SublimeSaveCloseDriver::SublimeSaveCloseDriver(std::map<std::uint64_t, SublimeViewReference> references,
                                               SublimeBridge* bridge)
    : state_(std::make_shared<State>(State{std::move(references), {}, bridge ? bridge : &SublimeBridge::shared()})) {}

Task<SaveCloseOutcome<void>> SublimeSaveCloseDriver::prepare(SaveCloseTarget target) {
    return prepareWith(state_, std::move(target), "prepare_save");
}

Task<SaveCloseOutcome<bool>> SublimeSaveCloseDriver::closeSaving(SaveCloseTarget target) {
    return closeWith(state_, std::move(target), "close_saved");
}

// Its ticket takes the same slot as one from prepare, so for one card the later success replaces
// the earlier.
Task<SaveCloseOutcome<void>> SublimeSaveCloseDriver::prepareDiscarding(SaveCloseTarget target) {
    return prepareWith(state_, std::move(target), "prepare_discard");
}

Task<SaveCloseOutcome<bool>> SublimeSaveCloseDriver::closeDiscarding(SaveCloseTarget target) {
    return closeWith(state_, std::move(target), "discard");
}

}  // namespace zorlan
