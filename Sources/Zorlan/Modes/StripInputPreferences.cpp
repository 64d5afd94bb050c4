/*
 * Reads a small JSON settings file once and later rewrites it just to set one of two flags. decode
 * goes through the file key by key and builds the values after every check has passed; encode
 * writes the same keys back. Both public commits copy the values in memory, set their flag and
 * pass the copy to the private commit, which writes it first and adopts it second, so a failed
 * write leaves memory unchanged.
 */
#include "Zorlan/Modes/StripInputPreferences.hpp"

#include <utility>

namespace zorlan {

namespace {

constexpr std::int64_t inputSchemaVersion = 1;

using StripPreferenceFile::centreModeFromJson;
using StripPreferenceFile::optionalMember;

}  // namespace

Decoded<StripKeyBindings::Overrides> stripKeyOverridesFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("expected an object");
    StripKeyBindings::Overrides overrides;
    for (auto entry = value.begin(); entry != value.end(); ++entry) {
        auto chord = stripKeyChordFromJson(entry.value());
        // The command id is added to the error's path, so the message names the binding that was
        // refused.
        if (!chord) return std::unexpected(underPath(chord.error(), entry.key()));
        overrides.insert_or_assign(entry.key(), *chord);
    }
    return overrides;
}

Json toJson(const StripKeyBindings::Overrides& overrides) {
    Json object = Json::object();
    for (const auto& [id, chord] : overrides) object[id] = toJson(chord);
    return object;
}

StripInputPreferences::StripInputPreferences(std::filesystem::path url) : url_(std::move(url)) {
    removeLeftoverTemporaryFiles(url_);
    // When nothing is loaded, values_ keeps the defaults of StripInputSettings. load gets
    // writable_ by reference, and this is the one place where the flag can change.
    if (auto loaded = StripPreferenceFile::load(url_, maximumBytes, &decode, writable_)) values_ = std::move(*loaded);
}

std::filesystem::path StripInputPreferences::defaultURL() {
    return StripPreferenceFile::defaultFolder() / "StripInput.json";
}

Decoded<StripInputSettings> StripInputPreferences::decode(std::string_view bytes) {
    // Tested before parsing, so an oversized file costs no parse: 4,096 bytes pass and 4,097 are
    // refused.
    if (bytes.size() > maximumBytes) return decodeFailure("larger than " + std::to_string(maximumBytes) + " bytes");
    auto root = parseJson(bytes, JsonLimits{maximumBytes, 64});
    if (!root) return std::unexpected(root.error());
    if (!root->is_object()) return decodeFailure("expected an object at the top level");
    const Json& object = *root;

    auto version = requireInt(object, "schemaVersion");
    if (!version) return std::unexpected(version.error());
    auto fingers = requireMember(object, "fingers");
    if (!fingers) return std::unexpected(fingers.error());
    auto fingersValue = stripSwipeFingersFromJson(**fingers);
    if (!fingersValue) return std::unexpected(underPath(fingersValue.error(), "fingers"));
    // Two layers: the outer one fails when the member is present but wrong, which refuses the
    // file; the inner one is empty when the member is absent, and value_or fills in the default
    // further down.
    auto shortcut =
        optionalMember<StripNavigationShortcut>(object, "navigationShortcut", stripNavigationShortcutFromJson);
    if (!shortcut) return std::unexpected(shortcut.error());
    auto centreMode = optionalMember<CentreMode>(object, "centreMode", centreModeFromJson);
    if (!centreMode) return std::unexpected(centreMode.error());
    // Only a wrong type is refused here. The range is tested when the values are built: 40 is
    // kept, while 41, -1 or no gap at all leave the default of 12.
    auto gap = optionalMember<double>(object, "gap", [](const Json& v) { return numberFromJson(v); });
    if (!gap) return std::unexpected(gap.error());
    bool flags[5] = {};
    // The order of these names decides which of flags[0] to flags[4] each one fills, so the
    // assignments below have to change with it.
    const char* flagKeys[5] = {"focusBorder", "dimInactive", "fillHeight", "onboarded", "perDesktopModes"};
    for (std::size_t i = 0; i < 5; ++i) {
        auto flag = optionalBool(object, flagKeys[i]);
        if (!flag) return std::unexpected(flag.error());
        flags[i] = flag->value_or(false);
    }
    auto overrides = optionalMember<StripKeyBindings::Overrides>(object, "bindings", stripKeyOverridesFromJson);
    if (!overrides) return std::unexpected(overrides.error());
    // Comes after the other checks, so a file of another version that also has a malformed member
    // is reported for that member.
    if (*version != inputSchemaVersion)
        return decodeFailureAt("schemaVersion", "version " + std::to_string(*version) + " is not supported");

    StripInputSettings values;
    values.fingers = *fingersValue;
    values.shortcut = shortcut->value_or(StripNavigationShortcut::controlOptionCommand);
    values.centreMode = centreMode->value_or(CentreMode::always);
    // An out-of-range gap is not worth refusing the file for: the default stands in.
    if (*gap && **gap >= 0 && **gap <= maximumGap) values.gap = **gap;
    values.focusBorder = flags[0];
    values.dimInactive = flags[1];
    values.fillHeight = flags[2];
    values.onboarded = flags[3];
    values.perDesktopModes = flags[4];
    values.bindings = StripKeyBindings(overrides->value_or(StripKeyBindings::Overrides{}));
    return values;
}

// Keys that decode ignored are not part of the values, so a rewrite leaves them out.
std::string StripInputPreferences::encode(const StripInputSettings& values) {
    Json root = Json::object();
    root["schemaVersion"] = inputSchemaVersion;
    root["fingers"] = toJson(values.fingers);
    root["navigationShortcut"] = toJson(values.shortcut);
    root["centreMode"] = std::string(toString(values.centreMode));
    root["gap"] = values.gap;
    root["focusBorder"] = values.focusBorder;
    root["dimInactive"] = values.dimInactive;
    root["fillHeight"] = values.fillHeight;
    // Leaving the key out reads back the same as an empty object: decode puts an empty set of
    // overrides in its place.
    if (!values.bindings.overrides().empty()) root["bindings"] = toJson(values.bindings.overrides());
    root["onboarded"] = values.onboarded;
    if (values.perDesktopModes) root["perDesktopModes"] = true;
    return encodeJson(root);
}

std::expected<void, StripPreferenceFileError> StripInputPreferences::commitPerDesktopModes() {
    StripInputSettings next = values_;
    next.perDesktopModes = true;
    return commit(std::move(next));
}

std::expected<void, StripPreferenceFileError> StripInputPreferences::commitOnboarded() {
    StripInputSettings next = values_;
    next.onboarded = true;
    return commit(std::move(next));
}

std::expected<void, StripPreferenceFileError> StripInputPreferences::commit(StripInputSettings next) {
    using Code = StripPreferenceFileError::Code;
    // A read-only store is turned away before the disk is touched.
    if (!writable_) return std::unexpected(StripPreferenceFileError::of(Code::fileWriteNoPermission));
    // The file is not watched: whatever is there now (within the limit, and a regular file) is kept as the backup.
    auto previous = StripPreferenceFile::previous(url_, maximumBytes);
    if (!previous) return std::unexpected(StripPreferenceFileError::of(previous.error()));
    if (auto written = StripPreferenceFile::write(url_, *previous, encode(next)); !written)
        return std::unexpected(StripPreferenceFileError::of(written.error()));
    // Reached only after the write succeeded; next has to stay whole until here because encode
    // reads it above.
    values_ = std::move(next);
    return {};
}

}  // namespace zorlan
