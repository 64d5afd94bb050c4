#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Uuid.hpp"

// What a Mac publishes to the phone and tablet companion, in protocol version 1, and the one set of JSON rules every
// payload of that link follows. Plain values: the publisher builds them, the workspace state versions them, the relay
// moves their text.
namespace zorlan {

// A panel's card view on the Mac; only a panel in the icons view publishes folders and cards and takes commands.
enum class DisplayMode { icons, thumbnails };

std::string_view toString(DisplayMode mode);
// Exactly the raw values, letter case included.
std::optional<DisplayMode> displayModeFromString(std::string_view rawValue);

// What the companion may ask the Mac to do with a card.
enum class RemoteAction { activate, open, pin, unpin, saveAndClose, closeWithoutSaving, addToFolder };

inline constexpr std::array<RemoteAction, 7> allRemoteActions = {
    RemoteAction::activate,    RemoteAction::open,         RemoteAction::pin,
    RemoteAction::unpin,       RemoteAction::saveAndClose, RemoteAction::closeWithoutSaving,
    RemoteAction::addToFolder,
};

std::string_view toString(RemoteAction action);
std::optional<RemoteAction> remoteActionFromString(std::string_view rawValue);
// The action's name for people, through the string table.
std::string title(RemoteAction action);
// Only a close that may lose unsaved changes needs the user's confirmation on the companion.
bool requiresConfirmation(RemoteAction action);

// One card of a panel.
struct RemoteItem {
    std::string id;
    std::string title;
    std::string applicationName;
    std::string iconID;
    std::vector<std::string> folderIDs;
    bool isActive = false;
    bool isPinned = false;
    bool isOpen = false;
    std::vector<RemoteAction> actions;
    bool isInAll = true;  // false for a card that is only an entry of folders

    friend bool operator==(const RemoteItem&, const RemoteItem&) = default;
};

// One saved folder of a panel.
struct RemoteFolder {
    std::string id;
    std::string name;

    friend bool operator==(const RemoteFolder&, const RemoteFolder&) = default;
};

// One panel instance of the Mac.
struct RemotePanel {
    std::string id;
    std::string name;
    Uuid runtimeEpoch;
    std::uint64_t revision = 0;
    DisplayMode displayMode = DisplayMode::icons;
    std::optional<std::string> macSelectedFolderID;  // absent while the Mac shows all cards
    std::vector<RemoteFolder> folders;
    std::vector<RemoteItem> items;

    friend bool operator==(const RemotePanel&, const RemotePanel&) = default;
};

// One Mac.
struct RemoteDevice {
    std::string id;
    std::string name;
    bool isOnline = true;
    std::vector<RemotePanel> panels;

    friend bool operator==(const RemoteDevice&, const RemoteDevice&) = default;
};

// The change of one panel from one revision to the next. A change of the panel's name or selected folder is not a
// delta's to carry: that goes out as a whole device.
struct WorkspaceDelta {
    std::int64_t protocolVersion = 1;
    std::string deviceID;
    std::string panelID;
    Uuid runtimeEpoch;
    std::uint64_t baseRevision = 0;
    std::uint64_t revision = 0;
    std::vector<RemoteItem> upsertedItems;             // in the panel's new order
    std::vector<std::string> removedItemIDs;           // in the panel's previous order
    std::optional<std::vector<RemoteFolder>> folders;  // absent when the folders did not change
    std::optional<DisplayMode> displayMode;            // absent when the view did not change

    // A delta against `panel`: its id and epoch, from its revision to the next. A panel at the largest revision
    // has no successor; the revision then wraps to 0, which the workspace state never lets happen (a revision grows
    // by one per published change within one run).
    static WorkspaceDelta against(std::string deviceID, const RemotePanel& panel, std::vector<RemoteItem> upsertedItems,
                                  std::vector<std::string> removedItemIDs,
                                  std::optional<std::vector<RemoteFolder>> folders = std::nullopt,
                                  std::optional<DisplayMode> displayMode = std::nullopt);

    friend bool operator==(const WorkspaceDelta&, const WorkspaceDelta&) = default;
};

// The account-wide view of the companion side; the Mac never builds or sends one.
struct WorkspaceSnapshot {
    std::int64_t protocolVersion = 1;
    std::string accountID;
    std::vector<RemoteDevice> devices;

    friend bool operator==(const WorkspaceSnapshot&, const WorkspaceSnapshot&) = default;
};

// The companion's view of its link. The Mac neither sets nor sends it; it has no JSON form.
enum class ConnectionState { offline, synchronizing, ready };

std::string_view toString(ConnectionState state);
std::optional<ConnectionState> connectionStateFromString(std::string_view rawValue);

// Limits a published copy obeys; the coding itself checks none of them.
namespace RemoteLimits {
inline constexpr std::size_t panelsPerDevice = 16;
inline constexpr std::size_t foldersPerPanel = 256;
inline constexpr std::size_t cardsPerPanel = 1024;
inline constexpr std::size_t displayTextCharacters = 256;
inline constexpr std::size_t payloadBytes = 2'097'152;  // an encoded payload the Mac sends
inline constexpr std::size_t commandBytes = 65'536;     // a command text the Mac takes
}  // namespace RemoteLimits

// The JSON coding of every payload of the link. Encoding: one compact object per value, keys sorted by byte value
// at every level, raw UTF-8, absent optionals left out, integers exact, UUIDs in upper case. Decoding is strict and
// never throws: a required key missing or null, a value of the wrong JSON type (a number where a Boolean belongs,
// a revision written 41.0 or "41"), a malformed UUID or date, or an unknown enumeration text anywhere fails the
// whole payload. Unknown keys are ignored.
namespace RemoteJSON {
// Peers' text is limited before and while parsing.
inline constexpr JsonLimits limits{RemoteLimits::payloadBytes, 64};

// A point in time in whole seconds since 1970, as "2025-03-01T09:00:30Z".
std::string encodeDate(std::int64_t secondsSince1970);
// "YYYY-MM-DDTHH:MM:SS" with "Z" or a "+hh:mm"/"-hh:mm" offset; fractions of a second, other forms and moments
// outside the years 0000 to 9999 in UTC are refused.
Decoded<std::int64_t> decodeDate(std::string_view text);

// The compact, key-sorted text of an encoded value.
std::string text(const Json& value);
}  // namespace RemoteJSON

Json toJson(const RemoteItem& item);
Json toJson(const RemoteFolder& folder);
Json toJson(const RemotePanel& panel);
Json toJson(const RemoteDevice& device);
Json toJson(const WorkspaceDelta& delta);
Json toJson(const WorkspaceSnapshot& snapshot);

Decoded<RemoteItem> remoteItemFromJson(const Json& value);
Decoded<RemoteFolder> remoteFolderFromJson(const Json& value);
Decoded<RemotePanel> remotePanelFromJson(const Json& value);
Decoded<RemoteDevice> remoteDeviceFromJson(const Json& value);
Decoded<WorkspaceDelta> workspaceDeltaFromJson(const Json& value);
Decoded<WorkspaceSnapshot> workspaceSnapshotFromJson(const Json& value);

namespace RemoteJSON {
// One object's members, written in the byte order of their keys whatever order they are added in, straight to text:
// a publish cycle encodes thousands of cards, and building a tree, sorting a copy of it and then writing it costs
// several times more. `text(toJson(value))` is the reference form it must match byte for byte. Keys are field
// names written as literals: the writer keeps views of them, and they need no escaping.
class ObjectWriter {
public:
    ObjectWriter& text(std::string_view key, std::string_view value);
    ObjectWriter& flag(std::string_view key, bool value);
    ObjectWriter& unsignedInteger(std::string_view key, std::uint64_t value);
    ObjectWriter& signedInteger(std::string_view key, std::int64_t value);
    ObjectWriter& uuid(std::string_view key, const Uuid& value);
    ObjectWriter& texts(std::string_view key, const std::vector<std::string>& values);
    // A member whose value is already JSON text.
    ObjectWriter& encoded(std::string_view key, std::string value);
    std::string finish();

private:
    std::vector<std::pair<std::string_view, std::string>> members_;
};

// A JSON string as the encoder writes it: raw UTF-8, invalid sequences replaced.
std::string encodedText(std::string_view value);
// A JSON array of already encoded elements.
std::string encodedArray(const std::vector<std::string>& elements);

// The payload's text.
std::string encode(const RemoteItem& item);
std::string encode(const RemoteFolder& folder);
std::string encode(const RemotePanel& panel);
std::string encode(const RemoteDevice& device);
std::string encode(const WorkspaceDelta& delta);
std::string encode(const WorkspaceSnapshot& snapshot);

// Parses a peer's text (within `limits`) and decodes it with `fromJson`.
template <typename T>
Decoded<T> decode(std::string_view body, Decoded<T> (*fromJson)(const Json&)) {
    auto json = parseJson(body, limits);
    if (!json) return std::unexpected(json.error());
    return fromJson(*json);
}
}  // namespace RemoteJSON

// Strict readers the payloads share with the commands: each refuses what its field cannot hold exactly.
namespace RemoteJSONFields {
Decoded<std::string> text(const Json& object, std::string_view key);
Decoded<std::optional<std::string>> optionalText(const Json& object, std::string_view key);
Decoded<bool> flag(const Json& object, std::string_view key);
// A JSON integer (never a float, never a string) in 0 … 2^64 − 1.
Decoded<std::uint64_t> unsignedInteger(const Json& object, std::string_view key);
// A JSON integer in the signed 64-bit range.
Decoded<std::int64_t> signedInteger(const Json& object, std::string_view key);
Decoded<Uuid> uuid(const Json& object, std::string_view key);
Decoded<std::vector<std::string>> texts(const Json& object, std::string_view key);
Decoded<std::int64_t> date(const Json& object, std::string_view key);
}  // namespace RemoteJSONFields

}  // namespace zorlan
