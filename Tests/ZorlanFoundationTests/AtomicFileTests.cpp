/*
 * Exercises saving and reading whole files: replacing a file through a temporary and a rename,
 * keeping the previous contents as a backup, and reading with a size limit. Writes go to a
 * temporary folder, and after them the tests look at the result, the contents and often the exact
 * list of entries, which would betray a stray temporary. Scoped fault objects make a chosen write
 * or read fail, so the failing call stands in an inner block and the checks for recovery come
 * after it. The folder lookup at the end depends on environment variables.
 */
#include "ZorlanFoundation/AtomicFile.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "Support/FileTestSupport.hpp"

namespace zorlan {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::TemporaryDirectory;
using Fault = ScopedFileFaultInjection::Step;

std::string contentsOf(const fs::path& path) {
    auto contents = readFile(path);
    EXPECT_TRUE(contents.has_value()) << path;
    return contents.value_or("<unreadable>");
}

TEST(AtomicFileTest, WritesCreateFoldersReplaceContentsAndLeaveNoTemporaryFiles) {
    TemporaryDirectory dir;
    const fs::path file = dir.path() / "nested" / "deeper" / "state.json";
    ASSERT_TRUE(writeFileAtomically(file, "first").has_value());
    EXPECT_EQ(contentsOf(file), "first");
    ASSERT_TRUE(writeFileAtomically(file, "").has_value());
    EXPECT_EQ(contentsOf(file), "");
    // The length is given because a string built from the literal alone would end at the zero byte
    // and hold just "a".
    const std::string binary("a\0b\xFF", 4);
    ASSERT_TRUE(writeFileAtomically(file, binary).has_value());
    EXPECT_EQ(contentsOf(file), binary);
    // The full listing is compared, so a temporary left by any of the three writes fails the test.
    EXPECT_EQ(dir.entries(file.parent_path()), std::vector<std::string>{"state.json"});
}

TEST(AtomicFileTest, ReplacingKeepsTheFilesPermissions) {
    TemporaryDirectory dir;
    const fs::path file = dir.path() / "secret.json";
    ASSERT_TRUE(writeFileAtomically(file, "1").has_value());
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    // The rename puts a new file in place of the old one, so 0600 survives only if the write
    // carries it over.
    ASSERT_TRUE(writeFileAtomically(file, "2").has_value());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The backup is a copy of a private file, so it stays as private, whatever the umask says of new files.
    ASSERT_TRUE(writeFileWithBackup(file, "3").has_value());
    struct stat backup {};
    ASSERT_EQ(::stat(backupPath(file).c_str(), &backup), 0);
    EXPECT_EQ(backup.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AtomicFileTest, PrivateWritesAreOwnerOnlyFromTheStartAndCreateOwnerOnlyFolders) {
    TemporaryDirectory dir;
    const fs::path file = dir.path() / "new" / "inner" / "private.json";
    const AtomicWriteOptions options{.fileMode = fs::perms::owner_read | fs::perms::owner_write,
                                     .folderMode = fs::perms::owner_all};
    ASSERT_TRUE(writeFileAtomically(file, "1", options).has_value());
    const auto mode = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    };
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(mode(file.parent_path()), 0700u);
    // folderMode goes to both folders the write creates, "new" and "inner", not just to the last
    // one.
    EXPECT_EQ(mode(dir.path() / "new"), 0700u);

    // A file that others could read becomes private with the write itself; an existing folder keeps its mode.
    const fs::path shared = dir.path() / "shared.json";
    ASSERT_TRUE(writeFileAtomically(shared, "1").has_value());
    ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_TRUE(writeFileAtomically(shared, "2", options).has_value());
    // An explicit fileMode wins over the mode of the file being replaced; without one, the old
    // mode is kept, as ReplacingKeepsTheFilesPermissions checks.
    EXPECT_EQ(mode(shared), 0600u);
    EXPECT_EQ(mode(dir.path()), 0755u);
    EXPECT_EQ(contentsOf(shared), "2");
}

TEST(AtomicFileTest, BackupHoldsThePreviousContents) {
    TemporaryDirectory dir;
    const fs::path file = dir.path() / "groups.json";
    ASSERT_TRUE(writeFileWithBackup(file, "v1").has_value());
    EXPECT_FALSE(fs::exists(backupPath(file)));  // nothing to keep yet

    ASSERT_TRUE(writeFileWithBackup(file, "v2").has_value());
    EXPECT_EQ(contentsOf(file), "v2");
    EXPECT_EQ(contentsOf(backupPath(file)), "v1");

    ASSERT_TRUE(writeFileWithBackup(file, "v3").has_value());
    EXPECT_EQ(contentsOf(file), "v3");
    // The backup goes one save back and no further: v1 is gone after the third save.
    EXPECT_EQ(contentsOf(backupPath(file)), "v2");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"groups.json", "groups.json.backup"}));
    EXPECT_EQ(backupPath("/a/b.json"), fs::path("/a/b.json.backup"));
}

TEST(AtomicFileTest, AFailedWriteLeavesThePreviousFileAndItsBackupReadable) {
    // Writes 1 and 2 of writeFileWithBackup are the backup and the file itself.
    const struct { const char* name; int nthWrite; Fault step; const char* backupAfter; } cases[] = {
        {"file write cut short",   2, Fault::write,  "v1"},
        {"file rename fails",      2, Fault::rename, "v1"},
        {"backup write cut short", 1, Fault::write,  "v0"},
        {"backup rename fails",    1, Fault::rename, "v0"},
    };
    // The set-up saves leave v1 in the file and v0 in the backup. If write 2 fails, the backup has
    // already moved on to v1; if write 1 fails, the backup stays v0 and the file is not replaced.
    // In all four rows the file still reads v1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        const fs::path file = dir.path() / "sets.json";
        ASSERT_TRUE(writeFileWithBackup(file, "v0").has_value());
        ASSERT_TRUE(writeFileWithBackup(file, "v1").has_value());
        {
            // Built after the set-up saves, so that write 1 is the backup write of the save under
            // test; the block ends it before the checks.
            ScopedFileFaultInjection fault(c.nthWrite, c.step);
            const auto result = writeFileWithBackup(file, "v2 is a longer text than the others");
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().kind, FileError::Kind::io);
            EXPECT_FALSE(result.error().message.empty());
        }
        EXPECT_EQ(contentsOf(file), "v1");
        EXPECT_EQ(contentsOf(backupPath(file)), c.backupAfter);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"sets.json", "sets.json.backup"}));

        // The fault was for one write only: the next save goes through.
        ASSERT_TRUE(writeFileWithBackup(file, "v3").has_value());
        EXPECT_EQ(contentsOf(file), "v3");
        EXPECT_EQ(contentsOf(backupPath(file)), "v1");
    }
}

// Entries as a writer killed between creating its temporary file and renaming it leaves them, among look-alikes.
enum class Entry { file, folder, link };

TEST(AtomicFileTest, TheFirstWriteOfAFileRemovesOnlyItsOwnLeftoverTemporaryFiles) {
    // The name is 250 + 5 = 255 bytes, the usual limit for one name. The suffix ".tmp-" with 16
    // digits takes 21, which leaves 255 - 21 = 234 bytes of the name, hence substr(0, 234) below.
    const std::string longName = std::string(250, 'n') + ".json";  // temporaries shorten the name to fit
    // To be removed, an entry must be a regular file named after the target, then ".tmp-", then
    // exactly 16 upper-case hexadecimal digits. The kept rows fail one of these conditions, so
    // loosening the match shows up as a lost entry.
    const struct { const char* name; std::string entry; Entry kind; bool removed; } cases[] = {
        {"leftover",                 "state.json.tmp-0123456789ABCDEF",       Entry::file,   true},
        {"another leftover",         "state.json.tmp-FEDCBA9876543210",       Entry::file,   true},
        {"long name's leftover",     longName.substr(0, 234) + ".tmp-00000000000000AA", Entry::file, true},
        {"another file's temporary", "other.json.tmp-0123456789ABCDEF",       Entry::file,   false},
        {"name as a suffix",         "xstate.json.tmp-0123456789ABCDEF",      Entry::file,   false},
        {"backup's temporary",       "state.json.backup.tmp-0123456789ABCDEF", Entry::file,  false},
        {"15 digits",                "state.json.tmp-0123456789ABCDE",        Entry::file,   false},
        {"17 digits",                "state.json.tmp-0123456789ABCDEF0",      Entry::file,   false},
        {"lower-case digits",        "state.json.tmp-0123456789abcdef",       Entry::file,   false},
        {"not hexadecimal",          "state.json.tmp-0123456789ABCDEG",       Entry::file,   false},
        {"no digits",                "state.json.tmp-",                       Entry::file,   false},
        {"folder",                   "state.json.tmp-1111111111111111",       Entry::folder, false},
        {"link to a file",           "state.json.tmp-2222222222222222",       Entry::link,   false},
        {"dangling link",            "state.json.tmp-3333333333333333",       Entry::link,   false},
    };
    TemporaryDirectory dir;
    const fs::path folder = dir.path() / "store";
    fs::create_directories(folder);
    {
        std::ofstream(folder / "target") << "kept";
        std::ofstream(folder / "state.json") << "old";
    }
    for (const auto& c : cases) {
        const fs::path entry = folder / c.entry;
        switch (c.kind) {
            case Entry::file:
                std::ofstream(entry) << "a complete copy";
                break;
            case Entry::folder:
                fs::create_directories(entry / "inside");
                break;
            case Entry::link:
                // Link targets are relative to the link's own folder, so "target" is store/target
                // and "absent" points at nothing. The std::string makes this compare text, not
                // pointers.
                fs::create_symlink(c.name == std::string("dangling link") ? "absent" : "target", entry);
                break;
        }
    }

    ASSERT_TRUE(writeFileAtomically(folder / "state.json", "new").has_value());
    ASSERT_TRUE(writeFileAtomically(folder / longName, "long").has_value());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // symlink_status looks at the link itself. A plain exists(path) follows it and would
        // report the dangling link as gone although it is still there.
        EXPECT_EQ(fs::exists(fs::symlink_status(folder / c.entry)), !c.removed);
    }
    EXPECT_EQ(contentsOf(folder / "state.json"), "new");
    EXPECT_EQ(contentsOf(folder / "target"), "kept");
    EXPECT_TRUE(fs::exists(folder / "state.json.tmp-1111111111111111" / "inside"));
}

TEST(AtomicFileTest, AFolderInTheWayIsAnErrorAndStaysUntouched) {
    TemporaryDirectory dir;
    const fs::path target = dir.path() / "state.json";
    fs::create_directories(target / "inside");

    EXPECT_FALSE(writeFileAtomically(target, "x").has_value());
    EXPECT_FALSE(writeFileWithBackup(target, "x").has_value());
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // Neither a temporary nor a backup may appear beside the folder.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"state.json"});

    // The backup's place taken by a folder stops the write before the file is replaced.
    const fs::path file = dir.path() / "other.json";
    ASSERT_TRUE(writeFileAtomically(file, "old").has_value());
    fs::create_directories(backupPath(file) / "inside");
    EXPECT_FALSE(writeFileWithBackup(file, "new").has_value());
    EXPECT_EQ(contentsOf(file), "old");
}

TEST(AtomicFileTest, ReadsReportMissingFilesAndEnforceTheSizeLimit) {
    TemporaryDirectory dir;
    const auto missing = readFile(dir.path() / "absent.json");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, FileError::Kind::notFound);
    EXPECT_NE(missing.error().message.find("absent.json"), std::string::npos);

    const fs::path file = dir.path() / "ten.txt";
    ASSERT_TRUE(writeFileAtomically(file, "0123456789").has_value());
    // The limit is inclusive: 10 bytes pass with a limit of 10. With 9 the read fails instead of
    // returning the first 9 bytes.
    EXPECT_EQ(readFile(file, 10).value_or(""), "0123456789");
    EXPECT_FALSE(readFile(file, 9).has_value());
    EXPECT_FALSE(readFile(dir.path()).has_value());
}

// What this process has read so far, by the system's count.
std::uint64_t bytesReadByThisProcess() {
    // On Linux this file holds lines such as "rchar: 1234", where rchar counts the bytes the
    // process got from read calls. Without the file or that line the result is 0.
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    while (io >> name >> value)
        if (name == "rchar:") return value;
    return 0;
}

TEST(AtomicFileTest, AFileLargerThanItsReportedSizeIsRefusedAfterOneByteOverTheLimit) {
    // The system's own files report no size and hand out a page or more per read, as a file that grows while it
    // is read would.
    const std::filesystem::path grows = "/proc/self/smaps";
    if (!fs::exists("/proc/self/io") || !fs::exists(grows)) GTEST_SKIP() << "no /proc";
    // Reading the counter costs about the same every time; measure it, then count around the read.
    const std::uint64_t first = bytesReadByThisProcess();
    // A call returns the count as it stood before its own read was added. So second minus first is
    // the cost of the first call, and after minus before is one such cost plus what readFile read.
    const std::uint64_t counterCost = bytesReadByThisProcess() - first;
    const std::uint64_t before = bytesReadByThisProcess();
    // With a limit of 100, the 101st byte already proves the file too large; reading on to the
    // end, or even a full page, would break the bound below.
    const auto read = readFile(grows, 100);
    const std::uint64_t after = bytesReadByThisProcess();
    ASSERT_FALSE(read.has_value());
    EXPECT_LE(after - before, counterCost + 101 + 8) << "the limit plus one byte (and a digit or so of the counter)";
}

TEST(AtomicFileTest, ReadsRefuseWhatIsNotARegularFileWithoutWaiting) {
    TemporaryDirectory dir;
    fs::create_directories(dir.path() / "folder");
    // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
    // readFile that waited would hang the test.
    const testing::NamedPipe pipe(dir.path() / "pipe");
    for (const char* name : {"folder", "pipe"}) {
        SCOPED_TRACE(name);
        const auto read = readFile(dir.path() / name);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, FileError::Kind::io);
        EXPECT_NE(read.error().message.find(name), std::string::npos) << read.error().message;
        // Nothing that cannot be read is replaced either.
        EXPECT_FALSE(writeFileWithBackup(dir.path() / name, "new").has_value());
    }
    // A rename over the pipe would have left a regular file here.
    EXPECT_EQ(fs::status(dir.path() / "pipe").type(), fs::file_type::fifo);
}

TEST(AtomicFileTest, AnInjectedReadFaultFailsReadsOfThatPathOnly) {
    TemporaryDirectory dir;
    const fs::path file = dir.path() / "sets.json";
    ASSERT_TRUE(writeFileAtomically(file, "kept").has_value());
    ASSERT_TRUE(writeFileAtomically(dir.path() / "other.json", "other").has_value());
    {
        // EIO is the error number the open is made to report; its text must reach the message.
        const ScopedFileReadFaultInjection fault(file, EIO);
        const auto read = readFile(file);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, FileError::Kind::io);
        EXPECT_EQ(read.error().message, "cannot open " + file.string() + ": " + std::strerror(EIO));
        EXPECT_EQ(contentsOf(dir.path() / "other.json"), "other");
    }
    EXPECT_EQ(contentsOf(file), "kept");
}

TEST(AtomicFileTest, FoldersFollowZorlanHomeThenXdgThenHome) {
    const struct {
        const char* name;
        // For ZORLAN_HOME, nullopt and an empty string have rows of their own, as a variable can
        // be set and yet be empty; both fall through to the XDG folders.
        std::optional<std::string> zorlanHome, xdgData, xdgConfig;
        const char* support;
        const char* preferences;
    } cases[] = {
        {"zorlan home",        "/z",         "/data",  "/config", "/z",                        "/z/Preferences"},
        {"xdg",                std::nullopt, "/data",  "/config", "/data/Zorlan",              "/config/Zorlan"},
        {"empty zorlan home",  "",           "/data",  "/config", "/data/Zorlan",              "/config/Zorlan"},
        {"home fallback",      std::nullopt, "",       "",        "/h/.local/share/Zorlan",    "/h/.config/Zorlan"},
        {"relative xdg",       std::nullopt, "rel",    "rel",     "/h/.local/share/Zorlan",    "/h/.config/Zorlan"},
    };
    ScopedEnvironment home("HOME", "/h");
    // The first row sets all the variables and only /z shows in the result, which proves the
    // order. XDG folders are shared by many programs, so "Zorlan" is added there but not under
    // ZORLAN_HOME. A relative "rel" counts as not set, and HOME /h then gives
    // /h/.local/share/Zorlan.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment zorlanHome("ZORLAN_HOME", c.zorlanHome);
        ScopedEnvironment xdgData("XDG_DATA_HOME", c.xdgData);
        ScopedEnvironment xdgConfig("XDG_CONFIG_HOME", c.xdgConfig);
        EXPECT_EQ(applicationSupportDirectory(), fs::path(c.support));
        EXPECT_EQ(preferencesDirectory(), fs::path(c.preferences));
    }
}

}  // namespace
}  // namespace zorlan
