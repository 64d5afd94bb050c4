/*
 * Defines the keys that identify document groups and turns them into titles and JSON and back.
 * Text from outside passes through one validating function, which the JSON decoder and the reader
 * of stored keys both use, while the built-in accessors and the custom factory construct their
 * keys directly. Other code can therefore rely on a group holding either a built-in key or the
 * custom prefix with a UUID. A small separate rule at the end decides when an application card
 * shows just its icon.
 */
#include "ZorlanCore/DocumentGroup.hpp"

#include <array>
#include <ostream>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

// Shared by parsing, building and recognising custom keys, so the three agree on the form;
// changing it would make custom keys already stored unreadable.
constexpr std::string_view customPrefix = "custom:";

// The accessors below repeat these strings and skip validation. A key changed in one place alone
// would be written to JSON but refused when read back.
constexpr std::array<std::string_view, 8> builtInKeys = {
    "word", "tables", "presentations", "pdf", "images", "text", "folders", "applications",
};

bool isBuiltInKey(std::string_view key) {
    for (std::string_view builtIn : builtInKeys) {
        if (key == builtIn) return true;
    }
    return false;
}

}  // namespace

std::optional<DocumentGroup> DocumentGroup::fromRawValue(std::string_view rawValue) {
    if (isBuiltInKey(rawValue)) return DocumentGroup(std::string(rawValue));
    // The UUID is parsed as a test and the result discarded; the group keeps the original text, so
    // the letter case survives a round trip.
    if (startsWith(rawValue, customPrefix) && Uuid::parse(rawValue.substr(customPrefix.size()))) {
        return DocumentGroup(std::string(rawValue));
    }
    return std::nullopt;
}

DocumentGroup DocumentGroup::custom(const Uuid& id) {
    return DocumentGroup(std::string(customPrefix) + id.uuidString());
}

// Like the accessors that follow, this builds its group on first use and returns a reference that
// stays valid until the program exits, so there is no dependence on initialisation order between
// source files.
const DocumentGroup& DocumentGroup::word() {
    static const DocumentGroup group("word");
    return group;
}
const DocumentGroup& DocumentGroup::tables() {
    static const DocumentGroup group("tables");
    return group;
}
const DocumentGroup& DocumentGroup::presentations() {
    static const DocumentGroup group("presentations");
    return group;
}
const DocumentGroup& DocumentGroup::pdf() {
    static const DocumentGroup group("pdf");
    return group;
}
const DocumentGroup& DocumentGroup::images() {
    static const DocumentGroup group("images");
    return group;
}
const DocumentGroup& DocumentGroup::text() {
    static const DocumentGroup group("text");
    return group;
}
const DocumentGroup& DocumentGroup::folders() {
    static const DocumentGroup group("folders");
    return group;
}
const DocumentGroup& DocumentGroup::applications() {
    static const DocumentGroup group("applications");
    return group;
}

const std::vector<DocumentGroup>& DocumentGroup::allCases() {
    // This order is also the one in which ApplicationGroupRules::allGroups lists the built-in
    // groups.
    static const std::vector<DocumentGroup> cases = {word(),   tables(), presentations(), pdf(),
                                                     images(), text(),   folders(),       applications()};
    return cases;
}

std::set<DocumentGroup> DocumentGroup::restoring(const std::vector<std::string>& storedKeys) {
    std::set<DocumentGroup> groups;
    for (const std::string& key : storedKeys) {
        // The older names are not valid keys, so they have to be mapped before fromRawValue, which
        // would reject them. Several can merge into one group: "excel", "numbers", "pdf" and an
        // unknown key give the two groups pdf and tables.
        if (key == "excel" || key == "numbers") {
            groups.insert(tables());
        } else if (key == "powerPoint" || key == "keynote") {
            groups.insert(presentations());
        } else if (key == "sublime") {
            groups.insert(text());
        } else if (auto group = fromRawValue(key)) {
            groups.insert(*group);
        }
    }
    return groups;
}

bool DocumentGroup::isCustom() const {
    // The prefix alone is enough, because the UUID was checked or generated when the group was
    // made and no built-in key starts this way.
    return startsWith(rawValue_, customPrefix);
}

std::string DocumentGroup::title() const {
    if (rawValue_ == "word") return "Word";
    if (rawValue_ == "pdf") return "PDF";
    if (rawValue_ == "tables") return L("Таблицы");
    if (rawValue_ == "presentations") return L("Презентации");
    if (rawValue_ == "images") return L("Изображения");
    if (rawValue_ == "text") return L("Текст");
    if (rawValue_ == "folders") return L("Папки");
    if (rawValue_ == "applications") return L("Программы");
    // Reached by custom keys, since the eight built-in ones are handled above; a built-in group
    // added later needs its own line here.
    return L("Группа");
}

std::ostream& operator<<(std::ostream& stream, const DocumentGroup& group) {
    return stream << group.rawValue();
}

Json toJson(const DocumentGroup& group) {
    return group.rawValue();
}

Decoded<DocumentGroup> documentGroupFromJson(const Json& value) {
    // The type check has to come first, because get_ref below demands a value that really holds a
    // string.
    if (!value.is_string()) return decodeFailure("Expected a group key string");
    auto group = DocumentGroup::fromRawValue(value.get_ref<const std::string&>());
    if (!group) return decodeFailure("Invalid group identity");
    return *group;
}

Json toJson(const NamedDocumentGroup& group) {
    Json object = Json::object();
    object["id"] = toJson(group.id);
    object["name"] = group.name;
    return object;
}

Decoded<NamedDocumentGroup> namedDocumentGroupFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("Expected a named group object");
    auto idMember = requireMember(value, "id");
    if (!idMember) return std::unexpected(idMember.error());
    // The first star unwraps the decoding result, the second reaches the JSON value. An error in
    // the key is passed up unchanged, before the name is looked at.
    auto id = documentGroupFromJson(**idMember);
    if (!id) return std::unexpected(id.error());
    auto name = requireString(value, "name");
    if (!name) return std::unexpected(name.error());
    return NamedDocumentGroup{*id, *name};
}

namespace ApplicationWindowPresentation {
bool usesIconOnly(bool isSavedShortcut, long long localWindowCount) {
    // With no shortcut, 0 or 1 windows give the icon and 2 give a picture; a saved shortcut gives
    // the icon even with 5 windows.
    return isSavedShortcut || localWindowCount < 2;
}
}  // namespace ApplicationWindowPresentation

}  // namespace zorlan
