/*
 * Turns a saved-sets library into JSON text and back, entirely in memory. Reading parses the bytes
 * under size and depth limits, checks the schema version, builds the library through small nested
 * readers and validates the result last. The first failure ends the read, so a partly filled
 * library is never returned, and a malformed member is reported with its path. Writing mirrors the
 * readers member by member: a key, unit or number form changed on one side must change on the
 * other, or saved libraries stop reading back.
 */
#include "ZorlanCore/SavedSetsFile.hpp"

#include <cmath>
#include <limits>

#include "ZorlanFoundation/Base64.hpp"

namespace zorlan {

namespace {

// Dates are kept as seconds since 1970 and stored as seconds since 2001.
constexpr double referenceDateOffset = 978'307'200;

template <typename T>
using Result = std::expected<T, DecodeError>;

// Returns a bare `std::unexpected`, which converts to any `Result<T>`, so one helper serves
// readers of every type.
std::unexpected<DecodeError> failAt(std::string_view path, std::string message) {
    return std::unexpected(DecodeError{std::move(message), std::string(path)});
}

// The member `key`, or nothing when it is missing or null (an absent optional is either).
const Json* present(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    // Points into the parsed tree, so the result is usable only while that tree is alive and
    // unchanged.
    return &*found;
}

// A null member is reported as "missing" too, at the path of the member rather than of the object
// around it.
Result<const Json*> required(const Json& object, std::string_view key, std::string_view path) {
    const Json* value = present(object, key);
    if (!value) return failAt(pathWithKey(path, key), "missing");
    return value;
}

// Callers use this as a type check before they look up members, and ignore the pointer on success.
Result<const Json*> objectAt(const Json& value, std::string_view path) {
    if (!value.is_object()) return failAt(path, "expected an object");
    return &value;
}

// Only integer numbers as the parser read them: a float (1e3, 5.0, or a number past 2^64) never becomes a file id.
Result<std::uint64_t> unsignedAt(const Json& value, std::string_view path) {
    // This test must come first: `is_number_integer` is also true for unsigned numbers, and 2^63
    // read as a signed value would turn negative and be refused.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // A number held in signed form passes when it is not negative; -1 falls through to the error.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return failAt(path, "expected an unsigned 64-bit integer");
}

Result<std::int64_t> signedAt(const Json& value, std::string_view path) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // The bound keeps the cast below exact: 9223372036854775807 passes, while
        // 9223372036854775808 would wrap to a negative number and is refused instead.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return failAt(path, "out of range");
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return failAt(path, "expected an integer");
}

Result<std::string> stringAt(const Json& value, std::string_view path) {
    if (!value.is_string()) return failAt(path, "expected a string");
    return value.get<std::string>();
}

Result<bool> boolAt(const Json& value, std::string_view path) {
    if (!value.is_boolean()) return failAt(path, "expected a boolean");
    return value.get<bool>();
}

// Takes whole numbers as well as fractions, since either can stand for a date. A stored 0 becomes
// 978307200, and a stored -978307200 becomes 0.
Result<double> dateAt(const Json& value, std::string_view path) {
    if (!value.is_number()) return failAt(path, "expected a number");
    const double seconds = value.get<double>();
    if (!std::isfinite(seconds) || !std::isfinite(seconds + referenceDateOffset)) return failAt(path, "out of range");
    return seconds + referenceDateOffset;
}

// Reads an optional member with `read`; absent or null gives none.
template <typename Read>
auto optionalAt(const Json& object, std::string_view key, std::string_view path, Read&& read)
    -> Result<std::optional<typename decltype(read(object, path))::value_type>> {
    const Json* value = present(object, key);
    if (!value) return std::nullopt;
    auto decoded = read(*value, pathWithKey(path, key));
    // A member that is present but malformed fails the whole read; only absence or null counts as
    // none.
    if (!decoded) return std::unexpected(decoded.error());
    return std::optional(std::move(*decoded));
}

// The `read` call in the return type is never evaluated and only names the result type. At run
// time `read` gets a value that is neither absent nor null, with the key already added to its
// path.
template <typename Read>
auto requiredAt(const Json& object, std::string_view key, std::string_view path, Read&& read)
    -> decltype(read(object, path)) {
    auto value = required(object, key, path);
    if (!value) return std::unexpected(value.error());
    // The first star unwraps the expected, the second follows the pointer into the tree.
    return read(**value, pathWithKey(path, key));
}

// `T` cannot be deduced, so callers name it. Order and duplicates are kept as they stand in the
// array, and an empty array gives an empty list.
template <typename T, typename Read>
Result<std::vector<T>> listAt(const Json& value, std::string_view path, Read&& read) {
    if (!value.is_array()) return failAt(path, "expected an array");
    std::vector<T> list;
    list.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        // The index becomes part of the path, so an error names the exact element: a bad name in
        // the third folder is reported under folders, index 2, name.
        auto element = read(value[index], pathWithIndex(path, index));
        if (!element) return std::unexpected(element.error());
        list.push_back(std::move(*element));
    }
    return list;
}

Result<std::vector<std::uint64_t>> idsAt(const Json& value, std::string_view path) {
    return listAt<std::uint64_t>(value, path, unsignedAt);
}

// Keys are taken as they are, without any check here. A rule written as {} still gets its entry,
// so an inherited rule survives a round trip instead of vanishing from the map.
Result<SavedOpeningRules> rulesAt(const Json& value, std::string_view path) {
    if (!value.is_object()) return failAt(path, "expected an object");
    SavedOpeningRules rules;
    for (auto entry = value.begin(); entry != value.end(); ++entry) {
        auto rule = savedOpeningRuleFromJson(entry.value());
        // The error knows nothing of where the rule sits, so the map's path and the rule's key are
        // put in front of it.
        if (!rule) return std::unexpected(underPath(rule.error(), pathWithKey(path, entry.key())));
        rules[entry.key()] = std::move(*rule);
    }
    return rules;
}

// Only the device and inode numbers are compulsory; the volume, document number and creation date
// may be absent. `document` is the one signed number here, so it alone may be negative.
Result<SavedFileIdentity> identityAt(const Json& value, std::string_view path) {
    if (auto object = objectAt(value, path); !object) return std::unexpected(object.error());
    SavedFileIdentity identity;
    auto volume = optionalAt(value, "volume", path, stringAt);
    if (!volume) return std::unexpected(volume.error());
    auto document = optionalAt(value, "document", path, signedAt);
    if (!document) return std::unexpected(document.error());
    auto device = requiredAt(value, "device", path, unsignedAt);
    if (!device) return std::unexpected(device.error());
    auto inode = requiredAt(value, "inode", path, unsignedAt);
    if (!inode) return std::unexpected(inode.error());
    auto creationDate = optionalAt(value, "creationDate", path, dateAt);
    if (!creationDate) return std::unexpected(creationDate.error());
    identity.volume = std::move(*volume);
    identity.document = *document;
    identity.device = *device;
    identity.inode = *inode;
    identity.creationDate = *creationDate;
    return identity;
}

Result<std::vector<std::uint8_t>> bytesAt(const Json& value, std::string_view path) {
    auto text = stringAt(value, path);
    if (!text) return std::unexpected(text.error());
    auto bytes = base64Decode(*text);
    if (!bytes) return failAt(path, "not Base64 text");
    // Moves the decoded bytes out of their wrapper, which spares a copy of the bookmark.
    return std::move(*bytes);
}

// Members are checked for presence and type in the order below, and the first bad one is the error
// reported: with {"id": 1.5, "kind": 3} that is the id. How members relate to each other, such as
// `name` to `lastPath`, is not checked here.
Result<SavedFileReference> referenceAt(const Json& value, std::string_view path) {
    if (auto object = objectAt(value, path); !object) return std::unexpected(object.error());
    SavedFileReference reference;
    auto id = requiredAt(value, "id", path, unsignedAt);
    if (!id) return std::unexpected(id.error());
    auto bookmark = requiredAt(value, "bookmark", path, bytesAt);
    if (!bookmark) return std::unexpected(bookmark.error());
    auto lastPath = requiredAt(value, "lastPath", path, stringAt);
    if (!lastPath) return std::unexpected(lastPath.error());
    auto name = requiredAt(value, "name", path, stringAt);
    if (!name) return std::unexpected(name.error());
    auto kind = requiredAt(value, "kind", path, stringAt);
    if (!kind) return std::unexpected(kind.error());
    auto identity = requiredAt(value, "identity", path, identityAt);
    if (!identity) return std::unexpected(identity.error());
    auto volumePath = optionalAt(value, "volumePath", path, stringAt);
    if (!volumePath) return std::unexpected(volumePath.error());
    auto observedMissing = optionalAt(value, "observedMissing", path, boolAt);
    if (!observedMissing) return std::unexpected(observedMissing.error());
    auto isDirectory = optionalAt(value, "isDirectory", path, boolAt);
    if (!isDirectory) return std::unexpected(isDirectory.error());
    auto bundleID = optionalAt(value, "applicationBundleID", path, stringAt);
    if (!bundleID) return std::unexpected(bundleID.error());
    // Values are moved over only after every member has been read, so no error path has to undo
    // anything.
    reference.id = *id;
    reference.bookmark = std::move(*bookmark);
    reference.lastPath = std::move(*lastPath);
    reference.name = std::move(*name);
    reference.kind = std::move(*kind);
    reference.identity = std::move(*identity);
    reference.volumePath = std::move(*volumePath);
    reference.observedMissing = *observedMissing;
    reference.isDirectory = *isDirectory;
    reference.applicationBundleID = std::move(*bundleID);
    return reference;
}

Result<Uuid> uuidAt(const Json& value, std::string_view path) {
    auto uuid = uuidFromJson(value);
    // Reports one fixed message at the member's path, whatever the reason the value was refused.
    if (!uuid) return failAt(path, "expected a UUID");
    return *uuid;
}

Result<SavedSet> folderAt(const Json& value, std::string_view path) {
    if (auto object = objectAt(value, path); !object) return std::unexpected(object.error());
    auto id = requiredAt(value, "id", path, uuidAt);
    if (!id) return std::unexpected(id.error());
    auto name = requiredAt(value, "name", path, stringAt);
    if (!name) return std::unexpected(name.error());
    auto fileIDs = requiredAt(value, "fileIDs", path, idsAt);
    if (!fileIDs) return std::unexpected(fileIDs.error());
    // Missing or null rules leave the folder with none, while {} gives it an empty map; the two
    // stay distinct in memory.
    auto rules = optionalAt(value, "openingRules", path, rulesAt);
    if (!rules) return std::unexpected(rules.error());
    SavedSet folder(*id, std::move(*name), std::move(*fileIDs));
    folder.openingRules = std::move(*rules);
    return folder;
}

// Pins as a whole are optional in the library, but once present they need both members, unlike a
// folder, whose rules may be left out.
Result<SavedPins> pinsAt(const Json& value, std::string_view path) {
    if (auto object = objectAt(value, path); !object) return std::unexpected(object.error());
    auto fileIDs = requiredAt(value, "fileIDs", path, idsAt);
    if (!fileIDs) return std::unexpected(fileIDs.error());
    auto rules = requiredAt(value, "openingRules", path, rulesAt);
    if (!rules) return std::unexpected(rules.error());
    return SavedPins{std::move(*fileIDs), std::move(*rules)};
}

// The root has an empty path, so error paths start at a top-level key. Opening defaults and pins
// may be absent; the other four members must be there.
Result<SavedSetsLibrary> libraryAt(const Json& value) {
    if (auto object = objectAt(value, ""); !object) return std::unexpected(object.error());
    SavedSetsLibrary library;
    auto version = requiredAt(value, "schemaVersion", "", signedAt);
    if (!version) return std::unexpected(version.error());
    auto revision = requiredAt(value, "revision", "", unsignedAt);
    if (!revision) return std::unexpected(revision.error());
    // The lambda binds the element type and reader, because `requiredAt` calls its reader with
    // just a value and a path.
    auto folders = requiredAt(value, "folders", "", [](const Json& list, std::string_view path) {
        return listAt<SavedSet>(list, path, folderAt);
    });
    if (!folders) return std::unexpected(folders.error());
    auto files = requiredAt(value, "files", "", [](const Json& list, std::string_view path) {
        return listAt<SavedFileReference>(list, path, referenceAt);
    });
    if (!files) return std::unexpected(files.error());
    auto defaults = optionalAt(value, "openingDefaults", "", rulesAt);
    if (!defaults) return std::unexpected(defaults.error());
    auto pins = optionalAt(value, "pins", "", pinsAt);
    if (!pins) return std::unexpected(pins.error());
    library.schemaVersion = *version;
    library.revision = *revision;
    library.folders = std::move(*folders);
    library.files = std::move(*files);
    library.openingDefaults = std::move(*defaults);
    library.pins = std::move(*pins);
    return library;
}

// ---- Writing ----

Json idsToJson(const std::vector<std::uint64_t>& ids) {
    // Starting from an explicit array writes an empty list as []. A default `Json` is null, which
    // `requiredAt` would report as missing on the next read.
    Json array = Json::array();
    for (const std::uint64_t id : ids) array.push_back(id);
    return array;
}

Json rulesToJson(const SavedOpeningRules& rules) {
    // For the same reason an empty map must become {}, since pins require their rules.
    Json object = Json::object();
    for (const auto& [key, rule] : rules) object[key] = toJson(rule);
    return object;
}

Json identityToJson(const SavedFileIdentity& identity) {
    Json object = Json::object();
    putOptional(object, "volume", identity.volume);
    putOptional(object, "document", identity.document);
    object["device"] = identity.device;
    object["inode"] = identity.inode;
    // Undoes the shift made by `dateAt`: 978307200 in memory is written as 0.
    putOptional(object, "creationDate", identity.creationDate, [](double date) { return date - referenceDateOffset; });
    return object;
}

Json referenceToJson(const SavedFileReference& reference) {
    Json object = Json::object();
    // Kept as an unsigned integer: drawn ids start at 2^63, beyond the signed range, and going
    // through a double could change their low digits.
    object["id"] = reference.id;
    // JSON strings cannot carry arbitrary bytes, so the bookmark is written as Base64 text, which
    // `bytesAt` decodes.
    object["bookmark"] = base64Encode(reference.bookmark);
    object["lastPath"] = reference.lastPath;
    object["name"] = reference.name;
    object["kind"] = reference.kind;
    object["identity"] = identityToJson(reference.identity);
    putOptional(object, "volumePath", reference.volumePath);
    putOptional(object, "observedMissing", reference.observedMissing);
    putOptional(object, "isDirectory", reference.isDirectory);
    putOptional(object, "applicationBundleID", reference.applicationBundleID);
    return object;
}

// Counterpart of `libraryAt`. The lists keep their order in memory, and the schema version is
// written as the library holds it, not raised to the current one.
Json libraryToJson(const SavedSetsLibrary& library) {
    Json folders = Json::array();
    for (const SavedSet& set : library.folders) {
        Json folder = Json::object();
        folder["id"] = uuidToJson(set.id);
        folder["name"] = set.name;
        folder["fileIDs"] = idsToJson(set.fileIDs);
        putOptional(folder, "openingRules", set.openingRules, rulesToJson);
        folders.push_back(std::move(folder));
    }
    Json files = Json::array();
    for (const SavedFileReference& reference : library.files) files.push_back(referenceToJson(reference));

    Json object = Json::object();
    object["schemaVersion"] = library.schemaVersion;
    object["revision"] = library.revision;
    object["folders"] = std::move(folders);
    object["files"] = std::move(files);
    putOptional(object, "openingDefaults", library.openingDefaults, rulesToJson);
    putOptional(object, "pins", library.pins, [](const SavedPins& pins) {
        Json value = Json::object();
        value["fileIDs"] = idsToJson(pins.fileIDs);
        value["openingRules"] = rulesToJson(pins.openingRules);
        return value;
    });
    return object;
}

}  // namespace

// Only a `SavedSetsError` gets its sentence from `errorDescription`; the other two kinds supply
// their own text. The last line throws for any further alternative, so one added to the variant
// needs its own branch above it.
std::string failureDescription(const SavedSetsFailure& failure) {
    if (const auto* error = std::get_if<SavedSetsError>(&failure)) return errorDescription(*error);
    if (const auto* error = std::get_if<FileError>(&failure)) return error->message;
    return std::get<DecodeError>(failure).description();
}

// Malformed JSON and file errors give none here; they are not turned into `corrupt`.
std::optional<SavedSetsError> savedSetsError(const SavedSetsFailure& failure) {
    if (const auto* error = std::get_if<SavedSetsError>(&failure)) return *error;
    return std::nullopt;
}

namespace SavedSetsFile {

std::expected<SavedSetsLibrary, SavedSetsFailure> decode(std::string_view bytes) {
    auto json = parseJson(bytes, JsonLimits{.maxBytes = maxBytes, .maxDepth = 64});
    if (!json) return std::unexpected(json.error());
    if (!json->is_object()) return std::unexpected(DecodeError{"expected an object"});
    // The version is read before the other members, so a file from a later schema with a different
    // layout is reported as newer rather than as malformed.
    auto version = requiredAt(*json, "schemaVersion", "", signedAt);
    if (!version) return std::unexpected(version.error());
    // Versions below 1 get the same error as those above the current one.
    if (*version < 1 || *version > SavedSetsLibrary::currentSchemaVersion)
        return std::unexpected(SavedSetsError::newerSchema);

    auto library = libraryAt(*json);
    if (!library) return std::unexpected(library.error());
    // The readers settle only shape and type, so the rules for the library as a whole are checked
    // once everything is in place.
    if (auto valid = library->validate(); !valid) return std::unexpected(valid.error());
    return std::move(*library);
}

// Sorted keys and two-space indentation keep the layout steady from one save to the next, and text
// outside ASCII is written as it is, not as escapes.
std::expected<std::string, SavedSetsFailure> encode(const SavedSetsLibrary& library) {
    try {
        // Strict: text that is not UTF-8 would otherwise be written changed, and the bytes kept as the last good
        // ones would no longer read back as the library in memory.
        return withKeysSorted(libraryToJson(library))
            .dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::strict);
    } catch (const std::exception& error) {
        // The strict dump throws on text that is not UTF-8; callers get that as an ordinary
        // failure with no path, and no text is returned.
        return std::unexpected(DecodeError{std::string("cannot encode the saved sets: ") + error.what()});
    }
}

}  // namespace SavedSetsFile

}  // namespace zorlan
