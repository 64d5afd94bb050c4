#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// One document window to close: the card it stands for and what is known of its window.
struct SaveCloseTarget {
    std::uint64_t id = 0;        // the card id; the key of a batch
    std::uint32_t windowID = 0;  // 0: no window
    std::int32_t pid = 0;        // 0: no application
    std::optional<std::string> path;
    bool hasSheet = false;
    std::string title;

    friend bool operator==(const SaveCloseTarget&, const SaveCloseTarget&) = default;
};

enum class DocumentCloseMode { saving, discarding };

// The failures a driver reports; only permissionRequired stops a batch.
enum class SaveCloseFailure { permissionRequired, saveFailed, closeFailed };

std::string toString(SaveCloseFailure failure);

// Why a driver step failed: one of the drivers' own failures, the cancellation of the task, or another error with
// its message (a file error, say).
struct SaveCloseError {
    enum class Kind { failure, cancelled, other };
    Kind kind = Kind::failure;
    SaveCloseFailure failure = SaveCloseFailure::closeFailed;  // meaningful for Kind::failure
    std::string message;

    static SaveCloseError of(SaveCloseFailure failure) { return {Kind::failure, failure, {}}; }
    static SaveCloseError cancellation() { return {Kind::cancelled, SaveCloseFailure::closeFailed, "cancelled"}; }
    static SaveCloseError other(std::string message) {
        return {Kind::other, SaveCloseFailure::closeFailed, std::move(message)};
    }
    bool is(SaveCloseFailure expected) const { return kind == Kind::failure && failure == expected; }

    friend bool operator==(const SaveCloseError&, const SaveCloseError&) = default;
};

template <typename T>
using SaveCloseOutcome = std::expected<T, SaveCloseError>;

struct SaveCloseBatchResult {
    std::vector<std::uint64_t> closed;     // confirmed closes, in processing order
    std::vector<std::uint64_t> remaining;  // everything left open, in processing order
    bool permissionRequired = false;
    bool interrupted = false;

    friend bool operator==(const SaveCloseBatchResult&, const SaveCloseBatchResult&) = default;
};

// A per-application back end of the batch. Every step starts on the main executor and may suspend. A driver that
// only closes with saving leaves the discarding pair alone: it fails with closeFailed, so in a discarding batch its
// targets stay open.
class SaveCloseDriver {
public:
    virtual ~SaveCloseDriver() = default;

    // Readies the document for closing with saving (saves it when needed and checks that it is saved).
    virtual Task<SaveCloseOutcome<void>> prepare(SaveCloseTarget target) = 0;
    // Closes the prepared document; true when the close is confirmed.
    virtual Task<SaveCloseOutcome<bool>> closeSaving(SaveCloseTarget target) = 0;
    virtual Task<SaveCloseOutcome<void>> prepareDiscarding(SaveCloseTarget target);
    virtual Task<SaveCloseOutcome<bool>> closeDiscarding(SaveCloseTarget target);
};

// Saves and closes, or closes without saving, a list of targets one after another through one driver.
namespace SaveCloseBatch {

// Never fails: every distinct target id ends in `closed` or `remaining`. `canOperate` and `progress` are called
// only during the call, on the main executor. Cancelling the calling task interrupts the batch before the next
// target; a driver call under way is never abandoned.
Task<SaveCloseBatchResult> run(std::vector<SaveCloseTarget> targets, SaveCloseDriver& driver, DocumentCloseMode mode,
                               std::function<bool(const SaveCloseTarget&)> canOperate,
                               std::function<void(int done, int total)> progress);

}  // namespace SaveCloseBatch

}  // namespace zorlan
