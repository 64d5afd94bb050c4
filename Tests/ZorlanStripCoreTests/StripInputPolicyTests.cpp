/*
 * Checks how key presses become strip commands and how user overrides change that mapping. A
 * command prints as a text id and is read back from it, and overrides are stored under those ids.
 * A lookup first needs the modifiers to fit the chosen shortcut, then consults the overrides and
 * the built-in key map. The final tests cover the stored forms of settings and chords. The tests
 * share no state.
 */
#include "ZorlanStripCore/StripInputPolicy.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace zorlan {
namespace {

using C = StripKeyCommand;
using Shortcut = StripNavigationShortcut;

// Directional ids keep the sign of the payload and lose its size. Zero counts as positive for
// focus but as negative for widen and taller. Jump ids print the zero-based payload plus one; for
// the largest int64 that sum is 9223372036854775808, which no longer fits the type, so plain
// signed addition would overflow.
TEST(StripKeyCommandTest, IdsDependOnTheSignOfThePayload) {
    const struct {
        C command;
        const char* id;
    } cases[] = {
        {C::focus(0), "focus-right"},
        {C::focus(-5), "focus-left"},
        {C::focus(7), "focus-right"},
        {C::jump(0), "jump-1"},
        {C::jump(9), "jump-10"},
        {C::jump(std::numeric_limits<std::int64_t>::max()), "jump-9223372036854775808"},
        {C::jump(std::numeric_limits<std::int64_t>::min()), "jump--9223372036854775807"},
        {C::focusInColumn(0), "focus-down"},
        {C::moveColumn(-2), "move-left"},
        {C::moveWithin(3), "move-down"},
        {C::stack(true), "stack-left"},
        {C::unstack(true), "unstack-right"},
        {C::widen(0), "narrower"},
        {C::widen(2), "wider"},
        {C::taller(0), "shorter"},
        {C::pin(false), "pin-left"},
        {C::cycleWidth(), "width-cycle"},
        {C::sendToNextDisplay(), "next-display"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.command.id(), c.id);
    }
}

// Reading is stricter than printing: jump(9) prints as jump-10, yet that id is refused because the
// readable jumps end at jump-9. Case and trailing spaces count too.
TEST(StripKeyCommandTest, ReadsExactlyTheBindableIds) {
    const struct {
        std::string id;
        std::optional<C> command;
    } cases[] = {
        {"jump-9", C::jump(8)},
        {"jump-1", C::jump(0)},
        {"focus-left", C::focus(-1)},
        {"full-width", C::fullWidth()},
        {"jump-10", std::nullopt},
        {"jump-0", std::nullopt},
        {"FOCUS-LEFT", std::nullopt},
        {"", std::nullopt},
        {"focus-left ", std::nullopt},
        {"next", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(C::fromId(c.id), c.command);
    }
}

// The set drops duplicates, so it reaches 36 entries only if the ids are distinct. The equality
// check also keeps out payloads that an id cannot carry.
TEST(StripKeyCommandTest, BindableCommandsRoundTripThroughTheirDistinctIds) {
    const auto& bindable = C::bindable();
    std::set<std::string> ids;
    for (const auto& command : bindable) {
        SCOPED_TRACE(command.id());
        EXPECT_EQ(C::fromId(command.id()), command);
        ids.insert(command.id());
        EXPECT_TRUE(StripKeyBindings::defaultChord(command).has_value()) << "every bindable command has a key";
    }
    EXPECT_EQ(ids.size(), 36u);
    // Positions matter as well as content, because list order settles which command wins when two
    // overrides share a chord.
    EXPECT_EQ(bindable.front(), C::focus(-1));
    EXPECT_EQ(bindable[6], C::jump(0));
    EXPECT_EQ(bindable.back(), C::equalize());
}

// Shift selects a separate entry: key 17 toggles floating without it and tabs with it, while 8 and
// 18 have no shifted command. Codes do not run in jump order, since 23 gives jump(4) and 22 gives
// jump(5). Keys 36 and 76 share one command.
TEST(StripKeyPolicyTest, BuiltInKeyMap) {
    const struct {
        std::int64_t keyCode;
        bool shift;
        std::optional<C> command;
    } cases[] = {
        {8, false, C::centre()},          {8, true, std::nullopt},
        {17, false, C::toggleFloat()},    {17, true, C::toggleTabs()},
        {18, false, C::jump(0)},          {18, true, std::nullopt},
        {23, false, C::jump(4)},          {22, false, C::jump(5)},
        {25, false, C::jump(8)},          {24, true, C::taller(1)},
        {27, false, C::widen(-1)},        {30, true, C::unstack(true)},
        {33, false, C::stack(true)},      {35, true, C::pin(true)},
        {36, false, C::fullWidth()},      {76, false, C::fullWidth()},
        {115, false, C::first()},         {119, false, C::last()},
        {123, true, C::moveColumn(-1)},   {126, false, C::focusInColumn(-1)},
        {0, false, std::nullopt},         {127, true, std::nullopt},
        {-1, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.keyCode) + (c.shift ? " shift" : ""));
        EXPECT_EQ(StripKeyPolicy::defaultCommand(c.keyCode, c.shift), c.command);
    }
}

// The reverse lookup names one chord for fullWidth although two keys trigger it. It compares the
// whole command, not the id: focus(2) prints the same id as focus(1) but has no chord.
TEST(StripKeyBindingsTest, DefaultChords) {
    EXPECT_EQ(StripKeyBindings::defaultChord(C::fullWidth()), (StripKeyChord{36, false}));
    EXPECT_EQ(StripKeyBindings::defaultChord(C::moveColumn(-1)), (StripKeyChord{123, true}));
    EXPECT_EQ(StripKeyBindings::defaultChord(C::jump(9)), std::nullopt);
    EXPECT_EQ(StripKeyBindings::defaultChord(C::focus(2)), std::nullopt);
}

// Unreadable ids are dropped one by one, so a stale entry does not cost the user the remaining
// overrides.
TEST(StripKeyBindingsTest, ConstructionKeepsOnlyBindableIds) {
    const StripKeyBindings bindings({{"wider", {1, false}}, {"whatever", {2, false}}, {"jump-12", {3, true}}});
    EXPECT_EQ(bindings.overrides(), (StripKeyBindings::Overrides{{"wider", {1, false}}}));
}

TEST(StripKeyBindingsTest, OverridesShadowAndFreeKeys) {
    // An override replaces the built-in key instead of adding a second one, so 123 goes dead. The
    // shifted chord on 123 is a separate entry and keeps its command.
    const StripKeyBindings movedFocus({{"focus-left", {0, false}}});
    EXPECT_EQ(movedFocus.command({0, false}), C::focus(-1));
    EXPECT_EQ(movedFocus.command({123, false}), std::nullopt);
    EXPECT_EQ(movedFocus.command({123, true}), C::moveColumn(-1));
    EXPECT_EQ(movedFocus.chord(C::focus(-1)), (StripKeyChord{0, false}));
    EXPECT_EQ(movedFocus.chord(C::focus(1)), (StripKeyChord{124, false}));

    // An override on a built-in key shadows that key's own command.
    const StripKeyBindings shadowing({{"centre", {124, false}}});
    EXPECT_EQ(shadowing.command({124, false}), C::centre());
    EXPECT_EQ(shadowing.command({8, false}), std::nullopt);

    // Moving fullWidth must free both 36 and 76. Comparing a press with the default chord alone
    // would leave 76 working, because that chord names just 36.
    const auto movedFullWidth = StripKeyBindings().binding(C::fullWidth(), {3, true});
    ASSERT_TRUE(movedFullWidth.has_value());
    EXPECT_EQ(movedFullWidth->command({36, false}), std::nullopt);
    EXPECT_EQ(movedFullWidth->command({76, false}), std::nullopt);
    EXPECT_EQ(movedFullWidth->command({3, true}), C::fullWidth());

    // Two commands stored on one chord: the one listed first in the shortcut editor wins.
    const StripKeyBindings clash({{"wider", {5, false}}, {"focus-right", {5, false}}});
    EXPECT_EQ(clash.command({5, false}), C::focus(1));
}

// binding returns a changed copy, or nothing when another command holds the chord or the command
// is not bindable. Choosing the key a command already has is no conflict and stores no override.
TEST(StripKeyBindingsTest, Rebinding) {
    const StripKeyBindings empty;
    EXPECT_EQ(empty.binding(C::focus(-1), {124, false}), std::nullopt) << "the key belongs to focus right";
    EXPECT_EQ(empty.binding(C::centre(), {8, false}), empty);

    const auto moved = empty.binding(C::centre(), {12, false});
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->overrides(), (StripKeyBindings::Overrides{{"centre", {12, false}}}));
    EXPECT_TRUE(empty.overrides().empty()) << "the original is unchanged";
    EXPECT_EQ(moved->binding(C::centre(), {8, false}), empty) << "back on its own key, no override remains";

    // The freed key can now take another command; the moved command's new key is taken.
    EXPECT_TRUE(moved->binding(C::first(), {8, false}).has_value());
    EXPECT_EQ(moved->binding(C::first(), {12, false}), std::nullopt);

    // Commands outside the editor's list cannot be bound: no lookup could read them back.
    EXPECT_EQ(empty.binding(C::jump(9), {50, false}), std::nullopt);
    // Stored as focus-right, focus(2) would come back as focus(1).
    EXPECT_EQ(empty.binding(C::focus(2), {50, false}), std::nullopt);
}

// Control, option and command must match the shortcut exactly, so an extra option key fails just
// as a missing one does. Shift is treated differently: it rules out a navigation step but selects
// the shifted command, so one press can give no step and still move the column.
TEST(StripKeyPolicyTest, ChordsNeedTheShortcutModifiers) {
    const StripKeyBindings none;
    const struct {
        const char* name;
        bool control, option, command, shift;
        Shortcut shortcut;
        std::optional<int> step;
        std::optional<C> result;
    } cases[] = {
        {"all three under controlCommand", true, true, true, false, Shortcut::controlCommand, std::nullopt,
         std::nullopt},
        {"all three under controlOptionCommand", true, true, true, false, Shortcut::controlOptionCommand, 1,
         C::focus(1)},
        {"shift under controlCommand", true, false, true, true, Shortcut::controlCommand, std::nullopt,
         C::moveColumn(1)},
        {"control and command", true, false, true, false, Shortcut::controlCommand, 1, C::focus(1)},
        {"option missing", true, false, true, false, Shortcut::controlOptionCommand, std::nullopt, std::nullopt},
        {"control missing", false, true, true, false, Shortcut::controlOptionCommand, std::nullopt, std::nullopt},
        {"command missing", true, false, false, false, Shortcut::controlCommand, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripKeyPolicy::navigation(124, c.control, c.option, c.command, c.shift, c.shortcut), c.step);
        EXPECT_EQ(StripKeyPolicy::command(124, c.control, c.option, c.command, c.shift, c.shortcut, none), c.result);
    }
    EXPECT_EQ(StripKeyPolicy::navigation(123, true, false, true, false, Shortcut::controlCommand), -1);
    // Key 125 is not a left or right key, so even the right modifiers give no step.
    EXPECT_EQ(StripKeyPolicy::navigation(125, true, false, true, false, Shortcut::controlCommand), std::nullopt);
}

TEST(StripKeyPolicyTest, SettingsRawValues) {
    EXPECT_EQ(stripSwipeFingersFromRawValue(3), StripSwipeFingers::three);
    EXPECT_EQ(stripSwipeFingersFromRawValue(0), StripSwipeFingers::system);
    for (const std::int64_t refused : {1, 2, 5, -3})
        EXPECT_EQ(stripSwipeFingersFromRawValue(refused), std::nullopt) << refused;
    EXPECT_EQ(stripNavigationShortcutFromString("controlCommand"), Shortcut::controlCommand);
    EXPECT_EQ(stripNavigationShortcutFromString("controlcommand"), std::nullopt);
    EXPECT_EQ(label(Shortcut::controlOptionCommand), "Control + Option + Command");
    EXPECT_EQ(symbols(Shortcut::controlCommand), "⌃⌘");

    EXPECT_EQ(stripSwipeFingersFromJson(Json(4)), StripSwipeFingers::four);
    EXPECT_FALSE(stripSwipeFingersFromJson(Json(2)).has_value());
    // A number in quotes is refused, as the reader does not convert between JSON types.
    EXPECT_FALSE(stripSwipeFingersFromJson(Json("3")).has_value());
    EXPECT_EQ(stripNavigationShortcutFromJson(toJson(Shortcut::controlOptionCommand)), Shortcut::controlOptionCommand);
}

// Both fields are required and type-checked, while unknown ones are ignored. The key code has no
// range check here, so -4 is read as it stands.
TEST(StripKeyChordTest, Json) {
    EXPECT_EQ(toJson(StripKeyChord{36, true}).dump(), R"({"keyCode":36,"shift":true})");
    EXPECT_EQ(stripKeyChordFromJson(Json::parse(R"({"shift":false,"keyCode":-4,"x":1})")),
              (StripKeyChord{-4, false}));
    EXPECT_FALSE(stripKeyChordFromJson(Json::parse(R"({"keyCode":36})")).has_value());
    EXPECT_FALSE(stripKeyChordFromJson(Json::parse(R"({"keyCode":"36","shift":false})")).has_value());
}

}  // namespace
}  // namespace zorlan
