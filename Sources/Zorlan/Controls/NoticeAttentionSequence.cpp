/*
 * Runs the attention sequence of a notice as a coroutine and keeps the runs by key, so that a view
 * made again can take over the one its notice already has. The coroutine is given forwarding
 * hooks, which look up the run's present hooks at each call; show and release therefore swap hooks
 * without touching the task. A run stays in the map, even after its sequence has finished, until
 * end or keepOnly erases it.
 */
#include "Zorlan/Controls/NoticeAttentionSequence.hpp"

#include <algorithm>

namespace zorlan {

// The arguments are taken by value so that the coroutine owns them across its waits; a reference
// could dangle after the first suspension.
Task<void> runNoticeAttention(std::string announcement, bool autoDismiss, NoticeAttentionHooks hooks) {
    using namespace noticeAttention;
    if (hooks.announce) hooks.announce(announcement, announcementPriority);
    // A wait cut short by cancellation simply ends: the pulses still finish with the glow off.
    for (int pulse = 0; pulse < pulses; ++pulse) {
        if (hooks.setGlow) hooks.setGlow(true, glowOnDuration);
        const bool held = co_await sleepFor(glowHold);
        (void)held;
        if (hooks.setGlow) hooks.setGlow(false, glowOffDuration);
        const bool rested = co_await sleepFor(glowRest);
        (void)rested;
    }
    if (!autoDismiss) co_return;
    // The time is counted in whole steps: 5.4 / 0.25 is 21.6, so the 22nd step without the pointer
    // takes the rest to -0.1 and dismisses, after about 5.5 s.
    double remaining = countdown;
    while (true) {
        const bool waited = co_await sleepFor(countdownStep);
        (void)waited;
        // Checked right after the wait, because a cancelled wait ends early; without it a
        // cancelled sequence would race through the countdown and dismiss the notice.
        if (isCancelled()) co_return;
        // Time under the pointer does not count: a notice being read stays.
        const bool hovered = hooks.hovered && hooks.hovered();
        if (!hovered) remaining -= countdownStep;
        if (remaining > 0) continue;
        if (hooks.dismiss) hooks.dismiss();
        co_return;
    }
}

struct NoticeAttentionRuns::Run {
    const void* owner = nullptr;
    NoticeAttentionHooks hooks;
    bool glowing = false;
    ScopedTask sequence;
};

void NoticeAttentionRuns::show(const std::string& key, std::string announcement, bool autoDismiss, const void* owner,
                               NoticeAttentionHooks hooks) {
    // For a known key the new announcement and autoDismiss are ignored, as the sequence already
    // has its own.
    if (const auto found = runs_.find(key); found != runs_.end()) {
        Run& run = *found->second;
        run.owner = owner;
        run.hooks = std::move(hooks);
        if (run.glowing && run.hooks.setGlow) run.hooks.setGlow(true, 0);
        return;
    }
    const auto run = std::make_shared<Run>();
    run->owner = owner;
    run->hooks = std::move(hooks);
    runs_.emplace(key, run);
    // The sequence holds its run weakly: once the run ends, whatever the sequence still does reaches nobody. Each
    // hook is copied before it is called, as a call may hand the run to another view or end it.
    const std::weak_ptr<Run> weak = run;
    NoticeAttentionHooks forwarding{
        .announce =
            [weak](const std::string& text, int priority) {
                const auto current = weak.lock();
                if (!current || !current->hooks.announce) return;
                const auto announce = current->hooks.announce;
                announce(text, priority);
            },
        .setGlow =
            [weak](bool glow, double seconds) {
                const auto current = weak.lock();
                if (!current) return;
                // Recorded even while no view is attached, so that a view arriving in mid-pulse is
                // lit by show.
                current->glowing = glow;
                if (!current->hooks.setGlow) return;
                const auto setGlow = current->hooks.setGlow;
                setGlow(glow, seconds);
            },
        .hovered =
            [weak] {
                const auto current = weak.lock();
                // With no view attached the pointer counts as away, and the countdown goes on.
                if (!current || !current->hooks.hovered) return false;
                const auto hovered = current->hooks.hovered;
                return hovered();
            },
        .dismiss =
            [weak] {
                const auto current = weak.lock();
                if (!current || !current->hooks.dismiss) return;
                const auto dismiss = current->hooks.dismiss;
                dismiss();
            },
    };
    run->sequence = spawn(runNoticeAttention(std::move(announcement), autoDismiss, std::move(forwarding)),
                          "NoticeAttention.sequence");
}

void NoticeAttentionRuns::release(const std::string& key, const void* owner) {
    const auto found = runs_.find(key);
    // A new view may call show before the old one releases; the owner check keeps that late
    // release from stripping the new view's hooks.
    if (found == runs_.end() || found->second->owner != owner) return;
    found->second->owner = nullptr;
    found->second->hooks = NoticeAttentionHooks{};
}

void NoticeAttentionRuns::end(const std::string& key) {
    runs_.erase(key);
}

void NoticeAttentionRuns::keepOnly(const std::vector<std::string>& shown) {
    std::erase_if(runs_, [&](const auto& entry) {
        return std::find(shown.begin(), shown.end(), entry.first) == shown.end();
    });
}

}  // namespace zorlan
