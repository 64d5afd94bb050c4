#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "MacPlatform/AccessibilityTypes.hpp"

namespace mac {

// A platform number as the system's number objects hold it: a signed or unsigned 64-bit integer or a double. The
// readers are strict: they answer only when the value converts exactly, so a Space id of 2.5 or -1 never turns
// into some other id.
class Number {
public:
    Number() = default;
    template <std::signed_integral T>
    requires(!std::same_as<T, bool>) Number(T value) : value_(static_cast<std::int64_t>(value)) {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>) Number(T value) : value_(static_cast<std::uint64_t>(value)) {}
    Number(double value) : value_(value) {}

    bool isFloatingPoint() const { return std::holds_alternative<double>(value_); }
    double doubleValue() const;

    std::optional<std::int64_t> exactInt64() const;
    std::optional<std::uint64_t> exactUInt64() const;
    std::optional<std::int32_t> exactInt32() const;
    std::optional<std::uint32_t> exactUInt32() const;
    // The integer part, as the number objects' integer accessors give it (2.7 → 2, -0.5 → 0); none for NaN,
    // infinities and doubles outside the 64-bit range, where that conversion has no meaning.
    std::optional<std::int64_t> truncatedInt64() const;

    // Equal when they denote the same number: 1, 1u and 1.0 are equal.
    friend bool operator==(const Number& a, const Number& b);

private:
    std::variant<std::int64_t, std::uint64_t, double> value_{std::int64_t{0}};
};

// Bytes (a data object).
struct Data {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Data&, const Data&) = default;
};

// A URL object, kept as its absolute string. A value of this type differs from a string holding the same text,
// as the platform's URL and string objects differ.
struct Url {
    std::string absoluteString;
    friend bool operator==(const Url&, const Url&) = default;
};

class Value;
using Array = std::vector<Value>;

// A dictionary with string keys. Keys are unique; entries keep the order they were added in (equality ignores it).
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary();
    Dictionary(std::initializer_list<Entry> entries);
    Dictionary(const Dictionary&);
    Dictionary(Dictionary&&) noexcept;
    Dictionary& operator=(const Dictionary&);
    Dictionary& operator=(Dictionary&&) noexcept;
    ~Dictionary();

    std::size_t size() const;
    bool empty() const;
    bool contains(std::string_view key) const;
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    // Adds the key or replaces its value.
    void set(std::string key, Value value);
    // Room for `count` entries, for a dictionary built key by key.
    void reserve(std::size_t count);
    // Whether the key was there.
    bool remove(std::string_view key);

    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    // Typed reads of one key: nothing when the key is missing or holds another type.
    const std::string* string(std::string_view key) const;
    const Number* number(std::string_view key) const;
    const Dictionary* dictionary(std::string_view key) const;
    const Array* array(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;

    friend bool operator==(const Dictionary& a, const Dictionary& b);

private:
    std::vector<Entry> entries_;
};

// One loosely typed platform value: what the session dictionary, the managed-display list, window-list rows and
// Accessibility attributes are made of. Readers check the type and give nothing on a mismatch, so a missing key
// and a value of the wrong type look alike to the code reading them.
class Value {
public:
    using Storage =
        std::variant<std::monostate, bool, Number, std::string, Data, Url, Array, Dictionary, AXUIElement, AXValue>;

    Value() = default;  // the null value
    Value(std::nullptr_t) {}
    Value(bool value) : storage_(value) {}
    template <typename T>
    requires(std::integral<T> && !std::same_as<T, bool>) Value(T value) : storage_(Number(value)) {}
    Value(double value) : storage_(Number(value)) {}
    Value(Number value) : storage_(value) {}
    Value(std::string value) : storage_(std::move(value)) {}
    Value(std::string_view value) : storage_(std::string(value)) {}
    Value(const char* value) : storage_(std::string(value)) {}
    Value(Data value) : storage_(std::move(value)) {}
    Value(Url value) : storage_(std::move(value)) {}
    Value(Array value) : storage_(std::move(value)) {}
    Value(Dictionary value) : storage_(std::move(value)) {}
    Value(AXUIElement value) : storage_(value) {}
    Value(AXValue value) : storage_(value) {}

    const Storage& storage() const { return storage_; }

    bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
    const bool* asBool() const { return std::get_if<bool>(&storage_); }
    const Number* asNumber() const { return std::get_if<Number>(&storage_); }
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    const Data* asData() const { return std::get_if<Data>(&storage_); }
    const Url* asUrl() const { return std::get_if<Url>(&storage_); }
    const Array* asArray() const { return std::get_if<Array>(&storage_); }
    Array* asArray() { return std::get_if<Array>(&storage_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&storage_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&storage_); }
    const AXUIElement* asElement() const { return std::get_if<AXUIElement>(&storage_); }
    const AXValue* asAXValue() const { return std::get_if<AXValue>(&storage_); }

    // Strict numeric reads: a number that converts exactly, else nothing (a boolean is not a number).
    std::optional<std::uint32_t> uint32Value() const;
    std::optional<std::int32_t> int32Value() const;
    std::optional<std::uint64_t> uint64Value() const;
    std::optional<std::int64_t> int64Value() const;
    std::optional<double> doubleValue() const;
    // Only a boolean reads as a boolean; the numbers 0 and 1 do not.
    std::optional<bool> boolValue() const;

    friend bool operator==(const Value& a, const Value& b);

private:
    Storage storage_;
};

// A readable rendering for test failures and diagnostics, e.g. {"Spaces": [{"type": 0}]}.
std::string describe(const Value& value);
void PrintTo(const Value& value, std::ostream* out);
void PrintTo(const Dictionary& value, std::ostream* out);

}  // namespace mac
