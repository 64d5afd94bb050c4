#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripCore/StripSavedLayout.hpp"
#include "ZorlanStripCore/StripState.hpp"

namespace zorlan {

// One window with a frame in top-left-origin screen points: as observed, or as placed or planned.
struct StripArrangementItem {
    WindowToken token;
    StripRect frame;
    bool canResize = false;  // a window that cannot be resized keeps its size in every edit

    friend bool operator==(const StripArrangementItem&, const StripArrangementItem&) = default;
};

struct StripArrangementColumn {
    Uuid id;                           // kept across edits
    std::vector<WindowToken> windows;  // top to bottom, or in tab order; may include inactive tokens
    WindowToken selected;              // always one of `windows`
    ColumnPresentation presentation = ColumnPresentation::stack;
    // Height weights; a window without an entry weighs 1. Read through `StripArrangement::heightWeight`.
    std::unordered_map<WindowToken, double> weights;

    friend bool operator==(const StripArrangementColumn&, const StripArrangementColumn&) = default;
};

// An edit of the shape of a strip, turned into a new arrangement by `StripArrangement::proposing`.
struct StripArrangementAction {
    // Into the target window's column, shown as given.
    struct Group {
        WindowToken window;
        WindowToken with;
        ColumnPresentation as = ColumnPresentation::stack;
    };
    // Out of its column into a new one just left (false) or right (true) of it.
    struct Ungroup {
        WindowToken window;
        bool toRight = false;
    };
    struct Presentation {
        WindowToken window;
        ColumnPresentation presentation = ColumnPresentation::stack;
    };
    // The window's column, that many places (negative: to the left).
    struct MoveColumn {
        WindowToken window;
        std::int64_t by = 0;
    };
    struct OrderColumns {
        std::vector<Uuid> ids;
    };
    // The window, that many places within its column (negative: up).
    struct MoveWithin {
        WindowToken window;
        std::int64_t by = 0;
    };
    // Before the other window in their column, or its whole column before the other's column.
    struct Move {
        WindowToken window;
        WindowToken before;
    };
    struct Height {
        WindowToken window;
        double weight = 1;
    };
    struct Equalize {
        WindowToken window;
    };
    // Every window of the window's column gets this width.
    struct Width {
        WindowToken window;
        double points = 0;
    };
    // Every resizable window of the strip gets this width.
    struct WidthAll {
        double points = 0;
    };

    using Payload = std::variant<Group, Ungroup, Presentation, MoveColumn, OrderColumns, MoveWithin, Move, Height,
                                 Equalize, Width, WidthAll>;
    Payload payload;

    static StripArrangementAction group(WindowToken window, WindowToken with, ColumnPresentation as) {
        return {Group{window, with, as}};
    }
    static StripArrangementAction ungroup(WindowToken window, bool toRight) { return {Ungroup{window, toRight}}; }
    static StripArrangementAction presentation(WindowToken window, ColumnPresentation presentation) {
        return {Presentation{window, presentation}};
    }
    static StripArrangementAction moveColumn(WindowToken window, std::int64_t by) { return {MoveColumn{window, by}}; }
    static StripArrangementAction orderColumns(std::vector<Uuid> ids) { return {OrderColumns{std::move(ids)}}; }
    static StripArrangementAction moveWithin(WindowToken window, std::int64_t by) { return {MoveWithin{window, by}}; }
    static StripArrangementAction move(WindowToken window, WindowToken before) { return {Move{window, before}}; }
    static StripArrangementAction height(WindowToken window, double weight) { return {Height{window, weight}}; }
    static StripArrangementAction equalize(WindowToken window) { return {Equalize{window}}; }
    static StripArrangementAction width(WindowToken window, double points) { return {Width{window, points}}; }
    static StripArrangementAction widthAll(double points) { return {WidthAll{points}}; }
};

// The live model of one strip: its windows grouped into columns, which are present now, and the latest frame of
// each. Windows that are absent keep their places (as inactive tokens) for when they return; only active windows are
// laid out. A plain value: every operation that fails leaves it exactly as it was.
class StripArrangement {
public:
    static constexpr double defaultGap = 12;
    static constexpr double tabHeaderHeight = 34;  // left free at the top of a tab column for the tab header
    static constexpr std::size_t maximumItemCount = 512;

    // Points between adjacent columns and between stacked windows; the owner sets it.
    double gap = defaultGap;

    StripArrangement() = default;

    const std::vector<StripArrangementColumn>& columns() const { return columns_; }
    const std::unordered_set<WindowToken>& active() const { return active_; }
    const std::unordered_map<WindowToken, StripArrangementItem>& observed() const { return observed_; }
    const std::optional<WindowToken>& focused() const { return focused_; }
    const std::unordered_map<WindowToken, StripRect>& ungrouped() const { return ungrouped_; }

    // The first column holding the token, active or not.
    std::optional<StripArrangementColumn> column(const WindowToken& containing) const;
    // 1 when the token has no weight or is in no column.
    double heightWeight(const WindowToken& token) const;
    // The columns as laid out: inactive windows left out, emptied columns dropped, the first remaining window
    // selected where the selected one is absent.
    std::vector<StripArrangementColumn> activeColumns() const;

    // Makes an active window its column's selected window and the focused one; anything else is ignored.
    void select(const WindowToken& token);

    // Folds in the windows on screen: new ones get columns right after the selected (else focused) column, absent
    // ones keep their slots, retired ones are forgotten.
    std::expected<void, StripError> synchronize(const std::vector<StripArrangementItem>& items,
                                                const std::unordered_set<WindowToken>& retired,
                                                const std::optional<WindowToken>& selected);
    // A departed window hands its slot, weight, frames, selection and focus to a placeholder that stays inactive.
    std::expected<void, StripError> deactivate(const WindowToken& old, const WindowToken& replacingWith);

    // Every active window's frame with the strip at scroll offset zero; sizes are the observed ones.
    std::expected<std::vector<StripArrangementItem>, StripError> frames(const StripRect& in) const;
    // A copy that adopts the frames the windows actually took; `sizes` must cover exactly the active windows.
    std::expected<StripArrangement, StripError> acceptingSizes(const std::unordered_map<WindowToken, StripRect>& sizes,
                                                               const StripRect& in) const;

    // A copy with the edit applied and the sizes it decides re-planned; the receiver never changes.
    std::expected<StripArrangement, StripError> proposing(const StripArrangementAction& action,
                                                          const StripRect& in) const;

    // The arrangement as a saved layout; none when a window lacks an id, a hint or a frame, or the result is not
    // valid. Without a viewport every vertical fraction is 0.
    std::optional<StripSavedLayout> savedLayout(const std::unordered_map<WindowToken, Uuid>& ids,
                                                const std::unordered_map<WindowToken, StripWindowHint>& hints,
                                                const std::optional<WindowToken>& selected,
                                                const std::optional<StripRect>& viewport) const;
    // Rebuilds an arrangement from a saved layout whose window ids are bound to tokens (live windows or
    // placeholders), folding in the live windows; live windows the layout does not name get columns at the end.
    static std::expected<StripArrangement, StripError> restoring(const StripSavedLayout& saved,
                                                                 const std::unordered_map<Uuid, WindowToken>& tokens,
                                                                 const std::vector<StripArrangementItem>& items,
                                                                 const StripRect& in, double gap);

    // Memberwise, the remembered frames included.
    friend bool operator==(const StripArrangement&, const StripArrangement&) = default;

private:
    std::optional<std::size_t> index(const WindowToken& token) const;
    void detach(const WindowToken& token);
    std::expected<void, StripError> replan(const StripArrangementColumn& column, const StripRect& viewport);
    // Shrinks the resizable windows of an active column of two or more, in proportion, until they fit the viewport.
    void fitHeights(const StripArrangementColumn& column, const StripRect& viewport);

    std::vector<StripArrangementColumn> columns_;
    std::unordered_set<WindowToken> active_;
    std::unordered_map<WindowToken, StripArrangementItem> observed_;
    std::optional<WindowToken> focused_;
    std::unordered_map<WindowToken, StripRect> ungrouped_;
};

}  // namespace zorlan
