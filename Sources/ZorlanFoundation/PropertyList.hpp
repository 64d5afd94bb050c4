#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zorlan {

// A property list as the bundles' information files hold it. Dates are seconds since 1 January 2001, as the
// format stores them.
struct PropertyListDate {
    double secondsSince2001 = 0;
    friend bool operator==(const PropertyListDate&, const PropertyListDate&) = default;
};

class PropertyList {
public:
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<PropertyList>;
    // Keys in the order the file lists them.
    using Dictionary = std::vector<std::pair<std::string, PropertyList>>;
    using Value = std::variant<std::string, std::int64_t, double, bool, PropertyListDate, Data, Array, Dictionary>;

    PropertyList() = default;
    PropertyList(Value value) : value_(std::move(value)) {}

    const Value& value() const { return value_; }
    const std::string* string() const { return std::get_if<std::string>(&value_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&value_); }
    const Array* array() const { return std::get_if<Array>(&value_); }
    // The value of `key` in a dictionary; a key given twice reads as its last value, as the system's reader does.
    const PropertyList* member(std::string_view key) const;

    friend bool operator==(const PropertyList&, const PropertyList&) = default;

private:
    Value value_;
};

// Bundles' information files come from outside: their size is checked before parsing, their nesting and the
// number of values while parsing (a binary list may share one value from many places).
struct PropertyListLimits {
    std::size_t maxBytes = 1024 * 1024;
    std::size_t maxDepth = 32;
    std::size_t maxValues = 100000;
};

// Reads an XML ("<?xml …<plist>") or binary ("bplist00") property list. Anything malformed, over the limits or of
// another encoding gives nothing; it never throws.
std::optional<PropertyList> parsePropertyList(std::span<const std::uint8_t> bytes,
                                              const PropertyListLimits& limits = {});

// An XML property list of `value`, as the system writes one (tests and fixtures build bundles with it).
std::string xmlPropertyList(const PropertyList& value);

}  // namespace zorlan
