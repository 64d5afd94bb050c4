// Restoring the desktop's saved layout onto the live windows.
#include <algorithm>
#include <unordered_map>
#include <utility>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanModeContracts/NativeScrollProjection.hpp"
#include "ZorlanStripRuntime/StripArrangementResizePlan.hpp"
#include "ZorlanStripRuntime/StripArrangementTransaction.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntime/StripRuntimeOrdering.hpp"

namespace zorlan {

// Returns true once a restoration task is under way, and false when an earlier failure has blocked
// restoring or the saved layout yields no proposal. Hints worked out here travel on to the task,
// so the probe and the real proposal are asked with the same ones.
bool StripModeRuntime::scheduleRestoration(const std::vector<StripScrollWindow>& windows,
                                           const std::optional<WindowToken>& selected,
                                           std::optional<StripLayoutRestoration::Hints> hints) {
    if (restorationBlocked_) return false;
    if (!hints) hints = restorationHints(windows, false);
    // Asked of a copy: only learning whether a layout waits must not bind anything yet.
    StripLayoutRestoration probe = restoration_;
    if (!probe.proposal(*hints, currentSavedLayout())) return false;

    // Raised before the task is spawned, because swipes return early while it is set. The focus
    // task, clock, animator and gesture are then ended, so that no earlier movement competes with
    // the frames the restoration writes.
    isArranging_ = true;
    if (focusTask_) focusTask_->cancel();
    focusTask_.reset();
    clock_.stop();
    if (animator_) animator_->stop();
    gestureOffset_.reset();
    publishControls();
    arrangementTask_ =
        spawn(restorationTask(relay_, generation_, windows, selected, std::move(hints)), "strip restoration");
    return true;
}

// Awaits restoreLayout and, only when that adopted a layout, brings the membership state up to
// date and moves the strip to the selected window.
StripModeRuntime::Task StripModeRuntime::restorationTask(std::weak_ptr<Relay> relay, Uuid generation,
                                                         std::vector<StripScrollWindow> windows,
                                                         std::optional<WindowToken> selected,
                                                         std::optional<StripLayoutRestoration::Hints> hints) {
    // Looks the runtime up afresh on each call: the coroutine holds it only weakly, and it may be
    // gone after a co_await. The captured relay is the coroutine's own parameter, so it lives as
    // long as the frame.
    const auto runtime = [&relay]() -> StripModeRuntime* {
        const auto held = relay.lock();
        return held ? held->runtime : nullptr;
    };

    if (!runtime()) co_return;
    // Created ahead of the co_await so that each later exit, early or not, passes through it and
    // the strip does not stay busy.
    const BusyTaskEnding finish{relay, generation, &StripModeRuntime::isArranging_,
                                &StripModeRuntime::arrangementTask_};
    auto restoring = restoreLayout(relay, std::move(windows), generation, std::move(selected), std::move(hints));
    const RestorationResult result = co_await std::move(restoring);
    StripModeRuntime* self = runtime();
    // A skipped or failed restoration also ends here, with the membership plan and window count
    // untouched. A restart during the wait shows up as another generation.
    if (result != RestorationResult::restored || !self || isCancelled() || !self->isRunning_ ||
        self->generation_ != generation)
        co_return;
    self->membershipPlan_.reset(self->windows_);
    self->windowCount_ = static_cast<int>(self->windows_.size());
    for (const auto& window : self->windows_) self->exitOwned_[window.identity.token] = window.identity;
    self->animate(self->target(self->selectedIndex_), std::nullopt, false, false);
}

// Blocks further attempts, since scheduleRestoration returns false while restorationBlocked_ is
// set. A run that was stopped, cancelled or replaced by another generation returns first, so its
// late failure cannot disarm the strip that followed it.
void StripModeRuntime::restorationFailed(const Uuid& expected) {
    if (!isRunning_ || generation_ != expected || isCancelled()) return;
    restorationBlocked_ = true;
    inputArmed_ = false;
    membershipArmed_ = false;
    if (onStatus)
        onStatus(
            L("Не удалось безопасно восстановить сохранённую группу. Раскладка в файле сохранена; обновите "
              "размещение для продолжения."));
}

// Works in three stages: plan the saved arrangement against the live windows, write the frames
// that need changing, then adopt the outcome. A skip means there was no proposal, context or
// lease, and it blocks nothing. A failure goes through restorationFailed, unless the runtime is
// gone or the run is no longer current.
zorlan::Task<StripModeRuntime::RestorationResult> StripModeRuntime::restoreLayout(
    std::weak_ptr<Relay> relay, std::vector<StripScrollWindow> windows, Uuid expected,
    std::optional<WindowToken> selected, std::optional<StripLayoutRestoration::Hints> hints) {
    const auto runtime = [&relay]() -> StripModeRuntime* {
        const auto held = relay.lock();
        return held ? held->runtime : nullptr;
    };
    StripModeRuntime* self = runtime();
    if (!self) co_return RestorationResult::failed;

    if (!hints) hints = self->restorationHints(windows, false);
    // The proposal is asked of a copy, which replaces restoration_ only after the windows have
    // been written.
    StripLayoutRestoration working = self->restoration_;
    const auto proposal = working.proposal(*hints, self->currentSavedLayout());
    if (!proposal) co_return RestorationResult::skipped;
    if (!self->context_ || !self->lease_) co_return RestorationResult::skipped;
    // Copied because the runtime's own optionals may change while this coroutine waits. The
    // viewport refers into the local copy and so stays valid across the wait.
    const NativePlacementContext context = *self->context_;
    const ModeLease lease = *self->lease_;
    const StripRect& viewport = context.viewport;

    std::vector<StripArrangementItem> items;
    items.reserve(windows.size());
    // The pointers lead into the windows parameter, which must not be changed or moved from until
    // the adopted list is built.
    std::unordered_map<WindowToken, const NativeWindowIdentity*> identities;
    std::unordered_map<WindowToken, StripRect> observed;
    for (const auto& window : windows) {
        const auto& token = window.identity.token;
        // A window whose resize capability has not been recorded counts as not resizable.
        const auto capability = self->resizeCapabilities_.find(token);
        items.push_back(
            {token, window.frameAtZeroOffset, capability != self->resizeCapabilities_.end() && capability->second});
        identities.emplace(token, &window.identity);
        observed.insert_or_assign(token, window.frameAtZeroOffset);
    }

    auto restored = StripArrangement::restoring(proposal->saved, proposal->tokens, items, viewport, self->gap_);
    if (!restored) {
        self->restorationFailed(expected);
        co_return RestorationResult::failed;
    }
    const auto planned = restored->frames(viewport);
    if (!planned) {
        self->restorationFailed(expected);
        co_return RestorationResult::failed;
    }

    // The window to show: the one asked for, else the saved selection when it is live, else the first planned.
    std::optional<WindowToken> shown = selected;
    // The saved selection is a key of the saved layout, not a live token, so it is translated
    // through the proposal before it is looked up among the live windows.
    if (!shown && proposal->saved.selected) {
        if (const auto bound = proposal->tokens.find(*proposal->saved.selected);
            bound != proposal->tokens.end() && identities.contains(bound->second))
            shown = bound->second;
    }
    if (!shown && !planned->empty()) shown = planned->front().token;

    double offset = 0;
    if (shown) {
        const auto item = std::find_if(planned->begin(), planned->end(),
                                       [&](const StripArrangementItem& each) { return each.token == *shown; });
        if (item != planned->end()) {
            double width = 0;
            // A column is as wide as its widest window: stacked windows of 400 and 600 are centred
            // as 600.
            if (const auto column = restored->column(*shown))
                for (const auto& each : *planned)
                    if (std::find(column->windows.begin(), column->windows.end(), each.token) != column->windows.end())
                        width = std::max(width, each.frame.width);
            // Centres the column. With a viewport at x 100 and 1000 wide, a column at x 1300 and
            // 600 wide gives 1200 - 200 = 1000; it then lands at x 300, with 200 free on either
            // side.
            offset = (item->frame.x - viewport.x) - 0.5 * (viewport.width - width);
        }
    }

    // An empty list is a success with nothing to write; no list at all is a failure.
    const auto changes = StripArrangementResizePlan::changes(*planned, observed);
    if (!changes) {
        self->restorationFailed(expected);
        co_return RestorationResult::failed;
    }
    std::vector<StripArrangementTarget> targets;
    targets.reserve(changes->size());
    for (const auto& change : *changes) {
        const auto identity = identities.find(change.token);
        StripRect at = change.frame;
        at.x -= offset;
        const auto projected = NativeScrollProjection::frame(at, context, false);
        // One window without an identity or a projected frame fails the whole restoration here,
        // before the first write, so the desktop is not left half rearranged.
        if (identity == identities.end() || !projected) {
            self->restorationFailed(expected);
            co_return RestorationResult::failed;
        }
        targets.push_back({*identity->second, *projected});
    }

    StripArrangement result = std::move(*restored);
    if (!targets.empty()) {
        // Captures everything by value and reaches the runtime through the weak relay, so it can
        // be asked at any point of the transaction and answers false once the runtime is gone.
        StripArrangementTransaction::IsCurrent isCurrent = [relay, expected, context] {
            const auto held = relay.lock();
            StripModeRuntime* current = held ? held->runtime : nullptr;
            return current && current->stillCurrent(expected, context);
        };
        auto write = StripArrangementTransaction::run(std::move(targets), context, lease, *self->backend_,
                                                      self->executor(), std::move(isCurrent));
        const StripArrangementResult written = co_await std::move(write);
        // The pointer from before the wait may dangle by now, so it is fetched again before any
        // use.
        self = runtime();
        // A strip that stopped, restarted or left its desktop meanwhile is not this restoration's to change.
        if (!self || isCancelled() || !self->stillCurrent(expected, context)) co_return RestorationResult::failed;
        if (written.status != StripArrangementResult::Status::completed) {
            self->restorationFailed(expected);
            co_return RestorationResult::failed;
        }
        // Planned frames go in first and confirmed ones replace them. If 500 was planned and the
        // window confirmed 480, the arrangement is asked to accept 480.
        std::unordered_map<WindowToken, StripRect> sizes;
        for (const auto& item : *planned) sizes.insert_or_assign(item.token, item.frame);
        for (const auto& [token, frame] : written.confirmed) sizes.insert_or_assign(token, frame);
        auto accepted = result.acceptingSizes(sizes, viewport);
        if (!accepted) {
            self->restorationFailed(expected);
            co_return RestorationResult::failed;
        }
        result = std::move(*accepted);
    } else if (isCancelled() || !self->stillCurrent(expected, context)) {
        // Without targets there was no wait, yet the run must still be current to adopt its
        // result. Leaving this way does not block later attempts.
        co_return RestorationResult::failed;
    }

    // Everything that can still fail is worked out before anything is committed, so a failure leaves the binding,
    // the arrangement and the window list describing the same strip. Types are read under the new binding's hints.
    working.record(*hints, {});
    // The old binding is kept so it can be put back if the ordering, the frames or an identity
    // lookup fails below.
    StripLayoutRestoration previous = std::exchange(self->restoration_, std::move(working));
    self->updateWindowTypes(windows);
    auto ordered = self->typeOrdered(result, std::nullopt);
    // Starts as an error, so a failed ordering and failed frames both leave complete false.
    std::expected<std::vector<StripArrangementItem>, StripError> finals = std::unexpected(StripError::invalidValue);
    if (ordered) finals = ordered->frames(viewport);
    std::vector<StripScrollWindow> adopted;
    bool complete = finals.has_value();
    if (complete) {
        adopted.reserve(finals->size());
        // The adopted list follows the order of the final frames, not the order in which the
        // windows were passed in.
        for (const auto& item : *finals) {
            const auto identity = identities.find(item.token);
            if (identity == identities.end()) {
                complete = false;
                break;
            }
            adopted.push_back({*identity->second, item.frame});
        }
    }
    if (!complete) {
        self->restoration_ = std::move(previous);
        self->restorationFailed(expected);
        co_return RestorationResult::failed;
    }

    // No co_await stands between the exchange of the binding and the return, so the coroutine
    // cannot pause with the arrangement replaced and the window list still old.
    self->arrangement_ = std::move(*ordered);
    self->windows_ = std::move(adopted);
    self->minimapDirty_ = true;
    // Counts in the new order of windows_. It stays 0 when the window to show is not among them,
    // and the arrangement then selects whatever token that index yields.
    self->selectedIndex_ = 0;
    if (shown)
        if (const auto found = StripRuntimeOrdering::indexOf(self->windows_, *shown))
            self->selectedIndex_ = static_cast<int>(*found);
    if (const auto token = self->selectedToken()) self->arrangement_.select(*token);

    // Starts from the existing titles, so entries of windows outside this layout survive. A window
    // without a title gets a localized placeholder.
    auto titles = self->windowTitles_;
    for (const auto& window : self->windows_) {
        const auto title = self->backend_->windowTitle(window.identity);
        titles.insert_or_assign(window.identity.token, title ? *title : L("Окно"));
    }
    self->setWindowTitles(std::move(titles));
    auto& catalog = self->catalog();
    for (const auto& window : self->windows_) catalog.requestInspection(window.identity.token);
    co_return RestorationResult::restored;
}

}  // namespace zorlan
