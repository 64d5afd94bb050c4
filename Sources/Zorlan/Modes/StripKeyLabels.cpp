/*
 * Turns a strip command or a virtual key code into text to show. Command names are chosen by the
 * command's kind plus the sign of its amount or its flag, and go through L. Key names come from a
 * fixed table first and from the current keyboard layout second, with the bare number as the last
 * resort. The layout is asked on each such call, so a layout change needs no reset here.
 */
#include "Zorlan/Modes/StripKeyLabels.hpp"

#include <map>

#include "MacPlatform/KeyboardLayout.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan::StripKeyLabels {

namespace {

const std::map<std::int64_t, std::string>& specialKeyLabels() {
    // Built once: the space bar's word is looked up when the table is made.
    static const std::map<std::int64_t, std::string> labels{
        {123, "←"},     {124, "→"},     {125, "↓"},  {126, "↑"},  {115, "fn ←"}, {119, "fn →"}, {116, "PgUp"},
        {121, "PgDn"},  {36, "Return"}, {76, "Enter"}, {48, "Tab"}, {49, L("Пробел")}, {51, "Delete"}, {117, "Del"},
        {53, "Esc"},    {122, "F1"},    {120, "F2"}, {99, "F3"},  {118, "F4"},  {96, "F5"},  {97, "F6"},
        {98, "F7"},     {100, "F8"},    {101, "F9"}, {109, "F10"},
    };
    return labels;
}

}  // namespace

std::string title(const StripKeyCommand& command) {
    using Kind = StripKeyCommand::Kind;
    // The two tests differ at zero: an amount of 0 reads as right or down for focus and moves, but
    // as narrower or shorter for widen and taller.
    const bool negative = command.amount() < 0;
    const bool positive = command.amount() >= 1;
    switch (command.kind()) {
    case Kind::focus: return L(negative ? "Окно слева" : "Окно справа");
    // The amount counts from zero and the label from one, so amount 0 gives window 1.
    case Kind::jump: return L("Окно %1$@", std::to_string(command.amount() + 1));
    case Kind::focusInColumn: return L(negative ? "Окно выше в стеке" : "Окно ниже в стеке");
    case Kind::moveColumn: return L(negative ? "Колонку влево" : "Колонку вправо");
    case Kind::moveWithin: return L(negative ? "Окно вверх в стеке" : "Окно вниз в стеке");
    // The flag's side depends on the kind: true means left here, but right for unstack and pin.
    case Kind::stack: return L(command.flag() ? "В стек слева" : "В стек справа");
    case Kind::unstack: return L(command.flag() ? "Из стека вправо" : "Из стека влево");
    case Kind::widen: return L(positive ? "Шире" : "Уже");
    case Kind::taller: return L(positive ? "Выше в стеке" : "Ниже в стеке");
    case Kind::pin: return L(command.flag() ? "Закрепить справа" : "Закрепить слева");
    case Kind::first: return L("Первое окно");
    case Kind::last: return L("Последнее окно");
    case Kind::toggleTabs: return L("Стек ↔ вкладки");
    case Kind::toggleFloat: return L("Открепить / вернуть окно");
    case Kind::cycleWidth: return L("Ширина по кругу");
    case Kind::fullWidth: return L("Весь экран / прежняя ширина");
    case Kind::centre: return L("Окно в центр");
    case Kind::equalize: return L("Выровнять высоты");
    case Kind::sendToNextDisplay: return L("На следующий дисплей");
    }
    // Reached only by a value outside the listed kinds. Leaving out a default lets the compiler
    // warn when a new kind has no title.
    return {};
}

std::string key(std::int64_t keyCode) {
    const auto& labels = specialKeyLabels();
    if (const auto found = labels.find(keyCode); found != labels.end()) return found->second;
    const std::string unnamed = "#" + std::to_string(keyCode);
    // Must come before the cast to 16 bits, which would wrap 65536 to 0 and show another key's
    // letter; here it gives "#65536".
    if (keyCode < 0 || keyCode > 0xFFFF) return unnamed;
    const auto text = mac::System::current().keyboardLayout().text(static_cast<std::uint16_t>(keyCode));
    if (!text || text->empty()) return unnamed;
    return uppercased(*text);
}

}  // namespace zorlan::StripKeyLabels
