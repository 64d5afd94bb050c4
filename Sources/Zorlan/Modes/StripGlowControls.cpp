/*
 * Turns a desktop's glow style into what a settings section shows, and a person's edits back into
 * whole styles. Each edit copies the last synced style, changes what it is about and hands the
 * copy to the commit callback. The stored style itself changes only in sync, so a published style
 * has to be fed back there before a toggle shows it. The slider values and the well's colour are
 * kept beside the style, so a drag moves the text before anything is committed.
 */
#include "Zorlan/Modes/StripGlowControls.hpp"

#include <cmath>
#include <utility>

#include "MacPlatform/Appearance.hpp"
#include "MacPlatform/System.hpp"
#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

// The coordinator is locked just for the length of one call: keeping the callback does not keep
// the coordinator alive, and a commit after it is gone does nothing.
StripGlowControls::Commit StripGlowControls::commitTo(std::weak_ptr<ModeCoordinator> coordinator) {
    return [coordinator = std::move(coordinator)](const StripGlowStyle& style) {
        if (const auto live = coordinator.lock()) live->setGlow(style);
    };
}

StripGlowControls::StripGlowControls(Commit commit) : commit_(std::move(commit)), colour_(accentColour()) {}

Colour StripGlowControls::accentColour() {
    const mac::SystemColour accent = mac::System::current().appearance().controlAccentColor();
    return Colour::sRGB(accent.red, accent.green, accent.blue, accent.alpha);
}

void StripGlowControls::sync(const StripGlowStyle& style, const Colour& accent) {
    style_ = style;
    opacity_ = style.opacity;
    thickness_ = style.thickness;
    // Text that does not read as a colour counts as none: the well shows the accent, while style_
    // keeps the text as it was.
    const std::optional<Colour> stored = style.colorHex ? colourFromHex(*style.colorHex) : std::nullopt;
    colour_ = stored ? *stored : accent;
}

std::string StripGlowControls::opacityText(double opacity) {
    // 0.125 gives 12.5 and shows as 13. Truncating would show 0.29 as 28, because 0.29 * 100 falls
    // just below 29 in binary.
    return L("%1$@ %", std::to_string(std::llround(opacity * 100)));
}

std::string StripGlowControls::thicknessText(double thickness) {
    return L("%1$@ пт", std::to_string(static_cast<long long>(std::trunc(thickness))));
}

StripGlowControls::View StripGlowControls::view() const {
    // The same test as in sync, so the accent toggle is on exactly when the stored text gives no
    // colour.
    const bool ownColour = style_.colorHex && colourFromHex(*style_.colorHex);
    return View{
        .title = L("Подсветка краёв стола"),
        .enabledTitle = L("Подсвечивать края стола с Лентой"),
        .glowOn = style_.enabled,
        .groupEnabled = style_.enabled,
        .accentTitle = L("Системный цвет акцента"),
        .accentOn = !ownColour,
        .colourTitle = L("Цвет"),
        .colourEnabled = style_.enabled && ownColour,
        .opacityTitle = L("Яркость"),
        .opacityText = opacityText(opacity_),
        .thicknessTitle = L("Толщина"),
        .thicknessText = thicknessText(thickness_),
        .resetTitle = L("Вернуть как было"),
        .resetEnabled = style_.enabled && style_ != StripGlowStyle{},
        .caption = L("Подсветка показывает, на каком рабочем столе работает Лента. Настройка своя у каждого стола."),
    };
}

void StripGlowControls::commit(const StripGlowStyle& style) const {
    if (commit_) commit_(style);
}

void StripGlowControls::setEnabled(bool on) {
    StripGlowStyle style = style_;
    style.enabled = on;
    commit(style);
}

void StripGlowControls::setAccent(bool on) {
    StripGlowStyle style = style_;
    // No text means the accent, so switching the accent off needs a definite colour, and the one
    // in the well is taken.
    if (on)
        style.colorHex.reset();
    else
        style.colorHex = hexString(colour_).value_or(fallbackColour);
    commit(style);
}

void StripGlowControls::pickColour(const Colour& colour) {
    colour_ = colour;
    StripGlowStyle style = style_;
    style.colorHex = hexString(colour);
    commit(style);
}

void StripGlowControls::dragOpacity(double value) { opacity_ = value; }

void StripGlowControls::endOpacityDrag() {
    StripGlowStyle style = style_;
    // The value left by the last dragOpacity or sync; ending without a drag commits the synced
    // brightness again.
    style.opacity = opacity_;
    commit(style);
}

void StripGlowControls::dragThickness(double value) { thickness_ = value; }

void StripGlowControls::endThicknessDrag() {
    StripGlowStyle style = style_;
    style.thickness = thickness_;
    commit(style);
}

// Replaces every field of the style, enabled included, with its default.
void StripGlowControls::reset() { commit(StripGlowStyle{}); }

Subscription StripGlowControls::observe(const ModeCoordinator& coordinator,
                                        std::function<void(const StripGlowStyle&)> changed) {
    return coordinator.glowStyle.onChange(std::move(changed));
}

}  // namespace zorlan
