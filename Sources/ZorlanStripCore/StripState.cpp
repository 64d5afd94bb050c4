/*
 * Changes the live strip through actions, checks it as a whole, and converts it to and from JSON.
 * `apply` copies the state, lets `Mutation` edit the copy, runs `validate` on it and only then
 * replaces the original, so a refused action changes nothing. The central rule is that a window
 * stands either in one column or in `floating`, never in both, while `metrics` has an entry for
 * each window and `floatingSlots` one for each floating window. Actions that move a window must
 * therefore update these containers together. Decoding ends in the same `validate`, so a state
 * read from JSON obeys the same rules as one reached by actions.
 */
#include "ZorlanStripCore/StripState.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>

namespace zorlan {

// ---- Vocabulary ----

std::string_view toString(StripError error) {
    // The switch has no default label, so a compiler can warn when an enumerator lacks a case. The
    // return after it serves values that match none of the cases.
    switch (error) {
        case StripError::invalidValue:
            return "invalidValue";
        case StripError::duplicateWindow:
            return "duplicateWindow";
        case StripError::missingWindow:
            return "missingWindow";
        case StripError::missingColumn:
            return "missingColumn";
        case StripError::invalidState:
            return "invalidState";
        case StripError::unsupportedVersion:
            return "unsupportedVersion";
    }
    return "invalidState";
}

std::string_view toString(CentreMode mode) {
    switch (mode) {
        case CentreMode::never:
            return "never";
        case CentreMode::overflow:
            return "overflow";
        case CentreMode::always:
            return "always";
        case CentreMode::free:
            return "free";
    }
    return "never";
}

// Accepts exactly the words that `toString` gives, in the same letter case. Anything else yields
// no value, which leaves the choice of a fallback to the caller.
std::optional<CentreMode> centreModeFromString(std::string_view rawValue) {
    if (rawValue == "never") return CentreMode::never;
    if (rawValue == "overflow") return CentreMode::overflow;
    if (rawValue == "always") return CentreMode::always;
    if (rawValue == "free") return CentreMode::free;
    return std::nullopt;
}

std::string_view toString(ColumnPresentation presentation) {
    return presentation == ColumnPresentation::tabs ? "tabs" : "stack";
}

// The two words are also what gets written to JSON for live and saved columns alike, so renaming
// one here makes stored data with the old word undecodable.
std::optional<ColumnPresentation> columnPresentationFromString(std::string_view rawValue) {
    if (rawValue == "stack") return ColumnPresentation::stack;
    if (rawValue == "tabs") return ColumnPresentation::tabs;
    return std::nullopt;
}

// `kind` plays no part and there is no upper limit, so a fraction of 1.5 is valid too.
bool WidthPreference::isValid() const {
    return std::isfinite(value) && value > 0;
}

// Builds a column whose first window is selected and whose windows all weigh 1. It refuses an
// empty list and a bad width, but does not look for repeated windows; `validate` finds those.
std::optional<StripColumn> StripColumn::make(Uuid id, std::vector<WindowToken> windows, WidthPreference width,
                                             ColumnPresentation presentation) {
    if (windows.empty() || !width.isValid()) return std::nullopt;
    StripColumn column;
    column.id = id;
    // The weights and the selection are taken from `windows` before the move below, which leaves
    // the vector without dependable contents.
    column.heightWeights.assign(windows.size(), 1.0);
    column.selected = windows.front();
    column.windows = std::move(windows);
    column.width = width;
    column.presentation = presentation;
    return column;
}

// ---- Validation ----

namespace {

bool isPositiveFinite(double value) {
    return std::isfinite(value) && value > 0;
}

}  // namespace

// Stops at the first broken rule. Only a wrong version has an error of its own; each of the other
// rules reports `invalidState`.
std::expected<void, StripError> StripState::validate() const {
    const auto invalid = std::unexpected(StripError::invalidState);
    if (schemaVersion != currentSchemaVersion) return std::unexpected(StripError::unsupportedVersion);

    // Used only to size the hash set below; a window listed twice is counted twice here.
    std::size_t windowCount = floating.size();
    for (const auto& column : columns) windowCount += column.windows.size();

    std::unordered_set<Uuid> columnIDs;
    columnIDs.reserve(columns.size());
    for (const auto& column : columns)
        if (!columnIDs.insert(column.id).second) return invalid;

    // Columns and `floating` feed the same set, so a window that appears in two columns, twice in
    // one, or both in a column and floating fails to insert the second time.
    std::unordered_set<WindowToken> windows;
    windows.reserve(windowCount);
    for (const auto& column : columns)
        for (const auto& window : column.windows)
            if (!windows.insert(window).second) return invalid;
    for (const auto& window : floating)
        if (!windows.insert(window).second) return invalid;

    // The windows are distinct, so equal sizes and one inclusion make the two sets equal.
    if (metrics.size() != windows.size()) return invalid;
    for (const auto& window : windows)
        if (!metrics.contains(window)) return invalid;
    for (const auto& [window, windowMetrics] : metrics)
        if (!windowMetrics.isValid()) return invalid;

    // Focus may rest on a floating window or on one in a column, and it need not agree with that
    // column's `selected`.
    if (focused && !metrics.contains(*focused)) return invalid;

    // The floating windows are known to be distinct by now, so equal sizes plus this inclusion
    // also rule out a slot left behind by a window that no longer floats.
    if (floatingSlots.size() != floating.size()) return invalid;
    for (const auto& window : floating)
        if (!floatingSlots.contains(window)) return invalid;
    // A slot's `columnID` may name a column that is gone, and its indices may lie past the end;
    // `unfloat` copes with both. Only negative indices are refused.
    for (const auto& [window, slot] : floatingSlots)
        if (!slot.width.isValid() || slot.columnIndex < 0 || slot.itemIndex < 0 || !isPositiveFinite(slot.weight))
            return invalid;

    for (const auto& column : columns) {
        if (column.windows.empty()) return invalid;
        if (std::find(column.windows.begin(), column.windows.end(), column.selected) == column.windows.end())
            return invalid;
        if (!column.width.isValid()) return invalid;
        // Weights and windows are parallel lists: `heightWeights[i]` belongs to `windows[i]`, so
        // code that inserts or erases in one must do the same in the other.
        if (column.heightWeights.size() != column.windows.size()) return invalid;
        // Weights that are finite one by one can still overflow together: two of 1e308 add up to
        // infinity, and the column is refused.
        double sum = 0;
        for (const double weight : column.heightWeights) {
            if (!isPositiveFinite(weight)) return invalid;
            sum += weight;
        }
        if (!std::isfinite(sum)) return invalid;
    }
    return {};
}

// Searches the columns from left to right. No value means that the window is floating or unknown;
// the result does not tell which.
std::optional<std::size_t> StripState::columnIndex(const WindowToken& window) const {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const auto& windows = columns[c].windows;
        if (std::find(windows.begin(), windows.end(), window) != windows.end()) return c;
    }
    return std::nullopt;
}

// ---- Actions ----

namespace {

using Result = std::expected<void, StripError>;

// Gives an index, which goes stale as soon as a column is inserted or erased before it; callers
// that do so look the id up again.
std::optional<std::size_t> columnWithID(const StripState& state, const Uuid& id) {
    for (std::size_t c = 0; c < state.columns.size(); ++c)
        if (state.columns[c].id == id) return c;
    return std::nullopt;
}

// Returns `windows.size()` when the window is not in the column, so callers first find the column
// through `columnIndex`.
std::size_t positionIn(const StripColumn& column, const WindowToken& window) {
    return static_cast<std::size_t>(std::find(column.windows.begin(), column.windows.end(), window) -
                                    column.windows.begin());
}

// A stored index clamped into 0…size; a valid state never holds a negative one, but a hand-built state might.
std::size_t clampedIndex(std::int64_t index, std::size_t size) {
    // Negative values must be caught before the cast, which would turn them into huge numbers.
    // With a size of 3, -2 gives 0, 2 stays 2 and 9 gives 3, which is a legal place to insert at
    // the end.
    if (index <= 0) return 0;
    return std::min(static_cast<std::size_t>(index), size);
}

// Takes the window out of its column (dropping the column when it empties, moving the selection on otherwise) and
// out of `floating`. Leaves metrics, focus and slots alone.
void detach(StripState& state, const WindowToken& window) {
    // `window` must not refer to an element inside `state`: it is read again after the erasures,
    // which would have changed or destroyed it.
    if (const auto c = state.columnIndex(window)) {
        auto& column = state.columns[*c];
        const std::size_t i = positionIn(column, window);
        column.windows.erase(column.windows.begin() + static_cast<std::ptrdiff_t>(i));
        // The weight leaves together with its window to keep the lists parallel; the test covers a
        // hand-built column with too few weights.
        if (i < column.heightWeights.size())
            column.heightWeights.erase(column.heightWeights.begin() + static_cast<std::ptrdiff_t>(i));
        if (column.windows.empty()) {
            // From here on `column` no longer refers to the column it was taken from, and the
            // indices of all columns to the right have dropped by one.
            state.columns.erase(state.columns.begin() + static_cast<std::ptrdiff_t>(*c));
        } else if (column.selected == window) {
            // The window that moved into the gap takes over, or the new last one if the gap was at
            // the end. Taking B from A, B, C gives index 1, now C; taking C gives min(2, 1), which
            // is B.
            column.selected = column.windows[std::min(i, column.windows.size() - 1)];
        }
    }
    // Finds nothing for a window that stood in a column, so no test for floating is needed.
    std::erase(state.floating, window);
}

// A new one-window stack column; without a position it goes right of the focused window's column, or to the end.
void insertColumn(StripState& state, const WindowToken& window, const WidthPreference& width,
                  std::optional<std::size_t> position) {
    // A focused window that floats has no column, so the new column then goes to the end, just as
    // when nothing is focused.
    if (!position) {
        const auto focusedColumn = state.focused ? state.columnIndex(*state.focused) : std::nullopt;
        position = focusedColumn ? *focusedColumn + 1 : state.columns.size();
    }
    StripColumn column;
    column.id = Uuid::random();
    column.windows = {window};
    column.heightWeights = {1.0};
    column.selected = window;
    column.width = width;
    column.presentation = ColumnPresentation::stack;
    // Keeps the insertion point within the list; a position equal to the size appends.
    const std::size_t at = std::min(*position, state.columns.size());
    state.columns.insert(state.columns.begin() + static_cast<std::ptrdiff_t>(at), std::move(column));
}

// Holds one call operator for each kind of action, picked by `std::visit`. The operators are const
// yet change the strip, because `state` is a reference; it refers to the copy made in `apply`. An
// operator may rely on `apply` to throw that copy away when it or the validation fails.
struct Mutation {
    StripState& state;

    Result operator()(const StripAction::Insert& action) const {
        if (state.metrics.contains(action.window)) return std::unexpected(StripError::duplicateWindow);
        if (!action.metrics.isValid() || !action.width.isValid()) return std::unexpected(StripError::invalidValue);
        state.metrics[action.window] = action.metrics;
        // A window that cannot be resized starts out floating instead of getting a column.
        if (action.metrics.resizable) {
            insertColumn(state, action.window, action.width, std::nullopt);
        } else {
            state.floating.push_back(action.window);
            // The random id matches no existing column, so when the window stops floating,
            // `unfloat` builds it a column of its own. The stored index is the present number of
            // columns, meaning the right end of the strip as it is now.
            state.floatingSlots[action.window] =
                StripState::FloatingSlot{Uuid::random(),
                                         static_cast<std::int64_t>(state.columns.size()),
                                         0,
                                         action.width,
                                         ColumnPresentation::stack,
                                         1.0};
        }
        // Focus moves only after `insertColumn` has run, since that function places the new column
        // beside the window that had the focus before.
        if (action.activate) state.focused = action.window;
        return {};
    }

    Result operator()(const StripAction::Remove& action) const {
        // Removing an unknown window counts as success, unlike the other window actions, which
        // report `missingWindow`.
        if (!state.metrics.contains(action.window)) return {};
        // Must be found before `detach`, after which the window belongs to no column.
        const auto k = state.columnIndex(action.window);
        detach(state, action.window);
        state.metrics.erase(action.window);
        state.floatingSlots.erase(action.window);
        if (state.focused == action.window) {
            if (!state.columns.empty()) {
                // Focus goes to the selected window of the same column if that survives, otherwise
                // to the column that slid into its place, or to the new last one. If the only
                // window of the last of three columns goes, min(2, 1) picks column 1. A floating
                // window has no index, so 0 stands in and the leftmost column gets the focus.
                const std::size_t index = std::min(k.value_or(0), state.columns.size() - 1);
                state.focused = state.columns[index].selected;
            } else if (!state.floating.empty()) {
                // With no columns left, the first floating window takes the focus, and with none
                // of those either the focus is cleared, because `validate` refuses a focus on a
                // window without metrics.
                state.focused = state.floating.front();
            } else {
                state.focused.reset();
            }
        }
        return {};
    }

    Result operator()(const StripAction::Focus& action) const {
        if (!state.metrics.contains(action.window)) return std::unexpected(StripError::missingWindow);
        state.focused = action.window;
        // Focusing a window in a column also makes it that column's selection; for a floating
        // window no column changes.
        if (const auto c = state.columnIndex(action.window)) state.columns[*c].selected = action.window;
        return {};
    }

    Result operator()(const StripAction::SetWidth& action) const {
        if (!action.width.isValid()) return std::unexpected(StripError::invalidValue);
        const auto c = columnWithID(state, action.column);
        if (!c) return std::unexpected(StripError::missingColumn);
        state.columns[*c].width = action.width;
        return {};
    }

    Result operator()(const StripAction::MoveColumn& action) const {
        // Moving a column before itself is a no-op that must be caught here: once the column is
        // taken out below, looking up `before` would find nothing. The test comes before the
        // lookup, so it succeeds for an unknown id as well.
        if (action.before == action.column) return {};
        const auto c = columnWithID(state, action.column);
        if (!c) return std::unexpected(StripError::missingColumn);
        // Checked before anything is moved, because the lookup after the erasure dereferences its
        // result untested.
        if (action.before && !columnWithID(state, *action.before)) return std::unexpected(StripError::missingColumn);
        StripColumn column = std::move(state.columns[*c]);
        state.columns.erase(state.columns.begin() + static_cast<std::ptrdiff_t>(*c));
        if (!action.before) {
            state.columns.push_back(std::move(column));
        } else {
            // The erasure may have shifted the target, so its index is looked up afresh. Moving A
            // before D in A, B, C, D finds D at 2 instead of 3 and gives B, C, A, D.
            const std::size_t at = *columnWithID(state, *action.before);
            state.columns.insert(state.columns.begin() + static_cast<std::ptrdiff_t>(at), std::move(column));
        }
        return {};
    }

    Result operator()(const StripAction::Stack& action) const {
        if (!state.metrics.contains(action.window)) return std::unexpected(StripError::missingWindow);
        const auto target = columnWithID(state, action.into);
        if (!target) return std::unexpected(StripError::missingColumn);
        const auto& targetWindows = state.columns[*target].windows;
        // A window already in the target column keeps its place and weight; stacking does not send
        // it to the bottom.
        if (std::find(targetWindows.begin(), targetWindows.end(), action.window) != targetWindows.end()) return {};
        // May drop the window's old column and shift the others, but never drops the target,
        // because the window is known not to be in it. The later lookup by id therefore finds a
        // column.
        detach(state, action.window);
        // A window in a column may not keep a slot, so one that was floating gives up its way back
        // here.
        state.floatingSlots.erase(action.window);
        auto& column = state.columns[*columnWithID(state, action.into)];  // indices may have shifted
        column.windows.push_back(action.window);
        // The weight from the old column is not carried over; the window joins with the neutral
        // weight 1.
        column.heightWeights.push_back(1.0);
        // Keeps the column's selection in step with the focus; an unfocused window joins without
        // disturbing what is selected.
        if (state.focused == action.window) column.selected = action.window;
        return {};
    }

    Result operator()(const StripAction::Pop& action) const {
        // A floating window has no column to leave, so it is reported as missing.
        const auto c = state.columnIndex(action.window);
        if (!c) return std::unexpected(StripError::missingWindow);
        // A window alone in its column already stands by itself, so nothing changes, not even the
        // column's place.
        if (state.columns[*c].windows.size() == 1) return {};
        const WidthPreference width = state.columns[*c].width;
        detach(state, action.window);
        // The old column had at least two windows, so `detach` leaves it standing and `*c` is
        // still its index. Inserting at `*c + 1` puts the new column on its right; inserting at
        // `*c` pushes the old one aside and puts it on its left. The new column gets the old width
        // but a fresh id and a stack presentation.
        insertColumn(state, action.window, width, action.toRight ? *c + 1 : *c);
        return {};
    }

    Result operator()(const StripAction::ToggleTabs& action) const {
        const auto c = columnWithID(state, action.column);
        if (!c) return std::unexpected(StripError::missingColumn);
        auto& presentation = state.columns[*c].presentation;
        // The height weights stay as they are, so switching to tabs and back restores the same
        // division of heights.
        presentation = presentation == ColumnPresentation::stack ? ColumnPresentation::tabs : ColumnPresentation::stack;
        return {};
    }

    Result operator()(const StripAction::ToggleFloating& action) const {
        if (!state.metrics.contains(action.window)) return std::unexpected(StripError::missingWindow);
        if (std::find(state.floating.begin(), state.floating.end(), action.window) != state.floating.end())
            return unfloat(action.window);
        const auto c = state.columnIndex(action.window);
        // Reached only when the window has metrics but is neither floating nor in a column, which
        // a valid state rules out.
        if (!c) return std::unexpected(StripError::missingWindow);
        const auto& column = state.columns[*c];
        const std::size_t i = positionIn(column, action.window);
        const double weight = i < column.heightWeights.size() ? column.heightWeights[i] : 1.0;
        // Records the place, width, presentation and weight for `unfloat`. This must precede
        // `detach`, which may erase the column that `column` refers to. Focus stays with the
        // window if it had it.
        state.floatingSlots[action.window] =
            StripState::FloatingSlot{column.id,    static_cast<std::int64_t>(*c), static_cast<std::int64_t>(i),
                                     column.width, column.presentation,           weight};
        detach(state, action.window);
        state.floating.push_back(action.window);
        return {};
    }

    // Puts a floating window back by its slot: into its old column if that still exists, otherwise
    // into a new one built from the remembered values.
    Result unfloat(const WindowToken& window) const {
        const auto found = state.floatingSlots.find(window);
        if (found == state.floatingSlots.end()) return std::unexpected(StripError::invalidState);
        // A copy, because erasing the map entry ends the life of the slot that `found` points to.
        const StripState::FloatingSlot slot = found->second;
        state.floatingSlots.erase(found);
        detach(state, window);
        if (const auto c = columnWithID(state, slot.columnID)) {
            auto& column = state.columns[*c];
            // The column may have shrunk meanwhile: a window that was at index 2 returns at index
            // 1 if one window is left. The column keeps its present width and presentation; those
            // in the slot are not used here.
            const std::size_t at = clampedIndex(slot.itemIndex, column.windows.size());
            column.windows.insert(column.windows.begin() + static_cast<std::ptrdiff_t>(at), window);
            // Clamped by the list's own length, so that a hand-built column with too few weights
            // does not put the iterator past the end.
            column.heightWeights.insert(
                column.heightWeights.begin() + static_cast<std::ptrdiff_t>(std::min(at, column.heightWeights.size())),
                slot.weight);
            if (state.focused == window) column.selected = window;
        } else {
            StripColumn column;
            // Reusing the old id lets other floating windows from the same column find it again
            // and join it instead of each opening a column.
            column.id = slot.columnID;
            column.windows = {window};
            column.heightWeights = {slot.weight};
            column.selected = window;
            column.width = slot.width;
            column.presentation = slot.presentation;
            const std::size_t at = clampedIndex(slot.columnIndex, state.columns.size());
            state.columns.insert(state.columns.begin() + static_cast<std::ptrdiff_t>(at), std::move(column));
        }
        return {};
    }

    Result operator()(const StripAction::SetHeightWeight& action) const {
        if (!isPositiveFinite(action.weight)) return std::unexpected(StripError::invalidValue);
        // Floating windows have no weight in a column and are reported as missing.
        const auto c = state.columnIndex(action.window);
        if (!c) return std::unexpected(StripError::missingWindow);
        auto& column = state.columns[*c];
        const std::size_t i = positionIn(column, action.window);
        // A hand-built column may lack weights; the final validation refuses it either way.
        if (i >= column.heightWeights.size()) return std::unexpected(StripError::invalidState);
        column.heightWeights[i] = action.weight;
        return {};
    }

    Result operator()(const StripAction::EqualizeHeights& action) const {
        const auto c = columnWithID(state, action.column);
        if (!c) return std::unexpected(StripError::missingColumn);
        auto& column = state.columns[*c];
        // Assigning by the number of windows also gives the list the right length, whatever it
        // held before.
        column.heightWeights.assign(column.windows.size(), 1.0);
        return {};
    }

    Result operator()(const StripAction::UpdateMetrics& action) const {
        const auto found = state.metrics.find(action.window);
        if (found == state.metrics.end()) return std::unexpected(StripError::missingWindow);
        if (!action.metrics.isValid()) return std::unexpected(StripError::invalidValue);
        // Replaces the metrics and nothing else: a window that becomes resizable or stops being so
        // stays where it is, since only inserting looks at `resizable`.
        found->second = action.metrics;
        return {};
    }
};

}  // namespace

std::expected<void, StripError> StripState::apply(const StripAction& action) {
    StripState copy = *this;
    if (auto changed = std::visit(Mutation{copy}, action.payload); !changed) return changed;
    // The whole state is judged, not just the part that changed. If it already broke a rule, even
    // an action that does nothing, such as removing an unknown window, is refused with that error.
    if (auto valid = copy.validate(); !valid) return valid;
    *this = std::move(copy);
    return {};
}

// ---- JSON ----

namespace {

// Writes the map as one flat array in which each key is followed by its value: key, value, key,
// value.
Json tokenKeyedToJson(const auto& map, auto&& valueToJson) {
    // The order of the pairs carries no meaning; sorting keeps the written file stable from one save to the next.
    std::vector<const WindowToken*> keys;
    // Sorting pointers avoids copying the keys; they stay good because the map is not changed
    // while they are in use.
    keys.reserve(map.size());
    for (const auto& entry : map) keys.push_back(&entry.first);
    std::sort(keys.begin(), keys.end(),
              [](const WindowToken* a, const WindowToken* b) { return a->rawValue < b->rawValue; });
    Json array = Json::array();
    for (const WindowToken* key : keys) {
        array.push_back(toJson(*key));
        array.push_back(valueToJson(map.at(*key)));
    }
    return array;
}

// A token-keyed flat array. A key given twice is refused: which of its values was meant cannot be told.
template <typename Value, typename ValueFromJson>
Decoded<std::unordered_map<WindowToken, Value>> tokenKeyedFromJson(const Json& object, std::string_view key,
                                                                   ValueFromJson&& valueFromJson) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    auto pairs = flatMapPairs(**member);
    if (!pairs) return std::unexpected(pairs.error());
    std::unordered_map<WindowToken, Value> map;
    map.reserve(pairs->size());
    for (const auto& [keyJson, valueJson] : *pairs) {
        auto token = windowTokenFromJson(*keyJson);
        if (!token) return std::unexpected(token.error());
        // The first token or value that fails ends the reading, and no partly filled map is
        // returned.
        auto value = valueFromJson(*valueJson);
        if (!value) return std::unexpected(value.error());
        if (!map.emplace(*token, std::move(*value)).second)
            return decodeFailure(std::string(key) + ": the window " + token->rawValue.uuidString() +
                                 " is listed twice");
    }
    return map;
}

// `value` is the array itself; `key` serves only the error text. Repeated tokens are let through
// here and caught by `validate`.
Decoded<std::vector<WindowToken>> tokensFromJson(const Json& value, std::string_view key) {
    if (!value.is_array()) return decodeFailure("key \"" + std::string(key) + "\" is not an array");
    std::vector<WindowToken> tokens;
    tokens.reserve(value.size());
    for (const auto& element : value) {
        auto token = windowTokenFromJson(element);
        if (!token) return std::unexpected(token.error());
        tokens.push_back(*token);
    }
    return tokens;
}

Json tokensToJson(const std::vector<WindowToken>& tokens) {
    Json array = Json::array();
    for (const auto& token : tokens) array.push_back(toJson(token));
    return array;
}

// Accepts only a known word, so an unfamiliar presentation fails the decoding instead of turning
// into a stack.
Decoded<ColumnPresentation> presentationMember(const Json& object) {
    auto text = requireString(object, "presentation");
    if (!text) return std::unexpected(text.error());
    const auto presentation = columnPresentationFromString(*text);
    if (!presentation) return decodeFailure("unknown presentation \"" + *text + "\"");
    return *presentation;
}

// Errors of nested values pass up unchanged, so a broken width reports its exact text wherever it sits.
Decoded<WidthPreference> widthMember(const Json& object) {
    auto member = requireMember(object, "width");
    if (!member) return std::unexpected(member.error());
    return widthPreferenceFromJson(**member);
}

}  // namespace

Json toJson(const WidthPreference& width) {
    // The kind is stored as the case name beside the number, because 0.5 as a fraction and 0.5 as
    // points are different widths.
    return enumCaseToJson(width.kind == WidthPreference::Kind::fraction ? "fraction" : "points", width.value);
}

Decoded<WidthPreference> widthPreferenceFromJson(const Json& value) {
    auto entry = enumCaseFromJson(value);
    if (!entry) return std::unexpected(entry.error());
    const auto& [caseName, caseObject] = *entry;
    WidthPreference::Kind kind;
    if (caseName == "fraction")
        kind = WidthPreference::Kind::fraction;
    else if (caseName == "points")
        kind = WidthPreference::Kind::points;
    else
        return decodeFailure("unknown width case \"" + caseName + "\"");
    // The number is not judged here. A width of -1 decodes, and `stripStateFromJson` then refuses
    // it through `validate`.
    auto payload = requireDouble(*caseObject, "_0");
    if (!payload) return std::unexpected(payload.error());
    return WidthPreference{kind, *payload};
}

Json toJson(const StripColumn& column) {
    Json object = Json::object();
    object["id"] = uuidToJson(column.id);
    object["windows"] = tokensToJson(column.windows);
    // This encoder has no way to report a failure, so it expects a column that meets the rules of
    // `validate`. A weight that is not finite would be written as null, which the decoder refuses.
    object["heightWeights"] = column.heightWeights;
    object["selected"] = toJson(column.selected);
    object["width"] = toJson(column.width);
    object["presentation"] = std::string(toString(column.presentation));
    return object;
}

// Checks the form of each member but not how they fit together: a column with two windows and
// three weights, or a selection from elsewhere, decodes here and is left for
// `StripState::validate`.
Decoded<StripColumn> stripColumnFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("StripColumn: expected an object");
    StripColumn column;
    auto id = requireUuid(value, "id");
    if (!id) return std::unexpected(id.error());
    column.id = *id;

    auto windowsJson = requireMember(value, "windows");
    if (!windowsJson) return std::unexpected(windowsJson.error());
    auto windows = tokensFromJson(**windowsJson, "windows");
    if (!windows) return std::unexpected(windows.error());
    column.windows = std::move(*windows);

    auto weightsJson = requireMember(value, "heightWeights");
    if (!weightsJson) return std::unexpected(weightsJson.error());
    if (!(*weightsJson)->is_array()) return decodeFailure("key \"heightWeights\" is not an array");
    // The weights keep their order, because their position is all that ties them to the windows
    // read above. A null among them is no number and fails the decoding.
    for (const auto& weight : **weightsJson) {
        if (!weight.is_number()) return decodeFailure("key \"heightWeights\" holds something other than a number");
        column.heightWeights.push_back(weight.get<double>());
    }

    auto selectedJson = requireMember(value, "selected");
    if (!selectedJson) return std::unexpected(selectedJson.error());
    auto selected = windowTokenFromJson(**selectedJson);
    if (!selected) return std::unexpected(selected.error());
    column.selected = *selected;

    auto width = widthMember(value);
    if (!width) return std::unexpected(width.error());
    column.width = *width;

    auto presentation = presentationMember(value);
    if (!presentation) return std::unexpected(presentation.error());
    column.presentation = *presentation;
    return column;
}

Json toJson(const StripState::FloatingSlot& slot) {
    Json object = Json::object();
    object["columnID"] = uuidToJson(slot.columnID);
    object["columnIndex"] = slot.columnIndex;
    object["itemIndex"] = slot.itemIndex;
    object["width"] = toJson(slot.width);
    object["presentation"] = std::string(toString(slot.presentation));
    object["weight"] = slot.weight;
    return object;
}

// Negative indices and weights decode without complaint; the slot is judged only as part of a
// whole state.
Decoded<StripState::FloatingSlot> floatingSlotFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("FloatingSlot: expected an object");
    StripState::FloatingSlot slot;
    auto columnID = requireUuid(value, "columnID");
    if (!columnID) return std::unexpected(columnID.error());
    slot.columnID = *columnID;
    auto columnIndex = requireInt(value, "columnIndex");
    if (!columnIndex) return std::unexpected(columnIndex.error());
    slot.columnIndex = *columnIndex;
    auto itemIndex = requireInt(value, "itemIndex");
    if (!itemIndex) return std::unexpected(itemIndex.error());
    slot.itemIndex = *itemIndex;
    auto width = widthMember(value);
    if (!width) return std::unexpected(width.error());
    slot.width = *width;
    auto presentation = presentationMember(value);
    if (!presentation) return std::unexpected(presentation.error());
    slot.presentation = *presentation;
    auto weight = requireDouble(value, "weight");
    if (!weight) return std::unexpected(weight.error());
    slot.weight = *weight;
    return slot;
}

Json toJson(const StripState& state) {
    Json object = Json::object();
    object["schemaVersion"] = state.schemaVersion;
    Json columns = Json::array();
    for (const auto& column : state.columns) columns.push_back(toJson(column));
    object["columns"] = std::move(columns);
    // Both token-keyed maps go through the same helper, so their order in the output depends on
    // the tokens alone and not on the hash table.
    object["metrics"] = tokenKeyedToJson(state.metrics, [](const WindowMetrics& m) { return toJson(m); });
    object["floating"] = tokensToJson(state.floating);
    putOptional(object, "focused", state.focused, [](const WindowToken& token) { return toJson(token); });
    object["floatingSlots"] =
        tokenKeyedToJson(state.floatingSlots, [](const StripState::FloatingSlot& slot) { return toJson(slot); });
    return object;
}

// The error tells two kinds of failure apart: a `DecodeError` for JSON of the wrong form, and a
// `StripError` for a version or a state that breaks the rules.
std::expected<StripState, StripStateReadError> stripStateFromJson(const Json& value) {
    using Failure = std::unexpected<StripStateReadError>;
    if (!value.is_object()) return Failure(DecodeError{"StripState: expected an object"});

    // The version decides how the rest would be read, so another version is refused before anything else is looked
    // at, even when the rest would not parse.
    auto version = requireInt(value, "schemaVersion");
    if (!version) return Failure(version.error());
    if (*version != StripState::currentSchemaVersion) return Failure(StripError::unsupportedVersion);

    // The version just checked is not copied over. The member's default stands, and `validate`
    // would refuse it if it differed from `currentSchemaVersion`.
    StripState state;
    auto columnsJson = requireMember(value, "columns");
    if (!columnsJson) return Failure(columnsJson.error());
    if (!(*columnsJson)->is_array()) return Failure(DecodeError{"key \"columns\" is not an array"});
    state.columns.reserve((*columnsJson)->size());
    for (const auto& columnJson : **columnsJson) {
        auto column = stripColumnFromJson(columnJson);
        if (!column) return Failure(column.error());
        state.columns.push_back(std::move(*column));
    }

    auto metrics = tokenKeyedFromJson<WindowMetrics>(value, "metrics", windowMetricsFromJson);
    if (!metrics) return Failure(metrics.error());
    state.metrics = std::move(*metrics);

    auto floatingJson = requireMember(value, "floating");
    if (!floatingJson) return Failure(floatingJson.error());
    auto floating = tokensFromJson(**floatingJson, "floating");
    if (!floating) return Failure(floating.error());
    state.floating = std::move(*floating);

    // A missing key and null both mean that nothing has the focus, whereas a malformed token fails
    // the reading.
    if (const auto found = value.find("focused"); found != value.end() && !found->is_null()) {
        auto focused = windowTokenFromJson(*found);
        if (!focused) return Failure(focused.error());
        state.focused = *focused;
    }

    auto slots = tokenKeyedFromJson<StripState::FloatingSlot>(value, "floatingSlots", floatingSlotFromJson);
    if (!slots) return Failure(slots.error());
    state.floatingSlots = std::move(*slots);

    // Needed because members that decode well one by one may still contradict each other, for
    // example a floating window without a slot. It comes last, as the rules compare all the
    // members with one another.
    if (auto valid = state.validate(); !valid) return Failure(valid.error());
    return state;
}

}  // namespace zorlan
