/*
 * Turns the strip's state into the texts and enabled flags of the width controls, and turns
 * presses and typed text into calls of apply_. present stores a new snapshot and rewrites the
 * draft when the selection differs; view derives what is shown from that snapshot and the draft.
 * choosePreset hands over a fraction of the screen and submit a number of points, both after the
 * same usable test.
 */
#include "Zorlan/Modes/StripWidthControls.hpp"

#include <cmath>
#include <utility>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanStripRuntime/StripWindowSizing.hpp"

namespace zorlan {

StripWidthControls::StripWidthControls(StripRuntimeControls controls, Apply apply, StripNumberStyle style)
    : controls_(std::move(controls)), apply_(std::move(apply)), style_(std::move(style)) {
    refreshDraft(controls_.selection);
}

bool StripWidthControls::usable(const StripRuntimeControls& controls) {
    return controls.arrangementAvailable && controls.windowCount >= 1 && !controls.isBusy;
}

std::string StripWidthControls::formatWidth(double width, const StripNumberStyle& style, bool grouping) {
    // Window widths are a few thousand points; anything beyond what the digits can hold is not shown.
    if (!std::isfinite(width) || std::fabs(width) > 1e15) return {};
    // Tenths, rounded half away from zero; a whole number shows no fraction.
    const long long tenths = std::llround(std::fabs(width) * 10.0);
    // 853.333 gives 8533 tenths, so whole is 853 and fraction 3: "853.3".
    const long long whole = tenths / 10;
    const long long fraction = tenths % 10;
    const std::string digits = std::to_string(whole);
    // The sign needs tenths other than zero: -0.04 rounds to 0 and is written "0", not "-0".
    std::string text = width < 0 && tenths != 0 ? "-" : "";
    for (std::size_t index = 0; index < digits.size(); ++index) {
        // A separator goes where a multiple of three digits remains: in "1280" at index 1, with
        // three left, giving "1,280". The index test keeps one from leading "853".
        if (grouping && index > 0 && (digits.size() - index) % 3 == 0) text += style.group;
        text.push_back(digits[index]);
    }
    if (fraction != 0) text += style.decimal + std::to_string(fraction);
    return text;
}

void StripWidthControls::refreshDraft(const std::optional<StripWidthSelection>& selection) {
    draft_ = selection ? formatWidth(selection->width, style_, false) : std::string();
}

void StripWidthControls::present(const StripRuntimeControls& controls) {
    // Compared before controls_ is overwritten. A snapshot that changes something else, such as
    // isBusy, leaves the user's typing alone.
    const bool newSelection = controls.selection != controls_.selection;
    controls_ = controls;
    if (newSelection) refreshDraft(controls_.selection);
}

StripWidthControls::View StripWidthControls::view() const {
    View view{
        .title = L("Ширина всех окон в ленте"),
        .currentWidth = std::nullopt,
        .usable = usable(controls_),
        .presets = {{
            {"⅓", L("Все окна — треть ширины экрана"), "strip-width-33", WidthPreference::fraction(1.0 / 3.0)},
            {"½", L("Все окна — половина ширины экрана"), "strip-width-50", WidthPreference::fraction(0.5)},
            {"⅔", L("Все окна — две трети ширины экрана"), "strip-width-67", WidthPreference::fraction(2.0 / 3.0)},
            {L("Вся ширина"), L("Все окна — вся ширина экрана"), "strip-width-100", WidthPreference::fraction(1.0)},
        }},
        .fieldTitle = L("Ширина"),
        .fieldLabel = L("Ширина всех окон в точках"),
        .unit = L("пт"),
        .applyTitle = L("Применить"),
        .applyEnabled = false,
        .footer = controls_.windowCount == 0
                      ? L("Разместите окна, чтобы изменить их ширину.")
                      : L("Применяется сразу ко всем окнам ленты, в том числе в стеках и вкладках. Окна, которые не "
                          "меняют размер, и ограничения приложений сохраняются. Ширину одного окна меняйте "
                          "сочетаниями клавиш."),
    };
    if (controls_.selection)
        view.currentWidth = L("Выбранное окно сейчас: %1$@ пт", formatWidth(controls_.selection->width, style_, true));
    // Matches the tests in submit, so that an enabled button has a draft it can parse.
    view.applyEnabled = view.usable && StripWindowSizing::parsePoints(draft_).has_value();
    return view;
}

void StripWidthControls::choosePreset(std::size_t index) {
    const View shown = view();
    // An index past the four presets is ignored, and apply_ is tested because calling an empty
    // std::function throws.
    if (!shown.usable || index >= shown.presets.size() || !apply_) return;
    apply_(shown.presets[index].value);
}

void StripWidthControls::submit() {
    if (!usable(controls_) || !apply_) return;
    // A draft that does not parse is dropped without a call, and the text stays in the field.
    if (const auto points = StripWindowSizing::parsePoints(draft_)) apply_(WidthPreference::points(*points));
}

void StripWidthControls::pressApply() {
    submit();
}

}  // namespace zorlan
