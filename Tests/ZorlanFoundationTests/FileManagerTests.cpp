/*
 * Checks the file manager against real files in a temporary folder: the permissions it gives, the
 * moves it refuses, and how it tells a missing item from one it cannot look at. Failures come back
 * as values with a kind, so the tests compare results and do not expect exceptions.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Support/FileTestSupport.hpp"
#include "ZorlanFoundation/FileManager.hpp"

namespace zorlan {
namespace {

namespace fs = std::filesystem;

// Keeps just the nine permission bits, dropping the file type. It follows links, and a path that
// cannot be read gives 0 because the struct starts zeroed.
unsigned mode(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(FileManagerTest, CreatesEveryMissingFolderPrivateAndLeavesExistingOnesAlone) {
    testing::TemporaryDirectory home;
    fs::create_directories(home.path() / "open");
    // Set explicitly because the mode of a freshly created folder depends on the process's umask;
    // 0755 also differs from the 0700 asked for below, so a change to this folder would show.
    fs::permissions(home.path() / "open", fs::perms(0755));
    FileManager& files = FileManager::standard();
    ASSERT_TRUE(files.createFolder(home.path() / "open" / "a" / "b", fs::perms::owner_all).has_value());
    EXPECT_EQ(mode(home.path() / "open"), 0755u);
    EXPECT_EQ(mode(home.path() / "open" / "a"), 0700u);
    EXPECT_EQ(mode(home.path() / "open" / "a" / "b"), 0700u);
    std::ofstream(home.path() / "file") << "x";
    // A plain file already holding the name is an error, not an existing folder to be left alone.
    EXPECT_FALSE(files.createFolder(home.path() / "file", fs::perms::owner_all).has_value());
}

TEST(FileManagerTest, MovesOnlyOntoAFreeNameAndReportsWhatIsMissing) {
    testing::TemporaryDirectory home;
    FileManager& files = FileManager::standard();
    std::ofstream(home.path() / "one") << "1";
    std::ofstream(home.path() / "two") << "2";
    // Refused because "two" is taken. The source must survive the refusal, since the next line
    // moves the same file again.
    EXPECT_FALSE(files.move(home.path() / "one", home.path() / "two").has_value());
    EXPECT_TRUE(files.move(home.path() / "one", home.path() / "three").has_value());
    // The comparison depends on order, and the names are expected sorted: "three" before "two".
    EXPECT_EQ(files.contentsOfFolder(home.path()), (std::vector<std::string>{"three", "two"}));
    const auto missing = files.remove(home.path() / "one");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, FileError::Kind::notFound);
    EXPECT_EQ(files.contentsOfFolder(home.path() / "none").error().kind, FileError::Kind::notFound);
}

// Only a missing item is absence: a path the system cannot look at is an error (as root, whom permissions do not
// stop, a loop of links stands for the folder that may not be searched).
TEST(FileManagerTest, ExistsAnswersTheErrorOfAPathItCannotLookAt) {
    testing::TemporaryDirectory home;
    FileManager& files = FileManager::standard();
    std::ofstream(home.path() / "file") << "x";
    // The two links point at each other, so following either never ends, though each link exists
    // as an item.
    fs::create_symlink(home.path() / "b", home.path() / "a");
    fs::create_symlink(home.path() / "a", home.path() / "b");
    // The answer is either a bool or an error, and an error equals neither true nor false, so
    // these comparisons also prove that the look-up worked.
    EXPECT_EQ(files.exists(home.path() / "file"), true);
    EXPECT_EQ(files.exists(home.path() / "a"), true) << "the link itself is there";
    EXPECT_EQ(files.exists(home.path() / "none"), false);
    EXPECT_EQ(files.exists(home.path() / "file" / "inside"), false) << "a file where a folder should be";
    // Here "a" has to be followed to reach "inside", so the loop makes the look-up fail instead of
    // answering false.
    const auto looped = files.exists(home.path() / "a" / "inside");
    ASSERT_FALSE(looped.has_value());
    EXPECT_NE(looped.error().kind, FileError::Kind::notFound);

    // Reachable is what can be got at through the links: neither a loop nor a dangling link is.
    fs::create_symlink(home.path() / "gone", home.path() / "dangling");
    fs::create_symlink(home.path() / "file", home.path() / "toFile");
    const struct {
        const char* name;
        bool reachable;
    } cases[] = {{"file", true}, {"toFile", true}, {"a", false}, {"dangling", false}, {"none", false}};
    for (const auto& c : cases) EXPECT_EQ(files.isReachable(home.path() / c.name), c.reachable) << c.name;
}

TEST(FileManagerTest, WritesFilesForTheirOwnerOnly) {
    testing::TemporaryDirectory home;
    FileManager& files = FileManager::standard();
    ASSERT_TRUE(files.write(home.path() / "new", "x").has_value());
    EXPECT_EQ(mode(home.path() / "new"), 0600u);
    std::ofstream(home.path() / "open") << "x";
    // Starts wider than 0600, so the check below fails if writing keeps the old file's mode.
    fs::permissions(home.path() / "open", fs::perms(0644));
    ASSERT_TRUE(files.write(home.path() / "open", "y").has_value());
    EXPECT_EQ(mode(home.path() / "open"), 0600u) << "a replaced file is narrowed too";
}

}  // namespace
}  // namespace zorlan
