#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "ZorlanStripCore/StripState.hpp"
#include "ZorlanStripRuntime/StripRuntimeControls.hpp"

namespace zorlan {

// How numbers are written in the user's locale: the decimal separator and the digit-group separator (the view takes
// them from the system's locale).
struct StripNumberStyle {
    std::string decimal = ".";
    std::string group = ",";

    friend bool operator==(const StripNumberStyle&, const StripNumberStyle&) = default;
};

// The strip settings' group "Ширина всех окон в ленте": the selected window's width, four presets and a field for a
// width in points, each handing a width to `apply` (the coordinator's `setStripWidth`). The only state of its own is
// the field's text (`draft`), which a new selection replaces. Main thread only.
class StripWidthControls {
public:
    using Apply = std::function<void(const WidthPreference&)>;

    struct Preset {
        std::string title;       // "⅓", "½", "⅔", or "Вся ширина"
        std::string label;       // accessibility label and tooltip
        std::string identifier;  // "strip-width-33" …
        WidthPreference value;
    };

    // What the group shows.
    struct View {
        std::string title;
        std::optional<std::string> currentWidth;  // "Выбранное окно сейчас: 1,280 пт"; only with a selection
        bool usable = false;                      // both rows are enabled
        std::array<Preset, 4> presets;
        std::string fieldTitle;
        std::string fieldLabel;
        std::string unit;
        std::string applyTitle;
        bool applyEnabled = false;
        std::string footer;
    };

    StripWidthControls(StripRuntimeControls controls, Apply apply, StripNumberStyle style = {});

    // A new snapshot of the selected strip; a selection that differs in any field replaces the draft.
    void present(const StripRuntimeControls& controls);
    // The locale changed: the texts follow it (the draft is written anew only by a new selection).
    void setNumberStyle(StripNumberStyle style) { style_ = std::move(style); }
    // What the user typed.
    void edit(std::string draft) { draft_ = std::move(draft); }
    // The draft from a selection: empty without one, else its width without grouping.
    void refreshDraft(const std::optional<StripWidthSelection>& selection);

    const std::string& draft() const { return draft_; }
    const StripRuntimeControls& controls() const { return controls_; }
    View view() const;

    // A preset button, by its place in the row.
    void choosePreset(std::size_t index);
    // Return in the field: only while the controls are usable.
    void submit();
    // "Применить": only while it is enabled.
    void pressApply();

    // Arrangement available, at least one window and not busy.
    static bool usable(const StripRuntimeControls& controls);
    // A width with 0 to 1 fraction digits in `style`, grouped or not: 1280 → "1,280" or "1280"; 640.5 → "640.5".
    static std::string formatWidth(double width, const StripNumberStyle& style, bool grouping);

private:
    StripRuntimeControls controls_;
    Apply apply_;
    StripNumberStyle style_;
    std::string draft_;
};

}  // namespace zorlan
