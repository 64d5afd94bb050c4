/*
 * Checks the hand-written numbers that turn Qt keys into Mac key codes and modifier flags against
 * Qt's own constants. The first test looks up each table entry by name in Qt's meta-object data,
 * the second compares the modifier values, and the third runs the lookups with and without the
 * keypad modifier.
 */
#include "MacPlatform/KeyCodes.hpp"

#include <gtest/gtest.h>

#include <QMetaEnum>

#include <set>

#include "MacPlatform/InputMonitors.hpp"

namespace zorlan::ui {
namespace {

// The platform's key table writes Qt's numbers by hand; Qt's own enumeration is the judge of each.
TEST(KeyCodesTest, EveryTableEntryIsTheQtKeyItNames) {
    const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
    for (const auto table : {mac::qtKeyTable(), mac::qtKeypadKeyTable()}) {
        // A fresh set for each table: a key may stand in both the main and the keypad table, but
        // only once in either.
        std::set<int> seen;
        for (const mac::QtKeyMapping& entry : table) {
            SCOPED_TRACE(entry.qtName);
            bool known = false;
            // An unknown name yields -1 and clears the flag, so the check after this tells a
            // misspelt name from a wrong number.
            EXPECT_EQ(keys.keyToValue(entry.qtName, &known), entry.qtKey);
            EXPECT_TRUE(known);
            EXPECT_TRUE(seen.insert(entry.qtKey).second) << "listed twice: the second entry is never reached";
        }
    }
}

TEST(KeyCodesTest, QtsModifierNumbersAreTheOnesTheTableUses) {
    EXPECT_EQ(mac::qtShiftModifier, Qt::ShiftModifier);
    EXPECT_EQ(mac::qtControlModifier, Qt::ControlModifier);
    EXPECT_EQ(mac::qtAltModifier, Qt::AltModifier);
    EXPECT_EQ(mac::qtMetaModifier, Qt::MetaModifier);
    EXPECT_EQ(mac::qtKeypadModifier, Qt::KeypadModifier);

    const struct {
        Qt::Key key;
        std::uint64_t flag;
    } modifierKeys[] = {
        {Qt::Key_Shift, mac::NSEventModifierFlagShift},
        {Qt::Key_Control, mac::NSEventModifierFlagControl},
        {Qt::Key_Alt, mac::NSEventModifierFlagOption},
        {Qt::Key_AltGr, mac::NSEventModifierFlagOption},
        {Qt::Key_Meta, mac::NSEventModifierFlagCommand},
        {Qt::Key_Super_L, mac::NSEventModifierFlagCommand},
        {Qt::Key_Super_R, mac::NSEventModifierFlagCommand},
        {Qt::Key_CapsLock, mac::NSEventModifierFlagCapsLock},
        {Qt::Key_A, 0},
    };
    for (const auto& each : modifierKeys) EXPECT_EQ(mac::modifierFlagForQtKey(each.key), each.flag) << each.key;
}

TEST(KeyCodesTest, TheKeypadModifierPicksTheKeypadsKeys) {
    // The shifted character % leads back to the 5 key. With the keypad modifier 5 gets its keypad
    // code, while Left keeps the ordinary arrow code. Print has no Mac key code, so the answer is
    // empty and not some default.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<std::uint16_t> keyCode;
    } cases[] = {
        {Qt::Key_5, Qt::NoModifier, mac::kVK_ANSI_5},
        {Qt::Key_5, Qt::KeypadModifier, mac::kVK_ANSI_Keypad5},
        {Qt::Key_Percent, Qt::ShiftModifier, mac::kVK_ANSI_5},
        {Qt::Key_Left, Qt::KeypadModifier, mac::kVK_LeftArrow},
        {Qt::Key_Enter, Qt::KeypadModifier, mac::kVK_ANSI_KeypadEnter},
        {Qt::Key_Print, Qt::NoModifier, std::nullopt},
    };
    for (const auto& each : cases)
        EXPECT_EQ(mac::keyCodeForQtKey(each.key, each.modifiers.toInt()), each.keyCode) << each.key;
    // The keypad modifier tells where a key sits, so it adds no flag of its own here.
    EXPECT_EQ(mac::modifierFlagsForQtModifiers((Qt::ControlModifier | Qt::MetaModifier | Qt::KeypadModifier).toInt()),
              mac::NSEventModifierFlagControl | mac::NSEventModifierFlagCommand);
}

}  // namespace
}  // namespace zorlan::ui
