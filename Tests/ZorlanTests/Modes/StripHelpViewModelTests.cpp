/*
 * Checks the help text for the Strip mode as plain data, without drawing anything. Both tests ask
 * for the blocks of one shortcut and read some of them by position, so adding or moving a block
 * shifts the indices used here. The first test pins order, fonts and colours; the second gathers
 * the lines of the key table and looks at the modifier signs in front of them.
 */
#include "Zorlan/Modes/StripHelpViewModel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorlan {
namespace {

namespace stripHelp = StripHelpViewModel;
using HelpBlockKind = stripHelp::Block::Kind;

TEST(StripHelpViewModel, BlocksComeInOrderWithTheirFontsAndColours) {
    const auto blocks = stripHelp::blocks(StripNavigationShortcut::controlOptionCommand);
    // Seventeen kinds, for indices 0 to 16. The assertion on this list ends the test on a
    // mismatch, so the fixed indices used below cannot run past the end of `blocks`.
    const std::vector<HelpBlockKind> kinds{
        HelpBlockKind::text,    HelpBlockKind::text,  HelpBlockKind::text,  HelpBlockKind::divider, HelpBlockKind::text,
        HelpBlockKind::text,    HelpBlockKind::group, HelpBlockKind::group, HelpBlockKind::group,   HelpBlockKind::text,
        HelpBlockKind::divider, HelpBlockKind::text,  HelpBlockKind::text,  HelpBlockKind::text,    HelpBlockKind::text,
        HelpBlockKind::text,    HelpBlockKind::text};
    std::vector<HelpBlockKind> actual;
    for (const auto& block : blocks) actual.push_back(block.kind);
    ASSERT_EQ(actual, kinds);

    // For these blocks just the beginning of the text is compared, while size, weight, colour and
    // wrapping must match exactly.
    const struct {
        std::size_t index;
        const char* starts;
        double points;
        bool semibold;
        ColourRole colour;
        bool wraps;
    } cases[] = {
        {0, "Как работает Лента", stripHelp::headlinePoints, true, ColourRole::primary, false},
        {1, "Окна стоят в одном горизонтальном ряду", stripHelp::calloutPoints, false, ColourRole::primary, true},
        {4, "Сочетания клавиш", stripHelp::headlinePoints, true, ColourRole::primary, false},
        {5, "Все сочетания начинаются с ⌃⌥⌘ (меняется", stripHelp::captionPoints, false, ColourRole::secondary, true},
        {6, "Переход", stripHelp::subheadlinePoints, true, ColourRole::primary, false},
        {11, "Свайпы и мышь", stripHelp::headlinePoints, true, ColourRole::primary, false},
        {16, "При обычном выходе из Zorlan окна возвращаются", stripHelp::captionPoints, false, ColourRole::secondary,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const stripHelp::Text& text = blocks[c.index].text;
        EXPECT_TRUE(text.text.starts_with(c.starts)) << text.text;
        EXPECT_EQ(text.points, c.points);
        EXPECT_EQ(text.semibold, c.semibold);
        EXPECT_EQ(text.colour, c.colour);
        EXPECT_EQ(text.wraps, c.wraps);
    }
    // These two texts name the shortcut in mid-sentence, where a comparison of beginnings would
    // not reach it.
    EXPECT_NE(blocks[9].text.text.find("удерживаются ⌃⌥⌘, он не исчезает"), std::string::npos);
    EXPECT_NE(blocks[14].text.text.find("Вернуть такое окно в ленту — ⌃⌥⌘ T."), std::string::npos);
}

TEST(StripHelpViewModel, EveryChordOfTheTableCarriesTheModifierSet) {
    const auto blocks = stripHelp::blocks(StripNavigationShortcut::controlCommand);
    std::vector<stripHelp::Line> lines;
    // The table is spread over several group blocks; joined in block order, their lines give the
    // first and last entries tested below.
    for (const auto& block : blocks)
        if (block.kind == HelpBlockKind::group) lines.insert(lines.end(), block.lines.begin(), block.lines.end());
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines.front(), (stripHelp::Line{"⌃⌘ ← / →", "Соседнее окно слева / справа"}));
    EXPECT_EQ(lines.back(), (stripHelp::Line{"⌃⌘ 0", "Выровнять высоты в стеке"}));
    // The modifier set must stand in front once: "⌃⌘ 0" passes, while "⌃⌘ ⌃⌘ 0" fails the second
    // half.
    for (const auto& line : lines) EXPECT_TRUE(line.keys.starts_with("⌃⌘ ") && !line.keys.starts_with("⌃⌘ ⌃"));
    EXPECT_TRUE(blocks[5].text.text.starts_with("Все сочетания начинаются с ⌃⌘ (меняется"));
}

}  // namespace
}  // namespace zorlan
