/*
 * Tests the store that keeps a set of workspace keys in a small JSON file. Constructing a store
 * reads the file and settles whether commits are accepted. A commit replaces the whole set, keeps
 * the former file as a backup and changes the set in memory only if the writing succeeds. The
 * tests put bytes on disk, build a store over them and then compare file, backup and memory.
 */
#include "Zorlan/Modes/StripHomePreferences.hpp"

#include <gtest/gtest.h>

#include "StripPreferenceTestSupport.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"

namespace zorlan {
namespace {

using namespace zorlan::testing;

// Order and repeats in `keys` are kept as given, so a test can build files that differ from what
// the store would write. Some tests compare the result byte for byte with the store's own output,
// so the layout here must match it.
std::string homeFileOf(const std::vector<StripWorkspaceKey>& keys, int version = 1) {
    Json entries = Json::array();
    for (const auto& key : keys) entries.push_back(toJson(key));
    Json root = Json::object();
    root["schemaVersion"] = version;
    root["workspaces"] = std::move(entries);
    return encodeJson(root);
}

class StripHomePreferencesTest : public ::testing::Test {
public:
    TemporaryDirectory dir;
    std::filesystem::path url = dir.path() / "Modes" / "StripHome.json";
};

TEST_F(StripHomePreferencesTest, WithoutAFileTheSetIsEmptyAndTheFirstCommitWritesNoBackup) {
    StripHomePreferences store(url);
    EXPECT_TRUE(store.writable());
    EXPECT_TRUE(store.workspaces().empty());
    ASSERT_TRUE(store.commit({keyNumbered(1, 1)}));
    EXPECT_FALSE(std::filesystem::exists(backupPath(url)));
    EXPECT_EQ(permissionsOf(url), 0600u);
    const std::string first = *bytesOf(url);
    // This commit finds a file, so the old bytes become the backup. An empty set is written as an
    // empty list; the file is not removed.
    ASSERT_TRUE(store.commit({}));
    EXPECT_EQ(bytesOf(backupPath(url)), first);
    EXPECT_EQ(parseJson(*bytesOf(url)).value(), parseJson(R"({"schemaVersion":1,"workspaces":[]})").value());
    EXPECT_TRUE(store.workspaces().empty());
}

TEST_F(StripHomePreferencesTest, RefusesAFileItCannotUseWhollyAndLeavesItAlone) {
    const auto key = keyNumbered(1, 1);
    // The 257 copies would collapse to a single key, so the limit counts entries as they stand in
    // the file. One bad entry spoils the whole file, and nothing is taken over from it.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"257 copies of one key", homeFileOf(std::vector<StripWorkspaceKey>(257, key))},
        {"65,537 bytes", paddedTo(homeFileOf({key}), 65'537)},
        {"schema 2", homeFileOf({key}, 2)},
        {"no workspaces", R"({"schemaVersion":1})"},
        {"a key without its Space",
         R"({"schemaVersion":1,"workspaces":[{"display":")" + key.display.uuidString() + R"("}]})"},
        {"a UUID that does not parse", R"({"schemaVersion":1,"workspaces":[{"display":"x","space":"y"}]})"},
        {"workspaces as an object", R"({"schemaVersion":1,"workspaces":{}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(url, c.bytes);
        // Clears a backup left by an earlier round, so the last check speaks for this case alone.
        std::filesystem::remove(backupPath(url));
        StripHomePreferences store(url);
        EXPECT_FALSE(store.writable());
        EXPECT_TRUE(store.workspaces().empty());
        // A store that refused its file refuses commits too, even an empty one; otherwise data it
        // could not read would be overwritten.
        EXPECT_FALSE(store.commit({key}));
        EXPECT_FALSE(store.commit({}));
        EXPECT_EQ(bytesOf(url), c.bytes);
        EXPECT_FALSE(std::filesystem::exists(backupPath(url)));
    }
    // The largest size accepted; one byte more is refused in the cases above.
    writeBytes(url, paddedTo(homeFileOf({key}), 65'536));
    EXPECT_EQ(StripHomePreferences(url).workspaces(), StripWorkspaceKeySet{key});
}

TEST_F(StripHomePreferencesTest, RepeatedEntriesCollapseAndAreWrittenOnce) {
    const auto key = keyNumbered(1, 1);
    writeBytes(url, homeFileOf({key, key}));
    StripHomePreferences store(url);
    ASSERT_TRUE(store.writable());
    EXPECT_EQ(store.workspaces().size(), 1u);
    ASSERT_TRUE(store.commit(store.workspaces()));
    EXPECT_EQ(*bytesOf(url), homeFileOf({key}));
}

TEST_F(StripHomePreferencesTest, TooManyKeysAreRefusedWithNothingWritten) {
    StripHomePreferences store(url);
    ASSERT_TRUE(store.commit({keyNumbered(1, 1)}));
    const auto before = bytesOf(url);
    StripWorkspaceKeySet many;
    // 257 distinct keys are one over the limit. Taking one out further down leaves 256, which is
    // accepted.
    for (std::uint32_t n = 1; n <= 257; ++n) many.insert(keyNumbered(1, n));
    EXPECT_FALSE(store.commit(many));
    EXPECT_EQ(bytesOf(url), before);
    // The first commit had nothing to back up, so a backup found here would come from the refused
    // one.
    EXPECT_FALSE(std::filesystem::exists(backupPath(url)));
    EXPECT_EQ(store.workspaces().size(), 1u);
    many.erase(keyNumbered(1, 257));
    EXPECT_TRUE(store.commit(many));
}

TEST_F(StripHomePreferencesTest, KeysAreOrderedByDisplayThenBySpace) {
    StripHomePreferences store(url);
    // The display decides first and the space second, which gives (1, 2), (1, 0xB0), (2, 1)
    // whatever the order here.
    const StripWorkspaceKeySet keys = {keyNumbered(2, 1), keyNumbered(1, 0xB0), keyNumbered(1, 2)};
    ASSERT_TRUE(store.commit(keys));
    EXPECT_EQ(*bytesOf(url), homeFileOf({keyNumbered(1, 2), keyNumbered(1, 0xB0), keyNumbered(2, 1)}));
    EXPECT_EQ(StripHomePreferences(url).workspaces(), keys);
}

TEST_F(StripHomePreferencesTest, AFailedWriteChangesNothing) {
    StripHomePreferences store(url);
    ASSERT_TRUE(store.commit({keyNumbered(1, 1)}));
    const auto before = bytesOf(url);
    // The fault strikes at a different step in each round, and both times memory and file must
    // keep the old key.
    for (int nth : {1, 2}) {
        ScopedFileFaultInjection fails(nth);
        EXPECT_FALSE(store.commit({keyNumbered(1, 2)}));
    }
    EXPECT_EQ(store.workspaces(), StripWorkspaceKeySet{keyNumbered(1, 1)});
    EXPECT_EQ(bytesOf(url), before);
}

TEST(StripHomePreferencesNamingTest, TheFileLiesBesideTheModeSelectionFile) {
    // ModeSelection.json is exchanged for StripHome.json in the same folder. Under another name
    // the suffix goes after the full name, extension included.
    EXPECT_EQ(StripHomePreferences::urlBeside("/a/Modes/ModeSelection.json"), "/a/Modes/StripHome.json");
    EXPECT_EQ(StripHomePreferences::urlBeside("/a/Other.json"), "/a/Other.json.home.json");
}

}  // namespace
}  // namespace zorlan
