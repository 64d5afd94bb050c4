#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "ZorlanModeContracts/WindowBlockReason.hpp"

namespace zorlan {

// The outcome of one guarded or verified write of the window backend. Only `blocked` carries a reason; equality
// compares the case and that reason.
class NativeWriteResult {
public:
    enum class Kind {
        blocked,   // refused before any Accessibility write was made, for the reason carried
        written,   // the Accessibility call succeeded
        rejected,  // the Accessibility call failed
        unknown,   // the application did not answer in time; the write may or may not have landed
    };

    static NativeWriteResult blocked(WindowBlockReason reason) { return {Kind::blocked, reason}; }
    static NativeWriteResult written() { return {Kind::written, std::nullopt}; }
    static NativeWriteResult rejected() { return {Kind::rejected, std::nullopt}; }
    static NativeWriteResult unknown() { return {Kind::unknown, std::nullopt}; }

    Kind kind() const { return kind_; }
    // Present exactly for `blocked`.
    std::optional<WindowBlockReason> reason() const { return reason_; }

    friend bool operator==(const NativeWriteResult&, const NativeWriteResult&) = default;

private:
    NativeWriteResult(Kind kind, std::optional<WindowBlockReason> reason) : kind_(kind), reason_(reason) {}
    Kind kind_;
    std::optional<WindowBlockReason> reason_;
};

// What the caller of a scrolling position write decides once it has seen the fresh reading of the window.
class NativePositionDecision {
public:
    enum class Kind {
        blocked,    // write nothing; the result is blocked with the reason carried
        submit,     // write the position
        unchanged,  // the window already stands where it should; write nothing
    };

    static NativePositionDecision blocked(WindowBlockReason reason) { return {Kind::blocked, reason}; }
    static NativePositionDecision submit() { return {Kind::submit, std::nullopt}; }
    static NativePositionDecision unchanged() { return {Kind::unchanged, std::nullopt}; }

    Kind kind() const { return kind_; }
    // Present exactly for `blocked`.
    std::optional<WindowBlockReason> reason() const { return reason_; }

    friend bool operator==(const NativePositionDecision&, const NativePositionDecision&) = default;

private:
    NativePositionDecision(Kind kind, std::optional<WindowBlockReason> reason) : kind_(kind), reason_(reason) {}
    Kind kind_;
    std::optional<WindowBlockReason> reason_;
};

// One step towards giving a window the focus; focusing takes them in declaration order.
enum class NativeFocusStep {
    frontmost,      // make the application frontmost (written on the application element)
    focusedWindow,  // make the window the application's focused window (written on the application element)
    main,           // make the window its application's main window
    raise,          // raise the window (an action on the window)
};

inline constexpr std::array<NativeFocusStep, 4> allNativeFocusSteps{
    NativeFocusStep::frontmost, NativeFocusStep::focusedWindow, NativeFocusStep::main, NativeFocusStep::raise};

std::string_view toString(NativeFocusStep step);

}  // namespace zorlan
