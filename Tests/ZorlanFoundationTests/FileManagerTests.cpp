#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Support/FileTestSupport.hpp"
#include "ZorlanFoundation/FileManager.hpp"

namespace zorlan {
namespace {

namespace fs = std::filesystem;

unsigned mode(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(FileManagerTest, CreatesEveryMissingFolderPrivateAndLeavesExistingOnesAlone) {
    testing::TemporaryDirectory home;
    fs::create_directories(home.path() / "open");
    fs::permissions(home.path() / "open", fs::perms(0755));
    FileManager& files = FileManager::standard();
    ASSERT_TRUE(files.createFolder(home.path() / "open" / "a" / "b", fs::perms::owner_all).has_value());
    EXPECT_EQ(mode(home.path() / "open"), 0755u);
    EXPECT_EQ(mode(home.path() / "open" / "a"), 0700u);
    EXPECT_EQ(mode(home.path() / "open" / "a" / "b"), 0700u);
    std::ofstream(home.path() / "file") << "x";
    EXPECT_FALSE(files.createFolder(home.path() / "file", fs::perms::owner_all).has_value());
}

TEST(FileManagerTest, MovesOnlyOntoAFreeNameAndReportsWhatIsMissing) {
    testing::TemporaryDirectory home;
    FileManager& files = FileManager::standard();
    std::ofstream(home.path() / "one") << "1";
    std::ofstream(home.path() / "two") << "2";
    EXPECT_FALSE(files.move(home.path() / "one", home.path() / "two").has_value());
    EXPECT_TRUE(files.move(home.path() / "one", home.path() / "three").has_value());
    EXPECT_EQ(files.contentsOfFolder(home.path()), (std::vector<std::string>{"three", "two"}));
    const auto missing = files.remove(home.path() / "one");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, FileError::Kind::notFound);
    EXPECT_EQ(files.contentsOfFolder(home.path() / "none").error().kind, FileError::Kind::notFound);
}

}  // namespace
}  // namespace zorlan
