#pragma once

#include <optional>
#include <utility>

#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanModeContracts/WindowBlockReason.hpp"

namespace zorlan {

// What one per-frame position write achieved while the strip scrolls. Only `rejected` carries a reason; equality
// compares the case and that reason.
class WindowFrameSubmissionStatus {
public:
    enum class Kind {
        rejected,   // not done, for the reason carried
        submitted,  // the write was issued
        unchanged,  // the window already stood at the frame; nothing was written
        unknown,    // a write was issued and its outcome is unknown
    };

    static WindowFrameSubmissionStatus rejected(WindowBlockReason reason) { return {Kind::rejected, reason}; }
    static WindowFrameSubmissionStatus submitted() { return {Kind::submitted, std::nullopt}; }
    static WindowFrameSubmissionStatus unchanged() { return {Kind::unchanged, std::nullopt}; }
    static WindowFrameSubmissionStatus unknown() { return {Kind::unknown, std::nullopt}; }

    Kind kind() const { return kind_; }
    std::optional<WindowBlockReason> reason() const { return reason_; }

    friend bool operator==(const WindowFrameSubmissionStatus&, const WindowFrameSubmissionStatus&) = default;

private:
    WindowFrameSubmissionStatus(Kind kind, std::optional<WindowBlockReason> reason) : kind_(kind), reason_(reason) {}
    Kind kind_;
    std::optional<WindowBlockReason> reason_;  // present exactly for `rejected`
};

struct WindowFrameSubmission {
    WindowFrameSubmissionStatus status;
    int attemptedWrites = 0;                       // writes issued to the window
    std::optional<StripRect> observedBeforeWrite;  // the frame of the reading the write relied on, if one was used

    friend bool operator==(const WindowFrameSubmission&, const WindowFrameSubmission&) = default;
};

// The outcome of a checked placement, confirmation, move or focus. `rejected`, `partial` and `unknown` carry a
// reason; equality compares the case and the carried reason.
class WindowMutationStatus {
public:
    enum class Kind {
        completed,  // the wanted state was reached and confirmed
        unchanged,  // it was already reached; nothing was written
        rejected,   // refused, for the reason carried
        partial,    // some writes were issued but the wanted state was not confirmed
        unknown,    // a write's outcome is unknown
    };

    static WindowMutationStatus completed() { return {Kind::completed, std::nullopt}; }
    static WindowMutationStatus unchanged() { return {Kind::unchanged, std::nullopt}; }
    static WindowMutationStatus rejected(WindowBlockReason reason) { return {Kind::rejected, reason}; }
    static WindowMutationStatus partial(WindowBlockReason reason) { return {Kind::partial, reason}; }
    static WindowMutationStatus unknown(WindowBlockReason reason) { return {Kind::unknown, reason}; }

    Kind kind() const { return kind_; }
    std::optional<WindowBlockReason> reason() const { return reason_; }

    friend bool operator==(const WindowMutationStatus&, const WindowMutationStatus&) = default;

private:
    WindowMutationStatus(Kind kind, std::optional<WindowBlockReason> reason) : kind_(kind), reason_(reason) {}
    Kind kind_;
    std::optional<WindowBlockReason> reason_;  // present exactly for rejected, partial and unknown
};

struct WindowMutationResult {
    WindowMutationStatus status;
    int attemptedWrites = 0;                  // writes issued to the window
    std::optional<StripRect> confirmedFrame;  // read back after the writes, when one was read

    friend bool operator==(const WindowMutationResult&, const WindowMutationResult&) = default;
};

// The backend's answer to one scrolling position write. It has no equality: the snapshots it carries are readings,
// not values to compare outcomes by.
class NativePositionResult {
public:
    enum class Kind {
        submitted,  // carries the snapshot the write was based on
        unchanged,  // carries the snapshot that showed the window already in place
        blocked,    // carries the reason
        rejected,   // Accessibility refused the write
        unknown,    // the write's outcome is unknown
    };

    static NativePositionResult submitted(NativeWindowSnapshot snapshot) {
        return {Kind::submitted, std::move(snapshot), std::nullopt};
    }
    static NativePositionResult unchanged(NativeWindowSnapshot snapshot) {
        return {Kind::unchanged, std::move(snapshot), std::nullopt};
    }
    static NativePositionResult blocked(WindowBlockReason reason) { return {Kind::blocked, std::nullopt, reason}; }
    static NativePositionResult rejected() { return {Kind::rejected, std::nullopt, std::nullopt}; }
    static NativePositionResult unknown() { return {Kind::unknown, std::nullopt, std::nullopt}; }

    Kind kind() const { return kind_; }
    // Present exactly for `submitted` and `unchanged`.
    const std::optional<NativeWindowSnapshot>& snapshot() const { return snapshot_; }
    // Present exactly for `blocked`.
    std::optional<WindowBlockReason> reason() const { return reason_; }

private:
    NativePositionResult(Kind kind, std::optional<NativeWindowSnapshot> snapshot,
                         std::optional<WindowBlockReason> reason)
        : kind_(kind), snapshot_(std::move(snapshot)), reason_(reason) {}
    Kind kind_;
    std::optional<NativeWindowSnapshot> snapshot_;
    std::optional<WindowBlockReason> reason_;
};

}  // namespace zorlan
