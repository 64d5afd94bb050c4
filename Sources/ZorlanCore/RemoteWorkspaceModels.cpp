/*
 * Carries the workspace models to JSON and back, along with the UTC dates and enumeration names
 * they use. There are two ways out: `toJson` builds a tree, and `RemoteJSON::encode` writes the
 * text directly through `ObjectWriter`, which sorts its keys so that it agrees with the sorted
 * tree. The way in is the `...FromJson` functions, which build a value from the inside out and
 * give up at the first member that fails, with an error that tells where. A field added to a model
 * therefore has to be added to all three: `toJson`, `encode` and the reader.
 */
#include "ZorlanCore/RemoteWorkspaceModels.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

// Passes on a failure from a nested value with `key` added to its path. `decoded` must hold an
// error, which is moved out of it, so it is not to be read afterwards.
template <typename T>
std::unexpected<DecodeError> failedAt(std::string_view key, Decoded<T>& decoded) {
    return std::unexpected(underPath(std::move(decoded.error()), key));
}

// An array member whose elements each decode with `element`; the first failing element fails the whole array.
template <typename T, typename Element>
Decoded<std::vector<T>> arrayOf(const Json& object, std::string_view key, Element&& element) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    if (!(*member)->is_array()) return decodeFailureAt(std::string(key), "expected an array");
    std::vector<T> values;
    values.reserve((*member)->size());
    for (std::size_t index = 0; index < (*member)->size(); ++index) {
        auto decoded = element((**member)[index]);
        // The index counts from zero, so a failure in the third card is reported under index 2 of
        // its array. Elements decoded before it are discarded with `values`.
        if (!decoded) return std::unexpected(underPath(std::move(decoded.error()), pathWithIndex(key, index)));
        values.push_back(std::move(*decoded));
    }
    return values;
}

template <typename T, typename ToJson>
Json arrayJson(const std::vector<T>& values, ToJson&& toJsonOf) {
    // Starting from an explicit array makes an empty vector come out as `[]`; a default-made
    // `Json` would be null, which `arrayOf` refuses.
    Json array = Json::array();
    for (const auto& value : values) array.push_back(toJsonOf(value));
    return array;
}

// The type is tested first because `get_ref` throws on a value of another type, and decoding here
// reports failures as values.
Decoded<DisplayMode> displayModeFromJson(const Json& value) {
    if (!value.is_string()) return decodeFailure("expected a string");
    const auto mode = displayModeFromString(value.get_ref<const std::string&>());
    if (!mode) return decodeFailure("unknown display mode");
    return *mode;
}

// An unknown name is an error and is not skipped. Through `arrayOf` it fails the item, then its
// panel and the device, so a peer that sends a new action name gets its whole payload refused by
// this reader.
Decoded<RemoteAction> remoteActionFromJson(const Json& value) {
    if (!value.is_string()) return decodeFailure("expected a string");
    const auto action = remoteActionFromString(value.get_ref<const std::string&>());
    if (!action) return decodeFailure("unknown action");
    return *action;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back: exact for every year, no time zone involved.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // January and February are counted as the end of the previous year. With years starting in
    // March the leap day comes last and does not shift any other month.
    year -= month <= 2;
    // Subtracting 399 makes the division round down for negative years. January of year 0 is year
    // -1 by now and gives era -1, which leaves `yearOfEra` at 399 and not at a negative number.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // `(153 * m + 2) / 5` is the number of days before month m counted from March: 0 for March, 31
    // for April, 61 for May.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01.
    // For 2000-03-01 the era is 5 and `dayOfEra` is 0, so the result is 730485 - 719468 = 11017.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// `month` runs from 1 to 12 and `day` from 1. `year` may be zero, negative or longer than four
// digits.
struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Undoes `daysFromCivil` step by step, so the two have to change together. For 11016 the era is 4
// and `dayOfEra` 146096, which gives year 399 of the era and day 365 of a year starting in March;
// that is month 11 after March and day 29, or 2000-02-29.
CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes the leap days out before dividing by 365. The last term covers only the final day of
    // an era, which would otherwise be counted into a 401st year.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const unsigned month = shifted < 10 ? shifted + 3 : shifted - 9;
    // January and February go back to the calendar year they belong to, which `daysFromCivil` had
    // moved them out of.
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

// 2000 is a leap year and 1900 is not. Year 0 counts as one too, in line with the proleptic
// calendar above.
bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be from 1 to 12, since it indexes the table unchecked. `decodeDate` tests the month
// earlier in the same condition for this reason.
unsigned daysInMonth(std::int64_t year, unsigned month) {
    static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// The moments a four-digit UTC year can write: 0000-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
const std::int64_t earliestDate = daysFromCivil(0, 1, 1) * 86400;
const std::int64_t latestDate = daysFromCivil(9999, 12, 31) * 86400 + 86399;

}  // namespace

// ---- Enumerations ----

std::string_view toString(DisplayMode mode) {
    // These names are written to JSON and read back by `displayModeFromString`, so a renamed or
    // added mode has to be changed in both.
    switch (mode) {
        case DisplayMode::icons:
            return "icons";
        case DisplayMode::thumbnails:
            return "thumbnails";
    }
    return "icons";
}

// The comparison is exact, case included: "Icons" is unknown.
std::optional<DisplayMode> displayModeFromString(std::string_view rawValue) {
    if (rawValue == "icons") return DisplayMode::icons;
    if (rawValue == "thumbnails") return DisplayMode::thumbnails;
    return std::nullopt;
}

// The only list of the action names: `remoteActionFromString` searches through this function, so
// both directions follow a change made here.
std::string_view toString(RemoteAction action) {
    switch (action) {
        case RemoteAction::activate:
            return "activate";
        case RemoteAction::open:
            return "open";
        case RemoteAction::pin:
            return "pin";
        case RemoteAction::unpin:
            return "unpin";
        case RemoteAction::saveAndClose:
            return "saveAndClose";
        case RemoteAction::closeWithoutSaving:
            return "closeWithoutSaving";
        case RemoteAction::addToFolder:
            return "addToFolder";
    }
    return "activate";
}

// An action that is not in `allRemoteActions` could still be written but would not be read back.
std::optional<RemoteAction> remoteActionFromString(std::string_view rawValue) {
    for (const RemoteAction action : allRemoteActions)
        if (toString(action) == rawValue) return action;
    return std::nullopt;
}

// The label for display, taken through `L`; it never goes into JSON, where the name from
// `toString` is used.
std::string title(RemoteAction action) {
    switch (action) {
        case RemoteAction::activate:
            return L("Активировать на Mac");
        case RemoteAction::open:
            return L("Открыть на Mac");
        case RemoteAction::pin:
            return L("Закрепить");
        case RemoteAction::unpin:
            return L("Открепить");
        case RemoteAction::saveAndClose:
            return L("Сохранить и закрыть");
        case RemoteAction::closeWithoutSaving:
            return L("Закрыть без сохранения");
        case RemoteAction::addToFolder:
            return L("Добавить в папку");
    }
    return {};
}

// Names the same action for which `RemoteCommandValidation::rejection` demands `confirmedDiscard`.
// If the two drift apart, a command could be refused with `confirmationRequired` though this
// function asked for no confirmation.
bool requiresConfirmation(RemoteAction action) {
    return action == RemoteAction::closeWithoutSaving;
}

std::string_view toString(ConnectionState state) {
    switch (state) {
        case ConnectionState::offline:
            return "offline";
        case ConnectionState::synchronizing:
            return "synchronizing";
        case ConnectionState::ready:
            return "ready";
    }
    return "offline";
}

// The counterpart of `toString(ConnectionState)`, with its own copy of the names.
std::optional<ConnectionState> connectionStateFromString(std::string_view rawValue) {
    if (rawValue == "offline") return ConnectionState::offline;
    if (rawValue == "synchronizing") return ConnectionState::synchronizing;
    if (rawValue == "ready") return ConnectionState::ready;
    return std::nullopt;
}

// `panel` supplies the state the changes start from: at revision 41 the delta goes from 41 to 42.
// `panel` itself is left as it is, so advancing its revision is up to the caller. The changes are
// taken over as given, without a check against the panel's items. An absent `folders` or
// `displayMode` stays absent, and `encode` then leaves its key out.
WorkspaceDelta WorkspaceDelta::against(std::string deviceID, const RemotePanel& panel,
                                       std::vector<RemoteItem> upsertedItems, std::vector<std::string> removedItemIDs,
                                       std::optional<std::vector<RemoteFolder>> folders,
                                       std::optional<DisplayMode> displayMode) {
    WorkspaceDelta delta;
    delta.protocolVersion = 1;
    delta.deviceID = std::move(deviceID);
    delta.panelID = panel.id;
    delta.runtimeEpoch = panel.runtimeEpoch;
    delta.baseRevision = panel.revision;
    delta.revision = panel.revision + 1;
    delta.upsertedItems = std::move(upsertedItems);
    delta.removedItemIDs = std::move(removedItemIDs);
    delta.folders = std::move(folders);
    delta.displayMode = displayMode;
    return delta;
}

// ---- Dates ----

std::string RemoteJSON::encodeDate(std::int64_t secondsSince1970) {
    // Division rounds toward zero, so a moment before 1970 leaves a negative rest and a day that
    // is one too late. For -1 this gives day 0 and rest -1, corrected to day -1 and rest 86399,
    // which prints as 1969-12-31T23:59:59Z.
    std::int64_t days = secondsSince1970 / 86400;
    std::int64_t rest = secondsSince1970 % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const CivilDate date = civilFromDays(days);
    // Large enough for any 64-bit input: the year then takes at most 12 digits and a sign, and the
    // other parts 16 characters.
    char buffer[48];
    // The year is padded to four digits because `decodeDate` reads it from fixed positions. A rest
    // of 3661 seconds prints as 01:01:01.
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(date.year),
                  date.month, date.day, static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    return buffer;
}

Decoded<std::int64_t> RemoteJSON::decodeDate(std::string_view text) {
    const auto failure = [] { return decodeFailure("expected an internet date-time in whole seconds"); };
    // YYYY-MM-DDTHH:MM:SS then Z or ±hh:mm
    if (text.size() != 20 && text.size() != 25) return failure();
    // Reads exactly `count` digits from `at` and refuses signs and spaces, which the usual number
    // parsers may accept. It does not check the bounds; the length test above ensures that the
    // positions used below exist.
    const auto digits = [&](std::size_t at, std::size_t count, unsigned& out) {
        out = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return true;
    };
    unsigned year, month, day, hour, minute, second;
    if (!digits(0, 4, year) || text[4] != '-' || !digits(5, 2, month) || text[7] != '-' || !digits(8, 2, day) ||
        text[10] != 'T' || !digits(11, 2, hour) || text[13] != ':' || !digits(14, 2, minute) || text[16] != ':' ||
        !digits(17, 2, second))
        return failure();
    // The order matters: `daysInMonth` may only be called once the month is known to be from 1 to
    // 12. A leap second written as 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return failure();
    std::int64_t offset = 0;
    if (text.size() == 20) {
        if (text[19] != 'Z') return failure();
    } else {
        // Positions 19 to 24 exist here because the length is 25. The offset is held in seconds:
        // +05:30 gives 19800 and -05:30 gives -19800.
        unsigned offsetHours, offsetMinutes;
        if ((text[19] != '+' && text[19] != '-') || !digits(20, 2, offsetHours) || text[22] != ':' ||
            !digits(23, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return failure();
        offset = (static_cast<std::int64_t>(offsetHours) * 60 + offsetMinutes) * 60;
        if (text[19] == '-') offset = -offset;
    }
    const std::int64_t local = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    // The offset tells how far local time is ahead of UTC, so it is taken off:
    // 2000-03-01T02:00:00+02:00 is 951876000 - 7200 = 951868800, midnight UTC. This can also move
    // the moment out of the range of years, as with 0000-01-01T00:00:00+01:00, which falls in year
    // -1 and is refused below.
    const std::int64_t moment = local - offset;
    // Encoding writes UTC with a four-digit year; a moment it could not write back is not taken.
    if (moment < earliestDate || moment > latestDate) return failure();
    return moment;
}

// The sorted order gives equal trees the same text, however their members were added;
// `ObjectWriter::finish` keeps to the same order.
std::string RemoteJSON::text(const Json& value) {
    return encodeJson(withKeysSorted(value));
}

// ---- Direct writing ----

RemoteJSON::ObjectWriter& RemoteJSON::ObjectWriter::text(std::string_view key, std::string_view value) {
    // The value is quoted and escaped here because `encoded` puts its argument into the output
    // unchanged.
    return encoded(key, encodedText(value));
}

RemoteJSON::ObjectWriter& RemoteJSON::ObjectWriter::flag(std::string_view key, bool value) {
    return encoded(key, value ? "true" : "false");
}

// Written from the 64-bit integer itself, so large revisions keep all their digits.
RemoteJSON::ObjectWriter& RemoteJSON::ObjectWriter::unsignedInteger(std::string_view key, std::uint64_t value) {
    return encoded(key, std::to_string(value));
}

RemoteJSON::ObjectWriter& RemoteJSON::ObjectWriter::signedInteger(std::string_view key, std::int64_t value) {
    return encoded(key, std::to_string(value));
}

RemoteJSON::ObjectWriter& RemoteJSON::ObjectWriter::uuid(std::string_view key, const Uuid& value) {
    return encoded(key, encodedText(value.uuidString()));
}

RemoteJSON::ObjectWriter& RemoteJSON::ObjectWriter::texts(std::string_view key,
                                                          const std::vector<std::string>& values) {
    std::vector<std::string> elements;
    elements.reserve(values.size());
    for (const auto& value : values) elements.push_back(encodedText(value));
    return encoded(key, encodedArray(elements));
}

// `value` must already be valid JSON text: a bare string passed here would come out without
// quotes. A key added twice is written twice, as nothing looks for duplicates. Returning the
// writer allows the calls to be chained.
RemoteJSON::ObjectWriter& RemoteJSON::ObjectWriter::encoded(std::string_view key, std::string value) {
    members_.emplace_back(key, std::move(value));
    return *this;
}

// Sorts the collected members, so the order in which they were added has no effect on the text.
std::string RemoteJSON::ObjectWriter::finish() {
    // Keys are plain ASCII names, so they need no escaping; string_view compares bytes as unsigned, as the sorted
    // tree does.
    std::sort(members_.begin(), members_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t size = 2;
    // The 4 stands for two quotes, a colon and a comma, and the initial 2 for the braces.
    // `{"a":1}` reserves 8 and uses 7, as the first member has no comma before it.
    for (const auto& [key, value] : members_) size += key.size() + value.size() + 4;
    std::string text;
    text.reserve(size);
    text += '{';
    for (std::size_t index = 0; index < members_.size(); ++index) {
        if (index > 0) text += ',';
        text += '"';
        text += members_[index].first;
        text += "\":";
        text += members_[index].second;
    }
    text += '}';
    return text;
}

std::string RemoteJSON::encodedText(std::string_view value) {
    // Plain printable ASCII without quotes or backslashes is written as it is; anything else the way the JSON
    // library writes it, so both forms agree.
    const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
    });
    // A title in Cyrillic goes this way, since its UTF-8 bytes lie above the plain range, and so
    // does one with a line break or a quote.
    if (!plain) return encodeJson(Json(std::string(value)));
    std::string text;
    text.reserve(value.size() + 2);
    text += '"';
    text += value;
    text += '"';
    return text;
}

// The elements must already be JSON text and are joined as they are: "1" and "2" give `[1,2]`. An
// empty list gives `[]`.
std::string RemoteJSON::encodedArray(const std::vector<std::string>& elements) {
    std::size_t size = 2;
    for (const auto& element : elements) size += element.size() + 1;
    std::string text;
    text.reserve(size);
    text += '[';
    for (std::size_t index = 0; index < elements.size(); ++index) {
        if (index > 0) text += ',';
        text += elements[index];
    }
    text += ']';
    return text;
}

namespace {

// Picks the `encode` overload that fits the element type and keeps the order of the vector.
template <typename T>
std::string encodedEach(const std::vector<T>& values) {
    std::vector<std::string> elements;
    elements.reserve(values.size());
    for (const auto& value : values) elements.push_back(RemoteJSON::encode(value));
    return RemoteJSON::encodedArray(elements);
}

}  // namespace

// The keys and value forms have to match `toJson(const RemoteItem&)`, or the two ways of writing a
// card would differ. The actions are written by name, in the order the item holds them.
std::string RemoteJSON::encode(const RemoteItem& item) {
    std::vector<std::string> actions;
    actions.reserve(item.actions.size());
    for (const RemoteAction action : item.actions) actions.push_back(encodedText(toString(action)));
    return ObjectWriter()
        .text("id", item.id)
        .text("title", item.title)
        .text("applicationName", item.applicationName)
        .text("iconID", item.iconID)
        .texts("folderIDs", item.folderIDs)
        .flag("isActive", item.isActive)
        .flag("isPinned", item.isPinned)
        .flag("isOpen", item.isOpen)
        .encoded("actions", encodedArray(actions))
        .flag("isInAll", item.isInAll)
        .finish();
}

std::string RemoteJSON::encode(const RemoteFolder& folder) {
    return ObjectWriter().text("id", folder.id).text("name", folder.name).finish();
}

std::string RemoteJSON::encode(const RemotePanel& panel) {
    ObjectWriter writer;
    writer.text("id", panel.id)
        .text("name", panel.name)
        .uuid("runtimeEpoch", panel.runtimeEpoch)
        .unsignedInteger("revision", panel.revision)
        .text("displayMode", toString(panel.displayMode));
    // Without a selected folder the key is left out altogether, and `remotePanelFromJson` reads
    // this member as optional.
    if (panel.macSelectedFolderID) writer.text("macSelectedFolderID", *panel.macSelectedFolderID);
    return writer.encoded("folders", encodedEach(panel.folders)).encoded("items", encodedEach(panel.items)).finish();
}

std::string RemoteJSON::encode(const RemoteDevice& device) {
    return ObjectWriter()
        .text("id", device.id)
        .text("name", device.name)
        .flag("isOnline", device.isOnline)
        .encoded("panels", encodedEach(device.panels))
        .finish();
}

std::string RemoteJSON::encode(const WorkspaceDelta& delta) {
    ObjectWriter writer;
    writer.signedInteger("protocolVersion", delta.protocolVersion)
        .text("deviceID", delta.deviceID)
        .text("panelID", delta.panelID)
        .uuid("runtimeEpoch", delta.runtimeEpoch)
        .unsignedInteger("baseRevision", delta.baseRevision)
        .unsignedInteger("revision", delta.revision)
        .encoded("upsertedItems", encodedEach(delta.upsertedItems))
        .texts("removedItemIDs", delta.removedItemIDs);
    // Absent and empty are different things here: absent folders leave the key out, while an empty
    // list is written as `[]` and is read back as a list with nothing in it.
    if (delta.folders) writer.encoded("folders", encodedEach(*delta.folders));
    if (delta.displayMode) writer.text("displayMode", toString(*delta.displayMode));
    return writer.finish();
}

std::string RemoteJSON::encode(const WorkspaceSnapshot& snapshot) {
    return ObjectWriter()
        .signedInteger("protocolVersion", snapshot.protocolVersion)
        .text("accountID", snapshot.accountID)
        .encoded("devices", encodedEach(snapshot.devices))
        .finish();
}

// ---- Strict fields ----

Decoded<std::string> RemoteJSONFields::text(const Json& object, std::string_view key) {
    return requireString(object, key);
}

Decoded<std::optional<std::string>> RemoteJSONFields::optionalText(const Json& object, std::string_view key) {
    return optionalString(object, key);
}

Decoded<bool> RemoteJSONFields::flag(const Json& object, std::string_view key) {
    return requireBool(object, key);
}

Decoded<std::uint64_t> RemoteJSONFields::unsignedInteger(const Json& object, std::string_view key) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    const Json& value = **member;
    // The shared readers take an integral float such as 41.0; a peer's counter must be a JSON integer.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // A value the library holds as signed can still be zero or more; converting it is then exact.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();  // "-0"
    if (value.is_number_integer()) return decodeFailure("key " + quotedKey(key) + " is negative");
    return decodeFailure("key " + quotedKey(key) + " is not an unsigned integer");
}

Decoded<std::int64_t> RemoteJSONFields::signedInteger(const Json& object, std::string_view key) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    const Json& value = **member;
    // Values above 9223372036854775807 are refused, since converting them would turn them into
    // negative numbers.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return decodeFailure("key " + quotedKey(key) + " is out of range");
        return value.get<std::int64_t>();
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return decodeFailure("key " + quotedKey(key) + " is not an integer");
}

Decoded<Uuid> RemoteJSONFields::uuid(const Json& object, std::string_view key) {
    return requireUuid(object, key);
}

// An element that is not a string fails the whole list, with its index in the error.
Decoded<std::vector<std::string>> RemoteJSONFields::texts(const Json& object, std::string_view key) {
    return arrayOf<std::string>(object, key, stringFromJson);
}

Decoded<std::int64_t> RemoteJSONFields::date(const Json& object, std::string_view key) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    if (!(*member)->is_string()) return decodeFailure("key " + quotedKey(key) + " is not a string");
    // `decodeDate` sees only the text, so its failure is given the key here.
    auto moment = RemoteJSON::decodeDate((*member)->get_ref<const std::string&>());
    if (!moment) return failedAt(key, moment);
    return *moment;
}

// ---- Payloads ----

Json toJson(const RemoteItem& item) {
    // The tree form of what `RemoteJSON::encode` writes for the same item; a key changed here has
    // to be changed there and in `remoteItemFromJson`.
    Json json = Json::object();
    json["id"] = item.id;
    json["title"] = item.title;
    json["applicationName"] = item.applicationName;
    json["iconID"] = item.iconID;
    json["folderIDs"] = item.folderIDs;
    json["isActive"] = item.isActive;
    json["isPinned"] = item.isPinned;
    json["isOpen"] = item.isOpen;
    // Actions go out by name, so reordering the enumeration does not change the JSON.
    json["actions"] = arrayJson(item.actions, [](RemoteAction action) { return Json(toString(action)); });
    json["isInAll"] = item.isInAll;
    return json;
}

Json toJson(const RemoteFolder& folder) {
    Json json = Json::object();
    json["id"] = folder.id;
    json["name"] = folder.name;
    return json;
}

Json toJson(const RemotePanel& panel) {
    Json json = Json::object();
    json["id"] = panel.id;
    json["name"] = panel.name;
    json["runtimeEpoch"] = uuidToJson(panel.runtimeEpoch);
    json["revision"] = panel.revision;
    json["displayMode"] = toString(panel.displayMode);
    // The one optional member of a panel; the others are assigned whatever they hold, empty lists
    // included.
    putOptional(json, "macSelectedFolderID", panel.macSelectedFolderID);
    json["folders"] = arrayJson(panel.folders, [](const RemoteFolder& folder) { return toJson(folder); });
    json["items"] = arrayJson(panel.items, [](const RemoteItem& item) { return toJson(item); });
    return json;
}

Json toJson(const RemoteDevice& device) {
    Json json = Json::object();
    json["id"] = device.id;
    json["name"] = device.name;
    json["isOnline"] = device.isOnline;
    json["panels"] = arrayJson(device.panels, [](const RemotePanel& panel) { return toJson(panel); });
    return json;
}

Json toJson(const WorkspaceDelta& delta) {
    Json json = Json::object();
    json["protocolVersion"] = delta.protocolVersion;
    json["deviceID"] = delta.deviceID;
    json["panelID"] = delta.panelID;
    json["runtimeEpoch"] = uuidToJson(delta.runtimeEpoch);
    json["baseRevision"] = delta.baseRevision;
    json["revision"] = delta.revision;
    json["upsertedItems"] = arrayJson(delta.upsertedItems, [](const RemoteItem& item) { return toJson(item); });
    json["removedItemIDs"] = delta.removedItemIDs;
    // Both optional members need a conversion of their own: the folders become an array of objects
    // and the mode becomes its name.
    putOptional(json, "folders", delta.folders, [](const std::vector<RemoteFolder>& folders) {
        return arrayJson(folders, [](const RemoteFolder& folder) { return toJson(folder); });
    });
    putOptional(json, "displayMode", delta.displayMode, [](DisplayMode mode) { return Json(toString(mode)); });
    return json;
}

Json toJson(const WorkspaceSnapshot& snapshot) {
    Json json = Json::object();
    json["protocolVersion"] = snapshot.protocolVersion;
    json["accountID"] = snapshot.accountID;
    json["devices"] = arrayJson(snapshot.devices, [](const RemoteDevice& device) { return toJson(device); });
    return json;
}

Decoded<RemoteItem> remoteItemFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("expected an object");
    namespace F = RemoteJSONFields;
    // The names read below are dereferenced without a check at the end, so a read that fails has
    // to leave the function with its error.
    ZORLAN_READ(id, F::text(value, "id"));
    ZORLAN_READ(title, F::text(value, "title"));
    ZORLAN_READ(applicationName, F::text(value, "applicationName"));
    ZORLAN_READ(iconID, F::text(value, "iconID"));
    ZORLAN_READ(folderIDs, F::texts(value, "folderIDs"));
    ZORLAN_READ(isActive, F::flag(value, "isActive"));
    ZORLAN_READ(isPinned, F::flag(value, "isPinned"));
    ZORLAN_READ(isOpen, F::flag(value, "isOpen"));
    ZORLAN_READ(actions, arrayOf<RemoteAction>(value, "actions", remoteActionFromJson));
    // Written by every Mac that knows it; an older one's cards all belong to the all-cards list.
    ZORLAN_READ(isInAll, optionalBool(value, "isInAll"));
    // The values are matched to the members by position. `isActive`, `isPinned` and `isOpen` have
    // the same type, so swapping two of them would compile and mix up their meaning. A missing
    // `isInAll` becomes true.
    return RemoteItem{std::move(*id),
                      std::move(*title),
                      std::move(*applicationName),
                      std::move(*iconID),
                      std::move(*folderIDs),
                      *isActive,
                      *isPinned,
                      *isOpen,
                      std::move(*actions),
                      isInAll->value_or(true)};
}

Decoded<RemoteFolder> remoteFolderFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("expected an object");
    ZORLAN_READ(id, RemoteJSONFields::text(value, "id"));
    ZORLAN_READ(name, RemoteJSONFields::text(value, "name"));
    return RemoteFolder{std::move(*id), std::move(*name)};
}

namespace {

// `displayModeFromJson` knows only the value, so the key is added to its error here. The member is
// required; `workspaceDeltaFromJson` tests for its presence before calling.
Decoded<DisplayMode> displayModeMember(const Json& object, std::string_view key) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    auto mode = displayModeFromJson(**member);
    if (!mode) return failedAt(key, mode);
    return *mode;
}

}  // namespace

Decoded<RemotePanel> remotePanelFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("expected an object");
    namespace F = RemoteJSONFields;
    ZORLAN_READ(id, F::text(value, "id"));
    ZORLAN_READ(name, F::text(value, "name"));
    ZORLAN_READ(epoch, F::uuid(value, "runtimeEpoch"));
    ZORLAN_READ(revision, F::unsignedInteger(value, "revision"));
    ZORLAN_READ(mode, displayModeMember(value, "displayMode"));
    ZORLAN_READ(selected, F::optionalText(value, "macSelectedFolderID"));
    // One folder or item that fails to decode refuses the whole panel, so a panel is never built
    // with some of its cards missing.
    ZORLAN_READ(folders, arrayOf<RemoteFolder>(value, "folders", remoteFolderFromJson));
    ZORLAN_READ(items, arrayOf<RemoteItem>(value, "items", remoteItemFromJson));
    // Again by position: `id` and `name` are both strings, and the compiler would not notice them
    // exchanged.
    return RemotePanel{std::move(*id),       std::move(*name),    *epoch,           *revision, *mode,
                       std::move(*selected), std::move(*folders), std::move(*items)};
}

Decoded<RemoteDevice> remoteDeviceFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("expected an object");
    ZORLAN_READ(id, RemoteJSONFields::text(value, "id"));
    ZORLAN_READ(name, RemoteJSONFields::text(value, "name"));
    ZORLAN_READ(isOnline, RemoteJSONFields::flag(value, "isOnline"));
    // An empty array is accepted and gives a device without panels; a missing or null member
    // fails.
    ZORLAN_READ(panels, arrayOf<RemotePanel>(value, "panels", remotePanelFromJson));
    return RemoteDevice{std::move(*id), std::move(*name), *isOnline, std::move(*panels)};
}

// Checks that the members are there and have the right type. It does not judge the protocol
// version or whether `revision` follows `baseRevision`; the caller gets both as they were sent.
Decoded<WorkspaceDelta> workspaceDeltaFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("expected an object");
    namespace F = RemoteJSONFields;
    ZORLAN_READ(version, F::signedInteger(value, "protocolVersion"));
    ZORLAN_READ(deviceID, F::text(value, "deviceID"));
    ZORLAN_READ(panelID, F::text(value, "panelID"));
    ZORLAN_READ(epoch, F::uuid(value, "runtimeEpoch"));
    ZORLAN_READ(baseRevision, F::unsignedInteger(value, "baseRevision"));
    ZORLAN_READ(revision, F::unsignedInteger(value, "revision"));
    ZORLAN_READ(upserted, arrayOf<RemoteItem>(value, "upsertedItems", remoteItemFromJson));
    ZORLAN_READ(removed, F::texts(value, "removedItemIDs"));
    WorkspaceDelta delta;
    delta.protocolVersion = *version;
    delta.deviceID = std::move(*deviceID);
    delta.panelID = std::move(*panelID);
    delta.runtimeEpoch = *epoch;
    delta.baseRevision = *baseRevision;
    delta.revision = *revision;
    delta.upsertedItems = std::move(*upserted);
    delta.removedItemIDs = std::move(*removed);
    // A missing key and a null both leave `folders` absent. The test comes first because `arrayOf`
    // treats the member as required. Once present it is read strictly, so a bad folder fails the
    // delta and is not taken for "no change".
    if (const auto found = value.find("folders"); found != value.end() && !found->is_null()) {
        ZORLAN_READ(folders, arrayOf<RemoteFolder>(value, "folders", remoteFolderFromJson));
        delta.folders = std::move(*folders);
    }
    // The same rule as for the folders: missing or null leaves the mode absent, and an unknown
    // mode name is an error.
    if (const auto found = value.find("displayMode"); found != value.end() && !found->is_null()) {
        ZORLAN_READ(mode, displayModeMember(value, "displayMode"));
        delta.displayMode = *mode;
    }
    return delta;
}

// Reads the outermost object, so a failure in any card of any device refuses the whole snapshot.
// `protocolVersion` is returned as sent, without being compared to a supported one.
Decoded<WorkspaceSnapshot> workspaceSnapshotFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("expected an object");
    ZORLAN_READ(version, RemoteJSONFields::signedInteger(value, "protocolVersion"));
    ZORLAN_READ(accountID, RemoteJSONFields::text(value, "accountID"));
    ZORLAN_READ(devices, arrayOf<RemoteDevice>(value, "devices", remoteDeviceFromJson));
    return WorkspaceSnapshot{*version, std::move(*accountID), std::move(*devices)};
}


}  // namespace zorlan
