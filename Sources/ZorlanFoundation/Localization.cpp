/*
 * Translates the program's texts through an optional table held once for the whole process, and
 * fills in their placeholders. Loading builds a complete table before swapping it in, so a lookup
 * on another thread sees either the old table or the new one. A text without an entry falls back
 * to its own wording, so callers work the same with no table at all. Start-up picks the table's
 * source, and a failed load removes the table in use.
 */
#include "ZorlanFoundation/Localization.hpp"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <utility>

#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// Readers take a snapshot of the pointer and search it without holding the lock; a new table replaces the pointer.
struct TableSlot {
    // Guards the pointer only; the table behind it is const and needs no lock.
    std::shared_mutex mutex;
    // Null means that no table is installed.
    std::shared_ptr<const Table> table;
};

TableSlot& tableSlot() {
    static TableSlot slot;
    return slot;
}

void installTable(std::shared_ptr<const Table> table) {
    auto& slot = tableSlot();
    const std::unique_lock lock(slot.mutex);
    slot.table = std::move(table);
}

// The returned copy keeps its table alive even if another thread installs a new one meanwhile.
std::shared_ptr<const Table> currentTable() {
    auto& slot = tableSlot();
    const std::shared_lock lock(slot.mutex);
    return slot.table;
}

const Logger& log() {
    static const Logger logger("com.zorlan.app", "Localization");
    return logger;
}

// A shipped table is small; anything near this size is not one.
constexpr std::size_t maxTableBytes = 16 * 1024 * 1024;

// Accepts ASCII digits only, whatever the locale, and takes negative char values, which
// std::isdigit must not be given.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string formatPositional(std::string_view format, std::initializer_list<std::string_view> arguments) {
    const auto argumentAt = [&](std::size_t index) -> std::string_view {
        // A placeholder beyond the arguments stays empty rather than reading past them.
        return index < arguments.size() ? *(arguments.begin() + index) : std::string_view{};
    };

    std::string out;
    out.reserve(format.size());
    // Counts "%@" placeholders alone; numbered ones do not advance it. With arguments a and b,
    // "%2$@ %@" gives "b a".
    std::size_t nextSequential = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        // A percent sign at the very end has no following character to inspect and is copied.
        if (c != '%' || i + 1 == format.size()) {
            out.push_back(c);
            ++i;
            continue;
        }
        const char next = format[i + 1];
        if (next == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        if (next == '@') {
            out.append(argumentAt(nextSequential++));
            i += 2;
            continue;
        }
        if (isDigit(next)) {
            std::size_t j = i + 1;
            std::size_t position = 0;
            bool tooLarge = false;
            while (j < format.size() && isDigit(format[j])) {
                if (position > arguments.size()) tooLarge = true;  // already past every argument; stop growing
                // The check before this line bounds the growth: with two arguments, "%345$@" reads
                // 3, which is already past 2, so the remaining digits are skipped without
                // overflow.
                if (!tooLarge) position = position * 10 + static_cast<std::size_t>(format[j] - '0');
                ++j;
            }
            if (j + 1 < format.size() && format[j] == '$' && format[j + 1] == '@') {
                // Positions count from 1. "%0$@" is consumed and adds nothing, and the test keeps
                // position - 1 from wrapping around.
                if (!tooLarge && position >= 1) out.append(argumentAt(position - 1));
                i = j + 2;
                continue;
            }
        }
        // Not a placeholder this function knows: kept as written.
        out.push_back(c);
        ++i;
    }
    return out;
}

std::string L(std::string_view text) {
    if (auto entry = StringTable::lookup(text)) return std::move(*entry);
    return std::string(text);
}

std::string L(std::string_view text, std::initializer_list<std::string_view> arguments) {
    // The entry must outlive the call below, which only views its text.
    const auto entry = StringTable::lookup(text);
    return formatPositional(entry ? std::string_view(*entry) : text, arguments);
}

void StringTable::load(const std::filesystem::path& file) {
    auto contents = readFile(file, maxTableBytes);
    if (!contents) {
        // The earlier table is dropped too, so a failed load never leaves old translations in use.
        clear();
        log().error("string table unreadable: " + contents.error().message);
        return;
    }
    auto json = parseJson(*contents);
    if (!json || !json->is_object()) {
        clear();
        log().error("string table malformed: " + file.string());
        return;
    }
    auto table = std::make_shared<Table>();
    for (const auto& [key, value] : json->items())
        if (value.is_string()) table->emplace(key, value.get<std::string>());  // other values are not texts
    installTable(std::move(table));
}

void StringTable::install(std::map<std::string, std::string> entries) {
    installTable(std::make_shared<const Table>(std::make_move_iterator(entries.begin()),
                                               std::make_move_iterator(entries.end())));
}

void StringTable::clear() {
    installTable(nullptr);
}

std::optional<std::string> StringTable::lookup(std::string_view text) {
    const auto table = currentTable();
    if (!table) return std::nullopt;
    // The table's std::less<> lets a string_view be searched for without building a string.
    const auto found = table->find(text);
    if (found == table->end()) return std::nullopt;
    // Returns a copy, as the table may be freed once this snapshot goes.
    return found->second;
}

void loadDefaultStringTable() {
    // A variable set to nothing counts as unset. A path given here is final: if it fails to load,
    // the file beside the executable is not tried.
    if (const char* path = std::getenv("ZORLAN_STRINGS"); path != nullptr && *path != '\0') {
        StringTable::load(path);
        return;
    }
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        StringTable::clear();
        return;
    }
    const auto beside = executable.parent_path() / "Localizable.json";
    // The error_code form does not throw; a failed check counts as no file.
    if (!std::filesystem::exists(beside, error)) {
        StringTable::clear();  // shipping no table is normal: the Russian wording is shown
        return;
    }
    StringTable::load(beside);
}

}  // namespace zorlan
