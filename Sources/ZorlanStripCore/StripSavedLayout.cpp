/*
 * Converts saved strip arrangements to JSON and back, and judges in a separate step whether such a
 * value makes sense. Encoding and decoding descend the same way, from layout to columns to windows
 * to hints, and each level stops at the first failure and puts its own place in front of the error
 * text. Decoders check member types, integer ranges and known names, so sizes, duplicate ids and
 * selections that point nowhere come through until `isValid` is called on the result. The
 * functions share no state; they work only on what they are given.
 */
#include "ZorlanStripCore/StripSavedLayout.hpp"

#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Text.hpp"
#include "ZorlanFoundation/Hashing.hpp"

namespace zorlan {

namespace {

// Both text limits count bytes, as `std::string::size` does, so a text with accented letters
// reaches them with fewer characters.
constexpr std::size_t maximumApplicationBytes = 4096;
constexpr std::size_t maximumHintTextBytes = 8192;
constexpr double maximumSavedSize = 1'000'000;
// Both weight bounds are inclusive and narrower than the rule for a live column in
// `StripState::validate`, which takes any positive finite weight.
constexpr double minimumWeight = 0.1;
constexpr double maximumWeight = 10;

// Canonically equivalent texts are the same text: a name typed on another machine may arrive decomposed.
bool sameText(std::string_view a, std::string_view b) {
    // Comparing bytes first spares equal texts the normalisation. An "é" stored as one code point
    // and one stored as "e" plus a combining accent differ in bytes but match in the second test.
    return a == b || nfc(a) == nfc(b);
}

bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // Past this line both texts are present or both are absent, so testing `a` alone is enough
    // before `b` is dereferenced.
    if (a.has_value() != b.has_value()) return false;
    return !a || sameText(*a, *b);
}

// An absent text is valid but a present, empty one is not, so "nothing known" has a single form.
bool isValidHintText(const std::optional<std::string>& text) {
    return !text || (!text->empty() && text->size() <= maximumHintTextBytes);
}

bool isValidSize(double value) {
    return std::isfinite(value) && value > 0 && value <= maximumSavedSize;
}

bool isValidFraction(double value) {
    return std::isfinite(value) && value >= 0 && value <= 1;
}

// Hands on a pointer instead of a copy of the array, so the caller must keep `object` alive while
// reading through it.
Decoded<const Json*> requireArray(const Json& object, std::string_view key) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    if (!(*member)->is_array()) return decodeFailure("key \"" + std::string(key) + "\" is not an array");
    return *member;
}

// NaN and the infinities have no JSON number; written, they would come out as null, which no decoder reads back.
Encoded<void> putFinite(Json& object, const char* key, double value) {
    if (!std::isfinite(value)) return decodeFailureAt(key, "cannot encode a number that is not finite");
    object[key] = value;
    return {};
}

Decoded<ColumnPresentation> requirePresentation(const Json& object, std::string_view key) {
    auto text = requireString(object, key);
    if (!text) return std::unexpected(text.error());
    const auto presentation = columnPresentationFromString(*text);
    if (!presentation) return decodeFailure("key \"" + std::string(key) + "\" is not \"stack\" or \"tabs\"");
    return *presentation;
}

// Reads the number at 64 bits and narrows it only after the range check. For `std::uint32_t`,
// 4294967295 passes while -1 and 4294967296 are refused; a bare cast would turn the latter into 0.
// `T` must be a type whose limits fit in `std::int64_t`.
template <typename T>
Decoded<T> requireIntegerIn(const Json& object, std::string_view key) {
    auto value = requireInt(object, key);
    if (!value) return std::unexpected(value.error());
    if (*value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        *value > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return decodeFailure("key \"" + std::string(key) + "\" is out of range");
    return static_cast<T>(*value);
}

}  // namespace

// ---- Validity and relations ----

bool operator==(const StripWindowHint& a, const StripWindowHint& b) {
    // The numbers and ids stand first so that texts are normalised only when all of those match. A
    // hint whose `processBirth` is NaN does not equal even itself.
    return a.boot == b.boot && a.processID == b.processID && a.processBirth == b.processBirth &&
           a.windowID == b.windowID && sameText(a.application, b.application) &&
           sameOptionalText(a.bundleIdentifier, b.bundleIdentifier) && sameOptionalText(a.document, b.document) &&
           sameOptionalText(a.identifier, b.identifier);
}

// A hint that was never filled in fails here, because its application is empty and its process,
// birth time and window number are all 0. `boot` is not judged.
bool StripWindowHint::isValid() const {
    if (application.empty() || application.size() > maximumApplicationBytes || !FileUrl::parse(application))
        return false;
    if (!isValidHintText(bundleIdentifier) || !isValidHintText(document) || !isValidHintText(identifier)) return false;
    return processID >= 1 && std::isfinite(processBirth) && processBirth > 0 && windowID != 0;
}

bool StripWindowHint::sameDocument(const StripWindowHint& other) const {
    // Without this test two hints that both lack a document would have nothing to tell them apart
    // but the application. `identifier` and the process members play no part in the answer.
    if (!document || !other.document) return false;
    return sameText(application, other.application) && sameOptionalText(bundleIdentifier, other.bundleIdentifier) &&
           sameText(*document, *other.document);
}

// Covers what one window can tell by itself; whether its `id` is unique is settled in
// `StripSavedLayout::isValid`. The default sizes of 0 fail, so they must be filled in first.
bool StripSavedWindow::isValid() const {
    return hint.isValid() && isValidSize(width) && isValidSize(height) && isValidSize(originalWidth) &&
           isValidSize(originalHeight) && std::isfinite(weight) && weight >= minimumWeight && weight <= maximumWeight &&
           isValidFraction(verticalFraction) && isValidFraction(originalVerticalFraction);
}

// Returns copies, so changes to the result do not reach the layout.
std::vector<StripSavedWindow> StripSavedLayout::windows() const {
    std::vector<StripSavedWindow> all;
    for (const auto& column : columns) all.insert(all.end(), column.windows.begin(), column.windows.end());
    return all;
}

// A layout without columns is valid as long as nothing is selected.
bool StripSavedLayout::isValid() const {
    // Counting comes first so that an oversized layout is refused before any texts or URLs are
    // examined: 512 windows pass, 513 do not.
    std::size_t windowCount = 0;
    for (const auto& column : columns) windowCount += column.windows.size();
    if (windowCount > maximumWindowCount) return false;

    // One set of window ids spans all columns, so a window listed in two columns is caught as well
    // as one listed twice in the same column. Column ids have their own set and may coincide with
    // a window id.
    std::unordered_set<Uuid> windowIDs;
    std::unordered_set<Uuid> columnIDs;
    windowIDs.reserve(windowCount);
    for (const auto& column : columns) {
        if (!columnIDs.insert(column.id).second || column.windows.empty()) return false;
        bool selectedHere = false;
        for (const auto& window : column.windows) {
            if (!windowIDs.insert(window.id).second || !window.isValid()) return false;
            // The loop runs on after a match because the remaining windows still need their own
            // checks.
            selectedHere = selectedHere || window.id == column.selected;
        }
        if (!selectedHere) return false;
    }
    // The strip's selection may be any saved window; it need not be the one its column has
    // selected.
    return !selected || windowIDs.contains(*selected);
}

// ---- JSON ----

Json toJson(const StripWorkspaceKey& key) {
    // Returns plain `Json` where the hint, window, column and layout encoders return `Encoded`,
    // because a key holds only UUIDs and no number that could fail to encode.
    Json object = Json::object();
    object["display"] = uuidToJson(key.display);
    object["space"] = uuidToJson(key.space);
    return object;
}

Decoded<StripWorkspaceKey> stripWorkspaceKeyFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("StripWorkspaceKey: expected an object");
    auto display = requireUuid(value, "display");
    if (!display) return std::unexpected(display.error());
    auto space = requireUuid(value, "space");
    if (!space) return std::unexpected(space.error());
    return StripWorkspaceKey{*display, *space};
}

Encoded<Json> toJson(const StripWindowHint& hint) {
    Json object = Json::object();
    object["application"] = hint.application;
    putOptional(object, "bundleIdentifier", hint.bundleIdentifier);
    putOptional(object, "document", hint.document);
    putOptional(object, "identifier", hint.identifier);
    object["boot"] = uuidToJson(hint.boot);
    object["processID"] = hint.processID;
    // The only member of a hint whose encoding can fail, since the other numbers are integers.
    if (auto put = putFinite(object, "processBirth", hint.processBirth); !put) return std::unexpected(put.error());
    object["windowID"] = hint.windowID;
    return object;
}

// Members are read in a fixed order and the first bad one ends the decoding, so the error names
// one problem even when there are several.
Decoded<StripWindowHint> stripWindowHintFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("StripWindowHint: expected an object");
    StripWindowHint hint;
    auto application = requireString(value, "application");
    if (!application) return std::unexpected(application.error());
    hint.application = std::move(*application);
    auto bundleIdentifier = optionalString(value, "bundleIdentifier");
    if (!bundleIdentifier) return std::unexpected(bundleIdentifier.error());
    hint.bundleIdentifier = std::move(*bundleIdentifier);
    auto document = optionalString(value, "document");
    if (!document) return std::unexpected(document.error());
    hint.document = std::move(*document);
    auto identifier = optionalString(value, "identifier");
    if (!identifier) return std::unexpected(identifier.error());
    hint.identifier = std::move(*identifier);
    auto boot = requireUuid(value, "boot");
    if (!boot) return std::unexpected(boot.error());
    hint.boot = *boot;
    auto processID = requireIntegerIn<std::int32_t>(value, "processID");
    if (!processID) return std::unexpected(processID.error());
    hint.processID = *processID;
    auto processBirth = requireDouble(value, "processBirth");
    if (!processBirth) return std::unexpected(processBirth.error());
    hint.processBirth = *processBirth;
    auto windowID = requireIntegerIn<std::uint32_t>(value, "windowID");
    if (!windowID) return std::unexpected(windowID.error());
    hint.windowID = *windowID;
    return hint;
}

Encoded<Json> toJson(const StripSavedWindow& window) {
    Json object = Json::object();
    object["id"] = uuidToJson(window.id);
    auto hint = toJson(window.hint);
    if (!hint) return std::unexpected(underPath(hint.error(), "hint"));
    object["hint"] = std::move(*hint);
    // These keys must match the table in `stripSavedWindowFromJson`. The decoder requires each of
    // its keys, so one dropped or renamed only here makes newly written windows unreadable.
    const std::pair<const char*, double> numbers[] = {
        {"width", window.width},
        {"height", window.height},
        {"originalWidth", window.originalWidth},
        {"originalHeight", window.originalHeight},
        {"weight", window.weight},
        {"verticalFraction", window.verticalFraction},
        {"originalVerticalFraction", window.originalVerticalFraction},
    };
    for (const auto& [key, value] : numbers)
        if (auto put = putFinite(object, key, value); !put) return std::unexpected(put.error());
    return object;
}

Decoded<StripSavedWindow> stripSavedWindowFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("StripSavedWindow: expected an object");
    StripSavedWindow window;
    auto id = requireUuid(value, "id");
    if (!id) return std::unexpected(id.error());
    window.id = *id;
    auto hintJson = requireMember(value, "hint");
    if (!hintJson) return std::unexpected(hintJson.error());
    auto hint = stripWindowHintFromJson(**hintJson);
    if (!hint) return decodeFailure("hint: " + hint.error().message);
    window.hint = std::move(*hint);
    // Pairs each key with the address of the member it fills, so one loop reads all seven. The
    // pointers refer to the local `window` and are used up before it is returned.
    const std::pair<const char*, double*> numbers[] = {
        {"width", &window.width},
        {"height", &window.height},
        {"originalWidth", &window.originalWidth},
        {"originalHeight", &window.originalHeight},
        {"weight", &window.weight},
        {"verticalFraction", &window.verticalFraction},
        {"originalVerticalFraction", &window.originalVerticalFraction},
    };
    for (const auto& [key, field] : numbers) {
        auto number = requireDouble(value, key);
        if (!number) return std::unexpected(number.error());
        *field = *number;
    }
    return window;
}

Encoded<Json> toJson(const StripSavedColumn& column) {
    Json object = Json::object();
    object["id"] = uuidToJson(column.id);
    Json windows = Json::array();
    for (std::size_t index = 0; index < column.windows.size(); ++index) {
        auto window = toJson(column.windows[index]);
        // The path grows as the error travels outwards: a bad "weight" in the second window
        // becomes "windows[1].weight" here, and the layout encoder puts "columns[0]" in front when
        // this is the first column.
        if (!window) return std::unexpected(underPath(window.error(), pathWithIndex("windows", index)));
        windows.push_back(std::move(*window));
    }
    object["windows"] = std::move(windows);
    object["selected"] = uuidToJson(column.selected);
    object["presentation"] = std::string(toString(column.presentation));
    return object;
}

Decoded<StripSavedColumn> stripSavedColumnFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("StripSavedColumn: expected an object");
    StripSavedColumn column;
    auto id = requireUuid(value, "id");
    if (!id) return std::unexpected(id.error());
    column.id = *id;
    auto windows = requireArray(value, "windows");
    if (!windows) return std::unexpected(windows.error());
    column.windows.reserve((*windows)->size());
    for (const auto& windowJson : **windows) {
        auto window = stripSavedWindowFromJson(windowJson);
        if (!window) return decodeFailure("windows: " + window.error().message);
        column.windows.push_back(std::move(*window));
    }
    auto selected = requireUuid(value, "selected");
    if (!selected) return std::unexpected(selected.error());
    // Stored without looking for it among `windows`; a selection that names no window of the
    // column is found only by `isValid`.
    column.selected = *selected;
    auto presentation = requirePresentation(value, "presentation");
    if (!presentation) return std::unexpected(presentation.error());
    column.presentation = *presentation;
    return column;
}

Encoded<Json> toJson(const StripSavedLayout& layout) {
    Json object = Json::object();
    Json columns = Json::array();
    for (std::size_t index = 0; index < layout.columns.size(); ++index) {
        auto column = toJson(layout.columns[index]);
        if (!column) return std::unexpected(underPath(column.error(), pathWithIndex("columns", index)));
        columns.push_back(std::move(*column));
    }
    object["columns"] = std::move(columns);
    putOptional(object, "selected", layout.selected, uuidToJson);
    return object;
}

Decoded<StripSavedLayout> stripSavedLayoutFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("StripSavedLayout: expected an object");
    StripSavedLayout layout;
    auto columns = requireArray(value, "columns");
    if (!columns) return std::unexpected(columns.error());
    layout.columns.reserve((*columns)->size());
    for (const auto& columnJson : **columns) {
        auto column = stripSavedColumnFromJson(columnJson);
        // Decoding errors get only the member name, not the index, so a fault in a hint reads
        // "columns: windows: hint: " followed by the cause.
        if (!column) return decodeFailure("columns: " + column.error().message);
        layout.columns.push_back(std::move(*column));
    }
    // A value that is present but is no UUID fails the whole decoding rather than passing for
    // "nothing selected".
    if (const auto found = value.find("selected"); found != value.end() && !found->is_null()) {
        auto selected = uuidFromJson(*found);
        if (!selected) return decodeFailure("key \"selected\" is not a UUID");
        layout.selected = *selected;
    }
    return layout;
}

}  // namespace zorlan

// Feeds in both members that `==` compares, so equal keys hash alike, as the unordered containers
// require. A member added to the key belongs here too if it is to help spread the hashes.
std::size_t std::hash<zorlan::StripWorkspaceKey>::operator()(const zorlan::StripWorkspaceKey& key) const noexcept {
    std::size_t seed = 0;
    zorlan::hashCombine(seed, std::hash<zorlan::Uuid>{}(key.display));
    zorlan::hashCombine(seed, std::hash<zorlan::Uuid>{}(key.space));
    return seed;
}
