#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanStripCore/StripState.hpp"

// The values with which a strip arrangement outlives its windows, their processes and a restart of the program.
// Decoding never judges validity; `isValid` is a separate step for the users of these values.
namespace zorlan {

// One desktop (a Space on a display) across restarts, by the persistent UUIDs of both.
struct StripWorkspaceKey {
    Uuid display;
    Uuid space;

    friend bool operator==(const StripWorkspaceKey&, const StripWorkspaceKey&) = default;
};

// What is remembered about a window to recognise it later. `boot`, `processID`, `processBirth` and `windowID` stop
// matching when the process or the computer restarts; `application`, `bundleIdentifier` and `document` survive.
struct StripWindowHint {
    std::string application;  // absolute "file" URL text of the owning application's bundle
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> document;  // URL text of the document the window shows
    std::optional<std::string> identifier;
    Uuid boot;
    std::int32_t processID = 0;
    double processBirth = 0;
    std::uint32_t windowID = 0;

    bool isValid() const;
    // Taken from the same window of the same process instance in the same boot session: all eight fields equal.
    bool sameLiveWindow(const StripWindowHint& other) const { return *this == other; }
    // The same application showing the same document; hints without a document never are.
    bool sameDocument(const StripWindowHint& other) const;

    // Texts compare as canonically equivalent Unicode, numbers by value.
    friend bool operator==(const StripWindowHint& a, const StripWindowHint& b);
};

struct StripSavedWindow {
    Uuid id;
    StripWindowHint hint;
    double width = 0;
    double height = 0;
    double originalWidth = 0;  // the size outside a group; equal to width and height when none was recorded
    double originalHeight = 0;
    double weight = 1;            // height weight in its column's stack
    double verticalFraction = 0;  // 0: top on the viewport's top, 1: bottom on the viewport's bottom
    double originalVerticalFraction = 0;

    bool isValid() const;

    friend bool operator==(const StripSavedWindow&, const StripSavedWindow&) = default;
};

struct StripSavedColumn {
    Uuid id;
    std::vector<StripSavedWindow> windows;  // top to bottom, or in tab order
    Uuid selected;                          // id of one of `windows`
    ColumnPresentation presentation = ColumnPresentation::stack;

    friend bool operator==(const StripSavedColumn&, const StripSavedColumn&) = default;
};

struct StripSavedLayout {
    static constexpr std::size_t maximumWindowCount = 512;

    std::vector<StripSavedColumn> columns;  // left to right
    std::optional<Uuid> selected;           // id of the strip's selected window

    // Every saved window, column by column, each column in its own order.
    std::vector<StripSavedWindow> windows() const;
    bool isValid() const;

    friend bool operator==(const StripSavedLayout&, const StripSavedLayout&) = default;
};

// Keys are the field names; absent optionals are left out and read back from a missing key or null. Encoding fails
// only for a number that is not finite, which JSON cannot hold (a valid value never has one); the error names its
// key, as "columns[0].windows[1].weight".
Json toJson(const StripWorkspaceKey& key);
Decoded<StripWorkspaceKey> stripWorkspaceKeyFromJson(const Json& value);
Encoded<Json> toJson(const StripWindowHint& hint);
Decoded<StripWindowHint> stripWindowHintFromJson(const Json& value);
Encoded<Json> toJson(const StripSavedWindow& window);
Decoded<StripSavedWindow> stripSavedWindowFromJson(const Json& value);
Encoded<Json> toJson(const StripSavedColumn& column);
Decoded<StripSavedColumn> stripSavedColumnFromJson(const Json& value);
Encoded<Json> toJson(const StripSavedLayout& layout);
Decoded<StripSavedLayout> stripSavedLayoutFromJson(const Json& value);

}  // namespace zorlan

template <>
struct std::hash<zorlan::StripWorkspaceKey> {
    std::size_t operator()(const zorlan::StripWorkspaceKey& key) const noexcept;
};
