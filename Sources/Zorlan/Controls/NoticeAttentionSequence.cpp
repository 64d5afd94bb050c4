#include "Zorlan/Controls/NoticeAttentionSequence.hpp"

namespace zorlan {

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
    double remaining = countdown;
    while (true) {
        const bool waited = co_await sleepFor(countdownStep);
        (void)waited;
        if (isCancelled()) co_return;
        // Time under the pointer does not count: a notice being read stays.
        const bool hovered = hooks.hovered && hooks.hovered();
        if (!hovered) remaining -= countdownStep;
        if (remaining > 0) continue;
        if (hooks.dismiss) hooks.dismiss();
        co_return;
    }
}

}  // namespace zorlan
