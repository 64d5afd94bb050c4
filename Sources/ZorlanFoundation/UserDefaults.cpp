/*
 * Keeps named sets of JSON settings in memory and backs those that have a path with one file each.
 * A process-wide registry hands out the stores under its own lock, so callers asking for the same
 * name share one object. Reads copy a value out under the store's mutex and check its type on the
 * copy. Changes update the memory first, raise a generation counter and arrange at most one
 * pending write, which flush() later carries out from a snapshot. The test guard at the end swaps
 * the registry's whole state out and back in.
 */
#include "ZorlanFoundation/UserDefaults.hpp"

#include <functional>
#include <utility>

#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/Base64.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

namespace fs = std::filesystem;

namespace {

// The longest suite name whose file ("<name>.json") and that file's backup still fit in a file name.
constexpr std::size_t maxSuiteNameBytes = 255 - std::string_view(".json.backup").size();

// The ".." test refuses it anywhere in the name, so "a..b" fails as well.
bool isValidSuiteName(std::string_view name) {
    if (name.empty() || name == UserDefaults::standardSuiteName || name.size() > maxSuiteNameBytes) return false;
    if (name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos) return false;
    for (const char c : name) {
        // Where char is signed, the bytes of non-ASCII UTF-8 text are negative and would count as
        // control characters without the cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

fs::path fileFor(const fs::path& folder, std::string_view suiteName) {
    return folder / (std::string(suiteName) + ".json");
}

// Where stores come from: the real preferences folder, memory (tests), or a test's own folder.
struct Registry {
    // Held while a store is looked up and opened, so two threads asking for one new suite cannot
    // end up with two stores writing the same file.
    std::mutex mutex;
    std::shared_ptr<UserDefaults> standard;
    std::optional<fs::path> directory;  // set by a test guard
    bool inMemory = false;              // set by a test guard without a folder
    // Keyed by file path for persisted suites, so a changed ZORLAN_HOME gives the suite of the new folder.
    std::map<std::string, std::shared_ptr<UserDefaults>, std::less<>> suites;
};

// Built on first use, so code that runs during static initialisation can already ask for a store.
Registry& registry() {
    static Registry instance;
    return instance;
}

// Settings name the user's documents and folders, so their files are private from the moment they exist.
const AtomicWriteOptions privateFile{.fileMode = fs::perms::owner_read | fs::perms::owner_write,
                                     .folderMode = fs::perms::owner_all};

const Logger& logger() {
    static const Logger instance("com.zorlan.app", "UserDefaults");
    return instance;
}

// requireInt looks up a member by name, so the bare value is wrapped in a one-member object first.
std::optional<std::int64_t> integralNumber(const Json& value) {
    auto result = requireInt(Json{{"value", value}}, "value");
    if (!result) return std::nullopt;
    return *result;
}

}  // namespace

UserDefaults::UserDefaults(std::string suiteName, std::optional<fs::path> file)
    : suiteName_(std::move(suiteName)), file_(std::move(file)) {}

// Never gives null, which standard() relies on when it dereferences the result: a refused file is
// answered with an empty store whose writable_ is false, and flush() then returns before touching
// the disk.
std::shared_ptr<UserDefaults> UserDefaults::makeStandard(std::optional<fs::path> file) {
    if (!file) return inMemory();
    if (auto store = persisted(std::string(standardSuiteName), *file)) return store;
    // The program must have a standard store, but an unreadable file may be the user's only copy of the settings.
    std::shared_ptr<UserDefaults> store(new UserDefaults(std::string(standardSuiteName), *file));
    store->writable_ = false;
    return store;
}

UserDefaults& UserDefaults::standard() {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (!shared.standard) {
        if (shared.inMemory)
            shared.standard = makeStandard(std::nullopt);
        else
            shared.standard =
                makeStandard(fileFor(shared.directory.value_or(preferencesDirectory()), standardSuiteName));
    }
    return *shared.standard;
}

std::shared_ptr<UserDefaults> UserDefaults::suite(std::string_view suiteName) {
    if (!isValidSuiteName(suiteName)) return nullptr;
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);

    std::optional<fs::path> file;
    if (!shared.inMemory) file = fileFor(shared.directory.value_or(preferencesDirectory()), suiteName);
    // An in-memory suite has no path and is keyed by its plain name.
    const std::string cacheKey = file ? file->string() : std::string(suiteName);
    if (const auto cached = shared.suites.find(cacheKey); cached != shared.suites.end()) return cached->second;

    auto store = file ? persisted(std::string(suiteName), *file) : inMemory(std::string(suiteName));
    // A refusal is not cached, so the next request for that name tries the file again.
    if (store) shared.suites.emplace(cacheKey, store);
    return store;
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory(std::string suiteName) {
    return std::shared_ptr<UserDefaults>(new UserDefaults(std::move(suiteName), std::nullopt));
}

std::shared_ptr<UserDefaults> UserDefaults::persisted(std::string suiteName, fs::path file) {
    // The constructor is private, which rules out std::make_shared. If the store is refused below,
    // its destructor writes nothing, because both generation counters are still 0.
    std::shared_ptr<UserDefaults> store(new UserDefaults(std::move(suiteName), file));
    // Said once, when the store is refused: the file stays as it is, and its settings live in memory meanwhile.
    const auto refuse = [&](std::string_view reason) -> std::shared_ptr<UserDefaults> {
        logger().error("cannot read the settings of \"" + store->suiteName_ + "\" (" + std::string(reason) +
                       "); their file is left as it is and changes are not saved");
        return nullptr;
    };
    auto contents = readFile(file);
    if (!contents) {
        // A missing file is the normal first run: the store starts empty, and its file is first
        // written after a change.
        if (contents.error().kind != FileError::Kind::notFound) return refuse(contents.error().message);
        removeLeftoverTemporaryFiles(file);
        return store;
    }
    // Only a store that opens cleans up: beside a file that cannot be read, a complete temporary file may be the
    // last good copy of the settings.
    auto parsed = parseJson(*contents);
    // Valid JSON such as [1, 2] is refused too, since values are looked up by key.
    if (!parsed || !parsed->is_object()) return refuse(file.string() + ": not a JSON object");
    store->values_ = std::move(*parsed);
    removeLeftoverTemporaryFiles(file);
    return store;
}

std::optional<Json> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    // Returns a copy, so the typed readers can inspect it after the lock is released while other
    // threads change the store.
    return *found;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    const auto value = object(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
    const auto value = object(key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
    const auto value = object(key);
    if (!value || !value->is_number()) return std::nullopt;
    return integralNumber(*value);
}

std::optional<double> UserDefaults::number(std::string_view key) const {
    const auto value = object(key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(std::string_view key) const {
    const auto value = object(key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(value->size());
    for (const auto& element : *value) {
        // One wrong element rejects the whole array: ["a", 1] gives nothing rather than ["a"]. An
        // empty array gives an empty list.
        if (!element.is_string()) return std::nullopt;
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

std::optional<std::vector<std::uint8_t>> UserDefaults::data(std::string_view key) const {
    const auto text = string(key);
    if (!text) return std::nullopt;
    return base64Decode(*text);
}

bool UserDefaults::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

std::vector<std::string> UserDefaults::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    names.reserve(values_.size());
    for (const auto& [key, value] : values_.items()) names.push_back(key);
    return names;
}

bool UserDefaults::set(std::string_view key, Json value) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier value whatever its type. Storing an equal value still counts as a
    // change and leads to a write.
    values_[std::string(key)] = std::move(value);
    return changedLocked();
}

bool UserDefaults::setData(std::string_view key, const std::vector<std::uint8_t>& bytes) {
    return set(key, base64Encode(bytes));
}

bool UserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    // An absent key raises no generation and arranges no write; the result only reports whether
    // the store is able to save.
    if (values_.erase(std::string(key)) == 0) return !file_ || (writable_ && !lastWriteFailed_);  // nothing changed
    return changedLocked();
}

namespace {

// The write of a turn's changes, posted to the main executor. Dropped unrun (its executor went away first), it
// lets the store arrange the next write afresh; the store still writes on synchronize() and when it goes.
struct FlushTicket {
    std::weak_ptr<UserDefaults> store;
    // A callback because the store's members are private: the lambda is made inside a UserDefaults
    // method and so has access to them.
    std::function<void(UserDefaults&)> unscheduled;
    bool used = false;
    ~FlushTicket() {
        if (used) return;
        if (const auto alive = store.lock()) unscheduled(*alive);
    }
};

}  // namespace

// The result reflects the last finished write, not the one arranged here, so the first change
// after the disk fills up can still report true.
bool UserDefaults::changedLocked() {
    ++generation_;
    if (!file_) return true;
    if (!writable_) return false;
    if (!flushScheduled_) {
        flushScheduled_ = true;
        // A queued write holds no strong reference and so does not prolong the store's life; if
        // the store goes first, its destructor does the writing.
        std::weak_ptr<UserDefaults> weak = weak_from_this();
        auto write = [weak] {
            BackgroundExecutor::current().submit([weak] {
                if (const auto store = weak.lock()) store->flush();
            });
        };
        if (MainExecutor::hasCurrent()) {
            // Shared, so copies of the posted callable refer to one ticket and its destructor runs
            // only when the last copy is gone.
            auto ticket = std::make_shared<FlushTicket>();
            ticket->store = weak;
            ticket->unscheduled = [](UserDefaults& store) {
                std::lock_guard relock(store.mutex_);
                store.flushScheduled_ = false;
            };
            // After the turn: every change of the turn goes into the one write.
            MainExecutor::current().post([ticket, write] {
                ticket->used = true;
                write();
            });
        } else {
            write();
        }
    }
    return !lastWriteFailed_;
}

bool UserDefaults::flush() {
    if (!file_) return true;
    if (!writable_) return false;
    // Taken before mutex_ and kept through the write. Code that took the two in the opposite order
    // could deadlock with this.
    std::lock_guard fileLock(fileMutex_);
    std::string contents;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // Cleared under the same lock as the snapshot, so a change made after it arranges a write
        // of its own.
        flushScheduled_ = false;
        // Nothing has changed since the last successful write, as when synchronize() ran ahead of
        // a queued flush.
        if (generation_ == writtenGeneration_) return !lastWriteFailed_;
        generation = generation_;
        contents = encodeJson(values_, 2) + "\n";
    }
    // mutex_ is free by now, so readers and writers of settings do not wait for the disk.
    const auto written = writeFileAtomically(*file_, contents, privateFile);
    ++writeCount_;
    if (!written) {
        // writtenGeneration_ stays behind, so the next flush sees unsaved changes and tries again.
        lastWriteFailed_ = true;
        logger().error("could not save \"" + suiteName_ + "\": " + written.error().message);
        return false;
    }
    // Records the snapshot's number, not the current one: if change 4 arrives while snapshot 3 is
    // being written, 3 is stored and the next flush still writes change 4.
    writtenGeneration_ = generation;
    lastWriteFailed_ = false;
    return true;
}

bool UserDefaults::synchronize() { return flush(); }

// By now the weak references of queued writes no longer lock, so this is the last chance to save.
// An in-memory or unwritable store returns at once.
UserDefaults::~UserDefaults() { flush(); }

// ---- Test guard ----

struct ScopedStandardDefaults::Saved {
    std::shared_ptr<UserDefaults> standard;
    std::optional<fs::path> directory;
    bool inMemory = false;
    std::map<std::string, std::shared_ptr<UserDefaults>, std::less<>> suites;
};

// The replaced stores stay alive in saved_, so references obtained earlier from standard() remain
// valid. Without a directory, inMemory becomes true and new suites get no file.
ScopedStandardDefaults::ScopedStandardDefaults(std::optional<fs::path> directory) : saved_(std::make_unique<Saved>()) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    saved_->standard = std::exchange(shared.standard, nullptr);
    saved_->directory = std::exchange(shared.directory, directory);
    saved_->inMemory = std::exchange(shared.inMemory, !directory.has_value());
    saved_->suites = std::exchange(shared.suites, {});
    shared.standard = UserDefaults::makeStandard(
        directory ? std::optional<fs::path>(fileFor(*directory, UserDefaults::standardSuiteName)) : std::nullopt);
}

// Puts back exactly what the constructor found, so nested guards must end in reverse order.
// References to the guard's own standard store must not be used afterwards, as the registry drops
// it here.
ScopedStandardDefaults::~ScopedStandardDefaults() {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.standard = std::move(saved_->standard);
    shared.directory = std::move(saved_->directory);
    shared.inMemory = saved_->inMemory;
    shared.suites = std::move(saved_->suites);
}

UserDefaults& ScopedStandardDefaults::standard() {
    return UserDefaults::standard();
}

}  // namespace zorlan
