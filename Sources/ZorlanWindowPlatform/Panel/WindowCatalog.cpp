/*
 * Asks the window server for window descriptions and turns the rows into `CatalogWindow` values.
 * `windows` and `window` differ in the query and in how they treat a bad row, but both check the
 * answer with `rowsOf` and build entries with `catalogWindow`. The rows are pointers into the
 * answer, so the answer has to stay alive until the entries have been copied out.
 */
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"

#include "MacPlatform/System.hpp"

namespace zorlan::WindowCatalog {

namespace {

// The rows when the answer is an array of dictionaries; none otherwise. The rows point into `answer`.
std::optional<std::vector<const mac::Dictionary*>> rowsOf(const std::optional<mac::Value>& answer) {
    if (!answer || !answer->asArray()) return std::nullopt;
    std::vector<const mac::Dictionary*> rows;
    for (const mac::Value& entry : *answer->asArray()) {
        // One entry of another type voids the whole answer, whereas a row that merely lacks a
        // required field is dealt with by the caller.
        if (!entry.asDictionary()) return std::nullopt;
        rows.push_back(entry.asDictionary());
    }
    return rows;
}

std::optional<std::uint32_t> numberOf(const mac::Dictionary& row) {
    const mac::Value* value = row.find(mac::kCGWindowNumber);
    return value ? value->uint32Value() : std::nullopt;
}

// The entry's owner and bounds are required; its name and layer have defaults.
std::optional<CatalogWindow> catalogWindow(const mac::Dictionary& row, std::uint32_t id) {
    const mac::Value* owner = row.find(mac::kCGWindowOwnerPID);
    const auto pid = owner ? owner->int32Value() : std::nullopt;
    const mac::Dictionary* bounds = row.dictionary(mac::kCGWindowBounds);
    const auto frame = bounds ? mac::rectFromDictionary(*bounds) : std::nullopt;
    if (!pid || !frame) return std::nullopt;
    CatalogWindow window{id, *pid, "", *frame, 0};
    if (const std::string* title = row.string(mac::kCGWindowName)) window.title = *title;
    // A layer that is present but not readable as an integer also stays 0.
    if (const mac::Value* layer = row.find(mac::kCGWindowLayer))
        if (const auto value = layer->int64Value()) window.layer = *value;
    return window;
}

}  // namespace

std::vector<CatalogWindow> windows(bool onScreenOnly) {
    std::uint32_t options = mac::kCGWindowListExcludeDesktopElements;
    if (onScreenOnly) options |= mac::kCGWindowListOptionOnScreenOnly;
    const auto answer = mac::System::current().windowServer().copyWindowInfo(options, mac::kCGNullWindowID);
    // `answer` has to be a named local: the row pointers would dangle if it were a temporary
    // inside this call.
    const auto rows = rowsOf(answer);
    std::vector<CatalogWindow> result;
    if (!rows) return result;
    for (const mac::Dictionary* row : *rows) {
        const auto id = numberOf(*row);
        if (!id) continue;
        if (auto window = catalogWindow(*row, *id)) result.push_back(std::move(*window));
    }
    return result;
}

std::optional<CatalogLookup> window(std::uint32_t id) {
    const auto answer =
        mac::System::current().windowServer().copyWindowInfo(mac::kCGWindowListOptionIncludingWindow, id);
    const auto rows = rowsOf(answer);
    if (!rows) return std::nullopt;
    for (const mac::Dictionary* row : *rows) {
        // A row without a number compares unequal to every id and is passed over.
        if (numberOf(*row) != id) continue;
        auto window = catalogWindow(*row, id);
        // The matching row decides: if its owner or bounds are unreadable the lookup ends with
        // none, and later rows are not tried.
        if (!window) return std::nullopt;
        // A missing on-screen flag counts as off screen.
        return CatalogLookup{std::move(*window), row->boolean(mac::kCGWindowIsOnscreen).value_or(false)};
    }
    return std::nullopt;
}

}  // namespace zorlan::WindowCatalog
