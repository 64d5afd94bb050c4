/*
 * Checks how the store of group rules reads, changes and saves its JSON file, using real files in
 * temporary folders. A store reads its file in the constructor: a missing file gives empty rules,
 * while a faulty or unreachable one makes the store read-only with an error text. Changes go
 * through update, which runs a function on the rules and answers whether the result stands; equal
 * rules cost no write, and a changed set goes to disk with the previous file kept as a backup. The
 * tests compare rules, error text and the text on disk, which must agree after success and failure
 * alike.
 */
#include "Zorlan/Groups/ApplicationGroupStore.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "Support/FileTestSupport.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"

namespace zorlan {
namespace {

using testing::TemporaryDirectory;

constexpr const char* groupID = "custom:5F1C6A52-8C4E-4D43-9E61-1B1F9C1E2A10";

// Groups and assignments are pasted in as raw JSON, so a case can supply faulty parts. extra goes
// right before the closing brace and must bring its own leading comma: with ,"later":true the
// object ends in "excludedApplications":["com.example.hidden"],"later":true}.
std::string file(const std::string& groups, const std::string& assignments, const std::string& extra = "") {
    return R"({"version":1,"groups":)" + groups + R"(,"assignments":)" + assignments +
           R"(,"excludedApplications":["com.example.hidden"])" + extra + "}";
}

TEST(ApplicationGroupStoreTest, ReadsValidFilesAndTurnsReadOnlyOnAnyFault) {
    const std::string group = std::string(R"([{"id":")") + groupID + R"(","name":"Работа"}])";
    // One fault anywhere refuses the whole file: with readable false the store keeps nothing, not
    // even the parts that are valid.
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
        {"same id twice",
         file(std::string(R"([{"id":")") + groupID + R"(","name":"a"},{"id":")" + groupID + R"(","name":"b"}])", "{}"),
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

TEST(ApplicationGroupStoreTest, AFolderThatCannotBeReadAtStartIsNeverWrittenOver) {
    TemporaryDirectory folder;
    const auto path = folder.path() / "ApplicationGroups.json";
    const std::string stored = file("[]", R"({"com.apple.Safari":"word"})");
    ASSERT_TRUE(writeFileAtomically(path, stored).has_value());
    // With no permissions on the folder the file exists but cannot be reached. The store must tell
    // this from a missing file, which it treats as empty and writable; otherwise the next save
    // would replace the stored rules.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::none);
    std::optional<ApplicationGroupStore> store;
    {
        // Root passes over permission bits, so there perms::none alone would not make the read
        // fail. The guard lasts for this block, which covers the constructor's read.
        const testing::ScopedFilePermissionsEnforced asAUser;
        store.emplace(path);
        // Access returns before the checks, which need to read the folder. The store stays
        // read-only all the same: the failed read at the start counts, not the present state of
        // the folder.
        std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    }
    EXPECT_FALSE(store->writable());
    EXPECT_EQ(store->error.get(), "Не удалось прочитать группы. Исходный файл сохранён.");
    EXPECT_FALSE(store->update([](ApplicationGroupRules& rules) { rules.excludedApplications.insert("x"); }));
    EXPECT_EQ(readFile(path).value_or(""), stored);
    EXPECT_FALSE(std::filesystem::exists(backupPath(path)));
}

TEST(ApplicationGroupStoreTest, AMissingFileIsEmptyAndWritable) {
    TemporaryDirectory folder;
    ApplicationGroupStore store(folder.path() / "Zorlan" / "ApplicationGroups.json");
    EXPECT_TRUE(store.writable());
    EXPECT_EQ(store.rules.get(), ApplicationGroupRules{});
    EXPECT_TRUE(folder.entries().empty());  // nothing is written until a change is saved
}

TEST(ApplicationGroupStoreTest, SavesWithABackupOfThePreviousFile) {
    TemporaryDirectory folder;
    const auto path = folder.path() / "Zorlan" / "ApplicationGroups.json";
    ApplicationGroupStore store(path);

    // No folder yet: the first save makes it and writes no backup.
    ASSERT_TRUE(
        store.update([](ApplicationGroupRules& rules) { rules.assign("com.apple.Safari", DocumentGroup::pdf()); }));
    EXPECT_EQ(folder.entries(path.parent_path()), std::vector<std::string>{"ApplicationGroups.json"});
    const std::string first = readFile(path).value();
    // 17 characters: the brace, the line end, two spaces and the 13 of "assignments" with its
    // quotes. That key sorts before excludedApplications, groups and version.
    EXPECT_EQ(first.substr(0, 17), "{\n  \"assignments\"");  // pretty-printed, keys sorted
    EXPECT_EQ(store.rules->assignments.at("com.apple.Safari"), DocumentGroup::pdf());

    ASSERT_TRUE(store.update([](ApplicationGroupRules& rules) { rules.excludedApplications.insert("com.example.a"); }));
    EXPECT_EQ(readFile(backupPath(path)).value(), first);
    ApplicationGroupStore reread(path);
    EXPECT_EQ(reread.rules.get(), store.rules.get());
    EXPECT_EQ(store.error.get(), std::nullopt);
}

TEST(ApplicationGroupStoreTest, AnUnchangedRuleSetIsStoredWithoutFileWork) {
    TemporaryDirectory folder;
    const auto path = folder.path() / "ApplicationGroups.json";
    ApplicationGroupStore store(path);
    // Taking away an assignment that does not exist leaves the rules equal to before, which counts
    // as success though no file appears.
    EXPECT_TRUE(store.update([](ApplicationGroupRules& rules) { rules.assign("com.apple.Safari", std::nullopt); }));
    EXPECT_TRUE(folder.entries().empty());

    ASSERT_TRUE(
        store.update([](ApplicationGroupRules& rules) { rules.assign("com.apple.Safari", DocumentGroup::pdf()); }));
    EXPECT_TRUE(
        store.update([](ApplicationGroupRules& rules) { rules.assign("com.apple.Safari", DocumentGroup::pdf()); }));
    EXPECT_FALSE(std::filesystem::exists(backupPath(path)));  // the second, equal update wrote nothing
}

// A change a read would refuse is never written: the file and the rules stay as they were.
TEST(ApplicationGroupStoreTest, RulesThatAReadWouldRefuseAreNeverWritten) {
    TemporaryDirectory folder;
    const auto path = folder.path() / "ApplicationGroups.json";
    ApplicationGroupStore store(path);
    ASSERT_TRUE(
        store.update([](ApplicationGroupRules& rules) { rules.assign("com.apple.Safari", DocumentGroup::pdf()); }));
    const std::string stored = readFile(path).value();
    const ApplicationGroupRules before = store.rules.get();
    // A file with version 2 is refused at the read, so saving this change would make the next
    // store over this path open read-only.
    EXPECT_FALSE(store.update([](ApplicationGroupRules& rules) { rules.version = 2; }));
    EXPECT_EQ(readFile(path).value(), stored);
    EXPECT_EQ(store.rules.get(), before);
    // The refusal is reported through error, yet unlike a fault at the read it does not turn the
    // store read-only.
    EXPECT_TRUE(store.error->has_value());
    EXPECT_TRUE(store.writable()) << "the next sound change is saved";
    EXPECT_TRUE(store.update([](ApplicationGroupRules& rules) { rules.excludedApplications.insert("com.example.a"); }));
}

TEST(ApplicationGroupStoreTest, ExtraMembersDisappearWithTheNextSave) {
    TemporaryDirectory folder;
    const auto path = folder.path() / "ApplicationGroups.json";
    ASSERT_TRUE(writeFileAtomically(path, file("[]", "{}", R"(,"later":true)")).has_value());
    ApplicationGroupStore store(path);
    ASSERT_TRUE(
        store.update([](ApplicationGroupRules& rules) { rules.assign("com.apple.Safari", DocumentGroup::word()); }));
    // The save writes what the rules hold, so the unknown member is lost from the file; the backup
    // keeps the old file's text and still has it.
    EXPECT_EQ(readFile(path).value().find("later"), std::string::npos);
    EXPECT_NE(readFile(backupPath(path)).value().find("later"), std::string::npos);
}

TEST(ApplicationGroupStoreTest, DeletingACustomGroupDropsItsAssignmentsInTheSameSave) {
    TemporaryDirectory folder;
    const auto path = folder.path() / "ApplicationGroups.json";
    ApplicationGroupStore store(path);
    const DocumentGroup custom = DocumentGroup::fromRawValue(groupID).value();
    ASSERT_TRUE(store.update([&](ApplicationGroupRules& rules) {
        rules.groups.push_back({custom, "Работа"});
        rules.assign("com.apple.Safari", custom);
        rules.assign("com.apple.Mail", DocumentGroup::text());
    }));
    const std::string before = readFile(path).value();

    // Leaving Safari's assignment behind would name a group that is no longer listed, which a read
    // refuses. Both removals must therefore reach the file together.
    ASSERT_TRUE(store.update([&](ApplicationGroupRules& rules) { rules.remove(custom); }));
    EXPECT_TRUE(store.rules->groups.empty());
    EXPECT_EQ(store.rules->assignments,
              (std::map<std::string, DocumentGroup>{{"com.apple.Mail", DocumentGroup::text()}}));
    EXPECT_EQ(readFile(backupPath(path)).value(), before);  // one save: the backup holds the state before the delete
    EXPECT_EQ(ApplicationGroupStore(path).rules.get(), store.rules.get());
}

TEST(ApplicationGroupStoreTest, AFailedSaveKeepsTheRulesAndTheFile) {
    TemporaryDirectory folder;
    const auto path = folder.path() / "ApplicationGroups.json";
    ApplicationGroupStore store(path);
    // A first save makes no backup. This one puts a file in place, so that a later save has both
    // the backup and the file itself to write and can fail at either.
    ASSERT_TRUE(
        store.update([](ApplicationGroupRules& rules) { rules.assign("com.apple.Safari", DocumentGroup::pdf()); }));
    const std::string saved = readFile(path).value();
    const ApplicationGroupRules rulesBefore = store.rules.get();

    // Four runs: the first and second write, then the first and second rename. With nth 2 the
    // backup is already done and the file's own step fails; rules and file must still be the old
    // ones.
    for (const auto step : {ScopedFileFaultInjection::Step::write, ScopedFileFaultInjection::Step::rename}) {
        for (const int nth : {1, 2}) {  // the backup's write, then the file's own
            SCOPED_TRACE(nth);
            // Lives for one pass, so each pass sets its own fault and the save after the loop runs
            // without one.
            ScopedFileFaultInjection fault(nth, step);
            EXPECT_FALSE(store.update(
                [](ApplicationGroupRules& rules) { rules.assign("com.apple.Mail", DocumentGroup::text()); }));
            EXPECT_EQ(store.error.get(), "Не удалось сохранить группы. Попробуйте ещё раз.");
            EXPECT_EQ(store.rules.get(), rulesBefore);
            EXPECT_EQ(readFile(path).value(), saved);
        }
    }
    // A later successful save clears the text.
    ASSERT_TRUE(
        store.update([](ApplicationGroupRules& rules) { rules.assign("com.apple.Mail", DocumentGroup::text()); }));
    EXPECT_EQ(store.error.get(), std::nullopt);
}

TEST(ApplicationGroupStoreTest, AReadOnlyStoreRefusesEveryChangeAndNeverWrites) {
    TemporaryDirectory folder;
    const auto path = folder.path() / "ApplicationGroups.json";
    const std::string contents = R"({"version":2,"groups":[],"assignments":{},"excludedApplications":[]})";
    ASSERT_TRUE(writeFileAtomically(path, contents).has_value());
    ApplicationGroupStore store(path);
    EXPECT_FALSE(
        store.update([](ApplicationGroupRules& rules) { rules.assign("com.apple.Safari", DocumentGroup::pdf()); }));
    // The text stays that of the failed read and is not replaced by the one for a failed save,
    // which asks the user to try again.
    EXPECT_EQ(store.error.get(), "Не удалось прочитать группы. Исходный файл сохранён.");
    EXPECT_EQ(readFile(path).value(), contents);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"ApplicationGroups.json"});
}

}  // namespace
}  // namespace zorlan
