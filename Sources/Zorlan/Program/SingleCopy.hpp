#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanModeContracts/NativeProcessIdentity.hpp"

namespace zorlan {

// The single running copy on Linux. Each copy listens on a socket of its own, named by its process id, in a folder
// only the user can enter (`$XDG_RUNTIME_DIR/zorlan`, 0700). A second launch finds the copies there, takes their
// start times from the kernel's process records and hands over to the earliest: it sends it one short, fixed message
// and quits once that copy says it took it. The receiving copy reads nothing else and drops anything malformed. A
// socket that refuses the connection is left by a copy that ended (its process id may since belong to another
// process): the launch removes it and tries the next copy. A copy that accepts but answers late runs (stopped in a
// debugger, swapped out): the launch waits for it. Launches take turns through a lock in the folder, so that of
// launches close together exactly one becomes the first copy. Only the copies' own sockets count, never the
// applications of the platform layer (a simulated desktop lists its scenario's).
namespace SingleCopy {

inline constexpr std::string_view folderName = "zorlan";
// Not a process id, so nothing takes it for a copy's socket.
inline constexpr std::string_view lockName = "launch.lock";

// One copy found in the folder; no launch date when the kernel would not tell.
struct Copy {
    std::int32_t pid = 0;
    std::optional<double> launchDate{};  // seconds since 1970

    friend bool operator==(const Copy&, const Copy&) = default;
};

// The copy to hand over to: of the copies other than this one, the earliest (a copy without a launch date counts as
// the earliest), the first listed winning a tie. A copy found at a launch runs already, even one that started after
// this launch: it took the launch lock first. None: this copy is the first.
std::optional<std::int32_t> handOffTarget(std::int32_t ownPID, std::span<const Copy> copies);

// The folder of the copies' sockets under the runtime folder; none without one (then no copy is looked for).
std::optional<std::filesystem::path> socketFolder(const char* runtimeFolder);
// The socket of the copy with this process id.
std::filesystem::path socketPath(const std::filesystem::path& folder, std::int32_t pid);

// Makes the folder when it is missing (0700) and checks it: a real folder (no link), owned by this user, entered by
// no one else. Fails with the reason otherwise; nothing in such a folder is trusted.
std::expected<void, std::string> prepareFolder(const std::filesystem::path& folder);

// The copies whose sockets are in the folder, other than `ownPID`, in process-id order, with their start times;
// `alive` tells whether a process id still runs (a socket left by a copy that ended is skipped). Entries that are
// not a socket named by a decimal process id are ignored, links to a socket too: a copy never makes one.
std::vector<Copy> copiesIn(const std::filesystem::path& folder, std::int32_t ownPID,
                           const NativeProcessIdentity::ProcessInfoQuery& query,
                           const std::function<bool(std::int32_t)>& alive);

// Removes the socket of the copy with this process id when nobody answers on it: only a socket (never a link or
// anything else) that belongs to this user. False when there was no such socket or it could not be removed.
bool removeStaleSocket(const std::filesystem::path& folder, std::int32_t pid);

// Held by a launch from the moment it looks for a running copy until it has handed over or listens on its own
// socket: looking and listening are then one step, and of launches close together exactly one becomes the first copy.
// A lock of the kernel's on a file in the folder, so it goes with its process however that ends.
class LaunchLock {
public:
    // Waits as long as another launch holds the lock; `waiting` is called once when that takes longer than
    // `patience`. Fails with the reason when the lock file cannot be opened or locked.
    static std::expected<LaunchLock, std::string> take(const std::filesystem::path& folder,
                                                       std::chrono::milliseconds patience,
                                                       const std::function<void()>& waiting);

    LaunchLock(LaunchLock&& other) noexcept;
    LaunchLock& operator=(LaunchLock&& other) noexcept;
    ~LaunchLock();

private:
    explicit LaunchLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Whether the argument is a "zorlan:" address a launch forwards to the running copy: at most `maximumURL` bytes of
// printable ASCII.
inline constexpr std::size_t maximumURL = 2048;
bool isProgramURL(std::string_view text);

}  // namespace SingleCopy

// What one copy may tell another: open another instance (the hand-off), or take a "zorlan:" address as its get-URL
// event. Each names the receiving copy's process id; a copy acts only on messages addressed to itself.
struct InstanceMessage {
    enum class Kind { openAnotherInstance, openURL };

    static constexpr std::string_view openAnotherInstanceName = "com.zorlan.app.openAnotherInstance";
    static constexpr std::string_view openURLName = "com.zorlan.app.getURL";
    // No message is longer; a reader stops there.
    static constexpr std::size_t maximumSize = 64 + SingleCopy::maximumURL;
    // A sender ends its message with this byte and waits for the receiver's acknowledgement: a copy that took the
    // message answers these bytes before acting on it, and says nothing to anything it drops.
    static constexpr char terminator = '\n';
    static constexpr std::string_view acknowledgement = "taken\n";

    Kind kind = Kind::openAnotherInstance;
    std::int32_t pid = 0;
    std::string url;  // openURL only

    friend bool operator==(const InstanceMessage&, const InstanceMessage&) = default;

    // One line: the name, the pid in decimal and, for an address, the address, separated by single spaces.
    std::string encoded() const;
    // The message addressed to `ownPID`; none for anything else (unknown names, another pid, extra or missing
    // parts, a pid with a sign or leading zeros, an address that is not the program's, any byte too many).
    static std::optional<InstanceMessage> read(std::string_view bytes, std::int32_t ownPID);
};

namespace SingleCopy {

// What became of a message sent to a copy's socket.
enum class Delivery {
    taken,        // the copy acknowledged it
    refused,      // nothing listens on the socket: a copy that ended left it
    gone,         // no socket there any more
    busy,         // the copy runs but its queue of connections is full
    dropped,      // the copy closed the connection without acknowledging: it ended meanwhile, or would not take it
    unreachable,  // nothing this program can talk to (another kind of socket, not the user's, a path too long)
};

// Sends the message to the socket and waits for the acknowledgement as long as the copy keeps the connection: a copy
// that accepted runs, even when it is stopped or busy for a while, and a copy that ends closes the connection.
// `silent` is called once when no answer has come within `patience`.
Delivery deliver(const std::filesystem::path& socket, const InstanceMessage& message,
                 std::chrono::milliseconds patience, const std::function<void()>& silent);

}  // namespace SingleCopy

}  // namespace zorlan
