/*
 * Works out which windows an arrangement edit may resize and which planned frames need a size
 * write. The first function looks up the columns an edit touches in the arrangement it is given;
 * the second compares a plan with the frames on screen. Neither writes to a window or keeps state,
 * so both depend on their arguments alone.
 */
#include "ZorlanStripRuntime/StripArrangementResizePlan.hpp"

#include <cmath>
#include <type_traits>

namespace zorlan::StripArrangementResizePlan {

namespace {

// A written size counts as reached within this much, so smaller differences are not worth a write.
constexpr double sizeTolerance = 0.5;

// A token that has no column adds nothing. Members go into a set, so an edit whose two windows
// share a column lists each of them once.
void addColumnOf(const WindowToken& token, const StripArrangement& arrangement,
                 std::unordered_set<WindowToken>& members) {
    if (const auto column = arrangement.column(token)) members.insert(column->windows.begin(), column->windows.end());
}

}  // namespace

std::unordered_set<WindowToken> members(const StripArrangementAction& action, const StripArrangement& in) {
    std::unordered_set<WindowToken> result;
    std::visit(
        [&](const auto& edit) {
            using Edit = std::decay_t<decltype(edit)>;
            // The final branch takes every edit not named before it and reads its `window`. A new
            // edit type with such a field therefore counts as touching one column unless it gets a
            // branch of its own.
            if constexpr (std::is_same_v<Edit, StripArrangementAction::Group>) {
                addColumnOf(edit.window, in, result);
                addColumnOf(edit.with, in, result);
            } else if constexpr (std::is_same_v<Edit, StripArrangementAction::Move>) {
                addColumnOf(edit.window, in, result);
                addColumnOf(edit.before, in, result);
            } else if constexpr (std::is_same_v<Edit, StripArrangementAction::WidthAll>) {
                result = in.active();
            } else if constexpr (std::is_same_v<Edit, StripArrangementAction::MoveColumn> ||
                                 std::is_same_v<Edit, StripArrangementAction::OrderColumns>) {
                // Whole columns move; no size changes.
            } else {
                addColumnOf(edit.window, in, result);
            }
        },
        action.payload);
    return result;
}

std::expected<std::vector<StripArrangementItem>, StripError> changes(
    const std::vector<StripArrangementItem>& items, const std::unordered_map<WindowToken, StripRect>& observed) {
    const auto invalid = std::unexpected(StripError::invalidState);
    // Equal counts, unique tokens and a reading for each item together prove that both sides hold
    // the same windows. Items A and B against readings A, B and C fail here; items A and A against
    // A and B fail at the second insert.
    if (items.size() > StripArrangement::maximumItemCount || items.size() != observed.size()) return invalid;
    std::unordered_set<WindowToken> seen;
    seen.reserve(items.size());
    for (const auto& item : items) {
        if (!seen.insert(item.token).second || !item.frame.isValid()) return invalid;
        const auto found = observed.find(item.token);
        if (found == observed.end() || !found->second.isValid()) return invalid;
    }

    std::vector<StripArrangementItem> changed;
    for (const auto& item : items) {
        const StripRect& onScreen = observed.at(item.token);
        // A planned width of 800 against 800.5 on screen is skipped, while 801 against 800 is
        // kept.
        if (std::abs(item.frame.width - onScreen.width) > sizeTolerance ||
            std::abs(item.frame.height - onScreen.height) > sizeTolerance)
            changed.push_back(item);
    }
    return changed;
}

}  // namespace zorlan::StripArrangementResizePlan
