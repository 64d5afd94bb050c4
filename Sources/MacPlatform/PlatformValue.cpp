/*
 * Implements the loosely typed platform values: exact number conversions and comparison, a
 * dictionary kept as an ordered list of entries, typed reads and a text rendering. Typed reads on
 * a dictionary find the value by key and then ask it for the wanted type, and numeric reads go on
 * to the checks in Number. Equality and rendering both recurse through nested arrays and
 * dictionaries. A failed conversion is reported as an empty optional rather than a rounded or
 * wrapped number.
 */
#include "MacPlatform/PlatformValue.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>

namespace mac {

namespace {

// 2^63 and 2^64 are exact doubles; every double below them (and at or above -2^63) converts without overflow.
constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

std::optional<std::int64_t> int64FromDouble(double value) {
    if (!std::isfinite(value) || value != std::floor(value)) return std::nullopt;
    // The upper bound is exclusive because the largest signed value is 2^63 - 1, while -2^63
    // itself fits. Casting a double outside this range would be undefined behaviour.
    if (value < -twoTo63 || value >= twoTo63) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<std::uint64_t> uint64FromDouble(double value) {
    if (!std::isfinite(value) || value != std::floor(value)) return std::nullopt;
    // Negative zero passes this test, as it is not less than 0, and converts to 0.
    if (value < 0 || value >= twoTo64) return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

template <typename Narrow, typename Wide>
std::optional<Narrow> narrowed(std::optional<Wide> value) {
    if (!value) return std::nullopt;
    // in_range compares the mathematical values, so -1 is refused for an unsigned type instead of
    // wrapping to its maximum.
    if (!std::in_range<Narrow>(*value)) return std::nullopt;
    return static_cast<Narrow>(*value);
}

}  // namespace

// ---- Number ----

double Number::doubleValue() const {
    // Integers beyond 2^53 may be rounded here: 9007199254740993 becomes 9007199254740992. That is
    // why equality between an integer and a double does not use this.
    return std::visit([](auto v) { return static_cast<double>(v); }, value_);
}

std::optional<std::int64_t> Number::exactInt64() const {
    if (auto* i = std::get_if<std::int64_t>(&value_)) return *i;
    if (auto* u = std::get_if<std::uint64_t>(&value_)) return narrowed<std::int64_t>(std::optional(*u));
    return int64FromDouble(std::get<double>(value_));
}

std::optional<std::uint64_t> Number::exactUInt64() const {
    if (auto* u = std::get_if<std::uint64_t>(&value_)) return *u;
    if (auto* i = std::get_if<std::int64_t>(&value_)) return narrowed<std::uint64_t>(std::optional(*i));
    return uint64FromDouble(std::get<double>(value_));
}

std::optional<std::int32_t> Number::exactInt32() const {
    // Goes through the 64-bit reader, so a double must be whole before its range is checked: 3.0
    // gives 3, while 3.5 and 2^31 give nothing.
    return narrowed<std::int32_t>(exactInt64());
}

std::optional<std::uint32_t> Number::exactUInt32() const {
    return narrowed<std::uint32_t>(exactUInt64());
}

std::optional<std::int64_t> Number::truncatedInt64() const {
    if (auto* i = std::get_if<std::int64_t>(&value_)) return *i;
    if (auto* u = std::get_if<std::uint64_t>(&value_)) return narrowed<std::int64_t>(std::optional(*u));
    const double d = std::get<double>(value_);
    if (!std::isfinite(d)) return std::nullopt;
    // Only a double needs truncating; once the fraction is gone, the shared check has just the
    // range left to refuse.
    return int64FromDouble(std::trunc(d));
}

bool operator==(const Number& a, const Number& b) {
    if (!a.isFloatingPoint() && !b.isFloatingPoint()) {
        // Signed and unsigned values meet in whichever type holds both: 1 and 1u compare as
        // signed, 2^63 and 2^64 - 1 as unsigned.
        if (auto ai = a.exactInt64(), bi = b.exactInt64(); ai && bi) return *ai == *bi;
        if (auto au = a.exactUInt64(), bu = b.exactUInt64(); au && bu) return *au == *bu;
        return false;  // one negative, the other above the signed range
    }
    if (a.isFloatingPoint() && b.isFloatingPoint()) return a.doubleValue() == b.doubleValue();
    const Number& real = a.isFloatingPoint() ? a : b;
    const Number& integer = a.isFloatingPoint() ? b : a;
    // Compared as integers, because turning the integer into a double would make 2^53 + 1 equal to
    // the double 2^53. A fractional double gives an empty optional, which never equals a filled
    // one.
    if (auto i = integer.exactInt64()) return real.exactInt64() == i;
    // Reached only when the integer is above the signed range, so the right side is always filled
    // and two empty optionals cannot match.
    return real.exactUInt64() == integer.exactUInt64();
}

// ---- Dictionary ----

Dictionary::Dictionary() = default;
// These members are defaulted here and not in the header because Value is still incomplete where
// Dictionary is declared, and the entries contain Values.
Dictionary::Dictionary(const Dictionary&) = default;
Dictionary::Dictionary(Dictionary&&) noexcept = default;
Dictionary& Dictionary::operator=(const Dictionary&) = default;
Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;
Dictionary::~Dictionary() = default;

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    entries_.reserve(entries.size());
    // Going through set keeps keys unique: for a repeated key the last value wins but the first
    // position stays, so a:1, b:2, a:3 becomes a:3, b:2.
    for (const auto& entry : entries) set(entry.first, entry.second);
}

std::size_t Dictionary::size() const {
    return entries_.size();
}
bool Dictionary::empty() const {
    return entries_.empty();
}
bool Dictionary::contains(std::string_view key) const {
    return find(key) != nullptr;
}

// A linear scan in insertion order. The pointer refers into the entry vector, so adding or
// removing entries may invalidate it.
const Value* Dictionary::find(std::string_view key) const {
    for (const auto& entry : entries_)
        if (entry.first == key) return &entry.second;
    return nullptr;
}

Value* Dictionary::find(std::string_view key) {
    for (auto& entry : entries_)
        if (entry.first == key) return &entry.second;
    return nullptr;
}

void Dictionary::set(std::string key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

void Dictionary::reserve(std::size_t count) {
    entries_.reserve(count);
}

bool Dictionary::remove(std::string_view key) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    // Erasing shifts the later entries down, which keeps their order at the cost of moving them.
    entries_.erase(it);
    return true;
}

std::vector<Dictionary::Entry>::const_iterator Dictionary::begin() const {
    return entries_.begin();
}
std::vector<Dictionary::Entry>::const_iterator Dictionary::end() const {
    return entries_.end();
}

const std::string* Dictionary::string(std::string_view key) const {
    const Value* v = find(key);
    return v ? v->asString() : nullptr;
}

const Number* Dictionary::number(std::string_view key) const {
    const Value* v = find(key);
    return v ? v->asNumber() : nullptr;
}

const Dictionary* Dictionary::dictionary(std::string_view key) const {
    const Value* v = find(key);
    return v ? v->asDictionary() : nullptr;
}

const Array* Dictionary::array(std::string_view key) const {
    const Value* v = find(key);
    return v ? v->asArray() : nullptr;
}

std::optional<bool> Dictionary::boolean(std::string_view key) const {
    const Value* v = find(key);
    return v ? v->boolValue() : std::nullopt;
}

bool operator==(const Dictionary& a, const Dictionary& b) {
    // With equal sizes and unique keys, looking up each key of one side in the other is enough; no
    // second pass is needed.
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        const Value* other = b.find(key);
        if (!other || !(*other == value)) return false;
    }
    return true;
}

// ---- Value ----

std::optional<std::uint32_t> Value::uint32Value() const {
    const Number* n = asNumber();
    return n ? n->exactUInt32() : std::nullopt;
}

std::optional<std::int32_t> Value::int32Value() const {
    const Number* n = asNumber();
    return n ? n->exactInt32() : std::nullopt;
}

std::optional<std::uint64_t> Value::uint64Value() const {
    const Number* n = asNumber();
    return n ? n->exactUInt64() : std::nullopt;
}

std::optional<std::int64_t> Value::int64Value() const {
    const Number* n = asNumber();
    return n ? n->exactInt64() : std::nullopt;
}

std::optional<double> Value::doubleValue() const {
    const Number* n = asNumber();
    return n ? std::optional(n->doubleValue()) : std::nullopt;
}

std::optional<bool> Value::boolValue() const {
    const bool* b = asBool();
    return b ? std::optional(*b) : std::nullopt;
}

bool operator==(const Value& a, const Value& b) {
    // The variants must hold the same alternative before their contents are compared, so true
    // differs from 1, while 1 and 1.0 are both Numbers and equal. Two null values are equal, and a
    // NaN is not equal even to its own copy.
    return a.storage_ == b.storage_;
}

// ---- Rendering ----

namespace {

void quote(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        // Only quotes and backslashes are escaped; control characters such as line breaks go out
        // unchanged.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// Declared ahead because Renderer calls it for nested values and it in turn visits with Renderer.
void render(std::string& out, const Value& value);

// Has one overload for each alternative of Value::Storage, all appending to the same string; a new
// alternative needs its own overload here.
struct Renderer {
    std::string& out;
    void operator()(std::monostate) const { out += "null"; }
    void operator()(bool b) const { out += b ? "true" : "false"; }
    void operator()(const Number& n) const {
        // The floating-point test sends whole doubles to the last branch, so the integer 1 prints
        // as 1 and the double as 1.0.
        if (auto i = n.exactInt64(); i && !n.isFloatingPoint()) {
            out += std::to_string(*i);
        } else if (auto u = n.exactUInt64(); u && !n.isFloatingPoint()) {
            out += std::to_string(*u);
        } else {
            char buffer[64];
            // Seventeen significant digits are enough to tell any two doubles apart, so 0.1 prints
            // as 0.10000000000000001.
            std::snprintf(buffer, sizeof buffer, "%.17g", n.doubleValue());
            out += buffer;
            // Adds .0 only when the text would read as an integer: 2 becomes 2.0, while 2.5,
            // 1e+20, nan and inf already contain one of these characters.
            if (std::string_view(buffer).find_first_of(".eni") == std::string_view::npos) out += ".0";
        }
    }
    void operator()(const std::string& s) const { quote(out, s); }
    // Gives the length only, so data objects of equal size look the same in the output even when
    // they compare unequal.
    void operator()(const Data& d) const { out += "<" + std::to_string(d.bytes.size()) + " bytes>"; }
    void operator()(const Url& u) const { out += "url(" + u.absoluteString + ")"; }
    void operator()(const Array& array) const {
        out += '[';
        for (std::size_t i = 0; i < array.size(); ++i) {
            if (i) out += ", ";
            render(out, array[i]);
        }
        out += ']';
    }
    void operator()(const Dictionary& dictionary) const {
        out += '{';
        bool first = true;
        for (const auto& [key, value] : dictionary) {
            if (!first) out += ", ";
            first = false;
            quote(out, key);
            out += ": ";
            render(out, value);
        }
        out += '}';
    }
    void operator()(const AXUIElement& e) const {
        out += "element(" + std::to_string(e.processID) + ":" + std::to_string(e.object) + ")";
    }
    // Shows only the type's number, so two values of one type with different contents render
    // alike.
    void operator()(const AXValue& v) const { out += "axvalue(" + std::to_string(static_cast<int>(v.type())) + ")"; }
};

void render(std::string& out, const Value& value) {
    std::visit(Renderer{out}, value.storage());
}

}  // namespace

std::string describe(const Value& value) {
    std::string out;
    render(out, value);
    return out;
}

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must stay in the
// namespace of their types.
void PrintTo(const Value& value, std::ostream* out) {
    *out << describe(value);
}
void PrintTo(const Dictionary& value, std::ostream* out) {
    *out << describe(Value(value));
}

}  // namespace mac
