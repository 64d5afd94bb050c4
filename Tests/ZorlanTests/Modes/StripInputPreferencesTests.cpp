/*
 * Tests the store for the Strip's input settings, which reads one small JSON file and writes it
 * back whole. Reading either accepts the file or refuses it entirely; a refused file leaves the
 * defaults in memory and blocks later commits. A commit sets one flag, saves the former file as a
 * backup, writes all values held in memory and keeps the flag only if both writes succeed. The
 * tests drive this through real files in a temporary folder, with injected faults for the failing
 * writes.
 */
#include "Zorlan/Modes/StripInputPreferences.hpp"

#include <gtest/gtest.h>

#include "StripPreferenceTestSupport.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"

namespace zorlan {
namespace {

using namespace zorlan::testing;
using Code = StripPreferenceFileError::Code;

class StripInputPreferencesTest : public ::testing::Test {
public:
    TemporaryDirectory dir;
    std::filesystem::path url = dir.path() / "Modes" / "StripInput.json";

    // A missing or unparsable file gives a default Json value, so the comparisons that follow
    // report the problem.
    Json parsedFile() const { return parseJson(bytesOf(url).value_or("")).value_or(Json()); }
};

TEST_F(StripInputPreferencesTest, WithoutAFileTheDefaultsHoldAndTheFirstCommitCreatesFolderAndFileWithoutBackup) {
    StripInputPreferences store(url);
    EXPECT_TRUE(store.writable());
    EXPECT_EQ(store.values(), StripInputSettings{});
    EXPECT_EQ(store.fingers(), StripSwipeFingers::system);
    EXPECT_EQ(store.shortcut(), StripNavigationShortcut::controlOptionCommand);
    EXPECT_EQ(store.centreMode(), CentreMode::always);
    EXPECT_EQ(store.gap(), 12);

    // Nothing is on disk yet, so this commit has to create the folder as well and has no old bytes
    // to back up.
    ASSERT_TRUE(store.commitOnboarded().has_value());
    EXPECT_TRUE(store.onboarded());
    EXPECT_FALSE(std::filesystem::exists(backupPath(url)));
    EXPECT_EQ(permissionsOf(url), 0600u);
    const Json file = parsedFile();
    EXPECT_EQ(file["schemaVersion"], 1);
    EXPECT_EQ(file["onboarded"], true);
    EXPECT_FALSE(file.contains("perDesktopModes")) << "left out while false";
    EXPECT_FALSE(file.contains("bindings")) << "left out without re-bindings";
    EXPECT_EQ(bytesOf(url)->find(' '), std::string::npos) << "compact";

    const std::string first = *bytesOf(url);
    // The second commit sets another flag and must carry the first one along, because the file is
    // rewritten from all values in memory.
    ASSERT_TRUE(store.commitPerDesktopModes().has_value());
    EXPECT_EQ(bytesOf(backupPath(url)), first);
    EXPECT_EQ(permissionsOf(backupPath(url)), 0600u);
    EXPECT_EQ(parsedFile()["perDesktopModes"], true);
    EXPECT_EQ(parsedFile()["onboarded"], true);
    EXPECT_EQ(StripInputPreferences(url).values(), store.values());
}

TEST_F(StripInputPreferencesTest, ReadsTheFileAndRefusesWhatItCannotUseWholly) {
    // Holds each setting with a value other than its default, plus a binding for an unknown
    // command and an unknown key. Those two are dropped without the file being refused, so they
    // have no counterpart in `read`.
    const std::string full =
        R"({"schemaVersion":1,"fingers":3,"navigationShortcut":"controlCommand","centreMode":"free","gap":40,)"
        R"("focusBorder":true,"dimInactive":true,"fillHeight":true,"onboarded":true,"perDesktopModes":true,)"
        R"("bindings":{"width-cycle":{"keyCode":3,"shift":true},"no-such-command":{"keyCode":4,"shift":false}},)"
        R"("extra":[1,2]})";
    StripInputSettings read;
    read.fingers = StripSwipeFingers::three;
    read.shortcut = StripNavigationShortcut::controlCommand;
    read.centreMode = CentreMode::free;
    read.gap = 40;
    read.focusBorder = read.dimInactive = read.fillHeight = read.onboarded = read.perDesktopModes = true;
    read.bindings = StripKeyBindings({{"width-cycle", StripKeyChord{3, true}}});
    // Expected wherever the gap is absent or out of range: it falls back to 12 while the other
    // values are kept. 40 is accepted and 40.5 is not; since 7.5 survives a round trip further
    // down, it is the range that rules 40.5 out, not the fraction.
    StripInputSettings gapDefault;
    gapDefault.fingers = StripSwipeFingers::four;

    // A number out of range for the gap is forgiven, but a wrong type is not: "12" as text refuses
    // the file. The same goes for chords, where a well-formed one for an unknown id is skipped and
    // a malformed one refuses everything.
    const struct {
        const char* name;
        std::string bytes;
        std::optional<StripInputSettings> values;  // none: refused
    } cases[] = {
        {"every key", full, read},
        {"4,096 bytes", paddedTo(R"({"schemaVersion":1,"fingers":4})", 4096), gapDefault},
        {"4,097 bytes", paddedTo(R"({"schemaVersion":1,"fingers":4})", 4097), std::nullopt},
        {"gap 40.5", R"({"schemaVersion":1,"fingers":4,"gap":40.5})", gapDefault},
        {"gap -1", R"({"schemaVersion":1,"fingers":4,"gap":-1})", gapDefault},
        {"schema 2", R"({"schemaVersion":2,"fingers":4})", std::nullopt},
        {"no schema", R"({"fingers":4})", std::nullopt},
        {"no fingers", R"({"schemaVersion":1})", std::nullopt},
        {"fingers 2", R"({"schemaVersion":1,"fingers":2})", std::nullopt},
        {"fingers as text", R"({"schemaVersion":1,"fingers":"3"})", std::nullopt},
        {"unknown shortcut", R"({"schemaVersion":1,"fingers":4,"navigationShortcut":"command"})", std::nullopt},
        {"unknown centring", R"({"schemaVersion":1,"fingers":4,"centreMode":"middle"})", std::nullopt},
        {"gap as text", R"({"schemaVersion":1,"fingers":4,"gap":"12"})", std::nullopt},
        {"flag as number", R"({"schemaVersion":1,"fingers":4,"onboarded":1})", std::nullopt},
        {"chord without shift", R"({"schemaVersion":1,"fingers":4,"bindings":{"width-cycle":{"keyCode":3}}})",
         std::nullopt},
        {"chord of an unknown id, wrong type",
         R"({"schemaVersion":1,"fingers":4,"bindings":{"nothing":{"keyCode":"3","shift":false}}})", std::nullopt},
        {"bindings as array", R"({"schemaVersion":1,"fingers":4,"bindings":[]})", std::nullopt},
        {"an array", R"([1])", std::nullopt},
        {"not JSON", "schemaVersion: 1", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(url, c.bytes);
        const StripInputPreferences store(url);
        EXPECT_EQ(store.writable(), c.values.has_value());
        // A refused file must leave pure defaults. With schema 2 the readable "fingers":4 may not
        // slip through.
        EXPECT_EQ(store.values(), c.values.value_or(StripInputSettings{}));
    }
}

TEST_F(StripInputPreferencesTest, ARefusedFileIsNeverWrittenOrBackedUp) {
    // One file is too long by a byte and the other has a schema the store does not know; both must
    // survive two commit attempts unchanged.
    for (const std::string& bytes :
         {paddedTo(R"({"schemaVersion":1,"fingers":4})", 4097), std::string(R"({"schemaVersion":2,"fingers":4})")}) {
        writeBytes(url, bytes);
        std::filesystem::remove(backupPath(url));
        StripInputPreferences store(url);
        ASSERT_FALSE(store.writable());
        const auto onboarded = store.commitOnboarded();
        const auto perDesktop = store.commitPerDesktopModes();
        ASSERT_FALSE(onboarded.has_value());
        ASSERT_FALSE(perDesktop.has_value());
        EXPECT_EQ(onboarded.error().code, Code::fileWriteNoPermission);
        EXPECT_EQ(perDesktop.error().code, Code::fileWriteNoPermission);
        // The refused commit must not set the flag in memory either, or the store would claim
        // something that is not on disk.
        EXPECT_FALSE(store.onboarded());
        EXPECT_EQ(bytesOf(url), bytes);
        EXPECT_FALSE(std::filesystem::exists(backupPath(url)));
    }
}

TEST_F(StripInputPreferencesTest, ACommitWritesTheValuesHeldInMemoryAndKeepsTheOldFileAsBackup) {
    // The gap of 41 is over the limit, so the store holds 12 and that is what the commit writes.
    // The unknown key and the unknown command vanish from the new file in the same way.
    const std::string old =
        R"({"schemaVersion":1,"fingers":3,"gap":41,"extra":true,)"
        R"("bindings":{"width-cycle":{"keyCode":3,"shift":true},"no-such-command":{"keyCode":4,"shift":false}}})";
    writeBytes(url, old);
    StripInputPreferences store(url);
    ASSERT_TRUE(store.commitPerDesktopModes().has_value());
    const Json file = parsedFile();
    EXPECT_EQ(file["gap"], 12.0);
    EXPECT_FALSE(file.contains("extra"));
    EXPECT_EQ(file["onboarded"], false) << "written whatever its value";
    EXPECT_EQ(file["perDesktopModes"], true);
    EXPECT_EQ(file["bindings"], parseJson(R"({"width-cycle":{"keyCode":3,"shift":true}})").value());
    // The backup is a copy of the old bytes, not a re-encoding, so the gap of 41 and the dropped
    // entries can still be found there.
    EXPECT_EQ(bytesOf(backupPath(url)), old);
}

TEST_F(StripInputPreferencesTest, AFailedBackupFailsTheCommitAndLeavesFileAndFlag) {
    const std::string old = R"({"schemaVersion":1,"fingers":3})";
    writeBytes(url, old);
    StripInputPreferences store(url);
    {
        // The first write of a commit is the backup. When it fails the main file is not touched,
        // since its old content would have no copy.
        ScopedFileFaultInjection backupFails(1);
        const auto committed = store.commitOnboarded();
        ASSERT_FALSE(committed.has_value());
        EXPECT_EQ(committed.error().code, Code::fileSystem);
        EXPECT_TRUE(committed.error().fileError.has_value());
    }
    EXPECT_FALSE(store.onboarded());
    // A failed write does not lock the store, unlike a refused file, so the next attempt can go
    // ahead.
    EXPECT_TRUE(store.writable());
    EXPECT_EQ(bytesOf(url), old);
    {
        // Here the backup succeeds and the second write, the main file, fails.
        ScopedFileFaultInjection mainFileFails(2);
        EXPECT_FALSE(store.commitOnboarded().has_value());
    }
    EXPECT_FALSE(store.onboarded());
    EXPECT_EQ(bytesOf(url), old);
    EXPECT_EQ(bytesOf(backupPath(url)), old) << "the backup written before the failure stays";
}

TEST_F(StripInputPreferencesTest, SomethingOtherThanAFileIsRefusedAndLeftAlone) {
    // Creates a folder at the very path where the file belongs, and the parent folder with it.
    std::filesystem::create_directories(url);
    StripInputPreferences folder(url);
    EXPECT_FALSE(folder.writable());
    EXPECT_FALSE(folder.commitOnboarded().has_value());
    EXPECT_TRUE(std::filesystem::is_directory(url));
    // The path must be free for the pipe. This removes the last folder only, so the parent stays.
    std::filesystem::remove(url);

    const NamedPipe pipe(url);
    StripInputPreferences piped(url);
    // An ordinary blocking open of a pipe waits for a writer, so the store must turn it down
    // without waiting for data. The commit is not tried here; the type check shows that the pipe
    // was not replaced.
    EXPECT_FALSE(piped.writable());
    EXPECT_EQ(std::filesystem::status(url).type(), std::filesystem::file_type::fifo);
}

TEST_F(StripInputPreferencesTest, WhatIsReadWritesBackToTheSameValues) {
    StripInputSettings values;
    values.fingers = StripSwipeFingers::four;
    values.centreMode = CentreMode::overflow;
    // 7.5 has an exact binary form, so the comparison after the round trip needs no tolerance.
    values.gap = 7.5;
    values.dimInactive = true;
    values.bindings = StripKeyBindings({{"width-cycle", StripKeyChord{3, false}}});
    EXPECT_EQ(StripInputPreferences::decode(StripInputPreferences::encode(values)), values);
}

}  // namespace
}  // namespace zorlan
