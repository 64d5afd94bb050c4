#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan {

// The program's user-visible texts are written in Russian; the Russian wording is also the key of the optional
// string table, which may translate it. Arguments fill positional placeholders "%1$@", "%2$@", … in the order the
// looked-up text names them; "%%" is a literal percent sign.

// Looks `text` up and returns the entry, or `text` itself when there is none.
std::string L(std::string_view text);
// Looks up and fills placeholders with `arguments` (all strings; callers format numbers as plain digits).
std::string L(std::string_view text, std::initializer_list<std::string_view> arguments);
template <typename... Args>
    requires(sizeof...(Args) > 0)
std::string L(std::string_view text, const Args&... arguments) {
    return L(text, {std::string_view(arguments)...});
}

// Fills placeholders of an already looked-up format: "%n$@" takes the n-th argument wherever it stands, "%@" the next
// one in order, "%%" is a percent sign. A placeholder with no argument is left empty; any other "%" is kept as is.
std::string formatPositional(std::string_view format, std::initializer_list<std::string_view> arguments);

// The string table in use: a JSON object mapping Russian wording to translation. The program loads it from
// $ZORLAN_STRINGS when set, else from "Localizable.json" beside the executable, when present.
class StringTable {
public:
    static void load(const std::filesystem::path& file);  // a missing or malformed file leaves no table
    static void install(std::map<std::string, std::string> entries);
    static void clear();
    static std::optional<std::string> lookup(std::string_view text);
};

// Program start-up: loads $ZORLAN_STRINGS when set, else "Localizable.json" beside the executable when present,
// else leaves no table.
void loadDefaultStringTable();

}  // namespace zorlan
