/*
 * Tells its owner when the list of running applications may be out of date, and hands over a new
 * list on request. A workspace notification marks the monitor dirty and calls onWorkAvailable; the
 * list itself is fetched only by reconcile, when the monitor is dirty or a poll is due. Handlers
 * reach the monitor through a weakly held relay and carry the epoch of their run, so those left
 * from a stopped run or a destroyed monitor do nothing.
 */
#include "ZorlanStripRuntime/StripProcessMonitor.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"
#include "ZorlanModeContracts/NativeProcessIdentity.hpp"

namespace zorlan {

namespace {

constexpr std::array<const char*, 5> observedNotifications{
    mac::NSWorkspaceDidLaunchApplicationNotification, mac::NSWorkspaceDidTerminateApplicationNotification,
    mac::NSWorkspaceDidActivateApplicationNotification, mac::NSWorkspaceDidHideApplicationNotification,
    mac::NSWorkspaceDidUnhideApplicationNotification};

// An empty text names no bundle.
std::optional<std::string> identifier(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

}  // namespace

StripProcessMonitor::StripProcessMonitor(Provider provider)
    : StripProcessMonitor(std::move(provider), workspaceNotifications()) {}

StripProcessMonitor::StripProcessMonitor(Provider provider, Subscribe subscribe)
    : provider_(std::move(provider)), subscribe_(std::move(subscribe)), relay_(std::make_shared<Relay>(Relay{this})) {}

// The relay is emptied before cancelling, so a handler that still runs meanwhile finds no monitor.
StripProcessMonitor::~StripProcessMonitor() {
    relay_->monitor = nullptr;
    if (cancel_) std::exchange(cancel_, nullptr)();
}

void StripProcessMonitor::start() {
    // Must come first: it drops an older subscription and draws the epoch that the new handler
    // captures. It also clears dirty_, which is why that is set afterwards.
    stop();
    running_ = true;
    dirty_ = true;  // the first reconcile always lists
    const std::weak_ptr<Relay> relay = relay_;
    cancel_ = subscribe_([relay, run = epoch_] {
        const auto alive = relay.lock();
        if (!alive || !alive->monitor) return;
        StripProcessMonitor& monitor = *alive->monitor;
        // A handler of an earlier observation finds another epoch and does nothing.
        if (!monitor.running_ || monitor.epoch_ != run) return;
        // Set before the callback, so a reconcile made from inside it lists at once.
        monitor.dirty_ = true;
        if (monitor.onWorkAvailable) monitor.onWorkAvailable();
    });
}

void StripProcessMonitor::stop() {
    running_ = false;
    epoch_ = Uuid::random();
    // The member is emptied before the call, so the same subscription is not cancelled twice.
    if (cancel_) std::exchange(cancel_, nullptr)();
    dirty_ = false;
    nextPoll_ = 0;
}

std::optional<std::vector<StripCatalogProcess>> StripProcessMonitor::reconcile(double now) {
    // No value means nothing was listed, which differs from an empty list of applications.
    if (!running_ || !std::isfinite(now) || now < 0) return std::nullopt;
    if (!dirty_ && now < nextPoll_) return std::nullopt;
    // Cleared before the provider runs, so a notification arriving during the listing is kept for
    // the next call. Any listing also moves the next poll to a full interval after now.
    dirty_ = false;
    nextPoll_ = now + pollingInterval;
    return provider_();
}

std::vector<StripCatalogProcess> StripProcessMonitor::runningApplications() {
    mac::Workspace& workspace = mac::System::current().workspace();
    const std::int32_t ownProcess = workspace.ownProcessIdentifier();
    const auto ownBundle = identifier(workspace.ownBundleIdentifier());
    std::vector<StripCatalogProcess> kept;
    for (const auto& application : workspace.runningApplications()) {
        if (!application || application->isTerminated()) continue;
        if (application->activationPolicy() != mac::ActivationPolicy::regular) continue;
        const std::int32_t pid = application->processIdentifier();
        if (pid == ownProcess) continue;
        // Compared as optionals: another copy of this program is left out, and so is an application without an
        // identifier when this program has none either.
        auto bundleIdentifier = identifier(application->bundleIdentifier());
        if (bundleIdentifier == ownBundle) continue;
        const auto bundleURL = mac::standardizedBundleURL(*application);
        if (!bundleURL) continue;
        const auto startedAt = NativeProcessIdentity::startedAt(pid);
        // The start time tells apart processes that reuse an id, so an application without a
        // usable one is left out.
        if (!startedAt || !std::isfinite(*startedAt) || *startedAt <= 0) continue;
        kept.emplace_back(pid, *bundleURL, startedAt, std::move(bundleIdentifier), application->localizedName());
    }
    // Ordering by process id makes the result independent of the order the workspace reports.
    std::stable_sort(kept.begin(), kept.end(), [](const StripCatalogProcess& a, const StripCatalogProcess& b) {
        return a.processID < b.processID;
    });
    return kept;
}

StripProcessMonitor::Subscribe StripProcessMonitor::workspaceNotifications() {
    return [](Handler handler) -> Cancel {
        mac::NotificationCenter& centre = mac::System::current().workspace().notificationCenter();
        std::vector<mac::NotificationObserverToken> tokens;
        for (const char* name : observedNotifications)
            tokens.push_back(centre.addObserver(name, [handler](const mac::Notification&) { handler(); }));
        // The tokens are copied but the centre is only referenced, so it must outlive the returned
        // cancel.
        return [&centre, tokens] {
            for (const auto token : tokens) centre.removeObserver(token);
        };
    };
}

}  // namespace zorlan
