/*
 * Checks the translation of interface texts: filling placeholders, looking wordings up in a table,
 * and loading that table from a JSON file or from the file an environment variable names. L takes
 * the Russian wording as its key, replaces it with the table's text if there is one, and then
 * fills in the arguments. The table is shared by the whole process, so the fixture empties it
 * before and after its tests, and readers on other threads must see either the old or the new one.
 */
#include "ZorlanFoundation/Localization.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/Uuid.hpp"

using namespace zorlan;

namespace {

class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        StringTable::clear();
        folder_ = std::filesystem::temp_directory_path() / ("zorlan-l10n-" + Uuid::random().uuidString());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // Emptied again so that a translation installed here cannot leak into later tests that
        // expect the Russian wording.
        StringTable::clear();
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path writeTable(const std::string& contents) {
        const auto path = folder_ / "Localizable.json";
        // The stream is a temporary, closed at the end of this statement, so the contents are
        // written out before a caller loads the path. Earlier contents are replaced.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    std::filesystem::path folder_;
};

// Sets an environment variable for one scope and puts the previous value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) previous_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (previous_)
            ::setenv(name_, previous_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    // Empty means the variable was not set, so the destructor removes it instead of leaving it set
    // to an empty string.
    std::optional<std::string> previous_;
};

}  // namespace

TEST(FormatPositionalTest, FillsPlaceholders) {
    // Positions count from 1, so %2$@ with {3, 10} gives 10. A position without an argument, even
    // one too large for an integer type, becomes empty text; a placeholder that is not understood
    // stays as written. Filling is a single pass: an argument that itself reads %2$@ is copied,
    // not filled.
    const struct {
        const char* name;
        std::string format;
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {"one positional", "Вне колонок: %1$@", {"2"}, "Вне колонок: 2"},
        {"two in order", "Найдено документов: %1$@ из %2$@", {"3", "10"}, "Найдено документов: 3 из 10"},
        {"second named first", "%2$@ documents, %1$@ found", {"3", "10"}, "10 documents, 3 found"},
        {"same placeholder twice", "%1$@ · %1$@", {"a"}, "a · a"},
        {"sequential", "%@ и %@", {"x", "y"}, "x и y"},
        {"percent sign", "100%% за %1$@", {"день"}, "100% за день"},
        {"missing argument is empty", "Окно %1$@ из %2$@", {"1"}, "Окно 1 из "},
        {"no arguments at all", "Выбрано: %1$@", {}, "Выбрано: "},
        {"sequential beyond the arguments", "%@%@%@", {"a"}, "a"},
        {"position zero is empty", "[%0$@]", {"a"}, "[]"},
        {"huge position is empty", "[%99999999999999999999999$@]", {"a"}, "[]"},
        {"multi-digit position", "%10$@", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "десять"}, "десять"},
        {"unknown specifier kept", "%d %s %1$d", {"a"}, "%d %s %1$d"},
        {"incomplete placeholder at the end", "конец %1$", {"a"}, "конец %1$"},
        {"lone percent at the end", "50%", {"a"}, "50%"},
        {"arguments are not expanded again", "%1$@ %2$@", {"%2$@", "b"}, "%2$@ b"},
        {"extra arguments ignored", "%1$@", {"a", "b"}, "a"},
        {"no placeholders", "Готово", {"a"}, "Готово"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments arrive as an initializer list, which cannot be built at run time: spell out the sizes used.
        std::string result;
        const auto& a = c.arguments;
        switch (a.size()) {
            case 0: result = formatPositional(c.format, {}); break;
            case 1: result = formatPositional(c.format, {a[0]}); break;
            case 2: result = formatPositional(c.format, {a[0], a[1]}); break;
            case 10:
                result = formatPositional(c.format, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]});
                break;
            default: FAIL() << "unexpected argument count";
        }
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(LocalizationTest, UsesTheRussianWordingWithoutATable) {
    EXPECT_EQ(L("Вне колонок: %1$@", std::string("2")), "Вне колонок: 2");
    EXPECT_EQ(L("Найдено документов: %1$@ из %2$@", "3", "10"), "Найдено документов: 3 из 10");
    EXPECT_EQ(L("Изменения сохраняются сразу."), "Изменения сохраняются сразу.");
}

TEST_F(LocalizationTest, TranslatesThroughTheTable) {
    StringTable::install({
        {"Вне колонок: %1$@", "Outside columns: %1$@"},
        {"Найдено документов: %1$@ из %2$@", "Of %2$@ documents, %1$@ found"},
        {"Готово", "Done"},
        {"Скидка 100%", "100% off"},
    });
    EXPECT_EQ(L("Вне колонок: %1$@", "2"), "Outside columns: 2");
    EXPECT_EQ(L("Найдено документов: %1$@ из %2$@", "3", "10"), "Of 10 documents, 3 found");
    EXPECT_EQ(L("Готово"), "Done");
    // Without arguments the looked-up text is used as it stands, percent signs included.
    EXPECT_EQ(L("Скидка 100%"), "100% off");
    // A wording missing from the table falls back to itself and still has its arguments filled in.
    EXPECT_EQ(L("Нет в таблице"), "Нет в таблице");
    EXPECT_EQ(L("Нет в таблице: %1$@", "x"), "Нет в таблице: x");
    EXPECT_EQ(StringTable::lookup("Готово"), "Done");
    // Keys match by exact case. lookup reports a miss as nullopt, which L hides by returning the
    // key.
    EXPECT_EQ(StringTable::lookup("готово"), std::nullopt);

    StringTable::clear();
    EXPECT_EQ(L("Готово"), "Готово");
}

TEST_F(LocalizationTest, LoadsATableFile) {
    // The numeric entry is skipped on its own; the two text entries beside it still load.
    StringTable::load(writeTable(R"({"Готово": "Done", "Выбрано: %1$@": "Selected: %1$@", "число": 5})"));
    EXPECT_EQ(L("Готово"), "Done");
    EXPECT_EQ(L("Выбрано: %1$@", "4"), "Selected: 4");
    // A value that is not text is no translation.
    EXPECT_EQ(StringTable::lookup("число"), std::nullopt);
    EXPECT_EQ(L("число"), "число");
}

TEST_F(LocalizationTest, AMissingOrMalformedFileLeavesNoTable) {
    const struct { const char* name; std::optional<std::string> contents; } cases[] = {
        {"missing file", std::nullopt},
        {"not JSON", "{\"Готово\": "},
        {"an array", R"(["Готово", "Done"])"},
        {"trailing garbage", R"({"Готово": "Done"} x)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Installing a table first shows that a failed load clears the old one instead of leaving
        // it in use.
        StringTable::install({{"Готово", "Done"}});
        const auto path = c.contents ? writeTable(*c.contents) : folder_ / "absent.json";
        LogCapture capture;
        StringTable::load(path);
        EXPECT_EQ(L("Готово"), "Готово");
        // One message per failed load; the capture is made anew in each round, so the count does
        // not add up over the cases.
        EXPECT_EQ(capture.messages("Localization").size(), 1u);
        std::filesystem::remove(path);
    }
}

TEST_F(LocalizationTest, LoadsTheDefaultTableFromTheEnvironment) {
    const auto path = writeTable(R"({"Готово": "Done"})");
    {
        const ScopedEnvironment environment("ZORLAN_STRINGS", path.string());
        loadDefaultStringTable();
        EXPECT_EQ(L("Готово"), "Done");
    }
    {
        // The table from the block above is still installed here, so falling back to the Russian
        // wording shows that the variable is read again and the old table dropped.
        const ScopedEnvironment environment("ZORLAN_STRINGS", (folder_ / "absent.json").string());
        LogCapture capture;
        loadDefaultStringTable();
        EXPECT_EQ(L("Готово"), "Готово");
    }
}

TEST_F(LocalizationTest, ReadersSeeWholeTablesWhileTheyAreReplaced) {
    std::atomic<bool> stop = false;
    std::atomic<int> unexpected = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                const auto text = L("Выбрано: %1$@", "1");
                // Depending on the moment, the table is either empty or holds the translation; any
                // other text would mean a reader saw a table half replaced.
                if (text != "Выбрано: 1" && text != "Selected: 1") ++unexpected;
            }
        });
    for (int i = 0; i < 2000; ++i) {
        if (i % 2 == 0)
            StringTable::install({{"Выбрано: %1$@", "Selected: %1$@"}});
        else
            StringTable::clear();
    }
    // Must come before the joins, as the readers loop until they see it.
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(unexpected, 0);
}
