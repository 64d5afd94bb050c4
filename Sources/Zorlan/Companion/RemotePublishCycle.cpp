// One publish cycle: waiting results first, then the catalog rebuilt, the icons the hub lacks uploaded, and the
// changed panels sent as deltas or the whole device, then the results again. Any failed delivery drops the
// connection; the next one starts from the whole device and every icon again.
#include <algorithm>
#include <variant>
#include <vector>

#include "Zorlan/Companion/RemoteWorkspacePublisher.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Base64.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

const Logger publishCycleLog("com.zorlan.app", "CompanionLink");

}  // namespace

// Accepts exactly 64 lowercase hexadecimal characters, so an uppercase digit or a shorter answer
// is refused and never stored as an alias.
bool RemoteWorkspacePublisher::isIconAlias(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void RemoteWorkspacePublisher::endPublish(const Uuid& generation) {
    // A cycle that `stop()` overtook owns nothing any more.
    if (generation != generation_) return;
    // The cycle cleared dirty_ at its start, so a flag that is set here was raised while the cycle
    // ran and asks for another one. The finished task is released before that one is scheduled.
    publishTask_ = AnyTask();
    if (dirty_ && connected_) schedule();
}

Task<void> RemoteWorkspacePublisher::publishFailed(std::weak_ptr<RemoteWorkspacePublisher> weak, Uuid generation,
                                                   RemoteRelayError error) {
    std::shared_ptr<RemoteWorkspaceRelay> relay;
    {
        const auto self = weak.lock();
        // After `stop()` the relay is being stopped and the status stays as it was.
        if (!self || self->generation_ != generation) co_return;
        publishCycleLog.notice("a publish cycle failed: " + escapedForLog(toString(error)));
        // Forgetting what was sent matters after a half-delivered list of deltas: with sent_ empty
        // the "unchanged" test in publishCycle cannot pass, so the device is sent again.
        self->sent_.reset();
        self->connected_ = false;
        relay = self->relay_;
    }
    if (relay) {
        // Reports `disconnected`, which begins the 30-second wait before the next attempt.
        auto stopping = relay->stop();
        co_await std::move(stopping);
    }
    // stop() may have run, or the publisher may have gone, during the wait above, so both are
    // checked again before the status is touched or a new connection begun.
    const auto self = weak.lock();
    if (!self || self->generation_ != generation) co_return;
    self->setStatus(error.relayFailure() == RemoteRelayFailure::serverUnavailable
                        ? RemoteConnectionStatus::serverUnavailable
                        : RemoteConnectionStatus::offline);
    self->connect();
    self->publishTask_ = AnyTask();  // not scheduled again: the link is down
}

// Runs the cycle over a weak reference: each block locks the publisher, copies what it needs and
// lets go before the next wait. State read before a wait may be stale after it, hence the repeated
// checks of the generation.
Task<void> RemoteWorkspacePublisher::publishCycle(std::weak_ptr<RemoteWorkspacePublisher> weak, Uuid generation) {
    {
        const auto self = weak.lock();
        if (!self) co_return;
        // Cleared before the first wait, not at the end, so that a change arriving while the cycle
        // is suspended leaves the flag set for endPublish to see.
        self->dirty_ = false;
    }
    auto flushing = flushResults(weak);
    const RemoteRelayResult<void> flushed = co_await std::move(flushing);
    if (!flushed) {
        auto failing = publishFailed(weak, generation, flushed.error());
        co_await std::move(failing);
        co_return;
    }

    std::optional<RemoteDevice> prior;
    std::vector<std::pair<std::string, std::string>> icons;
    std::shared_ptr<RemoteWorkspaceRelay> relay;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        if (self->generation_ != generation) co_return;
        // Taken before the rebuild: this is the device the deltas of that rebuild start from, and
        // they are of use to the hub only if it equals what was last delivered.
        prior = self->state_.device();
        if (!self->rebuild()) {
            self->setStatus(RemoteConnectionStatus::catalogLimited);
            self->endPublish(generation);
            co_return;
        }
        // A copy, because the loop below suspends at each upload and a rebuild run meanwhile may
        // change the cache's map.
        icons.assign(self->icons_.pngs().begin(), self->icons_.pngs().end());
        relay = self->relay_;
    }

    for (const auto& [iconID, png] : icons) {
        {
            const auto self = weak.lock();
            if (!self) co_return;
            if (self->iconAliases_.contains(iconID)) continue;
            if (!self->enabled_ || !self->connected_ || self->generation_ != generation) {
                self->endPublish(generation);
                co_return;
            }
            // Only what a panel in the icons view shows now is uploaded.
            const auto owners = self->iconOwners_.find(iconID);
            if (owners == self->iconOwners_.end()) continue;
            const bool shown = std::any_of(owners->second.begin(), owners->second.end(), [&](const std::string& panelID) {
                const auto panel = self->panels_.find(panelID);
                return panel != self->panels_.end() &&
                       panel->second->preferences->cardDisplayMode == CardDisplayMode::icons;
            });
            if (!shown) continue;
        }
        auto uploading = relay->invoke("UploadIcon", base64Encode(std::vector<std::uint8_t>(png.begin(), png.end())));
        const RemoteRelayResult<std::optional<std::string>> answer = co_await std::move(uploading);
        // Three answers end the cycle here: a relay error, which is passed on as it is, an empty
        // answer, and a name that is not a proper alias. The last two are reported as an invalid
        // snapshot.
        if (!answer || !*answer || !isIconAlias(**answer)) {
            RemoteRelayError error = !answer ? answer.error()
                                             : RemoteRelayError{RemoteRelayError::Kind::invalidSnapshot,
                                                                "the hub answered an upload with no icon name"};
            auto failing = publishFailed(weak, generation, std::move(error));
            co_await std::move(failing);
            co_return;
        }
        const auto self = weak.lock();
        if (!self) co_return;
        if (self->generation_ != generation) co_return;
        self->iconAliases_[iconID] = **answer;
    }

    std::vector<RemotePublication> pending;
    RemoteDevice device;
    bool sendDeltas = false;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        // Copied before the second rebuild, because the decision below looks at publications_ once
        // more after it.
        pending = self->publications_;
        if (!self->rebuild() || !self->state_.device()) {
            self->endPublish(generation);
            co_return;
        }
        device = *self->state_.device();
        if (self->generation_ != generation || !self->connected_) {
            self->endPublish(generation);
            co_return;
        }
        const bool unchanged = self->sent_ && *self->sent_ == device;
        if (!unchanged) {
            // Deltas go out only when they lead from the delivered device to this one: prior
            // equals sent_, the copied list holds nothing but deltas, and the second rebuild left
            // no publications. If a card changed during the icon uploads, the last condition fails
            // and the whole device is sent instead.
            sendDeltas = prior == self->sent_ && !pending.empty() &&
                         std::all_of(pending.begin(), pending.end(),
                                     [](const RemotePublication& p) { return std::holds_alternative<WorkspaceDelta>(p); }) &&
                         self->publications_.empty();
        } else {
            pending.clear();
        }
        // Dropping the relay skips just the sending block; the status still becomes online and
        // waiting results are still delivered.
        if (unchanged) relay.reset();  // nothing to send
    }

    if (relay) {
        std::vector<std::pair<std::string, std::string>> payloads;
        if (sendDeltas) {
            for (const auto& publication : pending)
                payloads.emplace_back("PublishDelta", RemoteJSON::encode(std::get<WorkspaceDelta>(publication)));
        } else {
            payloads.emplace_back("PublishWorkspace", RemoteJSON::encode(device));
        }
        // The payloads go one after another in list order, each awaited before the next. The first
        // failure leaves the rest unsent.
        for (auto& [method, encoded] : payloads) {
            auto sending = sendThrough(relay, method, std::move(encoded));
            const RemoteRelayResult<void> sent = co_await std::move(sending);
            if (!sent) {
                auto failing = publishFailed(weak, generation, sent.error());
                co_await std::move(failing);
                co_return;
            }
            const auto self = weak.lock();
            if (!self || self->generation_ != generation) co_return;
        }
        const auto self = weak.lock();
        if (!self) co_return;
        // Recorded once every payload has been accepted. Setting it earlier would let a later
        // cycle take an undelivered device for one the hub holds.
        self->sent_ = device;
    }

    {
        const auto self = weak.lock();
        if (!self || self->generation_ != generation) co_return;
        self->setStatus(RemoteConnectionStatus::online);
    }
    auto delivering = flushResults(weak);
    const RemoteRelayResult<void> delivered = co_await std::move(delivering);
    if (!delivered) {
        auto failing = publishFailed(weak, generation, delivered.error());
        co_await std::move(failing);
        co_return;
    }
    if (const auto self = weak.lock()) self->endPublish(generation);
}

}  // namespace zorlan
