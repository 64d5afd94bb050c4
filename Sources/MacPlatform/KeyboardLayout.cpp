/*
 * Answers which text a key gives under a US or a Russian layout, from one fixed table that holds
 * both texts side by side. A lookup reads the currently selected kind, scans the table for the key
 * code and picks the matching column. The selection is the only mutable state; it starts as US,
 * and callers of System::keyboardLayout() reach it through a process-wide slot.
 */
#include "MacPlatform/KeyboardLayout.hpp"

#include <atomic>
#include <map>
#include <memory>

#include "MacPlatform/KeyCodes.hpp"
#include "MacPlatform/System.hpp"

namespace mac {

namespace {

struct LayoutKey {
    std::uint16_t keyCode;
    const char* us;
    const char* russian;  // the ЙЦУКЕН layout on the same positions
};

// The keys that type text, on the main block and the keypad; every other key (modifiers, function and navigation
// keys) gives none.
constexpr LayoutKey layoutKeys[] = {
    {kVK_ANSI_A, "a", "ф"}, {kVK_ANSI_S, "s", "ы"}, {kVK_ANSI_D, "d", "в"}, {kVK_ANSI_F, "f", "а"},
    {kVK_ANSI_H, "h", "р"}, {kVK_ANSI_G, "g", "п"}, {kVK_ANSI_Z, "z", "я"}, {kVK_ANSI_X, "x", "ч"},
    {kVK_ANSI_C, "c", "с"}, {kVK_ANSI_V, "v", "м"}, {kVK_ANSI_B, "b", "и"}, {kVK_ANSI_Q, "q", "й"},
    {kVK_ANSI_W, "w", "ц"}, {kVK_ANSI_E, "e", "у"}, {kVK_ANSI_R, "r", "к"}, {kVK_ANSI_Y, "y", "н"},
    {kVK_ANSI_T, "t", "е"}, {kVK_ANSI_1, "1", "1"}, {kVK_ANSI_2, "2", "2"}, {kVK_ANSI_3, "3", "3"},
    {kVK_ANSI_4, "4", "4"}, {kVK_ANSI_6, "6", "6"}, {kVK_ANSI_5, "5", "5"}, {kVK_ANSI_Equal, "=", "="},
    {kVK_ANSI_9, "9", "9"}, {kVK_ANSI_7, "7", "7"}, {kVK_ANSI_Minus, "-", "-"}, {kVK_ANSI_8, "8", "8"},
    {kVK_ANSI_0, "0", "0"}, {kVK_ANSI_RightBracket, "]", "ъ"}, {kVK_ANSI_O, "o", "щ"}, {kVK_ANSI_U, "u", "г"},
    {kVK_ANSI_LeftBracket, "[", "х"}, {kVK_ANSI_I, "i", "ш"}, {kVK_ANSI_P, "p", "з"}, {kVK_ANSI_L, "l", "д"},
    {kVK_ANSI_J, "j", "о"}, {kVK_ANSI_Quote, "'", "э"}, {kVK_ANSI_K, "k", "л"}, {kVK_ANSI_Semicolon, ";", "ж"},
    {kVK_ANSI_Backslash, "\\", "\\"}, {kVK_ANSI_Comma, ",", "б"}, {kVK_ANSI_Slash, "/", "."},
    {kVK_ANSI_N, "n", "т"}, {kVK_ANSI_M, "m", "ь"}, {kVK_ANSI_Period, ".", "ю"}, {kVK_Space, " ", " "}, {kVK_ANSI_Grave, "`", "ё"},
    {kVK_ANSI_KeypadDecimal, ".", ","}, {kVK_ANSI_KeypadMultiply, "*", "*"}, {kVK_ANSI_KeypadPlus, "+", "+"},
    {kVK_ANSI_KeypadDivide, "/", "/"}, {kVK_ANSI_KeypadMinus, "-", "-"}, {kVK_ANSI_KeypadEquals, "=", "="},
    {kVK_ANSI_Keypad0, "0", "0"}, {kVK_ANSI_Keypad1, "1", "1"}, {kVK_ANSI_Keypad2, "2", "2"},
    {kVK_ANSI_Keypad3, "3", "3"}, {kVK_ANSI_Keypad4, "4", "4"}, {kVK_ANSI_Keypad5, "5", "5"},
    {kVK_ANSI_Keypad6, "6", "6"}, {kVK_ANSI_Keypad7, "7", "7"}, {kVK_ANSI_Keypad8, "8", "8"},
    {kVK_ANSI_Keypad9, "9", "9"},
};

class TableKeyboardLayout final : public KeyboardLayout {
public:
    // A key without a row lets the loop run out and gives nullopt, not an empty string.
    // kVK_ANSI_Slash gives "/" with us and "." with russian, while kVK_ANSI_KeypadDecimal gives
    // "." and ",".
    std::optional<std::string> text(std::uint16_t keyCode) const override {
        const Kind current = kind_.load();
        for (const auto& key : layoutKeys)
            if (key.keyCode == keyCode) return std::string(current == Kind::us ? key.us : key.russian);
        return std::nullopt;
    }
    Kind kind() const override { return kind_.load(); }
    void select(Kind kind) override { kind_.store(kind); }

private:
    // Atomic, so select() on one thread does not race with text() or kind() on another; a lookup
    // already past its load finishes with the old kind.
    std::atomic<Kind> kind_{Kind::us};
};

// processWide hands out const slots; the layout inside stays switchable.
struct LayoutSlot {
    // Constness of the slot covers this pointer but not the object behind it, which is what lets
    // keyboardLayout() return a non-const reference.
    std::shared_ptr<TableKeyboardLayout> layout = std::make_shared<TableKeyboardLayout>();
};

const ProcessWideKey layoutSlotKey{"KeyboardLayout"};

}  // namespace

KeyboardLayout& System::keyboardLayout() {
    return *processWide<LayoutSlot>(layoutSlotKey, [] { return LayoutSlot{}; })->layout;
}

}  // namespace mac
