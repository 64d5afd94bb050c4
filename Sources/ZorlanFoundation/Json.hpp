#pragma once

#include <cstddef>
#include <cstdint>
#include <concepts>
#include <expected>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// Keys keep the order they were written in, so encoded files list fields in their declared order.
using Json = nlohmann::ordered_json;

// Why a value could not be decoded; `message` is readable by a person and names the offending key where known.
struct DecodeError {
    std::string message;
    // Where in the document the fault is, as `applications[1].windows[0].frame`; empty when the error is about the
    // whole value or its decoder names the key in the message instead.
    std::string path = {};

    // "path: message", or the message alone when there is no path.
    std::string description() const;

    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

template <typename T>
using Decoded = std::expected<T, DecodeError>;
// What an encoder gives when a value may hold something JSON cannot (a number that is not finite, which the text
// would show as null): the error says what and where, as a decoder's does.
template <typename T>
using Encoded = std::expected<T, DecodeError>;

inline std::unexpected<DecodeError> decodeFailure(std::string message) {
    return std::unexpected(DecodeError{std::move(message)});
}

inline std::unexpected<DecodeError> decodeFailureAt(std::string path, std::string message) {
    return std::unexpected(DecodeError{std::move(message), std::move(path)});
}

// The early return of a decoder: `ZORLAN_READ(width, requireDouble(json, "width"));` declares `width`, the Decoded
// result, and returns its error from the enclosing function when it failed; ZORLAN_TRY declares the decoded value
// itself.
#define ZORLAN_READ(variable, expression) \
    auto variable = (expression);         \
    if (!variable) return std::unexpected(variable.error())
#define ZORLAN_TRY(variable, expression)        \
    ZORLAN_READ(variable##Decoded, expression); \
    auto variable = std::move(*variable##Decoded)

// A key as errors quote it: "key".
std::string quotedKey(std::string_view key);

// Paths as errors write them: pathWithKey("windows[0]", "frame") is "windows[0].frame", pathWithIndex("windows", 0)
// is "windows[0]"; an empty path is the document itself.
std::string pathWithKey(std::string_view path, std::string_view key);
std::string pathWithIndex(std::string_view path, std::size_t index);
// The error as its caller one level up reports it: `parent` goes in front of the error's own path.
DecodeError underPath(DecodeError error, std::string_view parent);

// Limits for text that comes from outside the process (files, peers, URLs).
struct JsonLimits {
    std::size_t maxBytes = 16 * 1024 * 1024;  // checked before parsing starts
    std::size_t maxDepth = 64;                // nesting of arrays and objects, checked while parsing
};

// Parses outside input: the size is checked first, then the nesting depth while parsing; malformed text, text over
// the limits and trailing garbage are errors, never exceptions.
Decoded<Json> parseJson(std::string_view text, const JsonLimits& limits = {});

// Compact (indent < 0) or indented text; invalid UTF-8 in strings is replaced rather than thrown on.
std::string encodeJson(const Json& value, int indent = -1);

// The same value with the keys of every object, however deep, in byte order: for stored files whose text must not
// depend on the order their fields were built in.
Json withKeysSorted(const Json& value);

// ---- Typed member access for decoders. Each names the key in its error. ----

// The member `key` of `object` (which must be an object); error if missing.
Decoded<const Json*> requireMember(const Json& object, std::string_view key);
Decoded<std::string> requireString(const Json& object, std::string_view key);
Decoded<bool> requireBool(const Json& object, std::string_view key);
// Any JSON number; integers are converted.
Decoded<double> requireDouble(const Json& object, std::string_view key);
// A JSON integer (or a float with an integral value) that fits in int64.
Decoded<std::int64_t> requireInt(const Json& object, std::string_view key);
// A JSON integer (or a float with an integral value) in 0 … 2^64 − 1, for counters that use the full unsigned range.
Decoded<std::uint64_t> requireUInt64(const Json& object, std::string_view key);
Decoded<Uuid> requireUuid(const Json& object, std::string_view key);
// Absent or null → nullopt; present with the wrong type → error.
Decoded<std::optional<std::string>> optionalString(const Json& object, std::string_view key);
Decoded<std::optional<double>> optionalDouble(const Json& object, std::string_view key);
Decoded<std::optional<std::int64_t>> optionalInt(const Json& object, std::string_view key);
Decoded<std::optional<bool>> optionalBool(const Json& object, std::string_view key);

// ---- Strict value decoders for outside input. ----
// A value of the wrong type or out of the range its field holds is refused, never converted or defaulted. Errors
// carry no path: the caller knows where the value sits and puts it in with underPath.

Decoded<std::string> stringFromJson(const Json& value);  // "expected a string"
Decoded<bool> boolFromJson(const Json& value);           // "expected a boolean"
// A finite number in min … max: "expected a number", "out of range".
Decoded<double> numberFromJson(const Json& value, double min = std::numeric_limits<double>::lowest(),
                               double max = std::numeric_limits<double>::max());
// A JSON integer, or a float with an integral value, in min … max: "expected an integer", "out of range".
Decoded<std::int64_t> int64FromJson(const Json& value, std::int64_t min, std::int64_t max);
Decoded<std::uint64_t> uint64FromJson(const Json& value, std::uint64_t min, std::uint64_t max);
template <std::integral T>
Decoded<T> integerFromJson(const Json& value, T min = std::numeric_limits<T>::min(),
                           T max = std::numeric_limits<T>::max()) {
    if constexpr (std::is_signed_v<T>) {
        auto decoded = int64FromJson(value, min, max);
        if (!decoded) return std::unexpected(decoded.error());
        return static_cast<T>(*decoded);
    } else {
        auto decoded = uint64FromJson(value, min, max);
        if (!decoded) return std::unexpected(decoded.error());
        return static_cast<T>(*decoded);
    }
}
// An object whose keys are all among `known`; the first other key is refused with its path ("unknown key"), so a
// misspelt key is an error instead of a silently applied default.
Decoded<const Json*> objectWithKeys(const Json& value, std::initializer_list<std::string_view> known);

// ---- Shapes the stored files use. ----

// UUIDs are written as upper-case canonical text.
Json uuidToJson(const Uuid& uuid);
Decoded<Uuid> uuidFromJson(const Json& value);

// An enumeration case with one payload: {"case":{"_0":payload}}.
Json enumCaseToJson(std::string_view caseName, Json payload);
// An enumeration case without payload: {"case":{}}.
Json enumCaseToJson(std::string_view caseName);
// Reads {"case":{...}}: exactly one key, whose value must be an object. Returns the case name and its object;
// more or fewer keys give "Invalid number of keys found, expected one."
Decoded<std::pair<std::string, const Json*>> enumCaseFromJson(const Json& value);
// The "_0" payload of a case object.
Decoded<const Json*> enumPayload(const Json& caseObject);

// Adds `key` only when the optional holds a value (absent optionals are left out, not written as null).
template <typename T, typename ToJson>
void putOptional(Json& object, std::string_view key, const std::optional<T>& value, ToJson&& toJson) {
    if (value) object[std::string(key)] = toJson(*value);
}
template <typename T>
void putOptional(Json& object, std::string_view key, const std::optional<T>& value) {
    if (value) object[std::string(key)] = *value;
}

// A map keyed by a non-string type as a flat array alternating key and value: [k1, v1, k2, v2, ...].
template <typename Map, typename KeyToJson, typename ValueToJson>
Json flatMapToJson(const Map& map, KeyToJson&& keyToJson, ValueToJson&& valueToJson) {
    Json array = Json::array();
    for (const auto& [key, value] : map) {
        array.push_back(keyToJson(key));
        array.push_back(valueToJson(value));
    }
    return array;
}
// Splits a flat key/value array into pairs; an odd length or a non-array is an error. Duplicate keys are the
// caller's to judge.
Decoded<std::vector<std::pair<const Json*, const Json*>>> flatMapPairs(const Json& value);

}  // namespace zorlan
