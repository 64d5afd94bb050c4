/*
 * Turns JSON text into checked values and back, handing decoding failures to the caller as
 * DecodeError results. Text enters through parseJson, which applies its limits before the parser
 * runs; decoders then read the resulting tree, either by key or from a value the caller already
 * holds. Both kinds share the same two integer conversions, so they agree on which numbers count
 * as integers. Several functions return pointers into the tree they were given, so that tree must
 * outlive the pointers and stay unmodified while they are in use.
 */
#include "ZorlanFoundation/Json.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace zorlan {

// The key is not escaped, so a quote inside it appears as it is; the result is for messages, not
// for building JSON.
std::string quotedKey(std::string_view key) {
    std::string text = "\"";
    text += key;
    text += '"';
    return text;
}

namespace {

// The deepest nesting of arrays and objects in `text`, stopping as soon as it passes `limit`. Brackets inside
// strings do not count. Done before parsing so that hostile input never reaches the parser or, later, recursive
// code that walks the value.
bool nestingExceeds(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        // A backslash shields just the next character: in "a\"]" the middle quote does not end the
        // string, while in "a\\" the second backslash clears the flag and the last quote does.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            // Keeps string content away from the bracket counting below.
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                // The limit itself is allowed: with a limit of 2, "[[1]]" passes and a third open
                // bracket is refused.
                if (++depth > limit) return true;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;  // unbalanced text is the parser's to refuse
                break;
            default:
                break;
        }
    }
    return false;
}

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; people reading our errors do not need it.
std::string withoutExceptionTag(const char* what) {
    std::string_view message = what;
    if (!message.empty() && message.front() == '[') {
        // Cuts after the first "] ", so "[tag] text" becomes "text"; a message without that shape
        // is kept whole.
        const auto close = message.find("] ");
        if (close != std::string_view::npos) message.remove_prefix(close + 2);
    }
    return std::string(message);
}

// Reads 3 and 3.0 as 3 and gives nullopt for 3.5 or a non-number. The parser stores non-negative
// integers as unsigned, so the signed and unsigned kinds both need a branch.
std::optional<std::int64_t> integralValue(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        // Compared before the cast, since 2^63 would otherwise turn into a negative number.
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 is exactly representable; every double below it and at or above -2^63 converts without overflow.
        constexpr double bound = 9223372036854775808.0;
        // The range test has to precede the cast, because converting a double that does not fit is
        // undefined behaviour. -2^63 passes; 2^63 does not.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -bound || number >= bound)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// The value as an unsigned integer when it is an integer (or an integral float) in 0 … 2^64 − 1.
std::optional<std::uint64_t> unsignedIntegralValue(const Json& value) {
    // Has to come first: is_number_integer is true for unsigned values as well, and reading one
    // above 2^63 − 1 as signed would make it look negative.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto signedValue = value.get<std::int64_t>();
        if (signedValue < 0) return std::nullopt;
        return static_cast<std::uint64_t>(signedValue);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^64 itself is out of range; every integral double below it converts exactly.
        if (!std::isfinite(number) || std::trunc(number) != number || number < 0 || number >= 18446744073709551616.0)
            return std::nullopt;
        return static_cast<std::uint64_t>(number);
    }
    return std::nullopt;
}

// Shared by the optional readers: nullptr when the key is absent or null.
Decoded<const Json*> optionalMember(const Json& object, std::string_view key) {
    if (!object.is_object()) return decodeFailure("expected an object to read key " + quotedKey(key));
    const auto found = object.find(key);
    // Success with a null pointer means "no value", which callers must keep apart from an error:
    // they test the result first and the pointer second.
    if (found == object.end() || found->is_null()) return static_cast<const Json*>(nullptr);
    return &*found;
}

}  // namespace

std::string DecodeError::description() const {
    return path.empty() ? message : path + ": " + message;
}

std::string pathWithKey(std::string_view path, std::string_view key) {
    std::string joined(path);
    if (!joined.empty()) joined += '.';
    joined += key;
    return joined;
}

std::string pathWithIndex(std::string_view path, std::size_t index) {
    return std::string(path) + "[" + std::to_string(index) + "]";
}

// Meant to be applied once per level on the way out: "frame" under "[0]" becomes "[0].frame", and
// that under "windows" becomes "windows[0].frame". An index joins without a dot, and an empty
// parent leaves the path unchanged.
DecodeError underPath(DecodeError error, std::string_view parent) {
    if (error.path.empty())
        error.path = parent;
    else if (error.path.front() == '[' || parent.empty())
        error.path = std::string(parent) + error.path;
    else
        error.path = std::string(parent) + "." + error.path;
    return error;
}

Decoded<Json> parseJson(std::string_view text, const JsonLimits& limits) {
    // Exactly maxBytes is still accepted. Testing the size first also bounds the work of the
    // nesting scan.
    if (text.size() > limits.maxBytes)
        return decodeFailure("JSON text of " + std::to_string(text.size()) + " bytes exceeds the limit of " +
                             std::to_string(limits.maxBytes) + " bytes");
    if (nestingExceeds(text, limits.maxDepth))
        return decodeFailure("JSON nesting exceeds the limit of " + std::to_string(limits.maxDepth) + " levels");
    // The parser throws on malformed text and on anything but whitespace after the value; the
    // catch turns that into an ordinary error.
    try {
        return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    } catch (const std::exception& error) {
        return decodeFailure("invalid JSON: " + withoutExceptionTag(error.what()));
    }
}

std::string encodeJson(const Json& value, int indent) {
    return value.dump(indent, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

// Recurses once per nesting level, so the depth limit of parseJson also bounds the stack used for
// parsed input. The order of array elements is kept, because it carries meaning.
Json withKeysSorted(const Json& value) {
    if (value.is_array()) {
        Json array = Json::array();
        for (const Json& element : value) array.push_back(withKeysSorted(element));
        return array;
    }
    if (!value.is_object()) return value;
    // Holds pointers to the members, so sorting moves keys and pointers but no subtrees; they stay
    // valid because the source value is not changed.
    std::vector<std::pair<std::string, const Json*>> members;
    for (auto entry = value.begin(); entry != value.end(); ++entry) members.emplace_back(entry.key(), &entry.value());
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json object = Json::object();
    // Json keeps insertion order, so inserting in sorted order is what makes the output sorted.
    for (const auto& [key, member] : members) object[key] = withKeysSorted(*member);
    return object;
}

// A member that is present but null counts as found; the typed readers then refuse it for its
// type. The pointer leads into the object, so adding or removing keys there may invalidate it.
Decoded<const Json*> requireMember(const Json& object, std::string_view key) {
    if (!object.is_object()) return decodeFailure("expected an object to read key " + quotedKey(key));
    const auto found = object.find(key);
    if (found == object.end()) return decodeFailure("missing key " + quotedKey(key));
    return &*found;
}

Decoded<std::string> requireString(const Json& object, std::string_view key) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    if (!(*member)->is_string()) return decodeFailure("key " + quotedKey(key) + " is not a string");
    return (*member)->get<std::string>();
}

Decoded<bool> requireBool(const Json& object, std::string_view key) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    if (!(*member)->is_boolean()) return decodeFailure("key " + quotedKey(key) + " is not a boolean");
    return (*member)->get<bool>();
}

// Integers beyond 2^53 may lose precision here; requireInt and requireUInt64 keep them exact.
Decoded<double> requireDouble(const Json& object, std::string_view key) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    if (!(*member)->is_number()) return decodeFailure("key " + quotedKey(key) + " is not a number");
    return (*member)->get<double>();
}

Decoded<std::int64_t> requireInt(const Json& object, std::string_view key) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    if (!(*member)->is_number()) return decodeFailure("key " + quotedKey(key) + " is not a number");
    const auto value = integralValue(**member);
    // Covers both a fraction such as 1.5 and a whole number outside int64.
    if (!value) return decodeFailure("key " + quotedKey(key) + " is not an integer in range");
    return *value;
}

Decoded<std::uint64_t> requireUInt64(const Json& object, std::string_view key) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    const Json& value = **member;
    if (!value.is_number()) return decodeFailure("key " + quotedKey(key) + " is not a number");
    if (const auto integral = unsignedIntegralValue(value)) return *integral;
    // Stored unsigned integers always convert, so an integer that failed must be negative. Floats,
    // -1.0 included, get the more general message below.
    if (!value.is_number_float()) return decodeFailure("key " + quotedKey(key) + " is negative");
    return decodeFailure("key " + quotedKey(key) + " is not an unsigned integer in range");
}

Decoded<Uuid> requireUuid(const Json& object, std::string_view key) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    // The inner error is replaced by one naming the key, so a non-string and malformed UUID text
    // give the same message.
    auto uuid = uuidFromJson(**member);
    if (!uuid) return decodeFailure("key " + quotedKey(key) + " is not a UUID");
    return *uuid;
}

Decoded<std::optional<std::string>> optionalString(const Json& object, std::string_view key) {
    auto member = optionalMember(object, key);
    if (!member) return std::unexpected(member.error());
    // Comes after the error test, since dereferencing a failed result is undefined, and before the
    // type test, which reads through the pointer.
    if (*member == nullptr) return std::optional<std::string>();
    if (!(*member)->is_string()) return decodeFailure("key " + quotedKey(key) + " is not a string");
    return std::optional<std::string>((*member)->get<std::string>());
}

Decoded<std::optional<double>> optionalDouble(const Json& object, std::string_view key) {
    auto member = optionalMember(object, key);
    if (!member) return std::unexpected(member.error());
    if (*member == nullptr) return std::optional<double>();
    if (!(*member)->is_number()) return decodeFailure("key " + quotedKey(key) + " is not a number");
    return std::optional<double>((*member)->get<double>());
}

// Leniency covers absence alone: a present value goes through the same integer check as in
// requireInt, so 2.0 gives 2 and 2.5 is an error.
Decoded<std::optional<std::int64_t>> optionalInt(const Json& object, std::string_view key) {
    auto member = optionalMember(object, key);
    if (!member) return std::unexpected(member.error());
    if (*member == nullptr) return std::optional<std::int64_t>();
    if (!(*member)->is_number()) return decodeFailure("key " + quotedKey(key) + " is not a number");
    const auto value = integralValue(**member);
    if (!value) return decodeFailure("key " + quotedKey(key) + " is not an integer in range");
    return std::optional<std::int64_t>(*value);
}

Decoded<std::optional<bool>> optionalBool(const Json& object, std::string_view key) {
    auto member = optionalMember(object, key);
    if (!member) return std::unexpected(member.error());
    if (*member == nullptr) return std::optional<bool>();
    if (!(*member)->is_boolean()) return decodeFailure("key " + quotedKey(key) + " is not a boolean");
    return std::optional<bool>((*member)->get<bool>());
}

Decoded<std::string> stringFromJson(const Json& value) {
    if (!value.is_string()) return decodeFailure("expected a string");
    return value.get<std::string>();
}

Decoded<bool> boolFromJson(const Json& value) {
    if (!value.is_boolean()) return decodeFailure("expected a boolean");
    return value.get<bool>();
}

Decoded<double> numberFromJson(const Json& value, double min, double max) {
    if (!value.is_number()) return decodeFailure("expected a number");
    const double number = value.get<double>();
    // The finiteness test is needed for NaN, which compares false with both bounds and would slip
    // through. Both bounds are inclusive.
    if (!std::isfinite(number) || number < min || number > max) return decodeFailure("out of range");
    return number;
}

Decoded<std::int64_t> int64FromJson(const Json& value, std::int64_t min, std::int64_t max) {
    if (!value.is_number()) return decodeFailure("expected an integer");
    // Separates the two errors: 2.5 is "expected an integer", while 1e30 is whole and falls
    // through to "out of range".
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::trunc(number) != number) return decodeFailure("expected an integer");
    }
    // Integral but not representable (a huge float, an unsigned integer past int64) is out of range as well.
    const auto integral = integralValue(value);
    if (!integral || *integral < min || *integral > max) return decodeFailure("out of range");
    return *integral;
}

Decoded<std::uint64_t> uint64FromJson(const Json& value, std::uint64_t min, std::uint64_t max) {
    if (!value.is_number()) return decodeFailure("expected an integer");
    // A fraction is refused before its sign matters: -1.5 is "expected an integer", -1 and -1.0
    // are "out of range".
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::trunc(number) != number) return decodeFailure("expected an integer");
    }
    // Integral but not representable (a negative number, a huge float) is out of range as well.
    const auto integral = unsignedIntegralValue(value);
    if (!integral || *integral < min || *integral > max) return decodeFailure("out of range");
    return *integral;
}

// Known keys may be missing, and an empty object passes; demanding a key is left to the readers
// that follow.
Decoded<const Json*> objectWithKeys(const Json& value, std::initializer_list<std::string_view> known) {
    if (!value.is_object()) return decodeFailure("expected an object");
    for (auto entry = value.begin(); entry != value.end(); ++entry) {
        bool listed = false;
        for (const std::string_view key : known) listed = listed || key == entry.key();
        // The key becomes the error's path, so underPath can put the parent in front of it.
        if (!listed) return decodeFailureAt(entry.key(), "unknown key");
    }
    return &value;
}

Json uuidToJson(const Uuid& uuid) {
    return uuid.uuidString();
}

Decoded<Uuid> uuidFromJson(const Json& value) {
    if (!value.is_string()) return decodeFailure("expected a UUID string");
    // Borrows the stored string instead of copying it; get_ref needs the type check above.
    const auto uuid = Uuid::parse(value.get_ref<const std::string&>());
    if (!uuid) return decodeFailure("invalid UUID string");
    return *uuid;
}

// With case "open" and payload 3 the result is {"open":{"_0":3}}. The payload is taken by value
// and moved in, so a caller can hand over a large tree without a copy.
Json enumCaseToJson(std::string_view caseName, Json payload) {
    Json caseObject = Json::object();
    caseObject["_0"] = std::move(payload);
    Json value = Json::object();
    value[std::string(caseName)] = std::move(caseObject);
    return value;
}

Json enumCaseToJson(std::string_view caseName) {
    Json value = Json::object();
    value[std::string(caseName)] = Json::object();
    return value;
}

Decoded<std::pair<std::string, const Json*>> enumCaseFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("expected an object for an enumeration case");
    // Also guarantees that begin() below refers to a real member.
    if (value.size() != 1) return decodeFailure("Invalid number of keys found, expected one.");
    const auto entry = value.begin();
    if (!entry->is_object()) return decodeFailure("case " + quotedKey(entry.key()) + " is not an object");
    // The name is copied while the object is only pointed to. Whether the name is a known case is
    // for the caller to decide.
    return std::pair<std::string, const Json*>(entry.key(), &*entry);
}

// A case written without payload, {"case":{}}, fails here with a missing key "_0", so call this
// just for cases that carry one.
Decoded<const Json*> enumPayload(const Json& caseObject) {
    return requireMember(caseObject, "_0");
}

Decoded<std::vector<std::pair<const Json*, const Json*>>> flatMapPairs(const Json& value) {
    if (!value.is_array()) return decodeFailure("expected an array of alternating keys and values");
    // The even size is what keeps value[i + 1] in bounds below: four elements give pairs at 0 and
    // 2. An empty array gives no pairs and is not an error.
    if (value.size() % 2 != 0)
        return decodeFailure("key/value array has an odd number of elements (" + std::to_string(value.size()) + ")");
    std::vector<std::pair<const Json*, const Json*>> pairs;
    pairs.reserve(value.size() / 2);
    for (std::size_t i = 0; i < value.size(); i += 2) pairs.emplace_back(&value[i], &value[i + 1]);
    return pairs;
}

}  // namespace zorlan
