#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// What a notice does to be noticed when it is first shown: it is read out, its outline glows twice, and a notice
// that closes itself goes once it has been shown for 5.4 seconds without the pointer over it.
namespace noticeAttention {
inline constexpr int announcementPriority = 90;  // the platform's high priority
inline constexpr int pulses = 2;
inline constexpr double glowOnDuration = 0.28;  // ease out
inline constexpr double glowHold = 0.38;
inline constexpr double glowOffDuration = 0.4;  // ease in
inline constexpr double glowRest = 0.42;
inline constexpr double countdown = 5.4;
inline constexpr double countdownStep = 0.25;
// The glow: the outline in the tint at 0.9, 1.5 wide, and a shadow in the tint at 0.45 of radius 6.
inline constexpr double cornerRadius = 9, outlineWidth = 1.5, outlineOpacity = 0.9;
inline constexpr double shadowOpacity = 0.45, shadowRadius = 6;
}  // namespace noticeAttention

// What the sequence does to its notice. The view's side holds the notice weakly: every hook does nothing once the
// notice is gone.
struct NoticeAttentionHooks {
    std::function<void(const std::string& text, int priority)> announce;
    // Lights or darkens the outline over `seconds`.
    std::function<void(bool glow, double seconds)> setGlow;
    std::function<bool()> hovered;
    std::function<void()> dismiss;
};

// The sequence of one notice, a task on the main executor: the announcement, two pulses, then, with `autoDismiss`,
// the countdown in steps of 0.25 s that count only while the pointer is away, and the dismissal. A cancelled
// sequence ends its pulses without waiting (so the glow ends off) and stops at its first countdown check without
// dismissing.
Task<void> runNoticeAttention(std::string announcement, bool autoDismiss, NoticeAttentionHooks hooks);

// The attention sequences of the notices one panel shows, kept by notice key for as long as the panel's view. A
// notice view made again for a notice already shown (the panel re-makes its rows when it crosses the compact width)
// takes its sequence over where it stands: the notice is not read out again, its pulses do not start over and its
// countdown goes on. Each sequence talks to the hooks of the view that shows its notice now, to nobody while none
// does.
class NoticeAttentionRuns {
public:
    NoticeAttentionRuns() = default;
    NoticeAttentionRuns(const NoticeAttentionRuns&) = delete;
    NoticeAttentionRuns& operator=(const NoticeAttentionRuns&) = delete;

    // `owner` shows the notice of `key`: its hooks become the sequence's. The first showing of a key starts the
    // sequence; a later one, while the outline glows, lights the new view's outline at once.
    void show(const std::string& key, std::string announcement, bool autoDismiss, const void* owner,
              NoticeAttentionHooks hooks);
    // `owner` no longer shows `key` (it goes, or shows another notice): the sequence keeps going without it.
    void release(const std::string& key, const void* owner);
    // The notice of `key` is gone: its sequence ends without dismissing anything.
    void end(const std::string& key);
    // Ends the sequences of every notice but those of `shown`.
    void keepOnly(const std::vector<std::string>& shown);
    bool contains(const std::string& key) const { return runs_.contains(key); }

private:
    struct Run;
    std::map<std::string, std::shared_ptr<Run>> runs_;
};

}  // namespace zorlan
