/*
 * Checks the texts shown for strip keys and commands. The key tests run against a simulated Mac
 * whose keyboard layout they switch, since a label is either fixed, taken from the current layout,
 * or built from the key code when there is no text. The command titles and the table of shortcut
 * rows are compared with literal Russian strings and need no simulated system, so they are plain
 * tests without the fixture.
 */
#include "Zorlan/Modes/StripKeyLabels.hpp"

#include <gtest/gtest.h>

#include <set>

#include "MacPlatform/KeyCodes.hpp"
#include "MacPlatform/KeyboardLayout.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Zorlan/Modes/StripShortcutRow.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {
namespace {

class StripKeyLabelsTest : public ::testing::Test {
protected:
    mac::SimulatedMac sim;
    // Declared after `sim` so that it is built later and destroyed earlier; the installed system
    // never outlives the object it points to.
    mac::ScopedSystem installed{sim};
};

TEST_F(StripKeyLabelsTest, NamedKeysHaveFixedLabelsOnEveryLayout) {
    const struct {
        std::int64_t keyCode;
        const char* label;
    } cases[] = {
        {49, "Пробел"}, {36, "Return"}, {76, "Enter"}, {123, "←"}, {126, "↑"}, {115, "fn ←"},
        {121, "PgDn"},  {117, "Del"},   {53, "Esc"},   {122, "F1"}, {109, "F10"},
    };
    // Running the same table under both layouts catches a label that is read from the layout
    // instead of the fixed names.
    for (const auto kind : {mac::KeyboardLayout::Kind::us, mac::KeyboardLayout::Kind::russian}) {
        mac::System::current().keyboardLayout().select(kind);
        for (const auto& c : cases) EXPECT_EQ(StripKeyLabels::key(c.keyCode), c.label) << c.keyCode;
    }
}

TEST_F(StripKeyLabelsTest, OtherKeysFollowTheCurrentLayoutInUpperCase) {
    // No layout has been selected yet, so these two lines rely on the simulated Mac starting with
    // a Latin one.
    EXPECT_EQ(StripKeyLabels::key(mac::kVK_ANSI_T), "T");
    EXPECT_EQ(StripKeyLabels::key(mac::kVK_ANSI_LeftBracket), "[");
    mac::System::current().keyboardLayout().select(mac::KeyboardLayout::Kind::russian);
    // This is the Cyrillic letter, not a Latin E. The same key codes are asked again after the
    // switch, so a label cached from the first layout would fail here.
    EXPECT_EQ(StripKeyLabels::key(mac::kVK_ANSI_T), "Е");
    EXPECT_EQ(StripKeyLabels::key(mac::kVK_ANSI_LeftBracket), "Х");
    EXPECT_EQ(StripKeyLabels::key(mac::kVK_ANSI_1), "1");
}

TEST_F(StripKeyLabelsTest, AKeyThatGivesNoTextIsNamedByItsCode) {
    // The last two values fit no 16-bit key code. The label must show the number as given: 70000
    // cut to 16 bits would read #4464.
    for (const std::int64_t keyCode : {std::int64_t{mac::kVK_F13}, std::int64_t{mac::kVK_Shift}, std::int64_t{-1},
                                       std::int64_t{70000}})
        EXPECT_EQ(StripKeyLabels::key(keyCode), "#" + std::to_string(keyCode));
}

TEST_F(StripKeyLabelsTest, TheSpaceBarsWordComesFromTheStringTable) {
    // Looked up once, when the table is first built; a table installed later changes nothing, so this only checks
    // that the entry is the table's word or the Russian default.
    const auto label = StripKeyLabels::key(49);
    EXPECT_TRUE(label == "Пробел" || label == L("Пробел"));
}

TEST(StripKeyLabelsTitles, EveryCommandHasItsRussianName) {
    // Zero is the edge case of the signed arguments. For focus and moveWithin it counts as forward
    // (right, down), while for widen and taller it counts as a decrease. Jump counts from zero, so
    // 0 is titled window 1. The flags also differ in sense: true means left for stack but right
    // for unstack and pin.
    const struct {
        StripKeyCommand command;
        const char* title;
    } cases[] = {
        {StripKeyCommand::focus(-1), "Окно слева"},
        {StripKeyCommand::focus(0), "Окно справа"},
        {StripKeyCommand::jump(0), "Окно 1"},
        {StripKeyCommand::jump(8), "Окно 9"},
        {StripKeyCommand::focusInColumn(-1), "Окно выше в стеке"},
        {StripKeyCommand::focusInColumn(1), "Окно ниже в стеке"},
        {StripKeyCommand::moveColumn(-2), "Колонку влево"},
        {StripKeyCommand::moveColumn(1), "Колонку вправо"},
        {StripKeyCommand::moveWithin(-1), "Окно вверх в стеке"},
        {StripKeyCommand::moveWithin(0), "Окно вниз в стеке"},
        {StripKeyCommand::stack(true), "В стек слева"},
        {StripKeyCommand::stack(false), "В стек справа"},
        {StripKeyCommand::unstack(false), "Из стека влево"},
        {StripKeyCommand::unstack(true), "Из стека вправо"},
        {StripKeyCommand::widen(1), "Шире"},
        {StripKeyCommand::widen(0), "Уже"},
        {StripKeyCommand::widen(-1), "Уже"},
        {StripKeyCommand::taller(2), "Выше в стеке"},
        {StripKeyCommand::taller(0), "Ниже в стеке"},
        {StripKeyCommand::pin(false), "Закрепить слева"},
        {StripKeyCommand::pin(true), "Закрепить справа"},
        {StripKeyCommand::first(), "Первое окно"},
        {StripKeyCommand::last(), "Последнее окно"},
        {StripKeyCommand::toggleTabs(), "Стек ↔ вкладки"},
        {StripKeyCommand::toggleFloat(), "Открепить / вернуть окно"},
        {StripKeyCommand::cycleWidth(), "Ширина по кругу"},
        {StripKeyCommand::fullWidth(), "Весь экран / прежняя ширина"},
        {StripKeyCommand::centre(), "Окно в центр"},
        {StripKeyCommand::equalize(), "Выровнять высоты"},
        {StripKeyCommand::sendToNextDisplay(), "На следующий дисплей"},
    };
    for (const auto& c : cases) EXPECT_EQ(StripKeyLabels::title(c.command), c.title) << c.command.id();
}

TEST(StripShortcutRowTable, GroupsAndRowsKeepTheirOrderAndDistinctIds) {
    const auto& groups = StripShortcutRow::groups();
    // An assertion that stops the test, because the lines below index three groups.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].title, "Переход");
    EXPECT_EQ(groups[1].title, "Порядок");
    EXPECT_EQ(groups[2].title, "Размер");
    EXPECT_EQ(groups[0].rows.size() + groups[1].rows.size() + groups[2].rows.size(), 18u);
    EXPECT_EQ(groups[0].rows.front().keys, "← / →");
    EXPECT_EQ(groups[2].rows.back().action, "Выровнять высоты в стеке");
    // One set serves the three groups together, so an id repeated in another group fails too;
    // insert reports false for the repeated one and the message names it.
    std::set<std::string> ids;
    for (const auto& group : groups)
        for (const auto& row : group.rows) EXPECT_TRUE(ids.insert(row.id()).second) << row.id();
}

}  // namespace
}  // namespace zorlan
