/*
 * Carries out commands on the strip's selected window and its column. `perform` works out the
 * selected window's token, column and width once, then turns the command into a navigation, a
 * width change or an arrangement edit. Layout changes go through `editArrangement`, directly or by
 * way of a helper, instead of being written into `windows_` here. Sending a window to another
 * display is different: it moves the real window at once and leaves its removal from the strip to
 * the membership pass. Commands that do not fit the present state return without effect.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"

namespace zorlan {

namespace {

// Height weights of stacked windows stay within these bounds, whatever the number of steps.
constexpr double leastHeightWeight = 0.1;
constexpr double greatestHeightWeight = 10;
// A width step never makes a window narrower than this (or the viewport, when that is narrower).
constexpr double leastSteppedWidth = 320;
// The widths `cycleWidth` steps through, as shares of the viewport.
constexpr std::array<double, 4> widthPresets{1.0 / 3.0, 0.5, 2.0 / 3.0, 1.0};
// Far enough to take a pinned column to the end of any strip; the planner stops it there.
constexpr std::int64_t pinnedColumnMove = 512;

}  // namespace

// One step is a tenth of the viewport. With a viewport of 1440, a 700 wide window goes to 844 for
// n = 1, while n = -3 gives 268 and is raised to 320. The lower limit is applied before the upper
// one, and in a viewport of 300 both are 300.
std::optional<WidthPreference> StripModeRuntime::steppedWidth(double current, double viewport, std::int64_t n) {
    double width = current + static_cast<double>(n) * viewport * 0.1;
    width = std::max(width, std::min(viewport, leastSteppedWidth));
    width = std::min(width, viewport);
    // A change of less than a point counts as no step, as when a window already fills the viewport
    // and is widened. The negated form also sends NaN here.
    if (!(std::abs(width - current) >= 1)) return std::nullopt;
    return WidthPreference::points(std::floor(width));
}

// Takes the first preset more than a point wider than the window, or the narrowest when there is
// none. In a viewport of 1440, 720 leads to two thirds (960) and 1440 wraps to one third. The
// extra point matters for rounded widths: a third of 1000 is 333.33, and without it a window 333
// wide would get the same preset again.
WidthPreference StripModeRuntime::nextWidthPreset(double current, double viewport) {
    for (const double share : widthPresets)
        if (viewport * share > current + 1) return WidthPreference::fraction(share);
    return WidthPreference::fraction(widthPresets.front());
}

void StripModeRuntime::perform(const StripKeyCommand& command) {
    // The range check comes before the selected window is indexed just below; the cases rely on it
    // and on `context_` being set.
    if (!arrangementAvailable() || windows_.empty() || !context_ || !selectionInRange()) return;
    const StripScrollWindow& selected = windows_[static_cast<std::size_t>(selectedIndex_)];
    // Copied, because an edit may replace the windows that `selected` refers to.
    const WindowToken token = selected.identity.token;
    const auto column = arrangement_.column(token);
    // True implies that `column` has a value, so the cases below read `column->` after testing
    // only this.
    const bool grouped = column && column->windows.size() >= 2;
    const double viewport = context_->viewport.width;
    const double current = selected.frameAtZeroOffset.width;
    const std::int64_t amount = command.amount();

    using Kind = StripKeyCommand::Kind;
    switch (command.kind()) {
        case Kind::focus:
            // Clamped while still 64 bits wide; a large amount would otherwise be cut to an
            // unrelated int.
            navigate(static_cast<int>(std::clamp<std::int64_t>(amount, -navigationLimit, navigationLimit)));
            return;
        case Kind::jump: {
            const auto stops = columnStops();
            // The amount is a column index from zero. One outside the strip is ignored, not moved
            // to the nearest end.
            if (amount >= 0 && amount < static_cast<std::int64_t>(stops.size())) focusColumn(static_cast<int>(amount));
            return;
        }
        case Kind::focusInColumn: {
            if (!grouped) return;
            const auto& members = column->windows;
            const auto found = std::find(members.begin(), members.end(), token);
            if (found == members.end()) return;
            const auto count = static_cast<std::int64_t>(members.size());
            // Limiting the step to the member count first keeps the addition below from
            // overflowing and still reaches either end. In a column of three at place 1, an amount
            // of 5 becomes 3, and the sum of 4 is held at place 2. There is no wrapping.
            const std::int64_t step = std::clamp<std::int64_t>(amount, -count, count);
            const std::int64_t place = std::clamp<std::int64_t>((found - members.begin()) + step, 0, count - 1);
            const WindowToken& next = members[static_cast<std::size_t>(place)];
            if (next != token) selectWindow(next);
            return;
        }
        case Kind::moveColumn:
            // The edit decides what a move past either end does.
            editArrangement(StripArrangementAction::moveColumn(token, amount), std::nullopt);
            return;
        case Kind::moveWithin:
            if (grouped) editArrangement(StripArrangementAction::moveWithin(token, amount), std::nullopt);
            return;
        case Kind::stack: {
            const auto columns = arrangement_.activeColumns();
            const auto own = std::find_if(columns.begin(), columns.end(), [&](const StripArrangementColumn& each) {
                return std::find(each.windows.begin(), each.windows.end(), token) != each.windows.end();
            });
            if (own == columns.end()) return;
            const auto index = own - columns.begin();
            // The flag picks the column before this one, otherwise the one after. At the ends of
            // the strip there is no neighbour and nothing happens.
            const auto neighbourIndex = command.flag() ? index - 1 : index + 1;
            if (neighbourIndex < 0 || neighbourIndex >= static_cast<std::ptrdiff_t>(columns.size())) return;
            const auto& neighbour = columns[static_cast<std::size_t>(neighbourIndex)];
            // A lone neighbour has no grouping to respect and becomes a stack; an existing group
            // keeps its own presentation, so joining a tabbed column does not turn it into a
            // stack.
            const ColumnPresentation as =
                neighbour.windows.size() < 2 ? ColumnPresentation::stack : neighbour.presentation;
            editArrangement(StripArrangementAction::group(token, neighbour.selected, as), std::nullopt);
            return;
        }
        case Kind::unstack:
            if (grouped) editArrangement(StripArrangementAction::ungroup(token, command.flag()), std::nullopt);
            return;
        case Kind::widen:
            if (const auto width = steppedWidth(current, viewport, amount)) setSelectedWidth(*width);
            return;
        case Kind::taller: {
            // Height weights are edited only where the members share the height of a stack, not in
            // a tabbed column.
            if (!grouped || column->presentation != ColumnPresentation::stack) return;
            // The sign of the amount decides, not its size. The factors undo each other, as 1.25 ×
            // 0.8 = 1, so a step up and a step down return to the same weight unless a bound was
            // hit between them.
            const double weight = std::clamp(arrangement_.heightWeight(token) * (amount > 0 ? 1.25 : 0.8),
                                             leastHeightWeight, greatestHeightWeight);
            editArrangement(StripArrangementAction::height(token, weight), std::nullopt);
            return;
        }
        case Kind::pin:
            togglePin(command.flag() ? PinSide::right : PinSide::left);
            return;
        case Kind::first:
            focusColumn(0);
            return;
        case Kind::last:
            focusColumn(static_cast<int>(columnStops().size()) - 1);
            return;
        case Kind::toggleTabs:
            if (!grouped) return;
            editArrangement(StripArrangementAction::presentation(token, column->presentation == ColumnPresentation::tabs
                                                                            ? ColumnPresentation::stack
                                                                            : ColumnPresentation::tabs),
                            std::nullopt);
            return;
        case Kind::toggleFloat:
            toggleFloating();
            return;
        case Kind::cycleWidth:
            setSelectedWidth(nextWidthPreset(current, viewport));
            return;
        case Kind::fullWidth:
            // A window within a point of the viewport's width counts as full, so a rounded width
            // still toggles back.
            if (current < viewport - 1) {
                widthBeforeFull_.insert_or_assign(token, current);
                setSelectedWidth(WidthPreference::fraction(1.0));
            } else {
                // The remembered width is used once and then erased. In a viewport of 1440, a 900
                // wide window goes full and comes back to 900; one that became full in another way
                // has no entry and goes to 720.
                const auto remembered = widthBeforeFull_.find(token);
                double width = viewport * 0.5;
                if (remembered != widthBeforeFull_.end()) {
                    width = remembered->second;
                    widthBeforeFull_.erase(remembered);
                }
                setSelectedWidth(WidthPreference::points(width));
            }
            return;
        case Kind::centre:
            navigate(0);
            return;
        case Kind::equalize:
            if (grouped) editArrangement(StripArrangementAction::equalize(token), std::nullopt);
            return;
        case Kind::sendToNextDisplay:
            sendSelectedToNextDisplay();
            return;
    }
}

// Both arguments are column places, not window indices; `columnStops()` maps a place to an index
// into `windows_`. Places outside the strip, or equal ones, are ignored.
void StripModeRuntime::moveColumn(int source, int destination) {
    const auto stops = columnStops();
    const int count = static_cast<int>(stops.size());
    if (source < 0 || source >= count || destination < 0 || destination >= count || source == destination) return;
    const WindowToken& token =
        windows_[static_cast<std::size_t>(stops[static_cast<std::size_t>(source)])].identity.token;
    // The edit takes a relative move: from place 3 to place 1 is -2.
    editArrangement(StripArrangementAction::moveColumn(token, destination - source), std::nullopt);
}

// The preference is resolved to points against the present viewport, capped at its width and
// rounded down. Half of 1441 therefore becomes 720 points, and the edit receives that number
// instead of a fraction.
void StripModeRuntime::setAllWidths(const WidthPreference& width) {
    if (!arrangementAvailable() || !context_) return;
    const double viewport = context_->viewport.width;
    // No floor here: the edit refuses widths it cannot plan.
    const double points = std::floor(std::min(width.pointsIn(viewport), viewport));
    editArrangement(StripArrangementAction::widthAll(points), std::nullopt);
}

// ---- Pins ----

void StripModeRuntime::togglePin(PinSide side) {
    if (!arrangementAvailable() || !selectionInRange()) return;
    const WindowToken token = windows_[static_cast<std::size_t>(selectedIndex_)].identity.token;
    const auto column = arrangement_.column(token);
    // The pin is held by one window's token but counts for its whole column, so any member of the
    // column can release it. Asking for the other side does not release it: the code goes on and
    // pins the column there.
    if (pin_ && column &&
        std::find(column->windows.begin(), column->windows.end(), pin_->token) != column->windows.end() &&
        pin_->side == side) {
        pin_.reset();
        pinnedPlaced_.clear();
        animator().stop();
        navigate(0);
        if (onStatus) onStatus(L("Колонка откреплена."));
        return;
    }
    // A single column has nothing to scroll past it.
    if (arrangement_.activeColumns().size() < 2) return;
    // There is one pin at a time: assigning it replaces a pin on another column or side. The
    // placements kept for the old pin are dropped with it.
    pin_ = Pin{token, side};
    pinnedPlaced_.clear();
    animator().stop();
    editArrangement(
        StripArrangementAction::moveColumn(token, side == PinSide::right ? pinnedColumnMove : -pinnedColumnMove),
        std::nullopt);
    if (onStatus)
        onStatus(side == PinSide::right ? L("Колонка закреплена у правого края.")
                                        : L("Колонка закреплена у левого края."));
}

// ---- Other displays ----

void StripModeRuntime::sendSelectedToNextDisplay() {
    // Arranging and resizing are tested here as well, since this moves a real window at once. The
    // lease is needed for the move itself.
    if (!arrangementAvailable() || isArranging_ || isResizing_ || !context_ || !lease_ || !selectionInRange()) return;
    const auto report = [this](const char* text) {
        if (onStatus) onStatus(L(text));
    };
    auto displays = backend_->displays();
    // Left to right, then top to bottom; displays at the same origin keep the system's order.
    std::stable_sort(displays.begin(), displays.end(), [](const NativeDisplay& a, const NativeDisplay& b) {
        if (a.frame.x != b.frame.x) return a.frame.x < b.frame.x;
        return a.frame.y < b.frame.y;
    });
    const auto own = std::find_if(displays.begin(), displays.end(),
                                  [&](const NativeDisplay& each) { return each.id == context_->displayID; });
    if (displays.size() < 2 || own == displays.end()) {
        report("Другой дисплей не подключён.");
        return;
    }
    // Wraps from the last display to the first: with three displays and the strip on index 2, (2 +
    // 1) % 3 is 0. The sort above makes that order follow the displays' positions.
    const NativeDisplay& next =
        displays[static_cast<std::size_t>((own - displays.begin() + 1) % static_cast<std::ptrdiff_t>(displays.size()))];
    if (!next.activeSpaceID) {
        report("На другом дисплее сейчас нет обычного рабочего стола.");
        return;
    }
    const NativePlacementContext destination{next.id, *next.activeSpaceID, next.usable, context_->displays};
    // A copy, so the identity stays valid for the calls below even if the strip's list changes
    // meanwhile.
    const StripScrollWindow window = windows_[static_cast<std::size_t>(selectedIndex_)];
    const StripRect& usable = next.usable;
    // The window may shrink to fit but is not enlarged, and is then centred. A 1000x900 window on
    // a usable area of 1440x875 at (0, 25) becomes 1000x875 at (220, 25).
    const double width = std::floor(std::min(usable.width, window.frameAtZeroOffset.width));
    const double height = std::floor(std::min(usable.height, window.frameAtZeroOffset.height));
    const StripRect frame{std::round(usable.x + (usable.width - width) * 0.5),
                          std::round(usable.y + (usable.height - height) * 0.5), width, height};

    // Everything that could still place or focus the strip's windows stops first, or a running
    // scroll could pull the window back while it is being moved.
    if (focusTask_) focusTask_->cancel();
    focusTask_.reset();
    clock_.stop();
    animator().stop();
    gestureOffset_.reset();

    const auto result = executor().moveToDisplay(window.identity, frame, *context_, destination, *lease_);
    // The membership pass takes the window out once it stands on the other display, whatever was reported.
    catalog().requestInspection(window.identity.token);
    scheduleReconciliation();
    report(result.status.kind() == WindowMutationStatus::Kind::completed
               ? "Окно перенесено на другой дисплей."
               : "Окно не удалось перенести: дисплей или окно сейчас недоступны.");
}

}  // namespace zorlan
