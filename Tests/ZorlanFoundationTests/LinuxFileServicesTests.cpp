/*
 * Checks the Linux file services against a real temporary folder: resource values, link
 * resolution, bookmarks, bounded reads and error texts. Bookmark tests make a token while the item
 * is in place, then rename, move or delete the item, or edit the decoded token, before resolving
 * it. Expected paths are built from the resolved root, because a temporary folder reached through
 * a link would otherwise compare unequal.
 */
#include "ZorlanFoundation/LinuxFileServices.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "Support/FileTestSupport.hpp"
#include "ZorlanFoundation/BookmarkToken.hpp"

namespace zorlan {
namespace {

namespace fs = std::filesystem;

class LinuxFileServicesTest : public ::testing::Test {
protected:
    // The temporary folder with its links resolved, as the services report paths.
    std::string root() const { return folder.canonicalPath(); }

    std::string write(const std::string& relative, const std::string& contents = "x") {
        return folder.write(relative, contents);
    }

    // EXPECT is used because a gtest ASSERT returns without a value and would not compile in this
    // function. A failure is recorded and an empty token returned, which the services refuse with
    // an error.
    std::vector<std::uint8_t> bookmark(const std::string& path) const {
        auto made = files.makeBookmark(path);
        EXPECT_TRUE(made.has_value()) << path;
        return made ? *made : std::vector<std::uint8_t>{};
    }

    testing::TemporaryDirectory folder;
    LinuxFileServices files;
};

TEST_F(LinuxFileServicesTest, ReportsTheValuesOfFilesFoldersAndPackages) {
    const std::string file = write("a.txt", "hello");
    fs::create_directories(root() + "/Plain");
    fs::create_directories(root() + "/Deck.key");
    write("Tool/Contents/Info.plist");

    const auto values = files.resourceValues(file);
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->isRegularFile, true);
    EXPECT_EQ(values->isDirectory, false);
    EXPECT_EQ(values->isPackage, false);
    EXPECT_EQ(values->fileSize, 5);
    EXPECT_TRUE(values->contentModificationDate.has_value());
    EXPECT_TRUE(values->volumePath.has_value());
    // The check above does not stop the test when the path is absent, so it is tested again before
    // being dereferenced.
    EXPECT_TRUE(values->volumePath && (file.starts_with(*values->volumePath) || *values->volumePath == "/"));
    EXPECT_EQ(values->documentIdentifier, std::nullopt);

    // Deck.key is an empty folder and counts by its name; Tool has no extension and counts by the
    // Contents/Info.plist inside it. Plain has neither.
    const struct {
        const char* name;
        bool package;
    } folders[] = {{"Plain", false}, {"Deck.key", true}, {"Tool", true}};
    for (const auto& c : folders) {
        SCOPED_TRACE(c.name);
        const auto folderValues = files.resourceValues(root() + "/" + c.name);
        ASSERT_TRUE(folderValues.has_value());
        EXPECT_EQ(folderValues->isDirectory, true);
        EXPECT_EQ(folderValues->isPackage, c.package);
        EXPECT_EQ(folderValues->fileSize, std::nullopt);
    }

    struct stat info {};
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_EQ(files.systemNumbers(file), (FileSystemNumbers{info.st_dev, info.st_ino}));
    EXPECT_EQ(files.resourceValues(root() + "/missing").error(), (FileServiceError{"NSCocoaErrorDomain", 260}));
    // Here the parent is a regular file, which the system reports differently (ENOTDIR) from a
    // missing name (ENOENT), yet both must give the same error.
    EXPECT_EQ(files.systemNumbers(root() + "/a.txt/below").error(), (FileServiceError{"NSCocoaErrorDomain", 260}));
}

TEST_F(LinuxFileServicesTest, ResolvesLinksAsFarAsThePathExists) {
    write("real/doc.pdf");
    fs::create_directory_symlink(root() + "/real", root() + "/absolute");
    fs::create_symlink("real/doc.pdf", root() + "/relative.pdf");
    fs::create_symlink("loop", root() + "/loop");
    // In absolute/new/file.txt nothing exists from new onwards, so the link is resolved to real
    // and the rest is appended unchanged. A link to itself has no target to reach and comes back
    // as given.
    const struct {
        std::string path;
        std::string resolved;
    } cases[] = {
        {root() + "/absolute/doc.pdf", root() + "/real/doc.pdf"},
        {root() + "/relative.pdf", root() + "/real/doc.pdf"},
        {root() + "/absolute/../real/./doc.pdf", root() + "/real/doc.pdf"},
        {root() + "/absolute/new/file.txt", root() + "/real/new/file.txt"},
        {root() + "/loop", root() + "/loop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(files.resolvingSymlinks(c.path), c.resolved);
    }
}

TEST_F(LinuxFileServicesTest, BookmarksFindItemsByPathThenOnTheirVolume) {
    const std::string file = write("docs/a.txt");
    const auto token = bookmark(file);
    EXPECT_EQ(files.resolveBookmark(token), (BookmarkResolution{file, false}));

    // A rename keeps the inode, so the item is still the one the token was made for. The second
    // field turns true once the item is found away from its recorded path.
    fs::rename(file, root() + "/docs/b.txt");
    EXPECT_EQ(files.resolveBookmark(token), (BookmarkResolution{root() + "/docs/b.txt", true}));

    fs::create_directories(root() + "/elsewhere/deeper");
    fs::rename(root() + "/docs/b.txt", root() + "/elsewhere/deeper/c.txt");
    fs::remove_all(root() + "/docs");
    EXPECT_EQ(files.resolveBookmark(token), (BookmarkResolution{root() + "/elsewhere/deeper/c.txt", true}));

    // Gone: the search walks out to the volume's root, so a smaller bound keeps this from reading the whole disk.
    fs::remove(root() + "/elsewhere/deeper/c.txt");
    const LinuxFileServices bounded(LinuxFileServices::SearchLimits{2000, 32});
    EXPECT_EQ(bounded.resolveBookmark(token).error(), (FileServiceError{"NSCocoaErrorDomain", 4}));
}

TEST_F(LinuxFileServicesTest, ABoundedSearchGivesUpAfterItsEntries) {
    const std::string file = write("docs/a.txt");
    const auto token = bookmark(file);
    // The fillers give the search far more than five entries to look through, so the narrow limits
    // run out before the file is found; the fixture's default limits find it with the same token.
    for (int i = 0; i < 20; ++i) write("docs/filler" + std::to_string(i));
    fs::create_directories(root() + "/z");
    fs::rename(file, root() + "/z/moved.txt");
    LinuxFileServices narrow(LinuxFileServices::SearchLimits{5, 32});
    EXPECT_FALSE(narrow.resolveBookmark(token).has_value());
    EXPECT_TRUE(files.resolveBookmark(token).has_value());
}

TEST_F(LinuxFileServicesTest, TokensOfUnmountedVolumesAndOthersAreRefused) {
    // The file stays at its recorded path, so the two ENODEV refusals below come from the volume
    // check and not from a missing item.
    const auto made = BookmarkToken::decode(bookmark(write("a.txt")));
    ASSERT_TRUE(made.has_value());

    BookmarkToken otherDevice = *made;
    otherDevice.volumeUUID.reset();
    otherDevice.device = 0xFFFF'FFFF'FFFF;
    EXPECT_EQ(files.resolveBookmark(otherDevice.encode()).error(), (FileServiceError{"NSPOSIXErrorDomain", ENODEV}));

    // This copy keeps the true device number, so a matching device must not outweigh a UUID that
    // differs.
    BookmarkToken otherDisk = *made;
    otherDisk.volumeUUID = "00000000-0000-0000-0000-00000000DEAD";
    EXPECT_EQ(files.resolveBookmark(otherDisk.encode()).error(), (FileServiceError{"NSPOSIXErrorDomain", ENODEV}));

    EXPECT_EQ(files.resolveBookmark({1, 2, 3}).error(), (FileServiceError{"NSCocoaErrorDomain", 259}));
    EXPECT_EQ(files.resolveBookmark({}).error(), (FileServiceError{"NSCocoaErrorDomain", 259}));
}

TEST_F(LinuxFileServicesTest, ReadsOnlySmallRegularFilesAndTestsExecutables) {
    const std::string file = write("Info.plist", "12345");
    // The limit is inclusive: five bytes fit a limit of 5, while a limit of 4 gives nothing at all
    // rather than the first four bytes.
    EXPECT_EQ(files.readFile(file, 5), (std::vector<std::uint8_t>{'1', '2', '3', '4', '5'}));
    EXPECT_EQ(files.readFile(file, 4), std::nullopt);
    EXPECT_EQ(files.readFile(root(), 1000), std::nullopt);
    EXPECT_EQ(files.readFile(root() + "/missing", 1000), std::nullopt);

    const std::string tool = write("Tool");
    EXPECT_FALSE(files.isExecutableFile(tool));
    fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_TRUE(files.isExecutableFile(tool));
    // Folders carry execute permission bits for searching them, so the bits alone do not make an
    // executable file.
    EXPECT_FALSE(files.isExecutableFile(root()));
    EXPECT_TRUE(files.fileExists(root()));
    EXPECT_FALSE(files.fileExists(root() + "/missing"));
}

TEST(FileServiceErrorTest, APersonIsToldWhatTheSystemWouldSayNotTheDomainAndCode) {
    // Some codes have a sentence of their own; the last two rows fall back to a general one naming
    // domain and number. EXDEV is 18 on Linux, hence the number in the last row.
    const struct {
        FileServiceError error;
        const char* told;
    } cases[] = {
        {{std::string(kCocoaErrorDomain), kFileReadNoSuchFileError},
         "Не удалось открыть файл, так как такого файла не существует."},
        {{std::string(kCocoaErrorDomain), kFileReadNoPermissionError},
         "Не удалось открыть файл, так как у Вас нет разрешения на его просмотр."},
        {{std::string(kPOSIXErrorDomain), ENOSPC}, "На устройстве не осталось места"},
        {{std::string(kCocoaErrorDomain), 3072}, "Не удалось завершить операцию. (NSCocoaErrorDomain, ошибка 3072.)"},
        {{std::string(kPOSIXErrorDomain), EXDEV}, "Не удалось завершить операцию. (NSPOSIXErrorDomain, ошибка 18.)"},
    };
    for (const auto& c : cases) EXPECT_EQ(localizedDescription(c.error), c.told) << c.error.domain << " " << c.error.code;
}

}  // namespace
}  // namespace zorlan
