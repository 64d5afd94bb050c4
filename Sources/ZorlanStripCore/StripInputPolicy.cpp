/*
 * Turns key presses with modifiers into strip commands, and converts the input settings to and
 * from their stored forms. A press passes the modifier check, then the user's overrides are
 * searched, and the built-in key map answers last, unless its command has been moved. The table
 * stripCommandNames supplies the ids, the set of bindable commands and the order that settles
 * clashes. Bindings change by copy: binding returns a new set and leaves the old one as it was.
 */
#include "ZorlanStripCore/StripInputPolicy.hpp"

#include <string>
#include <utility>

#include "ZorlanStripCore/StripCommandNames.hpp"

namespace zorlan {

namespace {

using C = StripKeyCommand;

// Copies the command column of the name table at compile time, so the bindable list keeps the
// table's order. The table must have 36 rows, or the return in bindable() does not compile.
template <std::size_t... I>
constexpr std::array<StripKeyCommand, sizeof...(I)> commandsOf(std::index_sequence<I...>) {
    return {stripCommandNames[I].command...};
}

constexpr auto bindableCommands = commandsOf(std::make_index_sequence<stripCommandNames.size()>{});

// Digits 1 to 9 in order; the key codes follow the keyboard's wiring, not the digits.
constexpr std::array<std::int64_t, 9> digitKeyCodes{18, 19, 20, 21, 23, 22, 26, 28, 25};

// Compares case and payload, not ids: focus(2) has the same id as focus(1) but is a different
// command.
bool isBindable(const StripKeyCommand& command) {
    for (const auto& candidate : bindableCommands)
        if (candidate == command) return true;
    return false;
}

// Control and Command always; Option exactly when the shortcut asks for it.
bool hasShortcutModifiers(bool control, bool option, bool command, StripNavigationShortcut shortcut) {
    // Shift is not looked at here; navigation refuses it, while command makes it part of the
    // chord.
    if (!control || !command) return false;
    return option == (shortcut == StripNavigationShortcut::controlOptionCommand);
}

}  // namespace

std::string StripKeyCommand::id() const {
    // A zero payload falls on a different side by case: focus(0) gives "focus-right", but widen(0)
    // gives "narrower". The flag differs as well, meaning left for stack and right for unstack and
    // pin.
    switch (kind_) {
    case Kind::focus: return amount_ < 0 ? "focus-left" : "focus-right";
    case Kind::jump: {
        // Unsigned for the number shown, so the largest index does not overflow.
        if (amount_ >= 0) return "jump-" + std::to_string(static_cast<std::uint64_t>(amount_) + 1);
        // Negative indexes stay signed, and adding 1 to them cannot overflow: jump(-1) gives
        // "jump-0".
        return "jump-" + std::to_string(amount_ + 1);
    }
    case Kind::focusInColumn: return amount_ < 0 ? "focus-up" : "focus-down";
    case Kind::moveColumn: return amount_ < 0 ? "move-left" : "move-right";
    case Kind::moveWithin: return amount_ < 0 ? "move-up" : "move-down";
    case Kind::stack: return flag_ ? "stack-left" : "stack-right";
    case Kind::unstack: return flag_ ? "unstack-right" : "unstack-left";
    case Kind::widen: return amount_ > 0 ? "wider" : "narrower";
    case Kind::taller: return amount_ > 0 ? "taller" : "shorter";
    case Kind::pin: return flag_ ? "pin-right" : "pin-left";
    case Kind::first: return "first";
    case Kind::last: return "last";
    case Kind::toggleTabs: return "tabs";
    case Kind::toggleFloat: return "float";
    case Kind::cycleWidth: return "width-cycle";
    case Kind::fullWidth: return "full-width";
    case Kind::centre: return "centre";
    case Kind::equalize: return "equalize";
    case Kind::sendToNextDisplay: return "next-display";
    }
    return {};
}

std::optional<StripKeyCommand> StripKeyCommand::fromId(std::string_view id) {
    for (const StripCommandName& name : stripCommandNames)
        if (name.id == id) return name.command;
    return std::nullopt;
}

const std::array<StripKeyCommand, 36>& StripKeyCommand::bindable() {
    return bindableCommands;
}

Json toJson(const StripKeyChord& chord) {
    Json object = Json::object();
    object["keyCode"] = chord.keyCode;
    object["shift"] = chord.shift;
    return object;
}

Decoded<StripKeyChord> stripKeyChordFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("StripKeyChord: expected an object");
    // The key code is checked first, so its error is the one returned when both fields are bad.
    // Codes outside 0 to 127 are accepted too.
    auto keyCode = requireInt(value, "keyCode");
    if (!keyCode) return std::unexpected(keyCode.error());
    auto shift = requireBool(value, "shift");
    if (!shift) return std::unexpected(shift.error());
    return StripKeyChord{*keyCode, *shift};
}

StripKeyBindings::StripKeyBindings(const Overrides& overrides) {
    // Dropping unknown ids keeps the rule that every override names a row of the table, which
    // command() relies on to find it. Two ids sharing a chord are both kept, and the clash is
    // settled at lookup.
    for (const auto& [id, chord] : overrides)
        if (StripKeyCommand::fromId(id)) overrides_.emplace(id, chord);
}

std::optional<StripKeyChord> StripKeyBindings::defaultChord(const StripKeyCommand& command) {
    // Inverts the built-in map by trying up to 256 chords. Shift is the outer loop, so a plain key
    // is preferred: full width sits on 36 and 76 and yields 36. The tabs command is found in the
    // second pass, as 17 with Shift.
    for (const bool shift : {false, true})
        for (std::int64_t keyCode = 0; keyCode < 128; ++keyCode)
            if (StripKeyPolicy::defaultCommand(keyCode, shift) == command) return StripKeyChord{keyCode, shift};
    return std::nullopt;
}

std::optional<StripKeyChord> StripKeyBindings::chord(const StripKeyCommand& command) const {
    // Overrides are found by id but defaults by equality, so focus(2) picks up an override of
    // "focus-right" yet has no default chord.
    if (const auto found = overrides_.find(command.id()); found != overrides_.end()) return found->second;
    return defaultChord(command);
}

std::optional<StripKeyCommand> StripKeyBindings::command(const StripKeyChord& chord) const {
    // Stored files may give one chord to two commands; the one listed first in the shortcut editor wins, so the
    // answer does not depend on how the ids happen to sort.
    std::optional<StripKeyCommand> overridden;
    for (const StripCommandName& name : stripCommandNames) {
        const auto found = overrides_.find(name.id);
        if (found != overrides_.end() && found->second == chord) {
            overridden = name.command;
            break;
        }
    }
    if (overridden) return overridden;

    // Reached when no override claims the chord. If centre has been moved elsewhere, key 8 still
    // maps to it here, and the next check turns that into none.
    const auto builtIn = StripKeyPolicy::defaultCommand(chord.keyCode, chord.shift);
    if (!builtIn) return std::nullopt;
    if (overrides_.contains(builtIn->id())) return std::nullopt;  // its command moved away: the key is free
    return builtIn;
}

std::optional<StripKeyBindings> StripKeyBindings::binding(const StripKeyCommand& command,
                                                          const StripKeyChord& chord) const {
    // An unbindable command would leave an override that no lookup can read back.
    if (!isBindable(command)) return std::nullopt;
    // A command may be given the chord it already holds. A built-in key whose command has moved
    // away has no holder, so it can be taken.
    if (const auto holder = this->command(chord); holder && *holder != command) return std::nullopt;

    StripKeyBindings result = *this;
    const std::string id = command.id();
    result.overrides_[id] = chord;
    // Only the first default counts as the built-in key. Moving full width to 76 keeps an
    // override, and key 36 then becomes free.
    if (defaultChord(command) == chord) result.overrides_.erase(id);
    return result;
}

// These texts are also the JSON form and what the parser below compares with, so changing one
// makes stored settings unreadable.
std::string_view toString(StripNavigationShortcut shortcut) {
    switch (shortcut) {
    case StripNavigationShortcut::controlOptionCommand: return "controlOptionCommand";
    case StripNavigationShortcut::controlCommand: return "controlCommand";
    }
    return {};
}

std::optional<StripNavigationShortcut> stripNavigationShortcutFromString(std::string_view rawValue) {
    for (const auto shortcut : allStripNavigationShortcuts)
        if (toString(shortcut) == rawValue) return shortcut;
    return std::nullopt;
}

std::string_view label(StripNavigationShortcut shortcut) {
    switch (shortcut) {
    case StripNavigationShortcut::controlOptionCommand: return "Control + Option + Command";
    case StripNavigationShortcut::controlCommand: return "Control + Command";
    }
    return {};
}

std::string_view symbols(StripNavigationShortcut shortcut) {
    switch (shortcut) {
    case StripNavigationShortcut::controlOptionCommand: return "⌃⌥⌘";
    case StripNavigationShortcut::controlCommand: return "⌃⌘";
    }
    return {};
}

Json toJson(StripNavigationShortcut shortcut) {
    return Json(std::string(toString(shortcut)));
}

Decoded<StripNavigationShortcut> stripNavigationShortcutFromJson(const Json& value) {
    // Checked first because get_ref below requires the value to hold a string.
    if (!value.is_string()) return decodeFailure("StripNavigationShortcut: expected a string");
    const auto shortcut = stripNavigationShortcutFromString(value.get_ref<const std::string&>());
    if (!shortcut) return decodeFailure("StripNavigationShortcut: unknown value " + value.dump());
    return *shortcut;
}

std::optional<StripSwipeFingers> stripSwipeFingersFromRawValue(std::int64_t rawValue) {
    // The function needs its namespace here, as the parameter of the same name hides it.
    for (const auto fingers : allStripSwipeFingers)
        if (zorlan::rawValue(fingers) == rawValue) return fingers;
    return std::nullopt;
}

// None rather than 0 for the system setting lets the swipe recognizer tell that there is nothing
// to claim and release the session.
std::optional<std::size_t> requiredFingerCount(StripSwipeFingers fingers) {
    switch (fingers) {
    case StripSwipeFingers::system: return std::nullopt;
    case StripSwipeFingers::three: return 3;
    case StripSwipeFingers::four: return 4;
    }
    return std::nullopt;
}

Json toJson(StripSwipeFingers fingers) {
    return Json(rawValue(fingers));
}

Decoded<StripSwipeFingers> stripSwipeFingersFromJson(const Json& value) {
    // Both signed and unsigned integers pass, but a floating-point 3.0 is refused.
    if (!value.is_number_integer()) return decodeFailure("StripSwipeFingers: expected an integer");
    // Unsigned values beyond the signed range name no setting either.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t{4})
        return decodeFailure("StripSwipeFingers: unknown value " + value.dump());
    // Negative numbers, 1 and 2 get this far and are turned away by the lookup.
    const auto fingers = stripSwipeFingersFromRawValue(value.get<std::int64_t>());
    if (!fingers) return decodeFailure("StripSwipeFingers: unknown value " + value.dump());
    return *fingers;
}

namespace StripKeyPolicy {

std::optional<StripKeyCommand> defaultCommand(std::int64_t keyCode, bool shift) {
    // The position in the array is the window index: key code 22 stands sixth, so it gives
    // jump(5), whose id is "jump-6". Shift with a digit has no command.
    for (std::size_t digit = 0; digit < digitKeyCodes.size(); ++digit)
        if (digitKeyCodes[digit] == keyCode) {
            if (shift) return std::nullopt;
            return C::jump(static_cast<std::int64_t>(digit));
        }

    const auto plain = [shift](StripKeyCommand command) -> std::optional<StripKeyCommand> {
        if (shift) return std::nullopt;
        return command;
    };
    // For keys with two commands, where Shift selects the second; keys wrapped in plain have none
    // with Shift.
    const auto either = [shift](StripKeyCommand withoutShift, StripKeyCommand withShift) {
        return std::optional<StripKeyCommand>(shift ? withShift : withoutShift);
    };
    switch (keyCode) {
    case 8: return plain(C::centre());
    case 15: return plain(C::cycleWidth());
    case 17: return either(C::toggleFloat(), C::toggleTabs());
    case 24: return either(C::widen(1), C::taller(1));
    case 27: return either(C::widen(-1), C::taller(-1));
    case 29: return plain(C::equalize());
    // This key stands for the right side and 33 for the left: plain stacks that way, Shift
    // unstacks that way.
    case 30: return either(C::stack(false), C::unstack(true));
    case 33: return either(C::stack(true), C::unstack(false));
    case 35: return either(C::pin(false), C::pin(true));
    case 36: return plain(C::fullWidth());
    case 45: return plain(C::sendToNextDisplay());
    case 76: return plain(C::fullWidth());
    case 115: return plain(C::first());
    case 119: return plain(C::last());
    // On the arrow keys plain moves the focus and Shift moves the column or window. Down is +1 and
    // up is -1.
    case 123: return either(C::focus(-1), C::moveColumn(-1));
    case 124: return either(C::focus(1), C::moveColumn(1));
    case 125: return either(C::focusInColumn(1), C::moveWithin(1));
    case 126: return either(C::focusInColumn(-1), C::moveWithin(-1));
    default: return std::nullopt;
    }
}

std::optional<int> navigation(std::int64_t keyCode, bool control, bool option, bool command, bool shift,
                              StripNavigationShortcut shortcut) {
    // The user's bindings play no part here. With the default ones, a Left arrow press that yields
    // -1 also yields focus(-1) from command, so a caller using both must decide which goes first.
    if (!hasShortcutModifiers(control, option, command, shortcut) || shift) return std::nullopt;
    if (keyCode == 123) return -1;
    if (keyCode == 124) return 1;
    return std::nullopt;
}

std::optional<StripKeyCommand> command(std::int64_t keyCode, bool control, bool option, bool command, bool shift,
                                       StripNavigationShortcut shortcut, const StripKeyBindings& bindings) {
    if (!hasShortcutModifiers(control, option, command, shortcut)) return std::nullopt;
    // Shift is passed on instead of refused, because it selects between the two commands of a key.
    return bindings.command(StripKeyChord{keyCode, shift});
}

}  // namespace StripKeyPolicy

}  // namespace zorlan
