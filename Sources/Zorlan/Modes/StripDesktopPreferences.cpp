/*
 * Reads, holds and writes strip settings per desktop. Entries with a persistent key live in
 * `stored_`, which mirrors the file, and entries known only by a Space id live in `session_`,
 * which is never written. Loading runs the bytes through `decode`, where each nested reader
 * returns either a complete value or an error that gains a path on its way up. A keyed `commit`
 * goes the other way: it edits a copy of the map, writes it out through `encode`, and replaces the
 * map only once the write has succeeded.
 */
#include "Zorlan/Modes/StripDesktopPreferences.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Zorlan/Modes/StripInputPreferences.hpp"
#include "ZorlanCore/HexColour.hpp"

namespace zorlan {

namespace {

// Written by `encode` and the only version `decode` accepts, so raising it without a migration
// makes existing files unusable.
constexpr std::int64_t desktopsSchemaVersion = 1;

// Both ends are allowed, so 0 and 40 pass and 40.5 does not. NaN fails both comparisons and is
// refused as well.
bool gapInRange(double gap) {
    return gap >= 0 && gap <= StripDesktopPreferences::maximumGap;
}

// Reads one required member and adds its key to the path of a decoding error. As each level does
// the same, a fault deep in a row is reported with the way to it.
template <typename T, typename Decode>
Decoded<T> requiredMember(const Json& object, std::string_view key, Decode&& decode) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    auto decoded = decode(**member);
    if (!decoded) return std::unexpected(underPath(decoded.error(), key));
    return std::move(*decoded);
}

using StripPreferenceFile::centreModeFromJson;
using StripPreferenceFile::optionalMember;

// Checks the type, not the range. A gap of 50 decodes here and is dealt with by `decode`; a glow's
// numbers are clamped by `normalized`.
Decoded<double> anyNumber(const Json& value) {
    return numberFromJson(value);
}

// One element that is not a string refuses the whole list, and the error carries its index.
Decoded<std::vector<std::string>> stringsFromJson(const Json& value) {
    if (!value.is_array()) return decodeFailure("expected an array");
    std::vector<std::string> strings;
    strings.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        auto text = stringFromJson(value[index]);
        if (!text) return std::unexpected(underPath(text.error(), pathWithIndex("", index)));
        strings.push_back(std::move(*text));
    }
    return strings;
}

}  // namespace

// Works on a copy, so what the user stored is kept. An opacity of 0 becomes 0.1, a thickness of 30
// becomes 24, and a colour that does not parse is dropped without touching the rest.
StripGlowStyle StripGlowStyle::normalized() const {
    StripGlowStyle style = *this;
    if (style.colorHex && !colourFromHex(*style.colorHex)) style.colorHex.reset();
    style.opacity = std::clamp(style.opacity, 0.1, 1.0);
    style.thickness = std::clamp(style.thickness, 2.0, 24.0);
    return style;
}

Json toJson(const StripGlowStyle& style) {
    Json object = Json::object();
    object["enabled"] = style.enabled;
    if (style.colorHex) object["colorHex"] = *style.colorHex;
    object["opacity"] = style.opacity;
    object["thickness"] = style.thickness;
    return object;
}

Decoded<StripGlowStyle> stripGlowStyleFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("expected an object");
    StripGlowStyle style;
    auto enabled = requireBool(value, "enabled");
    if (!enabled) return std::unexpected(enabled.error());
    auto colour = optionalString(value, "colorHex");
    if (!colour) return std::unexpected(colour.error());
    auto opacity = requiredMember<double>(value, "opacity", anyNumber);
    if (!opacity) return std::unexpected(opacity.error());
    auto thickness = requiredMember<double>(value, "thickness", anyNumber);
    if (!thickness) return std::unexpected(thickness.error());
    // The values are positional and must follow the order of the struct's fields; opacity and
    // thickness are both doubles, so swapping them would still compile.
    return StripGlowStyle{*enabled, std::move(*colour), *opacity, *thickness};
}

// A desktop with no stored glow still gets an enabled one, at opacity 0.7 and thickness 8, because
// those are the style's defaults.
StripGlowStyle StripDesktopSettings::glowStyle() const {
    return glow.value_or(StripGlowStyle{}).normalized();
}

Json toJson(const StripDesktopSettings& settings) {
    Json object = Json::object();
    object["centreMode"] = std::string(toString(settings.centreMode));
    object["fillHeight"] = settings.fillHeight;
    object["focusBorder"] = settings.focusBorder;
    object["dimInactive"] = settings.dimInactive;
    object["gap"] = settings.gap;
    object["fingers"] = toJson(settings.fingers);
    object["shortcut"] = toJson(settings.shortcut);
    // Written even when there are no overrides, because the reader requires the key.
    Json bindings = Json::object();
    for (const auto& [id, chord] : settings.bindings) bindings[id] = toJson(chord);
    object["bindings"] = std::move(bindings);
    // Absent options leave no key behind, which keeps "never chosen" distinct from a stored false
    // or an empty list.
    if (settings.glow) object["glow"] = toJson(*settings.glow);
    if (settings.alwaysShowIndicator) object["alwaysShowIndicator"] = *settings.alwaysShowIndicator;
    if (settings.groupWindowsByType) object["groupWindowsByType"] = *settings.groupWindowsByType;
    if (settings.typeGroupOrder) object["typeGroupOrder"] = *settings.typeGroupOrder;
    return object;
}

Decoded<StripDesktopSettings> stripDesktopSettingsFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("expected an object");
    StripDesktopSettings settings;
    // Members are read in a fixed order and the first fault is returned, so a file with several
    // faults reports one at a time.
    auto centreMode = requiredMember<CentreMode>(value, "centreMode", centreModeFromJson);
    if (!centreMode) return std::unexpected(centreMode.error());
    auto fillHeight = requireBool(value, "fillHeight");
    if (!fillHeight) return std::unexpected(fillHeight.error());
    auto focusBorder = requireBool(value, "focusBorder");
    if (!focusBorder) return std::unexpected(focusBorder.error());
    auto dimInactive = requireBool(value, "dimInactive");
    if (!dimInactive) return std::unexpected(dimInactive.error());
    auto gap = requiredMember<double>(value, "gap", anyNumber);
    if (!gap) return std::unexpected(gap.error());
    auto fingers = requiredMember<StripSwipeFingers>(value, "fingers", stripSwipeFingersFromJson);
    if (!fingers) return std::unexpected(fingers.error());
    auto shortcut = requiredMember<StripNavigationShortcut>(value, "shortcut", stripNavigationShortcutFromJson);
    if (!shortcut) return std::unexpected(shortcut.error());
    auto bindings = requiredMember<StripKeyBindings::Overrides>(value, "bindings", stripKeyOverridesFromJson);
    if (!bindings) return std::unexpected(bindings.error());
    auto glow = optionalMember<StripGlowStyle>(value, "glow", stripGlowStyleFromJson);
    if (!glow) return std::unexpected(glow.error());
    auto indicator = optionalBool(value, "alwaysShowIndicator");
    if (!indicator) return std::unexpected(indicator.error());
    auto grouping = optionalBool(value, "groupWindowsByType");
    if (!grouping) return std::unexpected(grouping.error());
    auto order = optionalMember<std::vector<std::string>>(value, "typeGroupOrder", stringsFromJson);
    if (!order) return std::unexpected(order.error());
    // Filled in only after every member has decoded. A field added to the struct needs a line
    // here, one in the reading above and one in `toJson`, or it is lost on a reload.
    settings.centreMode = *centreMode;
    settings.fillHeight = *fillHeight;
    settings.focusBorder = *focusBorder;
    settings.dimInactive = *dimInactive;
    settings.gap = *gap;
    settings.fingers = *fingers;
    settings.shortcut = *shortcut;
    settings.bindings = std::move(*bindings);
    settings.glow = std::move(*glow);
    settings.alwaysShowIndicator = *indicator;
    settings.groupWindowsByType = *grouping;
    settings.typeGroupOrder = std::move(*order);
    return settings;
}

StripDesktopPreferences::StripDesktopPreferences(std::filesystem::path url, Defaults defaults)
    : url_(std::move(url)), defaults_(std::move(defaults)) {
    removeLeftoverTemporaryFiles(url_);
    // `load` receives `writable_` by reference, and that flag later decides whether keyed commits
    // are allowed. When it returns nothing, `stored_` stays empty and lookups by key give the
    // defaults.
    if (auto loaded = StripPreferenceFile::load(url_, maximumBytes, &decode, writable_)) stored_ = std::move(*loaded);
}

std::filesystem::path StripDesktopPreferences::urlBeside(const std::filesystem::path& modeSelectionFile) {
    const std::string name = modeSelectionFile.filename().string();
    // The full name is kept, extension included: "Other.json" gives "Other.json.desktops.json".
    // Mode selection files with different names in one folder thus get separate desktop files.
    return modeSelectionFile.parent_path() /
           (name == "ModeSelection.json" ? std::string("StripDesktops.json") : name + ".desktops.json");
}

Decoded<StripDesktopPreferences::Stored> StripDesktopPreferences::decode(std::string_view bytes) {
    auto file = StripPreferenceFile::versionedList(bytes, maximumBytes, "desktops");
    if (!file) return std::unexpected(file.error());
    const Json& rows = file->list;
    std::vector<std::pair<StripWorkspaceKey, StripDesktopSettings>> entries;
    // The reservation stops at 257 entries however many rows the file lists; the loop still reads
    // them all, so that each one's structure is checked.
    entries.reserve(std::min(rows.size(), maximumRows + 1));
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const Json& row = rows[index];
        const std::string where = pathWithIndex("desktops", index);
        if (!row.is_object()) return decodeFailureAt(where, "expected an object");
        auto key = requiredMember<StripWorkspaceKey>(row, "key", stripWorkspaceKeyFromJson);
        if (!key) return std::unexpected(underPath(key.error(), where));
        auto settings = requiredMember<StripDesktopSettings>(row, "settings", stripDesktopSettingsFromJson);
        if (!settings) return std::unexpected(underPath(settings.error(), where));
        entries.emplace_back(*key, std::move(*settings));
    }
    // Checked after the rows, so a file with both a malformed row and another version reports the
    // row.
    if (file->version != desktopsSchemaVersion)
        return decodeFailureAt("schemaVersion", "version " + std::to_string(file->version) + " is not supported");
    // Rows that would be skipped count too.
    if (entries.size() > maximumRows) return decodeFailureAt("desktops", "more than 256 rows");
    Stored stored;
    // The gap is tested before the key is replaced, so a skipped row does not remove an earlier
    // one. Two rows of one key with gaps 12 and 20 leave 20, while 12 and 50 leave 12.
    for (auto& [key, settings] : entries)
        if (gapInRange(settings.gap)) stored.insert_or_assign(key, std::move(settings));
    return stored;
}

// Settings are written as stored, without normalising the glow, and the map's order makes equal
// contents give the same row order.
std::string StripDesktopPreferences::encode(const Stored& stored) {
    Json rows = Json::array();
    for (const auto& [key, settings] : stored) {
        Json row = Json::object();
        row["key"] = toJson(key);
        row["settings"] = toJson(settings);
        rows.push_back(std::move(row));
    }
    Json root = Json::object();
    root["schemaVersion"] = desktopsSchemaVersion;
    root["desktops"] = std::move(rows);
    return encodeJson(root);
}

StripDesktopSettings StripDesktopPreferences::settings(const std::optional<StripWorkspaceKey>& key,
                                                       std::optional<std::uint64_t> spaceID) const {
    if (key) {
        if (const auto found = stored_.find(*key); found != stored_.end()) return found->second;
    } else if (spaceID) {
        if (const auto found = session_.find(*spaceID); found != session_.end()) return found->second;
    }
    // The defaults are asked for on each miss and not remembered, so a change in them reaches
    // every desktop without its own entry. With no function set, the struct's own defaults apply.
    return defaults_ ? defaults_() : StripDesktopSettings{};
}

bool StripDesktopPreferences::commit(const StripDesktopSettings& settings, const std::optional<StripWorkspaceKey>& key,
                                     std::optional<std::uint64_t> spaceID,
                                     const std::vector<StripWorkspaceKey>& dropping) {
    // This check and the glow check come before the split below, so they hold for session entries
    // too.
    if (!gapInRange(settings.gap)) return false;
    // A number the file cannot hold would be written as null and refuse the whole file at the next launch.
    if (settings.glow && (!std::isfinite(settings.glow->opacity) || !std::isfinite(settings.glow->thickness)))
        return false;
    // The session path returns before `writable_` is looked at, so it works on a read-only store.
    // `dropping` has no effect here.
    if (!key) {
        if (!spaceID) return false;
        session_.insert_or_assign(*spaceID, settings);
        return true;
    }
    if (!writable_) return false;
    // All edits go to a copy, so each failing return below leaves the entries in memory as they
    // were.
    Stored next = stored_;
    for (const auto& dropped : dropping)
        if (dropped != *key) next.erase(dropped);
    next.insert_or_assign(*key, settings);
    // Counted after the removals: with 256 rows stored, a new key makes 257 and is refused, but
    // passes if one other stored key is dropped. Replacing an existing entry keeps the count at
    // 256.
    if (next.size() > maximumRows) return false;

    // The file is not watched: whatever is there now (within the limit, and a regular file) is kept as the backup.
    const auto previous = StripPreferenceFile::previous(url_, maximumBytes);
    // Without a usable `previous` there is nothing to hand over as the backup, so the commit stops
    // before writing.
    if (!previous || !StripPreferenceFile::write(url_, *previous, encode(next))) return false;
    // Last on purpose: memory takes the new entries only once the file holds them.
    stored_ = std::move(next);
    return true;
}

}  // namespace zorlan
