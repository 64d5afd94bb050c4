/*
 * Checks how the chosen mode is loaded from and saved to a small JSON file. Loading happens in the
 * constructor: with no file the store starts in panel mode and can write, while a file it does not
 * accept also gives panel mode but makes the store refuse commits. A commit first saves the
 * previous file as a backup and then writes the new one, and the mode in memory changes only if
 * that succeeds. The tests therefore compare the bytes on disk as well as the store's answers.
 */
#include "Zorlan/Modes/ModeSelectionStore.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "StripPreferenceTestSupport.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"

namespace zorlan {
namespace {

using namespace zorlan::testing;

class ModeSelectionStoreTest : public ::testing::Test {
public:
    TemporaryDirectory dir;
    // The "Modes" folder is not created here, so a first commit has to make it.
    std::filesystem::path url = dir.path() / "Modes" / "ModeSelection.json";
};

TEST_F(ModeSelectionStoreTest, ReadsOnlyATrustedFileAndIsReadOnlyAfterAnyOther) {
    const std::string strip = R"({"schemaVersion":1,"mode":"strip"})";
    // The size limit is inclusive: the same JSON is read at 4,096 bytes and refused at 4,097. The
    // schema must be the number 1 and the mode's case must match, while an extra key is accepted.
    // An empty file is not treated like a missing one, as it makes the store read-only.
    const struct {
        const char* name;
        std::optional<std::string> bytes;  // none: no file
        WorkspaceMode mode;
        bool writable;
    } cases[] = {
        {"no file", std::nullopt, WorkspaceMode::panel, true},
        {"strip", strip, WorkspaceMode::strip, true},
        {"panel", R"({"schemaVersion":1,"mode":"panel"})", WorkspaceMode::panel, true},
        {"padded to 4,096 bytes", paddedTo(strip, 4096), WorkspaceMode::strip, true},
        {"padded to 4,097 bytes", paddedTo(strip, 4097), WorkspaceMode::panel, false},
        {"schema 2", R"({"schemaVersion":2,"mode":"strip"})", WorkspaceMode::panel, false},
        {"no schema", R"({"mode":"strip"})", WorkspaceMode::panel, false},
        {"schema as text", R"({"schemaVersion":"1","mode":"strip"})", WorkspaceMode::panel, false},
        {"no mode", R"({"schemaVersion":1})", WorkspaceMode::panel, false},
        {"capitalised mode", R"({"schemaVersion":1,"mode":"Strip"})", WorkspaceMode::panel, false},
        {"empty", "", WorkspaceMode::panel, false},
        {"not JSON", "strip", WorkspaceMode::panel, false},
        {"an array", "[1]", WorkspaceMode::panel, false},
        {"an extra key", R"({"schemaVersion":1,"mode":"strip","note":1})", WorkspaceMode::strip, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the whole folder, so no case sees a file left by the one before it.
        std::filesystem::remove_all(url.parent_path());
        if (c.bytes) writeBytes(url, *c.bytes);
        ModeSelectionStore store(url);
        EXPECT_EQ(store.mode(), c.mode);
        EXPECT_EQ(store.writable(), c.writable);
        EXPECT_EQ(store.url(), url);
        if (c.bytes) {
            EXPECT_EQ(bytesOf(url), c.bytes) << "loading never writes";
        }
    }
}

TEST_F(ModeSelectionStoreTest, TheFirstCommitMakesTheFolderAndLaterOnesKeepThePreviousFileAsBackup) {
    ModeSelectionStore store(url);
    ASSERT_TRUE(store.commit(WorkspaceMode::panel));
    EXPECT_FALSE(std::filesystem::exists(backupPath(url))) << "nothing to back up on the first commit";
    const std::string first = *bytesOf(url);
    // 34 bytes is the length of {"schemaVersion":1,"mode":"panel"} without spaces or a final line
    // break.
    EXPECT_EQ(first.size(), 34u);
    // Read and write for the owner, nothing for group or others.
    EXPECT_EQ(permissionsOf(url), 0600u);

    ASSERT_TRUE(store.commit(WorkspaceMode::strip));
    EXPECT_EQ(store.mode(), WorkspaceMode::strip);
    EXPECT_EQ(bytesOf(backupPath(url)), first);
    // A second store reads the file afresh, so this proves the mode reached the disk and not just
    // the first store's memory.
    EXPECT_EQ(ModeSelectionStore(url).mode(), WorkspaceMode::strip);
    // Both sides are parsed, so the order of the keys does not matter.
    EXPECT_EQ(parseJson(*bytesOf(url)).value(), parseJson(R"({"schemaVersion":1,"mode":"strip"})").value());
}

TEST_F(ModeSelectionStoreTest, AReadOnlyStoreRefusesWithNoPermissionAndTouchesNeitherFile) {
    // Well-formed JSON with a schema the store does not know; a commit over it would destroy
    // settings it could not read.
    const std::string refused = R"({"schemaVersion":2,"mode":"strip"})";
    writeBytes(url, refused);
    writeBytes(backupPath(url), "old backup");
    ModeSelectionStore store(url);
    const auto committed = store.commit(WorkspaceMode::strip);
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().code, StripPreferenceFileError::Code::fileWriteNoPermission);
    // The same number as Foundation's `NSFileWriteNoPermissionError`.
    EXPECT_EQ(static_cast<int>(committed.error().code), 513);
    EXPECT_EQ(bytesOf(url), refused);
    EXPECT_EQ(bytesOf(backupPath(url)), "old backup");
    // The refused file says "strip", but neither loading it nor the failed commit lets that mode
    // through.
    EXPECT_EQ(store.mode(), WorkspaceMode::panel);
}

TEST_F(ModeSelectionStoreTest, AFailedWriteKeepsTheModeAndAFailedLastWriteLeavesTheBackupMade) {
    ModeSelectionStore store(url);
    // This first commit leaves no backup, so a backup found later must come from the failed commit
    // below.
    ASSERT_TRUE(store.commit(WorkspaceMode::panel));
    const std::string first = *bytesOf(url);
    {
        // The backup is the first write of the commit, the file itself the second.
        ScopedFileFaultInjection failing(2);
        EXPECT_FALSE(store.commit(WorkspaceMode::strip));
    }
    EXPECT_EQ(store.mode(), WorkspaceMode::panel);
    EXPECT_EQ(bytesOf(url), first);
    // The backup write succeeded before the file's own write failed, so both files now hold the
    // panel bytes.
    EXPECT_EQ(bytesOf(backupPath(url)), first);
    {
        // Now the backup itself fails, and the commit must stop there without replacing the file.
        ScopedFileFaultInjection failing(1);
        EXPECT_FALSE(store.commit(WorkspaceMode::strip));
    }
    EXPECT_EQ(store.mode(), WorkspaceMode::panel);
    EXPECT_TRUE(store.writable()) << "a failed commit never makes the store read-only";
    // The fault ended with its block, so the same store can commit again without being reloaded.
    EXPECT_TRUE(store.commit(WorkspaceMode::strip));
}

TEST_F(ModeSelectionStoreTest, AFolderInPlaceOfTheFileIsNeverTakenForAFirstStart) {
    // Makes a directory at the file's own path: something exists there, but it cannot be read as a
    // file. Treating it as missing would leave the store writable.
    std::filesystem::create_directories(url);
    ModeSelectionStore store(url);
    EXPECT_FALSE(store.writable());
    EXPECT_FALSE(store.commit(WorkspaceMode::strip));
    EXPECT_TRUE(std::filesystem::is_directory(url));
}

}  // namespace
}  // namespace zorlan
