#include "Zorlan/Groups/ApplicationGroupStore.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Support/FileTestSupport.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"

namespace zorlan {
namespace {

using testing::TemporaryDirectory;

constexpr const char* groupID = "custom:5F1C6A52-8C4E-4D43-9E61-1B1F9C1E2A10";

std::string file(const std::string& groups, const std::string& assignments, const std::string& extra = "") {
    return R"({"version":1,"groups":)" + groups + R"(,"assignments":)" + assignments +
           R"(,"excludedApplications":["com.example.hidden"])" + extra + "}";
}

TEST(ApplicationGroupStoreTest, ReadsValidFilesAndTurnsReadOnlyOnAnyFault) {
    const std::string group = std::string(R"([{"id":")") + groupID + R"(","name":"Работа"}])";
    const struct {
        const char* name;
        std::string contents;
        bool readable;
    } cases[] = {
        {"valid", file(group, std::string(R"({"com.apple.Safari":")") + groupID + "\"}"), true},
        {"extra members ignored", file("[]", R"({"com.apple.Safari":"word"})", R"(,"later":true)"), true},
        {"version 2", R"({"version":2,"groups":[],"assignments":{},"excludedApplications":[]})", false},
        {"member missing", R"({"version":1,"groups":[],"assignments":{}})", false},
        {"not JSON", "{", false},
        {"built-in id as custom group", file(R"([{"id":"word","name":"x"}])", "{}"), false},
        {"same id twice", file(std::string(R"([{"id":")") + groupID + R"(","name":"a"},{"id":")" + groupID +
                                   R"(","name":"b"}])",
                               "{}"),
         false},
        {"blank name", file(std::string(R"([{"id":")") + groupID + R"(","name":"  \n"}])", "{}"), false},
        {"assignment to unlisted group", file("[]", std::string(R"({"a":")") + groupID + "\"}"), false},
        {"empty bundle id", file("[]", R"({"":"word"})"), false},
        {"custom key without UUID", file("[]", R"({"a":"custom:nope"})"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder;
        const auto path = folder.path() / "ApplicationGroups.json";
        ASSERT_TRUE(writeFileAtomically(path, c.contents).has_value());
        ApplicationGroupStore store(path);
        EXPECT_EQ(store.writable(), c.readable);
        if (c.readable) {
            EXPECT_EQ(store.error.get(), std::nullopt);
            EXPECT_EQ(store.rules->excludedApplications, (std::set<std::string>{"com.example.hidden"}));
        } else {
            EXPECT_EQ(store.error.get(), "Не удалось прочитать группы. Исходный файл сохранён.");
            EXPECT_EQ(store.rules.get(), ApplicationGroupRules{});
            EXPECT_EQ(readFile(path).value(), c.contents);  // the file keeps its contents
            EXPECT_FALSE(std::filesystem::exists(backupPath(path)));
        }
    }
}

TEST(ApplicationGroupStoreTest, AMissingFileIsEmptyAndWritable) {
    TemporaryDirectory folder;
    ApplicationGroupStore store(folder.path() / "Zorlan" / "ApplicationGroups.json");
    EXPECT_TRUE(store.writable());
    EXPECT_EQ(store.rules.get(), ApplicationGroupRules{});
    EXPECT_TRUE(folder.entries().empty());  // nothing is written until a change is saved
}

}  // namespace
}  // namespace zorlan
