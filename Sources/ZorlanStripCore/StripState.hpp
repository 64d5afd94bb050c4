#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/WindowMetrics.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"

namespace zorlan {

// The error of the whole strip model and of the strip runtime's edits.
enum class StripError {
    invalidValue,
    duplicateWindow,
    missingWindow,
    missingColumn,
    invalidState,
    unsupportedVersion,
};

std::string_view toString(StripError error);

// How the scroll offset follows the focused column.
enum class CentreMode { never, overflow, always, free };

std::string_view toString(CentreMode mode);
std::optional<CentreMode> centreModeFromString(std::string_view rawValue);

enum class ColumnPresentation {
    stack,  // windows stacked top to bottom by height weight
    tabs,   // all windows share one frame, the selected one in front
};

std::string_view toString(ColumnPresentation presentation);
std::optional<ColumnPresentation> columnPresentationFromString(std::string_view rawValue);

// The width a column asks for: a share of the viewport width or a number of points. No upper bound.
struct WidthPreference {
    enum class Kind { fraction, points };

    Kind kind = Kind::fraction;
    double value = 1.0;

    static WidthPreference fraction(double share) { return {Kind::fraction, share}; }
    static WidthPreference points(double width) { return {Kind::points, width}; }

    // Finite and greater than 0, for either kind.
    bool isValid() const;
    // The width in points for a viewport of the given width; not clamped.
    double pointsIn(double viewportWidth) const { return kind == Kind::fraction ? value * viewportWidth : value; }

    friend bool operator==(const WidthPreference&, const WidthPreference&) = default;
};

// {"fraction":{"_0":0.5}} or {"points":{"_0":640}}; exactly one key.
Json toJson(const WidthPreference& width);
Decoded<WidthPreference> widthPreferenceFromJson(const Json& value);

// One column of the strip: its windows top to bottom (or in tab order) with one height weight each.
struct StripColumn {
    Uuid id;  // fixed when the column is made; survives moves and edits
    std::vector<WindowToken> windows;
    std::vector<double> heightWeights;
    WindowToken selected;  // the front tab, and the window that takes the focus when the column does
    WidthPreference width;
    ColumnPresentation presentation = ColumnPresentation::stack;

    // None for no windows or an invalid width; otherwise every weight 1.0 and the first window selected. Repeated
    // windows are left for `StripState::validate` to find.
    static std::optional<StripColumn> make(Uuid id, std::vector<WindowToken> windows, WidthPreference width,
                                           ColumnPresentation presentation);

    friend bool operator==(const StripColumn&, const StripColumn&) = default;
};

Json toJson(const StripColumn& column);
Decoded<StripColumn> stripColumnFromJson(const Json& value);

struct StripAction;

// The validated, platform-free model of one strip: columns, every window's size limits, floating windows, focus and
// the place each floating window returns to. Fields may be read by anyone; changes go through `apply`.
struct StripState {
    static constexpr std::int64_t currentSchemaVersion = 1;

    // Where a floating window goes back to when it stops floating.
    struct FloatingSlot {
        Uuid columnID;
        std::int64_t columnIndex = 0;
        std::int64_t itemIndex = 0;
        WidthPreference width;
        ColumnPresentation presentation = ColumnPresentation::stack;
        double weight = 1.0;

        friend bool operator==(const FloatingSlot&, const FloatingSlot&) = default;
    };

    std::int64_t schemaVersion = currentSchemaVersion;
    std::vector<StripColumn> columns;
    std::unordered_map<WindowToken, WindowMetrics> metrics;  // exactly the column and floating windows
    std::vector<WindowToken> floating;                       // in the order they started floating
    std::optional<WindowToken> focused;                      // may be a floating window
    std::unordered_map<WindowToken, FloatingSlot> floatingSlots;

    // Checks every invariant in one pass, stopping at the first broken one: `unsupportedVersion` for another
    // schema version, `invalidState` for everything else.
    std::expected<void, StripError> validate() const;

    // The first column holding the window; none for a floating window or one not in the strip.
    std::optional<std::size_t> columnIndex(const WindowToken& window) const;

    // Carries the action out on a copy, validates the whole copy and only then adopts it: on any error the state is
    // exactly as it was.
    std::expected<void, StripError> apply(const StripAction& action);

    friend bool operator==(const StripState&, const StripState&) = default;
};

Json toJson(const StripState::FloatingSlot& slot);
Decoded<StripState::FloatingSlot> floatingSlotFromJson(const Json& value);

// Reading a stored state fails with a decoding error for malformed JSON, or with the model's error for a document
// of another schema version (checked first) or one that breaks an invariant.
using StripStateReadError = std::variant<DecodeError, StripError>;

Json toJson(const StripState& state);  // writes the fields as they are, without validating
std::expected<StripState, StripStateReadError> stripStateFromJson(const Json& value);

// One edit of a `StripState`; applied with `StripState::apply`.
struct StripAction {
    // A resizable window gets a new column right of the focused one (or at the right end); a fixed-size one floats.
    struct Insert {
        WindowToken window;
        WindowMetrics metrics;
        WidthPreference width;
        bool activate = false;
    };
    struct Remove {
        WindowToken window;
    };
    struct Focus {
        WindowToken window;
    };
    struct SetWidth {
        Uuid column;
        WidthPreference width;
    };
    // Immediately left of `before`, or to the right end without it.
    struct MoveColumn {
        Uuid column;
        std::optional<Uuid> before;
    };
    // To the bottom of the column `into`.
    struct Stack {
        WindowToken window;
        Uuid into;
    };
    // Out of its column into a new one of the same width, left or right of the old one.
    struct Pop {
        WindowToken window;
        bool toRight = false;
    };
    struct ToggleTabs {
        Uuid column;
    };
    // Floats a column window, or returns a floating window to where it came from.
    struct ToggleFloating {
        WindowToken window;
    };
    struct SetHeightWeight {
        WindowToken window;
        double weight = 1.0;
    };
    struct EqualizeHeights {
        Uuid column;
    };
    struct UpdateMetrics {
        WindowToken window;
        WindowMetrics metrics;
    };

    using Payload = std::variant<Insert, Remove, Focus, SetWidth, MoveColumn, Stack, Pop, ToggleTabs, ToggleFloating,
                                 SetHeightWeight, EqualizeHeights, UpdateMetrics>;
    Payload payload;

    static StripAction insert(WindowToken window, WindowMetrics metrics, WidthPreference width, bool activate) {
        return {Insert{window, metrics, width, activate}};
    }
    static StripAction remove(WindowToken window) { return {Remove{window}}; }
    static StripAction focus(WindowToken window) { return {Focus{window}}; }
    static StripAction setWidth(Uuid column, WidthPreference width) { return {SetWidth{column, width}}; }
    static StripAction moveColumn(Uuid column, std::optional<Uuid> before) { return {MoveColumn{column, before}}; }
    static StripAction stack(WindowToken window, Uuid into) { return {Stack{window, into}}; }
    static StripAction pop(WindowToken window, bool toRight) { return {Pop{window, toRight}}; }
    static StripAction toggleTabs(Uuid column) { return {ToggleTabs{column}}; }
    static StripAction toggleFloating(WindowToken window) { return {ToggleFloating{window}}; }
    static StripAction setHeightWeight(WindowToken window, double weight) { return {SetHeightWeight{window, weight}}; }
    static StripAction equalizeHeights(Uuid column) { return {EqualizeHeights{column}}; }
    static StripAction updateMetrics(WindowToken window, WindowMetrics metrics) {
        return {UpdateMetrics{window, metrics}};
    }
};

}  // namespace zorlan
