// Work the strip does without the user asking in the program itself: gathering the windows once a session started,
// and the automation URLs other programs send.
#include <utility>
#include <variant>

#include "MacPlatform/System.hpp"
#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanStripCore/StripAutomation.hpp"

namespace zorlan {

namespace {

constexpr double modePlacementDelay = 0.1;
constexpr double modePlacementPoll = 0.1;
constexpr int modePlacementPolls = 20;
constexpr double modeAutomationInterval = 0.05;

}  // namespace

// ---- Automatic placement ----

void ModeCoordinator::scheduleAutomaticPlacement() {
    if (!rulePreferences_->isUsable()) return;
    automaticPlacement_ = spawn(placeAutomatically(weak_from_this(), lifecycleEpoch_),
                                "ModeCoordinator.placeAutomatically");
}

Task<void> ModeCoordinator::placeAutomatically(std::weak_ptr<ModeCoordinator> owner, Uuid epoch) {
    const auto stillWanted = [&owner, &epoch] {
        const auto self = owner.lock();
        return self && !isCancelled() && self->lifecycleEpoch_ == epoch && *self->running && *self->stripRunning &&
               !*self->terminating;
    };
    const bool slept = co_await sleepFor(modePlacementDelay);
    if (!slept || !stillWanted()) co_return;
    // The applications may not be reported yet right after launch or a switch: wait for them a little.
    for (int poll = 1; mac::System::current().workspace().runningApplications().empty(); ++poll) {
        const bool polled = co_await sleepFor(modePlacementPoll);
        if (!polled || isCancelled()) co_return;
        if (poll == modePlacementPolls) break;
        if (!stillWanted()) co_return;
    }
    const auto self = owner.lock();
    if (!self || isCancelled() || self->lifecycleEpoch_ != epoch || !self->rulePreferences_->isUsable()) co_return;
    // Forgotten before the call, so the collection's own cancelling of a pending placement does not reach this one.
    self->automaticPlacement_.release();
    self->collectWindows(!self->settingsShown());
}

// ---- Automation URLs ----

namespace {
// The coordinator whose handler the process's get-URL event goes to: a coordinator going removes the handler only
// while it is its own, not one a later coordinator installed.
const ModeCoordinator* urlHandlerOwner = nullptr;
}  // namespace

void ModeCoordinator::removeURLReceiver() {
    if (urlHandlerOwner != this) return;
    urlHandlerOwner = nullptr;
    mac::System::current().setGetURLHandler(nullptr);
}

void ModeCoordinator::installURLReceiver() {
    urlHandlerOwner = this;
    urlReceiver_.handle = [weak = weak_from_this()](std::string_view url) {
        if (const auto self = weak.lock()) self->performAutomation(url);
    };
    mac::System::current().setGetURLHandler([weak = weak_from_this()](const std::optional<std::string>& text) {
        if (const auto self = weak.lock()) self->urlReceiver_.receive(text);
    });
}

void ModeCoordinator::performAutomation(std::string_view url) {
    const double now = Clock::current().uptime();
    // Uptime counts whole nanoseconds: a URL exactly 0.05 s after the last one is in time, whatever the rounding.
    if (now - lastAutomation_ < modeAutomationInterval - 1e-9) return;
    const auto command = StripAutomationCommand::parse(url);
    if (!command) return;  // does not count against the interval
    lastAutomation_ = now;
    if (!*running || *terminating) return;

    std::visit(
        [this](const auto& payload) {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, StripAutomationCommand::Settings>) {
                showSettings(false, false);
            } else if constexpr (std::is_same_v<Payload, StripAutomationCommand::Mode>) {
                request(payload.strip ? WorkspaceMode::strip : WorkspaceMode::panel, std::nullopt, true);
            } else if constexpr (std::is_same_v<Payload, StripAutomationCommand::WidthAll>) {
                setStripWidth(WidthPreference::fraction(payload.fraction));
            } else if constexpr (std::is_same_v<Payload, StripAutomationCommand::Collect>) {
                collect();
            } else {
                if (!*stripRunning) return;
                StripModeRuntime* target = workspaces().inputTarget();
                if (!target) target = workspaces().selected();
                if (!target) return;
                cancelPendingSwipe();
                if (payload.command.kind() == StripKeyCommand::Kind::focus)
                    target->navigate(payload.command.amount() < 0 ? -1 : 1);
                else
                    target->perform(payload.command);
            }
        },
        command->payload);
}

}  // namespace zorlan
