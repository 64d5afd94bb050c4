#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ZorlanFoundation/Json.hpp"

namespace zorlan {

// One command of the strip's vocabulary. Key chords, the shortcut editor and the stored re-bindings name commands by
// their stable `id`. Built only through the case functions, so two commands are equal exactly when their case and
// the payload of that case are equal.
class StripKeyCommand {
public:
    enum class Kind {
        focus,          // amount < 0: left, otherwise right
        jump,           // amount: window index from 0
        focusInColumn,  // amount < 0: up, otherwise down
        moveColumn,     // amount < 0: left, otherwise right
        moveWithin,     // amount < 0: up, otherwise down
        stack,          // flag: left
        unstack,        // flag: right
        widen,          // amount > 0: wider, otherwise narrower
        taller,         // amount > 0: taller, otherwise shorter
        pin,            // flag: right
        first,
        last,
        toggleTabs,
        toggleFloat,
        cycleWidth,
        fullWidth,
        centre,
        equalize,
        sendToNextDisplay,
    };

    static constexpr StripKeyCommand focus(std::int64_t direction) { return {Kind::focus, direction, false}; }
    static constexpr StripKeyCommand jump(std::int64_t index) { return {Kind::jump, index, false}; }
    static constexpr StripKeyCommand focusInColumn(std::int64_t direction) {
        return {Kind::focusInColumn, direction, false};
    }
    static constexpr StripKeyCommand moveColumn(std::int64_t direction) { return {Kind::moveColumn, direction, false}; }
    static constexpr StripKeyCommand moveWithin(std::int64_t direction) { return {Kind::moveWithin, direction, false}; }
    static constexpr StripKeyCommand stack(bool left) { return {Kind::stack, 0, left}; }
    static constexpr StripKeyCommand unstack(bool right) { return {Kind::unstack, 0, right}; }
    static constexpr StripKeyCommand widen(std::int64_t amount) { return {Kind::widen, amount, false}; }
    static constexpr StripKeyCommand taller(std::int64_t amount) { return {Kind::taller, amount, false}; }
    static constexpr StripKeyCommand pin(bool right) { return {Kind::pin, 0, right}; }
    static constexpr StripKeyCommand first() { return {Kind::first, 0, false}; }
    static constexpr StripKeyCommand last() { return {Kind::last, 0, false}; }
    static constexpr StripKeyCommand toggleTabs() { return {Kind::toggleTabs, 0, false}; }
    static constexpr StripKeyCommand toggleFloat() { return {Kind::toggleFloat, 0, false}; }
    static constexpr StripKeyCommand cycleWidth() { return {Kind::cycleWidth, 0, false}; }
    static constexpr StripKeyCommand fullWidth() { return {Kind::fullWidth, 0, false}; }
    static constexpr StripKeyCommand centre() { return {Kind::centre, 0, false}; }
    static constexpr StripKeyCommand equalize() { return {Kind::equalize, 0, false}; }
    static constexpr StripKeyCommand sendToNextDisplay() { return {Kind::sendToNextDisplay, 0, false}; }

    constexpr Kind kind() const { return kind_; }
    // The Int payload of focus, jump, focusInColumn, moveColumn, moveWithin, widen and taller; 0 for the others.
    constexpr std::int64_t amount() const { return amount_; }
    // The Bool payload: `left` of stack, `right` of unstack and pin; false for the others.
    constexpr bool flag() const { return flag_; }

    // Depends on the case and the sign of the payload, never on its size (jump excepted: "jump-" and index + 1).
    std::string id() const;

    // The first bindable command whose id is exactly `id` (case matters); none for every other text, so commands
    // outside `bindable` (jump(9), focus(2)) cannot be read back from an id.
    static std::optional<StripKeyCommand> fromId(std::string_view id);

    // The 36 commands that can be re-bound, in the shortcut editor's order; their ids are pairwise different.
    static const std::array<StripKeyCommand, 36>& bindable();

    friend constexpr bool operator==(const StripKeyCommand&, const StripKeyCommand&) = default;

private:
    constexpr StripKeyCommand(Kind kind, std::int64_t amount, bool flag) : kind_(kind), amount_(amount), flag_(flag) {}

    Kind kind_;
    std::int64_t amount_;
    bool flag_;
};

// One key of a strip chord: a macOS virtual key code (a physical key position) with or without Shift.
struct StripKeyChord {
    std::int64_t keyCode = 0;
    bool shift = false;

    friend bool operator==(const StripKeyChord&, const StripKeyChord&) = default;
};

// {"keyCode":…,"shift":…}; both required, nothing else is checked.
Json toJson(const StripKeyChord& chord);
Decoded<StripKeyChord> stripKeyChordFromJson(const Json& value);

// The user's re-bindings: command id to chord, overriding the built-in map. Every key names a bindable command.
class StripKeyBindings {
public:
    using Overrides = std::map<std::string, StripKeyChord, std::less<>>;

    StripKeyBindings() = default;
    // Keeps only the entries whose key is a bindable command's id; the rest are dropped without notice.
    explicit StripKeyBindings(const Overrides& overrides);

    const Overrides& overrides() const { return overrides_; }

    // The first chord of key codes 0…127 without Shift, then with Shift, whose built-in command is `command`; none
    // for a command outside the built-in map.
    static std::optional<StripKeyChord> defaultChord(const StripKeyCommand& command);

    std::optional<StripKeyChord> chord(const StripKeyCommand& command) const;
    // An override's chord selects its command and shadows the built-in command of that key; a command moved
    // elsewhere frees its built-in key (both keys, for full width).
    std::optional<StripKeyCommand> command(const StripKeyChord& chord) const;
    // These bindings with the command moved to the chord; none when another command holds the chord, or for a
    // command that is not bindable. A command moved back to its built-in key keeps no override.
    std::optional<StripKeyBindings> binding(const StripKeyCommand& command, const StripKeyChord& chord) const;

    friend bool operator==(const StripKeyBindings&, const StripKeyBindings&) = default;

private:
    Overrides overrides_;
};

// The modifier set every strip chord needs.
enum class StripNavigationShortcut {
    controlOptionCommand,  // Control, Option and Command
    controlCommand,        // Control and Command, Option not held
};

inline constexpr std::array<StripNavigationShortcut, 2> allStripNavigationShortcuts{
    StripNavigationShortcut::controlOptionCommand, StripNavigationShortcut::controlCommand};

std::string_view toString(StripNavigationShortcut shortcut);
// Exactly the raw values (case matters).
std::optional<StripNavigationShortcut> stripNavigationShortcutFromString(std::string_view rawValue);
// "Control + Option + Command" / "Control + Command".
std::string_view label(StripNavigationShortcut shortcut);
// "⌃⌥⌘" / "⌃⌘".
std::string_view symbols(StripNavigationShortcut shortcut);
Json toJson(StripNavigationShortcut shortcut);
Decoded<StripNavigationShortcut> stripNavigationShortcutFromJson(const Json& value);

// Which trackpad swipe scrolls the strip; the raw value is the finger count (0: the system keeps its swipes).
enum class StripSwipeFingers { system = 0, three = 3, four = 4 };

inline constexpr std::array<StripSwipeFingers, 3> allStripSwipeFingers{
    StripSwipeFingers::system, StripSwipeFingers::three, StripSwipeFingers::four};

constexpr std::int64_t rawValue(StripSwipeFingers fingers) { return static_cast<std::int64_t>(fingers); }
// 0, 3 or 4; every other value is none.
std::optional<StripSwipeFingers> stripSwipeFingersFromRawValue(std::int64_t rawValue);
// The touches a swipe of this setting needs; none for `system`, which claims nothing.
std::optional<std::size_t> requiredFingerCount(StripSwipeFingers fingers);
Json toJson(StripSwipeFingers fingers);
Decoded<StripSwipeFingers> stripSwipeFingersFromJson(const Json& value);

// The built-in key map and the rules that turn a key press with its modifiers into a strip command or a
// desktop-switch step.
namespace StripKeyPolicy {

std::optional<StripKeyCommand> defaultCommand(std::int64_t keyCode, bool shift);

// -1 for Left arrow, +1 for Right arrow, with the shortcut's modifiers and without Shift.
std::optional<int> navigation(std::int64_t keyCode, bool control, bool option, bool command, bool shift,
                              StripNavigationShortcut shortcut);

// The bound command of the chord, with the shortcut's modifiers; Shift belongs to the chord.
std::optional<StripKeyCommand> command(std::int64_t keyCode, bool control, bool option, bool command, bool shift,
                                       StripNavigationShortcut shortcut, const StripKeyBindings& bindings);

}  // namespace StripKeyPolicy

}  // namespace zorlan

template <>
struct std::hash<zorlan::StripKeyChord> {
    std::size_t operator()(const zorlan::StripKeyChord& chord) const noexcept {
        return std::hash<std::int64_t>{}(chord.keyCode) * 2 + (chord.shift ? 1 : 0);
    }
};
