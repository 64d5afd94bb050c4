#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanFoundation/Json.hpp"

namespace zorlan {

// A preferences store: the standard one of the program, or a named suite ("com.varnel.app.workspace.2"). Values are
// JSON values; typed reads give nothing for a missing key or for a value of another type, as the Parts expect.
// Persisted stores keep one JSON object per suite in a file, readable by its owner only; in-memory stores (tests)
// keep it in memory only.
//
// Writing a persisted store is coalesced: the changes made during one turn of the main executor reach the disk in
// one write, made off the main thread (on the background executor) after the turn, through the atomic file
// helper. Writes land in the order of the changes, each with everything changed before it, so a crash loses at
// most the changes of the last turn and never leaves a torn file. Without a main executor the write is handed to
// the background executor at once. `synchronize()` writes what is pending and waits for it; a store being
// destroyed (at exit, for the shared ones) does the same. A failed write is logged (category "UserDefaults") and
// retried with the next change or `synchronize()`.
class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
public:
    static constexpr std::string_view standardSuiteName = "com.zorlan.app";

    // The process-wide standard store (persisted under preferencesDirectory()). When its file is there but cannot be
    // read, the store keeps its values in memory only and never writes over the file. Tests replace it with
    // ScopedStandardDefaults.
    static UserDefaults& standard();

    // A named suite. Returns null when the name is empty, is the standard suite's name, or holds characters that
    // could not name a file (path separators, "..", control characters, more than 243 bytes, so that the file and
    // its backup fit a file name), or when its file exists but cannot be read. Suites are shared: asking twice for
    // a name gives the same store.
    static std::shared_ptr<UserDefaults> suite(std::string_view suiteName);

    // A store that lives in memory only.
    static std::shared_ptr<UserDefaults> inMemory(std::string suiteName = std::string(standardSuiteName));
    // A store persisted at `file` (read now if it exists). Null, with the path and the reason logged, when anything
    // but "no such file" keeps it from being read (an unreadable folder, a folder or a pipe in its place) or it is
    // not a JSON object.
    // Opening removes the temporary files that writes of `file` killed midway left behind.
    static std::shared_ptr<UserDefaults> persisted(std::string suiteName, std::filesystem::path file);

    const std::string& suiteName() const { return suiteName_; }

    std::optional<Json> object(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    // Integers only; a fractional number gives nothing.
    std::optional<std::int64_t> integer(std::string_view key) const;
    // Any number.
    std::optional<double> number(std::string_view key) const;
    // An array whose every element is a string; otherwise nothing.
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const;
    std::optional<std::vector<std::uint8_t>> data(std::string_view key) const;  // stored as base64 text
    bool contains(std::string_view key) const;
    std::vector<std::string> keys() const;

    // The value is kept in memory at once and written after the turn. A write returns false when the store cannot
    // save: its file could not be read (it is left alone), or its last write failed.
    bool set(std::string_view key, Json value);
    bool setData(std::string_view key, const std::vector<std::uint8_t>& bytes);
    bool remove(std::string_view key);

    // Writes pending changes now, on the calling thread, after any write already under way. Returns whether the
    // file holds every change (true for in-memory stores).
    bool synchronize();
    // How many times the file has been written (failed attempts included).
    std::size_t writeCount() const { return writeCount_.load(); }

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

private:
    UserDefaults(std::string suiteName, std::optional<std::filesystem::path> file);
    // The standard store at `file` (in memory without one); an unreadable file gives a store that leaves it alone.
    static std::shared_ptr<UserDefaults> makeStandard(std::optional<std::filesystem::path> file);
    // Callers hold mutex_: notes a change and arranges its write; returns what set() reports.
    bool changedLocked();
    bool flush();

    std::string suiteName_;
    std::optional<std::filesystem::path> file_;
    // False when the file exists but could not be read: it is left as it is and writes stay in memory.
    bool writable_ = true;
    mutable std::mutex mutex_;
    Json values_ = Json::object();
    std::uint64_t generation_ = 0;  // changes so far
    bool flushScheduled_ = false;
    // Held for a whole write, so writes never overlap and land in order.
    std::mutex fileMutex_;
    std::uint64_t writtenGeneration_ = 0;  // under fileMutex_
    std::atomic<bool> lastWriteFailed_{false};
    std::atomic<std::size_t> writeCount_{0};

    friend class ScopedStandardDefaults;
};

// Replaces the standard store and forgets the cached suites for the lifetime of the guard; suites created while it
// lives are in memory (or under `directory` when one is given). Tests only.
class ScopedStandardDefaults {
public:
    explicit ScopedStandardDefaults(std::optional<std::filesystem::path> directory = std::nullopt);
    ~ScopedStandardDefaults();
    ScopedStandardDefaults(const ScopedStandardDefaults&) = delete;
    ScopedStandardDefaults& operator=(const ScopedStandardDefaults&) = delete;
    UserDefaults& standard();

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace zorlan
