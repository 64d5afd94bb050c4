/*
 * Translates Qt key and modifier numbers into the Mac's virtual key codes and modifier flags, and
 * tells which flags a key carries by itself. Two constant tables hold the key pairs: one for the
 * main keyboard, one for the keypad. Key lookups try the keypad table first when Qt's keypad
 * modifier is set, then the main one; the modifier functions use switches and bit tests instead.
 * The functions keep no mutable state, so they can be called in any order, and a key or flag
 * without a counterpart gives none or 0.
 */
#include "MacPlatform/KeyCodes.hpp"

#include <algorithm>

#include "MacPlatform/InputMonitors.hpp"

namespace mac {

namespace {

// Several Qt keys may share one Mac key: Key_1 and Key_Exclam both give kVK_ANSI_1, Key_Tab and
// Key_Backtab both kVK_Tab. A key code therefore does not lead back to a single Qt key. Key_Enter
// and Key_Clear name keypad keys here too, so they resolve even when Qt's keypad modifier is
// missing.
constexpr QtKeyMapping mainKeys[] = {
    {0x41, "Key_A", kVK_ANSI_A},
    {0x42, "Key_B", kVK_ANSI_B},
    {0x43, "Key_C", kVK_ANSI_C},
    {0x44, "Key_D", kVK_ANSI_D},
    {0x45, "Key_E", kVK_ANSI_E},
    {0x46, "Key_F", kVK_ANSI_F},
    {0x47, "Key_G", kVK_ANSI_G},
    {0x48, "Key_H", kVK_ANSI_H},
    {0x49, "Key_I", kVK_ANSI_I},
    {0x4A, "Key_J", kVK_ANSI_J},
    {0x4B, "Key_K", kVK_ANSI_K},
    {0x4C, "Key_L", kVK_ANSI_L},
    {0x4D, "Key_M", kVK_ANSI_M},
    {0x4E, "Key_N", kVK_ANSI_N},
    {0x4F, "Key_O", kVK_ANSI_O},
    {0x50, "Key_P", kVK_ANSI_P},
    {0x51, "Key_Q", kVK_ANSI_Q},
    {0x52, "Key_R", kVK_ANSI_R},
    {0x53, "Key_S", kVK_ANSI_S},
    {0x54, "Key_T", kVK_ANSI_T},
    {0x55, "Key_U", kVK_ANSI_U},
    {0x56, "Key_V", kVK_ANSI_V},
    {0x57, "Key_W", kVK_ANSI_W},
    {0x58, "Key_X", kVK_ANSI_X},
    {0x59, "Key_Y", kVK_ANSI_Y},
    {0x5A, "Key_Z", kVK_ANSI_Z},
    {0x30, "Key_0", kVK_ANSI_0},
    {0x31, "Key_1", kVK_ANSI_1},
    {0x32, "Key_2", kVK_ANSI_2},
    {0x33, "Key_3", kVK_ANSI_3},
    {0x34, "Key_4", kVK_ANSI_4},
    {0x35, "Key_5", kVK_ANSI_5},
    {0x36, "Key_6", kVK_ANSI_6},
    {0x37, "Key_7", kVK_ANSI_7},
    {0x38, "Key_8", kVK_ANSI_8},
    {0x39, "Key_9", kVK_ANSI_9},
    {0x20, "Key_Space", kVK_Space},
    {0x21, "Key_Exclam", kVK_ANSI_1},
    {0x22, "Key_QuoteDbl", kVK_ANSI_Quote},
    {0x23, "Key_NumberSign", kVK_ANSI_3},
    {0x24, "Key_Dollar", kVK_ANSI_4},
    {0x25, "Key_Percent", kVK_ANSI_5},
    {0x26, "Key_Ampersand", kVK_ANSI_7},
    {0x27, "Key_Apostrophe", kVK_ANSI_Quote},
    {0x28, "Key_ParenLeft", kVK_ANSI_9},
    {0x29, "Key_ParenRight", kVK_ANSI_0},
    {0x2A, "Key_Asterisk", kVK_ANSI_8},
    {0x2B, "Key_Plus", kVK_ANSI_Equal},
    {0x2C, "Key_Comma", kVK_ANSI_Comma},
    {0x2D, "Key_Minus", kVK_ANSI_Minus},
    {0x2E, "Key_Period", kVK_ANSI_Period},
    {0x2F, "Key_Slash", kVK_ANSI_Slash},
    {0x3A, "Key_Colon", kVK_ANSI_Semicolon},
    {0x3B, "Key_Semicolon", kVK_ANSI_Semicolon},
    {0x3C, "Key_Less", kVK_ANSI_Comma},
    {0x3D, "Key_Equal", kVK_ANSI_Equal},
    {0x3E, "Key_Greater", kVK_ANSI_Period},
    {0x3F, "Key_Question", kVK_ANSI_Slash},
    {0x40, "Key_At", kVK_ANSI_2},
    {0x5B, "Key_BracketLeft", kVK_ANSI_LeftBracket},
    {0x5C, "Key_Backslash", kVK_ANSI_Backslash},
    {0x5D, "Key_BracketRight", kVK_ANSI_RightBracket},
    {0x5E, "Key_AsciiCircum", kVK_ANSI_6},
    {0x5F, "Key_Underscore", kVK_ANSI_Minus},
    {0x60, "Key_QuoteLeft", kVK_ANSI_Grave},
    {0x7B, "Key_BraceLeft", kVK_ANSI_LeftBracket},
    {0x7C, "Key_Bar", kVK_ANSI_Backslash},
    {0x7D, "Key_BraceRight", kVK_ANSI_RightBracket},
    {0x7E, "Key_AsciiTilde", kVK_ANSI_Grave},
    {0x0100'0000, "Key_Escape", kVK_Escape},
    {0x0100'0001, "Key_Tab", kVK_Tab},
    {0x0100'0002, "Key_Backtab", kVK_Tab},
    {0x0100'0003, "Key_Backspace", kVK_Delete},
    {0x0100'0004, "Key_Return", kVK_Return},
    {0x0100'0005, "Key_Enter", kVK_ANSI_KeypadEnter},
    {0x0100'0006, "Key_Insert", kVK_Help},
    {0x0100'0007, "Key_Delete", kVK_ForwardDelete},
    {0x0100'000B, "Key_Clear", kVK_ANSI_KeypadClear},
    {0x0100'0010, "Key_Home", kVK_Home},
    {0x0100'0011, "Key_End", kVK_End},
    {0x0100'0012, "Key_Left", kVK_LeftArrow},
    {0x0100'0013, "Key_Up", kVK_UpArrow},
    {0x0100'0014, "Key_Right", kVK_RightArrow},
    {0x0100'0015, "Key_Down", kVK_DownArrow},
    {0x0100'0016, "Key_PageUp", kVK_PageUp},
    {0x0100'0017, "Key_PageDown", kVK_PageDown},
    {0x0100'0020, "Key_Shift", kVK_Shift},
    {0x0100'0021, "Key_Control", kVK_Control},
    {0x0100'0022, "Key_Meta", kVK_Command},
    {0x0100'0023, "Key_Alt", kVK_Option},
    {0x0100'0024, "Key_CapsLock", kVK_CapsLock},
    {0x0100'0053, "Key_Super_L", kVK_Command},
    {0x0100'0054, "Key_Super_R", kVK_RightCommand},
    {0x0100'1103, "Key_AltGr", kVK_RightOption},
    {0x0100'0058, "Key_Help", kVK_Help},
    {0x0100'0070, "Key_VolumeDown", kVK_VolumeDown},
    {0x0100'0071, "Key_VolumeMute", kVK_Mute},
    {0x0100'0072, "Key_VolumeUp", kVK_VolumeUp},
    {0x0100'0030, "Key_F1", kVK_F1},
    {0x0100'0031, "Key_F2", kVK_F2},
    {0x0100'0032, "Key_F3", kVK_F3},
    {0x0100'0033, "Key_F4", kVK_F4},
    {0x0100'0034, "Key_F5", kVK_F5},
    {0x0100'0035, "Key_F6", kVK_F6},
    {0x0100'0036, "Key_F7", kVK_F7},
    {0x0100'0037, "Key_F8", kVK_F8},
    {0x0100'0038, "Key_F9", kVK_F9},
    {0x0100'0039, "Key_F10", kVK_F10},
    {0x0100'003A, "Key_F11", kVK_F11},
    {0x0100'003B, "Key_F12", kVK_F12},
    {0x0100'003C, "Key_F13", kVK_F13},
    {0x0100'003D, "Key_F14", kVK_F14},
    {0x0100'003E, "Key_F15", kVK_F15},
    {0x0100'003F, "Key_F16", kVK_F16},
    {0x0100'0040, "Key_F17", kVK_F17},
    {0x0100'0041, "Key_F18", kVK_F18},
    {0x0100'0042, "Key_F19", kVK_F19},
    {0x0100'0043, "Key_F20", kVK_F20},
};

// Read in two directions: keyCodeForQtKey searches it by Qt key, and intrinsicModifierFlags
// searches it by key code. An entry added here thus also gives its Mac key the numeric-pad flag.
// Key_Period and Key_Comma share the decimal key, since the character printed on it differs
// between layouts.
constexpr QtKeyMapping keypadKeys[] = {
    {0x30, "Key_0", kVK_ANSI_Keypad0},
    {0x31, "Key_1", kVK_ANSI_Keypad1},
    {0x32, "Key_2", kVK_ANSI_Keypad2},
    {0x33, "Key_3", kVK_ANSI_Keypad3},
    {0x34, "Key_4", kVK_ANSI_Keypad4},
    {0x35, "Key_5", kVK_ANSI_Keypad5},
    {0x36, "Key_6", kVK_ANSI_Keypad6},
    {0x37, "Key_7", kVK_ANSI_Keypad7},
    {0x38, "Key_8", kVK_ANSI_Keypad8},
    {0x39, "Key_9", kVK_ANSI_Keypad9},
    {0x2E, "Key_Period", kVK_ANSI_KeypadDecimal},
    {0x2C, "Key_Comma", kVK_ANSI_KeypadDecimal},
    {0x2A, "Key_Asterisk", kVK_ANSI_KeypadMultiply},
    {0x2B, "Key_Plus", kVK_ANSI_KeypadPlus},
    {0x2D, "Key_Minus", kVK_ANSI_KeypadMinus},
    {0x2F, "Key_Slash", kVK_ANSI_KeypadDivide},
    {0x3D, "Key_Equal", kVK_ANSI_KeypadEquals},
    {0x0100'0005, "Key_Enter", kVK_ANSI_KeypadEnter},
    {0x0100'000B, "Key_Clear", kVK_ANSI_KeypadClear},
};

// Scans from the front, so if a Qt key were listed twice in a table the earlier entry would win.
std::optional<std::uint16_t> find(std::span<const QtKeyMapping> table, int qtKey) {
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const QtKeyMapping& entry) { return entry.qtKey == qtKey; });
    // A missing key has to be none and not 0, because 0 is a real key code: kVK_ANSI_A.
    if (found == table.end()) return std::nullopt;
    return found->keyCode;
}

}  // namespace

// Sorts the key into one of three groups that do not overlap, or none. Left arrow (0x7B) gives
// 0x800000 | 0x200000 = 0xA00000, F5 (0x60) gives 0x800000, keypad 5 (0x57) gives 0x200000, and
// the letter A gives 0.
std::uint64_t intrinsicModifierFlags(std::uint16_t keyCode) {
    constexpr std::uint16_t arrows[] = {kVK_LeftArrow, kVK_RightArrow, kVK_DownArrow, kVK_UpArrow};
    constexpr std::uint16_t functionBlock[] = {
        kVK_F1,  kVK_F2,  kVK_F3,   kVK_F4,   kVK_F5,  kVK_F6,     kVK_F7,       kVK_F8,           kVK_F9,
        kVK_F10, kVK_F11, kVK_F12,  kVK_F13,  kVK_F14, kVK_F15,    kVK_F16,      kVK_F17,          kVK_F18,
        kVK_F19, kVK_F20, kVK_Help, kVK_Home, kVK_End, kVK_PageUp, kVK_PageDown, kVK_ForwardDelete};
    // Taking a span lets one lambda search both arrays, whose lengths differ.
    const auto holds = [&](std::span<const std::uint16_t> keys) {
        return std::ranges::find(keys, keyCode) != keys.end();
    };
    if (holds(arrows)) return NSEventModifierFlagFunction | NSEventModifierFlagNumericPad;
    if (holds(functionBlock)) return NSEventModifierFlagFunction;
    // Compares key codes, not Qt keys, so the keypad's Enter and Clear get the flag even when they
    // were found through the main table.
    if (std::ranges::any_of(keypadKeys, [&](const QtKeyMapping& entry) { return entry.keyCode == keyCode; }))
        return NSEventModifierFlagNumericPad;
    return 0;
}

// The switch compares the whole value, so pass one flag at a time: Shift and Control together
// (0x60000) match no case and give none, as do 0 and the numeric-pad flag.
std::optional<std::uint16_t> modifierKeyCode(std::uint64_t flag) {
    switch (flag) {
        case NSEventModifierFlagCapsLock:
            return kVK_CapsLock;
        case NSEventModifierFlagShift:
            return kVK_Shift;
        case NSEventModifierFlagControl:
            return kVK_Control;
        case NSEventModifierFlagOption:
            return kVK_Option;
        case NSEventModifierFlagCommand:
            return kVK_Command;
        case NSEventModifierFlagFunction:
            return kVK_Function;
        default:
            return std::nullopt;
    }
}

// The span views a constant array with static storage, so it stays valid for the whole run and
// callers need not copy it.
std::span<const QtKeyMapping> qtKeyTable() {
    return mainKeys;
}

std::span<const QtKeyMapping> qtKeypadKeyTable() {
    return keypadKeys;
}

// Only the keypad bit of the modifiers is looked at. Key_5 (0x35) with it gives kVK_ANSI_Keypad5
// (0x57), without it kVK_ANSI_5 (0x17).
std::optional<std::uint16_t> keyCodeForQtKey(int qtKey, int qtModifiers) {
    if (qtModifiers & qtKeypadModifier)
        if (const auto keypad = find(keypadKeys, qtKey)) return keypad;
    // Also reached when the keypad modifier is set but the keypad table lacks the key. Key_Left
    // with that modifier still gives kVK_LeftArrow this way, where stopping at the keypad table
    // would give none.
    return find(mainKeys, qtKey);
}

// Each bit is tested on its own, so combinations add up: Shift with Control (0x06000000) gives
// 0x20000 | 0x40000 = 0x60000. Caps Lock never appears in the result; its flag comes only from
// modifierFlagForQtKey.
std::uint64_t modifierFlagsForQtModifiers(int qtModifiers) {
    std::uint64_t flags = 0;
    if (qtModifiers & qtShiftModifier) flags |= NSEventModifierFlagShift;
    if (qtModifiers & qtControlModifier) flags |= NSEventModifierFlagControl;
    if (qtModifiers & qtAltModifier) flags |= NSEventModifierFlagOption;
    if (qtModifiers & qtMetaModifier) flags |= NSEventModifierFlagCommand;
    return flags;
}

// Left and right keys fold into one flag, so the side is lost: Key_Super_R gives Command, and
// modifierKeyCode turns that into kVK_Command, while keyCodeForQtKey gives kVK_RightCommand. The
// pairing of Qt's modifiers with Mac flags must stay the same as in modifierFlagsForQtModifiers,
// or a key's press would disagree with the modifiers reported beside it.
std::uint64_t modifierFlagForQtKey(int qtKey) {
    switch (qtKey) {
        case 0x0100'0020:  // Key_Shift
            return NSEventModifierFlagShift;
        case 0x0100'0021:  // Key_Control
            return NSEventModifierFlagControl;
        case 0x0100'0023:  // Key_Alt
        case 0x0100'1103:  // Key_AltGr
            return NSEventModifierFlagOption;
        case 0x0100'0022:  // Key_Meta
        case 0x0100'0053:  // Key_Super_L
        case 0x0100'0054:  // Key_Super_R
            return NSEventModifierFlagCommand;
        case 0x0100'0024:  // Key_CapsLock
            return NSEventModifierFlagCapsLock;
        default:
            return 0;
    }
}

}  // namespace mac
