#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ZorlanStripCore/StripInputPolicy.hpp"

namespace zorlan {

// The strip's only source of global input: its key chords anywhere in the system and horizontal three- or
// four-finger trackpad swipes, taken through two event taps (keys and the Dock's desktop swipe at the session, the
// trackpad's touches at the HID level). The tap callback only decides whether an event is swallowed; whatever it
// recognised reaches the owner later, as actions posted to the main executor, never from inside the callback,
// because a callback that takes too long makes the system switch the tap off.
//
// Main thread only. One router lives as long as the process; its owner supplies the desktop's settings, whether
// the strip may take input at this moment, and where the actions go.
class StripInputRouter {
public:
    class Action {
    public:
        enum class Kind {
            navigate,     // move the focus by `steps()` columns (the focus command comes in this form)
            command,      // run `command()` (every command except focus)
            swipe,        // scroll by `amount()` (trackpad widths) while the fingers are still down
            endSwipe,     // the swipe ended normally: let the scroll settle
            cancelSwipe,  // the swipe was abandoned: stop the input motion
        };

        static Action navigate(std::int64_t steps) { return Action(Kind::navigate, steps, std::nullopt, 0); }
        static Action command(const StripKeyCommand& command) { return Action(Kind::command, 0, command, 0); }
        static Action swipe(double amount) { return Action(Kind::swipe, 0, std::nullopt, amount); }
        static Action endSwipe() { return Action(Kind::endSwipe, 0, std::nullopt, 0); }
        static Action cancelSwipe() { return Action(Kind::cancelSwipe, 0, std::nullopt, 0); }

        Kind kind() const { return kind_; }
        std::int64_t steps() const { return steps_; }
        const std::optional<StripKeyCommand>& command() const { return command_; }
        double amount() const { return amount_; }

        friend bool operator==(const Action&, const Action&) = default;

    private:
        Action(Kind kind, std::int64_t steps, std::optional<StripKeyCommand> command, double amount)
            : kind_(kind), steps_(steps), command_(command), amount_(amount) {}
        Kind kind_;
        std::int64_t steps_;
        std::optional<StripKeyCommand> command_;
        double amount_;
    };

    using Eligibility = std::function<bool()>;
    using ActionHandler = std::function<void(const Action&)>;

    StripInputRouter();
    // The taps still installed are taken down by a task on the main executor; a callback that comes before that
    // passes its event untouched.
    ~StripInputRouter();
    StripInputRouter(const StripInputRouter&) = delete;
    StripInputRouter& operator=(const StripInputRouter&) = delete;

    // Stops, then installs both taps. True when at least one tap is installed and every installed tap is enabled;
    // when either tap or its run-loop source cannot be made, false with no tap left behind.
    bool start(StripSwipeFingers fingers, StripNavigationShortcut shortcut, Eligibility eligible, ActionHandler action);
    // Takes the taps down and forgets all input state; a swipe in flight still gets its cancelSwipe through the
    // handler it was started with. The settings and the touch ids handed out so far are kept. Safe when stopped.
    void stop();

    // Enables again the taps the system switched off. False without taps or when a tap's port died (the owner then
    // installs the taps anew); otherwise whether every tap is enabled now.
    bool renewDisabledRegistration();
    // True exactly when at least one tap is installed and every installed tap is enabled.
    bool allTapsEnabled() const;

    // Drops the swipe pipeline and every delivery still queued, key commands included; a swipe in flight gets
    // cancelSwipe.
    void cancelQueuedSwipe();
    // The recogniser claims nothing more until every finger lifts; queued deliveries and the Dock tail are dropped.
    // The owner calls it before it moves the strip by other means.
    void cancelSwipeUntilLift();

    // Replaces the desktop's re-bindings; keys captured so far are forgotten, so their key ups pass.
    void setBindings(StripKeyBindings bindings);
    // Applied to running taps without making them again; the current swipe is given up until the fingers lift.
    void setFingers(StripSwipeFingers fingers);
    void setShortcut(StripNavigationShortcut shortcut);

    StripSwipeFingers fingers() const;
    StripNavigationShortcut shortcut() const;
    const StripKeyBindings& bindings() const;
    // The id given to the latest new finger; ids start at 1 and are never reused while the router lives.
    std::uint64_t lastTouchID() const;

private:
    class Core;
    std::shared_ptr<Core> core_;
};

}  // namespace zorlan
