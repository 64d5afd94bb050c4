#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

#include "ZorlanCore/RemoteCommand.hpp"
#include "ZorlanCore/RemoteWorkspaceModels.hpp"
#include "ZorlanFoundation/Crypto.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// Makes companion commands idempotent: an id runs at most once, a repeat of the same command gets the earlier
// result back, another command under a used id is refused. Kept in memory only. An entry keeps what answering a
// repeat takes (the id, a digest of every field of the command, its expiry and its latest result), never the
// command itself: a full journal of large commands would otherwise hold gigabytes for a day.
class RemoteCommandJournal {
public:
    // An entry lives until this long after its command's expiry.
    static constexpr double retention = 86'400;

    explicit RemoteCommandJournal(std::size_t capacity) : capacity_(capacity) {}

    // What an earlier arrival of this id decided: the stored result when the command is the same in every field,
    // "command_id_reused" when it differs; absent for an unknown id.
    std::optional<CommandResult> previous(const RemoteCommand& command) const;
    // Claims the id with an `accepted` result, after dropping the entries retained past `now`; false when the id
    // is taken or the journal is full.
    bool reserve(const RemoteCommand& command, double now);
    // Replaces the stored result of `command` (the command as it was reserved) while it is interim and the result
    // names only the command's items; anything else is dropped.
    void record(const CommandResult& result, const RemoteCommand& command);

    // A digest of all eleven fields: equal for equal commands, and for different ones only by a SHA-256 collision.
    static Sha256Digest fingerprint(const RemoteCommand& command);

    std::size_t count() const { return entries_.size(); }
    std::size_t capacity() const { return capacity_; }

private:
    struct Entry {
        Sha256Digest fingerprint;
        std::int64_t expiresAt = 0;
        CommandResult result;
    };
    std::unordered_map<Uuid, Entry> entries_;
    std::size_t capacity_;
};

// Whether a command may run against the device as it was last published.
namespace RemoteCommandValidation {
// The longest a command may be valid ahead of the Mac's clock.
inline constexpr double expiryWindow = 30;
inline constexpr std::size_t maxItems = 64;

// The code of the first check the command fails, or absent when it may run. `now` is the wall clock.
std::optional<std::string> rejection(const RemoteCommand& command, const std::optional<RemoteDevice>& device,
                                     double now);
// Only the checks that need no published state (the version and the expiry), which the executor runs before the
// journal takes the command.
std::optional<std::string> formRejection(const RemoteCommand& command, double now);
// Whether the command's items break their limits (none, more than `maxItems`, or one twice): such a command can
// never run, so the intake answers it without rebuilding what it would be judged against.
bool breaksItemLimits(const RemoteCommand& command);
}  // namespace RemoteCommandValidation

// Whether every completed item of a result is among the command's items.
bool namesOnlyItemsOf(const CommandResult& result, const RemoteCommand& command);

}  // namespace zorlan
