/*
 * Checks how saved strip layouts pass between a JSON file and the `.backup` beside it. A test puts
 * bytes on disk and constructs a store, which reads them at once and settles whether it is
 * writable, usable or recovered from the backup. Commits are then judged by their result, by the
 * store's own list and by what a second store reads back, and refusals by comparing the folder
 * before and after. Files must be in place before the store is constructed, unless the test is
 * about a change behind its back.
 */
#include "ZorlanStripRuntime/StripLayoutStore.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Support/FileTestSupport.hpp"
#include "ZorlanStripRuntimeTests/SavedLayoutFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;
namespace fs = std::filesystem;
using Code = StripLayoutStoreError::Code;
using List = std::vector<StripStoredWorkspace>;

// `count` desktops, each with `windowsEach` windows (numbered on from `firstWindow` across desktops).
List workspaces(std::uint32_t count, std::uint32_t windowsEach = 1, std::uint32_t firstWindow = 1) {
    List list;
    // With two windows each, desktop 1 holds windows 1 and 2 and desktop 2 holds 3 and 4, so no
    // window number repeats within a list. Desktops at even positions are enabled. For equal
    // window counts a shorter list is the beginning of a longer one, so tests tell lists apart by
    // their length.
    for (std::uint32_t n = 0; n < count; ++n)
        list.push_back({workspaceKey(n + 1), savedLayoutOf(firstWindow + n * windowsEach, windowsEach), n % 2 == 0});
    return list;
}

std::optional<std::string> contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so a store constructed on the next line
// reads the full text. The parent folder must exist already; the fixture creates it.
void put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Members are initialised in the order they are declared, and each path is built from the one
// before it, so `folder`, `url` and `backup` must stay in this order.
struct StripLayoutStoreTest : ::testing::Test {
    testing::TemporaryDirectory folder;
    fs::path url = folder.path() / "Modes" / "StripLayouts.json";
    // The suffix is added to the whole name, giving `StripLayouts.json.backup`. It has to agree
    // with the name the store uses, or the backups put here would go unread.
    fs::path backup = fs::path(url.native() + ".backup");

    StripLayoutStoreTest() { fs::create_directories(url.parent_path()); }

    // The files of the folder with their contents; a folder standing at a path reads as "<folder>".
    std::vector<std::pair<std::string, std::string>> disk() const {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& name : folder.entries(url.parent_path())) {
            const fs::path path = url.parent_path() / name;
            files.emplace_back(name, fs::is_directory(path) ? "<folder>" : contents(path).value_or("<unreadable>"));
        }
        return files;
    }
};

// A store that recovered from the backup is read-only too, so the last check helps to tell a
// refused file from a recovered one.
void expectReadOnlyAndEmpty(const StripLayoutStore& store) {
    EXPECT_TRUE(store.workspaces().empty());
    EXPECT_FALSE(store.writable());
    EXPECT_FALSE(store.isUsable());
    EXPECT_FALSE(store.recoveredFromBackup());
}

TEST_F(StripLayoutStoreTest, FirstStartIsEmptyWritableAndUsable) {
    const StripLayoutStore store(url);
    EXPECT_TRUE(store.workspaces().empty());
    EXPECT_TRUE(store.writable());
    EXPECT_TRUE(store.isUsable());
    EXPECT_FALSE(store.recoveredFromBackup());
}

TEST_F(StripLayoutStoreTest, ReadsAFileOfExactlyTheLimitAndRefusesOneByteMore) {
    const List list = workspaces(3, 2);
    std::string text = *StripLayoutStore::encode(list);
    // This pads the text because the encoding is shorter than the limit; a longer one would be cut
    // and no longer parse.
    text.resize(StripLayoutStore::maximumBytes, ' ');  // trailing white space is still the same JSON
    // A good backup with one desktop is on offer throughout, so a store that fell back to it would
    // show one desktop instead of none.
    put(backup, *StripLayoutStore::encode(workspaces(1)));

    put(url, text);
    const StripLayoutStore atLimit(url);
    EXPECT_EQ(atLimit.workspaces(), list);
    EXPECT_TRUE(atLimit.writable());

    put(url, text + " ");
    const auto before = disk();
    const StripLayoutStore over(url);
    expectReadOnlyAndEmpty(over);  // the backup is not consulted
    EXPECT_EQ(disk(), before);
}

TEST_F(StripLayoutStoreTest, OnlyAMainFileThatIsNoJsonFallsBackToTheBackup) {
    const List saved = workspaces(2);
    put(backup, *StripLayoutStore::encode(saved));
    // A bare number counts as no JSON here, with or without a byte-order mark, whereas the
    // top-level array in a later test counts as JSON and gets no backup.
    for (const char* text : {"", "not json", "42", "{\"schemaVersion\":1,", "\xEF\xBB\xBF", "\xEF\xBB\xBF 42"}) {
        SCOPED_TRACE(text);
        put(url, text);
        const StripLayoutStore store(url);
        EXPECT_EQ(store.workspaces(), saved);
        EXPECT_TRUE(store.recoveredFromBackup());
        EXPECT_FALSE(store.writable());
        EXPECT_FALSE(store.isUsable());
    }
}

TEST_F(StripLayoutStoreTest, AMissingMainFileFallsBackToAUsableBackupOnly) {
    put(backup, *StripLayoutStore::encode(workspaces(2)));
    const StripLayoutStore recovered(url);
    EXPECT_EQ(recovered.workspaces(), workspaces(2));
    EXPECT_TRUE(recovered.recoveredFromBackup());
    EXPECT_FALSE(recovered.writable());

    // A backup of another schema version is refused as a main file would be. The store does not
    // take this for a first start: it stays read-only, so no commit can replace the backup it
    // could not use.
    put(backup, "{\"schemaVersion\":2,\"workspaces\":[]}");
    expectReadOnlyAndEmpty(StripLayoutStore(url));
    EXPECT_FALSE(fs::exists(url));
}

TEST_F(StripLayoutStoreTest, AMainFileThatIsJsonButRefusedLeavesBothFilesAlone) {
    const std::string good = *StripLayoutStore::encode(workspaces(1));
    const auto withExtraHintKey = [&] {
        // Starting from a valid encoding leaves the one unknown key, deep inside a hint, as the
        // sole reason for the refusal.
        Json root = *parseJson(good);
        root["workspaces"][0]["layout"]["columns"][0]["windows"][0]["hint"]["colour"] = "red";
        return encodeJson(root);
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"top-level array", "[]"},
        {"schema version 2", "{\"schemaVersion\":2,\"workspaces\":[]}"},
        // The decoder's parser skips a byte-order mark, so the file is JSON to the backup rule as well.
        {"schema version 2 after a byte-order mark", "\xEF\xBB\xBF{\"schemaVersion\":2,\"workspaces\":[]}"},
        {"one extra key in one hint", withExtraHintKey()},
        {"an extra key at the top", "{\"schemaVersion\":1,\"workspaces\":[],\"x\":0}"},
        {"workspaces not an array", "{\"schemaVersion\":1,\"workspaces\":{}}"},
        {"version as text", "{\"schemaVersion\":\"1\",\"workspaces\":[]}"},
    };
    put(backup, *StripLayoutStore::encode(workspaces(2)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(url, c.text);
        const auto before = disk();
        expectReadOnlyAndEmpty(StripLayoutStore(url));
        EXPECT_EQ(disk(), before);
    }
}

TEST_F(StripLayoutStoreTest, AFolderAtThePathMakesTheStoreReadOnlyWithoutTheBackup) {
    // The path exists but yields no text. That is treated differently from a missing file: the
    // good backup is not used, and a commit is turned away.
    fs::create_directories(url);
    put(backup, *StripLayoutStore::encode(workspaces(2)));
    const auto before = disk();
    StripLayoutStore store(url);
    expectReadOnlyAndEmpty(store);
    EXPECT_EQ(store.commit(workspaces(1)).error().code, Code::fileWriteNoPermission);
    EXPECT_EQ(disk(), before);
}

TEST_F(StripLayoutStoreTest, KeySetsAllowOnlyTheOptionalKeysToBeMissing) {
    // Parses a valid encoding, lets `edit` change the first desktop's layout and encodes it again,
    // so a case differs from a good file in that change alone. `edit` is a plain function pointer,
    // hence the lambdas passed in cannot capture anything. The case without a change shows that
    // the round trip itself is accepted.
    const auto edited = [](void (*edit)(Json&)) {
        Json root = *parseJson(*StripLayoutStore::encode(workspaces(1)));
        edit(root["workspaces"][0]["layout"]);
        return encodeJson(root);
    };
    const struct {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"as written", edited([](Json&) {}), true},
        {"hint without its optional keys", edited([](Json& layout) {
             auto& hint = layout["columns"][0]["windows"][0]["hint"];
             hint.erase("bundleIdentifier");
             hint["document"] = nullptr;
         }),
         true},
        {"layout with a null selection", edited([](Json& layout) { layout["selected"] = nullptr; }), true},
        {"window without originalVerticalFraction",
         edited([](Json& layout) { layout["columns"][0]["windows"][0].erase("originalVerticalFraction"); }), false},
        {"hint not an object", edited([](Json& layout) { layout["columns"][0]["windows"][0]["hint"] = 1; }), false},
        {"windows holding a number", edited([](Json& layout) { layout["columns"][0]["windows"] = {1}; }), false},
        {"an extra key in a column", edited([](Json& layout) { layout["columns"][0]["width"] = 1; }), false},
        {"an invalid layout", edited([](Json& layout) { layout["columns"][0]["windows"][0]["weight"] = 20; }), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripLayoutStore::decode(c.text).has_value(), c.accepted);
    }
}

TEST_F(StripLayoutStoreTest, ContentRulesHoldOnReadingAndOnCommit) {
    List duplicateKey = workspaces(2);
    duplicateKey[1].key = duplicateKey[0].key;
    List noWidth = workspaces(2);  // JSON has no such number: the encoder refuses it too, naming where it is
    noWidth[1].layout.columns[0].windows[0].width = std::nan("");
    const struct {
        const char* name;
        List list;
        bool accepted;
        const char* unencodable = nullptr;
    } cases[] = {
        {"128 workspaces", workspaces(128), true},
        {"129 workspaces", workspaces(129), false},
        {"one key twice", duplicateKey, false},
        {"a window whose width is no number", noWidth, false, "workspaces[1].layout.columns[0].windows[0].width"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripLayoutStore::satisfiesContentRules(c.list), c.accepted);

        // The encoder does not apply the content rules, which is what lets the test put a refused
        // list on disk and see that reading enforces them as well.
        const auto encoded = StripLayoutStore::encode(c.list);
        ASSERT_EQ(encoded.has_value(), c.unencodable == nullptr);
        if (encoded) {
            put(url, *encoded);  // as someone else might have written it
            const StripLayoutStore read(url);
            EXPECT_EQ(read.workspaces(), c.accepted ? c.list : List{});
            EXPECT_EQ(read.writable(), c.accepted);
        } else {
            EXPECT_EQ(encoded.error().path, c.unencodable);
        }

        // A refused file left here would make the next store read-only, and its commit would then
        // fail for that reason rather than for the list's contents.
        fs::remove(url);
        StripLayoutStore store(url);
        const auto committed = store.commit(c.list);
        EXPECT_EQ(committed.has_value(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(committed.error(), (StripLayoutStoreError{Code::fileWriteNoPermission, std::nullopt}));
            EXPECT_TRUE(store.writable());
            EXPECT_FALSE(fs::exists(url));
        }
        fs::remove(url);
    }
}

TEST_F(StripLayoutStoreTest, TheWindowLimitCountsAllDesktopsTogether) {
    // 8,192 windows cannot be written within 2 MiB, so the list that keeps the limit gets as far as the size check;
    // one window more is refused before anything is encoded.
    const List atLimit = workspaces(16, 512);
    List over = atLimit;
    // The extra desktop has a key outside 1 to 16 and a window number outside 1 to 8,192, and 17
    // desktops are well below 128. The total of 8,193 windows is thus the one rule broken.
    over.push_back({workspaceKey(99), savedLayoutOf(900'000, 1), true});
    EXPECT_TRUE(StripLayoutStore::satisfiesContentRules(atLimit));
    EXPECT_FALSE(StripLayoutStore::satisfiesContentRules(over));

    StripLayoutStore store(url);
    EXPECT_EQ(store.commit(atLimit).error().code, Code::fileWriteOutOfSpace);
    EXPECT_EQ(store.commit(over).error().code, Code::fileWriteNoPermission);
    EXPECT_TRUE(store.writable());
    EXPECT_TRUE(store.workspaces().empty());
    EXPECT_FALSE(fs::exists(url));
}

TEST_F(StripLayoutStoreTest, AnEmptyFileOfTheRightShapeIsUsable) {
    put(url, "{\"schemaVersion\":1,\"workspaces\":[]}");
    StripLayoutStore store(url);
    EXPECT_TRUE(store.workspaces().empty());
    EXPECT_TRUE(store.writable());
    EXPECT_TRUE(store.isUsable());
    ASSERT_TRUE(store.commit(workspaces(1)).has_value());
    EXPECT_EQ(contents(backup), "{\"schemaVersion\":1,\"workspaces\":[]}");
    EXPECT_EQ(StripLayoutStore(url).workspaces(), workspaces(1));
}

TEST_F(StripLayoutStoreTest, WritesCompactSortedJsonWithTheEntriesInTheGivenOrder) {
    StripLayoutStore store(url);
    List list = workspaces(3);
    // The first entry now has the key made from 3 and the last the one made from 1, so a store
    // that sorted its entries by key would fail the comparison at the end.
    std::swap(list[0], list[2]);
    ASSERT_TRUE(store.commit(list).has_value());
    const std::string text = *contents(url);
    EXPECT_TRUE(text.starts_with("{\"schemaVersion\":1,\"workspaces\":[{\"enabled\":true,\"key\":{\"display\":\"D1"))
        << text.substr(0, 120);
    EXPECT_TRUE(text.find("\"layout\":{\"columns\":[{\"id\":") != std::string::npos);
    EXPECT_TRUE(text.find("\"hint\":{\"application\":\"file:///Applications/TextEdit.app/\",\"boot\":") !=
                std::string::npos);
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);
    EXPECT_EQ(StripLayoutStore(url).workspaces(), list);
}

TEST_F(StripLayoutStoreTest, CommitWritesTheBackupOnlyFromTheSecondWriteOn) {
    StripLayoutStore store(url);
    ASSERT_TRUE(store.commit({}).has_value());  // equal to what was loaded: nothing written
    EXPECT_FALSE(fs::exists(url));

    ASSERT_TRUE(store.commit(workspaces(1)).has_value());
    const auto first = contents(url);
    EXPECT_FALSE(fs::exists(backup));

    ASSERT_TRUE(store.commit(workspaces(2)).has_value());
    EXPECT_EQ(contents(backup), first);
    EXPECT_EQ(store.workspaces(), workspaces(2));
    EXPECT_EQ(StripLayoutStore(url).workspaces(), workspaces(2));
}

TEST_F(StripLayoutStoreTest, TheLayoutFileAndItsBackupAreTheirOwnersOnly) {
    // The file names the user's documents.
    const auto modeOf = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; };
    const fs::perms ownerReadWrite = fs::perms::owner_read | fs::perms::owner_write;
    StripLayoutStore store(url);
    ASSERT_TRUE(store.commit(workspaces(1)).has_value());
    EXPECT_EQ(modeOf(url), ownerReadWrite);

    // A file an earlier version left readable by others is narrowed, and so is its copy.
    fs::permissions(url, fs::perms(0644));
    // The list must differ from the saved one, since an equal list is not written and the mode
    // would remain 0644.
    ASSERT_TRUE(store.commit(workspaces(2)).has_value());
    EXPECT_EQ(modeOf(url), ownerReadWrite);
    EXPECT_EQ(modeOf(backup), ownerReadWrite);
}

TEST_F(StripLayoutStoreTest, AFileChangedByOthersIsNeverWrittenOver) {
    // The first case commits the very list the store loaded. It is still refused, so the
    // comparison with the disk comes before the shortcut for an unchanged list.
    const struct {
        const char* name;
        bool fileAtStart;
        void (*change)(const fs::path&);
        List commit;
    } cases[] = {
        {"changed, equal list", true, [](const fs::path& u) { put(u, *StripLayoutStore::encode(workspaces(3))); },
         workspaces(1)},
        {"changed, new list", true, [](const fs::path& u) { put(u, *StripLayoutStore::encode(workspaces(3))); },
         workspaces(2)},
        {"removed", true, [](const fs::path& u) { fs::remove(u); }, workspaces(2)},
        {"created after a start without a file", false,
         [](const fs::path& u) { put(u, *StripLayoutStore::encode(workspaces(3))); }, workspaces(2)},
        {"grown past the limit", true,
         [](const fs::path& u) { put(u, std::string(StripLayoutStore::maximumBytes + 1, ' ')); }, workspaces(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(url);
        fs::remove(backup);
        if (c.fileAtStart) put(url, *StripLayoutStore::encode(workspaces(1)));
        StripLayoutStore store(url);
        c.change(url);
        const auto before = disk();
        EXPECT_EQ(store.commit(c.commit).error().code, Code::fileWriteFileExists);
        EXPECT_FALSE(store.writable());
        EXPECT_FALSE(store.isUsable());
        // The first commit finds the change and ends the store's write access; from then on the
        // error is the general one for a read-only store.
        EXPECT_EQ(store.commit(c.commit).error().code, Code::fileWriteNoPermission);
        EXPECT_EQ(disk(), before);
    }
}

TEST_F(StripLayoutStoreTest, AStoreReadFromTheBackupNeverWrites) {
    put(url, "garbage");
    put(backup, *StripLayoutStore::encode(workspaces(2)));
    StripLayoutStore store(url);
    ASSERT_TRUE(store.recoveredFromBackup());
    const auto before = disk();
    // Even the list the store already holds is refused, though a writable store accepts an
    // unchanged list without writing.
    for (const List& list : {workspaces(2), workspaces(1), List{}}) {
        EXPECT_EQ(store.commit(list), std::unexpected(StripLayoutStoreError{Code::fileWriteNoPermission, {}}));
        EXPECT_EQ(disk(), before);
    }
    EXPECT_EQ(store.workspaces(), workspaces(2));
}

TEST_F(StripLayoutStoreTest, FailedWritesLeaveTheStoreAsTheDiskIs) {
    put(url, *StripLayoutStore::encode(workspaces(1)));
    const auto original = contents(url);
    StripLayoutStore store(url);

    {  // the backup cannot be written: the main file stays as it was
        // The fault hits the first write of the commit, which is the backup. It ends with the
        // block, so the checks below read the disk undisturbed.
        const ScopedFileFaultInjection fault(1);
        const auto failed = store.commit(workspaces(2));
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().code, Code::fileSystem);
        ASSERT_TRUE(failed.error().fileError.has_value());
    }
    EXPECT_EQ(contents(url), original);
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_EQ(store.workspaces(), workspaces(1));

    {  // the main file cannot be written: the backup already holds the previous file
        // Here the backup goes through and the fault strikes when the second write is renamed into
        // place.
        const ScopedFileFaultInjection fault(2, ScopedFileFaultInjection::Step::rename);
        EXPECT_EQ(store.commit(workspaces(2)).error().code, Code::fileSystem);
    }
    EXPECT_EQ(contents(url), original);
    EXPECT_EQ(contents(backup), original);
    // The list in memory changes after the main file is in place, so it still matches the disk,
    // and the retry below is not taken for a file changed by others.
    EXPECT_EQ(store.workspaces(), workspaces(1));
    EXPECT_TRUE(store.writable());

    ASSERT_TRUE(store.commit(workspaces(2)).has_value());  // a retry goes through
    EXPECT_EQ(StripLayoutStore(url).workspaces(), workspaces(2));
}

TEST_F(StripLayoutStoreTest, AMainFileThatCannotBeReadAtCommitIsReportedAndKept) {
    put(url, *StripLayoutStore::encode(workspaces(1)));
    StripLayoutStore store(url);
    fs::remove(url);
    fs::create_directories(url);  // reading a folder fails, whoever runs the test
    const auto failed = store.commit(workspaces(2));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, Code::fileSystem);
    // A failed read does not show whether the content changed, so the store reports the file error
    // and stays writable, unlike when it finds a different or missing file.
    EXPECT_TRUE(store.writable());
    EXPECT_TRUE(fs::is_directory(url));
    EXPECT_FALSE(fs::exists(backup));
}

}  // namespace
}  // namespace zorlan
