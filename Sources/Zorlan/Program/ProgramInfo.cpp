/*
 * Keeps the program's declared values in one table behind a mutex and hands out copies. The typed
 * readers go through the locked lookup, so a value of the wrong type reads like a missing one. A
 * scoped replacement changes the same table for every thread, and nested replacements of one key
 * must end in reverse order to restore it.
 */
#include "Zorlan/Program/ProgramInfo.hpp"

#include <map>
#include <mutex>
#include <utility>
#include <variant>

#ifndef ZORLAN_VERSION
#error "ZORLAN_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace zorlan::ProgramInfo {

namespace {

struct InfoTable {
    std::mutex mutex;
    std::map<std::string, PropertyList, std::less<>> values{
        {std::string(bundleIdentifierKey), PropertyList{std::string(bundleIdentifier)}},
        {std::string(shortVersionKey), PropertyList{std::string(ZORLAN_VERSION)}},
        {std::string(bundleVersionKey), PropertyList{std::string(ZORLAN_VERSION)}},
        {std::string(relayEnabledKey), PropertyList{false}},
        {std::string(copyrightKey), PropertyList{std::string("© 2026 Zorlan")}},
    };
};

InfoTable& infoTable() {
    // Built on first use; the language makes that initialisation happen once even when threads
    // race.
    static InfoTable table;
    return table;
}

}  // namespace

std::string version() {
    return ZORLAN_VERSION;
}

std::optional<PropertyList> value(const std::string& key) {
    auto& table = infoTable();
    std::lock_guard lock(table.mutex);
    const auto found = table.values.find(key);
    if (found == table.values.end()) return std::nullopt;
    // Copied while the lock is held, so a later replacement cannot change what the caller has.
    return found->second;
}

std::optional<std::string> text(std::string_view key) {
    const auto found = value(std::string(key));
    if (!found) return std::nullopt;
    if (const auto* string = found->string()) return *string;
    return std::nullopt;
}

bool relayEnabled() {
    const auto found = value(std::string(relayEnabledKey));
    // Text such as "true" is not a Boolean and counts as off.
    const bool* enabled = found ? std::get_if<bool>(&found->value()) : nullptr;
    return enabled && *enabled;
}

ScopedValue::ScopedValue(std::string key, std::optional<PropertyList> replacement) : key_(std::move(key)) {
    auto& table = infoTable();
    std::lock_guard lock(table.mutex);
    // A key that was absent leaves previous_ empty, and the destructor then only erases.
    if (const auto found = table.values.find(key_); found != table.values.end()) {
        previous_ = std::move(found->second);
        table.values.erase(found);
    }
    if (replacement) table.values.emplace(key_, std::move(*replacement));
}

ScopedValue::~ScopedValue() {
    auto& table = infoTable();
    std::lock_guard lock(table.mutex);
    // The replacement goes first, because emplace does not overwrite an existing key.
    table.values.erase(key_);
    if (previous_) table.values.emplace(key_, std::move(*previous_));
}

}  // namespace zorlan::ProgramInfo
