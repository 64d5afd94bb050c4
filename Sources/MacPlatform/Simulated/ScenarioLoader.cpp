#include "MacPlatform/Simulated/ScenarioLoader.hpp"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace mac {

namespace {

using zorlan::Decoded;
using zorlan::decodeFailure;
using zorlan::Json;

// Scenario files are small; anything larger is not one.
constexpr zorlan::JsonLimits kLimits{1024 * 1024, 32};

const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

Decoded<Rect> rectAt(const Json& object, const char* key, std::string_view where) {
    const Json* value = member(object, key);
    if (!value || !value->is_array() || value->size() != 4)
        return decodeFailure(std::string(where) + "." + key + ": expected [x, y, width, height]");
    Rect rect;
    double* fields[] = {&rect.x, &rect.y, &rect.width, &rect.height};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!(*value)[i].is_number()) return decodeFailure(std::string(where) + "." + key + ": not a number");
        *fields[i] = (*value)[i].get<double>();
    }
    return rect;
}

template <typename T>
Decoded<T> integerAt(const Json& object, const char* key, std::string_view where) {
    const Json* value = member(object, key);
    if (!value || !value->is_number_integer())
        return decodeFailure(std::string(where) + "." + key + ": expected an integer");
    if (value->is_number_unsigned()) {
        const auto raw = value->get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return decodeFailure(std::string(where) + "." + key + ": out of range");
        return static_cast<T>(raw);
    }
    const auto raw = value->get<std::int64_t>();
    if (raw < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (raw > 0 && static_cast<std::uint64_t>(raw) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
        return decodeFailure(std::string(where) + "." + key + ": out of range");
    return static_cast<T>(raw);
}

std::optional<std::string> stringAt(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value && value->is_string() ? std::optional(value->get<std::string>()) : std::nullopt;
}

bool boolAt(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

const Json& arrayAt(const Json& object, const char* key) {
    static const Json empty = Json::array();
    const Json* value = member(object, key);
    return value && value->is_array() ? *value : empty;
}

#define TRY(var, expr)                                               \
    auto var##Decoded = (expr);                                      \
    if (!var##Decoded) return std::unexpected(var##Decoded.error()); \
    auto var = *var##Decoded

std::expected<void, zorlan::DecodeError> loadDisplay(SimulatedMac& mac, const Json& json, std::size_t index) {
    const std::string where = "displays[" + std::to_string(index) + "]";
    if (!json.is_object()) return decodeFailure(where + ": expected an object");
    TRY(id, integerAt<std::uint32_t>(json, "id", where));
    TRY(frame, rectAt(json, "frame", where));
    mac.addDisplay(id, frame);
    SimDisplay& display = mac.display(id);
    if (member(json, "visibleFrame")) {
        TRY(visible, rectAt(json, "visibleFrame", where));
        display.visibleFrame = visible;
    }
    if (auto name = stringAt(json, "name")) display.name = *name;
    const Json& spaces = arrayAt(json, "spaces");
    for (std::size_t i = 0; i < spaces.size(); ++i) {
        const std::string spaceWhere = where + ".spaces[" + std::to_string(i) + "]";
        if (!spaces[i].is_object()) return decodeFailure(spaceWhere + ": expected an object");
        TRY(space, integerAt<std::uint64_t>(spaces[i], "id", spaceWhere));
        std::int32_t type = kSpaceTypeUser;
        if (member(spaces[i], "type")) {
            TRY(given, integerAt<std::int32_t>(spaces[i], "type", spaceWhere));
            type = given;
        }
        mac.addSpace(space, type);
    }
    if (member(json, "currentSpace")) {
        TRY(current, integerAt<std::uint64_t>(json, "currentSpace", where));
        mac.setCurrentSpace(id, current);
    }
    return {};
}

std::expected<void, zorlan::DecodeError> loadWindow(SimulatedMac& mac, std::int32_t pid, const Json& json,
                                                    const std::string& where) {
    if (!json.is_object()) return decodeFailure(where + ": expected an object");
    SimWindow window;
    TRY(number, integerAt<std::uint32_t>(json, "number", where));
    window.number = number;
    window.ownerPID = pid;
    if (member(json, "frame")) {
        TRY(frame, rectAt(json, "frame", where));
        window.frame = frame;
    }
    window.title = stringAt(json, "title").value_or("");
    for (const Json& space : arrayAt(json, "spaces")) {
        if (!space.is_number_unsigned()) return decodeFailure(where + ".spaces: expected Space ids");
        window.spaces.push_back(space.get<std::uint64_t>());
    }
    if (auto document = stringAt(json, "document"))
        window.document = document->starts_with("file:") ? Value(Url{*document}) : Value(*document);
    window.minimized = boolAt(json, "minimized");
    window.fullScreen = boolAt(json, "fullScreen");
    window.modal = boolAt(json, "modal");
    if (auto subrole = stringAt(json, "subrole")) window.subrole = *subrole;
    mac.addWindow(std::move(window));
    if (const Json* sheets = member(json, "sheets"); sheets && sheets->is_number_unsigned())
        for (std::uint64_t i = 0; i < std::min<std::uint64_t>(sheets->get<std::uint64_t>(), 8); ++i)
            mac.addChild(number, "AXSheet", "AXStandardWindow");
    return {};
}

std::expected<void, zorlan::DecodeError> loadApplication(SimulatedMac& mac, const Json& json, std::size_t index) {
    const std::string where = "applications[" + std::to_string(index) + "]";
    if (!json.is_object()) return decodeFailure(where + ": expected an object");
    SimApplication application;
    TRY(pid, integerAt<std::int32_t>(json, "pid", where));
    if (pid <= 0) return decodeFailure(where + ".pid: must be positive");
    application.pid = pid;
    application.bundleIdentifier = stringAt(json, "bundleIdentifier");
    application.bundleURL = stringAt(json, "bundleURL");
    application.name = stringAt(json, "name");
    if (const Json* launch = member(json, "launchDate"); launch && launch->is_number()) {
        // The launch date is also the process's start time, kept as whole seconds in a signed 64-bit field: a date
        // that field cannot hold is refused rather than converted to some other time.
        const double date = launch->get<double>();
        if (!(std::floor(date) >= -0x1p63 && std::floor(date) < 0x1p63))
            return decodeFailure(where + ".launchDate: out of range");
        application.launchDate = date;
    }
    application.hidden = boolAt(json, "hidden");
    mac.addApplication(std::move(application));
    const Json& windows = arrayAt(json, "windows");
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto loaded = loadWindow(mac, pid, windows[i], where + ".windows[" + std::to_string(i) + "]");
        if (!loaded) return loaded;
    }
    return {};
}

std::expected<void, zorlan::DecodeError> load(SimulatedMac& mac, const Json& json) {
    if (!json.is_object()) return decodeFailure("scenario: expected an object");
    const Json& displays = arrayAt(json, "displays");
    for (std::size_t i = 0; i < displays.size(); ++i) {
        auto loaded = loadDisplay(mac, displays[i], i);
        if (!loaded) return loaded;
    }
    mac.setDisplaysShareSpaces(boolAt(json, "displaysShareSpaces"));
    const Json& applications = arrayAt(json, "applications");
    for (std::size_t i = 0; i < applications.size(); ++i) {
        auto loaded = loadApplication(mac, applications[i], i);
        if (!loaded) return loaded;
    }
    if (member(json, "frontmost")) {
        TRY(frontmost, integerAt<std::int32_t>(json, "frontmost", "scenario"));
        mac.setFrontmostApplication(frontmost);
    }
    if (const Json* own = member(json, "ownProcess"); own && own->is_object()) {
        TRY(pid, integerAt<std::int32_t>(*own, "pid", "ownProcess"));
        mac.setOwnProcess(pid, stringAt(*own, "bundleIdentifier").value_or("com.zorlan.app"));
    }
    return {};
}

#undef TRY

}  // namespace

std::expected<void, zorlan::DecodeError> loadScenario(SimulatedMac& mac, std::string_view text) {
    const auto json = zorlan::parseJson(text, kLimits);
    if (!json) return std::unexpected(json.error());
    // The builder refuses ids that are taken or unknown; in a scenario that is bad input, not a crash.
    try {
        return load(mac, *json);
    } catch (const std::logic_error& error) {
        return decodeFailure(std::string("scenario: ") + error.what());
    }
}

std::expected<void, zorlan::DecodeError> loadScenarioFile(SimulatedMac& mac, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return decodeFailure("scenario: cannot open " + path);
    std::string text(kLimits.maxBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (file.bad()) return decodeFailure("scenario: cannot read " + path);
    return loadScenario(mac, text);
}

}  // namespace mac
