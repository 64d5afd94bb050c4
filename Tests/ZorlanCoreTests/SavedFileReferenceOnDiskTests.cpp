/*
 * Exercises saved file references against a real temporary folder, where links, renames, inodes
 * and permission bits come from the operating system. Each test makes a reference, changes the
 * disk behind its back and resolves it again. Resolving leaves the stored reference alone and
 * returns a status with an updated copy, so one reference can be resolved repeatedly or passed on
 * from step to step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Support/FileTestSupport.hpp"
#include "ZorlanCore/SavedFileKind.hpp"
#include "ZorlanCore/SavedFileReference.hpp"
#include "ZorlanFoundation/PropertyList.hpp"

namespace zorlan {
namespace {

namespace fs = std::filesystem;

// The real file services in a temporary folder.
class SavedFileReferenceOnDiskTest : public ::testing::Test {
protected:
    // References record paths with links followed, and a temporary folder may itself sit behind a
    // link, so expected paths must start from the canonical one.
    std::string root() const { return folder.canonicalPath(); }

    std::string write(const std::string& relative, const std::string& contents = "x") {
        return folder.write(relative, contents);
    }

    // A failed make is reported with its path and yields an empty reference, so the test goes on
    // without dereferencing an error.
    SavedFileReference made(const std::string& path, const char* kind, bool directory = false) {
        auto reference = SavedFileReference::make(*FileUrl::fromPath(path), kind, std::nullopt, directory);
        EXPECT_TRUE(reference.has_value()) << path;
        return reference ? *reference : SavedFileReference{};
    }

    testing::TemporaryDirectory folder;
};

TEST_F(SavedFileReferenceOnDiskTest, FollowsLinksRenamesAndMovesIntoTheTrash) {
    const std::string file = write("Docs/Report.docx");
    fs::create_symlink(file, root() + "/Shortcut.docx");
    // Made through the link, yet the path and name recorded are those of the file it points to.
    const auto reference = made(root() + "/Shortcut.docx", "word");
    EXPECT_EQ(reference.lastPath, file);
    EXPECT_EQ(reference.name, "Report.docx");
    // No document identifier is recorded here, so the later checks have to get by with the inode
    // and the path.
    EXPECT_EQ(reference.identity.document, std::nullopt);
    EXPECT_NE(reference.identity.inode, 0u);
    EXPECT_EQ(reference.resolve().status, SavedFileStatus::available);

    fs::rename(file, root() + "/Docs/Report 2.docx");
    const auto renamed = reference.resolve();
    EXPECT_EQ(renamed.status, SavedFileStatus::available);
    EXPECT_EQ(renamed.reference.lastPath, root() + "/Docs/Report 2.docx");
    EXPECT_EQ(renamed.reference.name, "Report 2.docx");
    EXPECT_NE(renamed.reference.bookmark, reference.bookmark);
    EXPECT_EQ(renamed.reference.id, reference.id);

    fs::create_directories(root() + "/.Trash");
    fs::rename(root() + "/Docs/Report 2.docx", root() + "/.Trash/Report 2.docx");
    const auto trashed = renamed.reference.resolve();
    EXPECT_EQ(trashed.status, SavedFileStatus::inTrash);
    EXPECT_EQ(trashed.reference.observedMissing, true);

    const auto inTrash = SavedFileReference::make(*FileUrl::fromPath(root() + "/.Trash/Report 2.docx"), "word",
                                                  std::nullopt, false);
    ASSERT_FALSE(inTrash.has_value());
    EXPECT_EQ(inTrash.error(), SavedFileReferenceError(SavedSetsError::invalidFile));

    fs::remove(root() + "/.Trash/Report 2.docx");
    // Resolved from the reference taken before the move to the Trash, so the last path is still
    // the one in Docs.
    const auto deleted = renamed.reference.resolve();
    EXPECT_EQ(deleted.status, SavedFileStatus::missing);
    EXPECT_EQ(deleted.reference.lastPath, root() + "/Docs/Report 2.docx");
}

TEST_F(SavedFileReferenceOnDiskTest, AFileReplacedAtItsPathPassesOnlyUntilSeenMissing) {
    const std::string file = write("a.txt", "one");
    const auto reference = made(file, "text");
    // A safe save: the new contents are written beside and renamed over the old file.
    write("a.txt.new", "two, longer");
    // The rename puts a file with another inode at the old path. With no sighting as missing, the
    // path is enough and the new identity is taken over; "two, longer" gives the 11 bytes.
    fs::rename(root() + "/a.txt.new", file);

    const auto saved = reference.resolve();
    EXPECT_EQ(saved.status, SavedFileStatus::available);
    EXPECT_EQ(saved.size, 11);
    EXPECT_NE(saved.reference.identity.inode, reference.identity.inode);

    // Same disk, same reference, only the mark differs: once the item was seen missing, a newcomer
    // at its path no longer passes for it.
    auto seenMissing = reference;
    seenMissing.observedMissing = true;
    EXPECT_EQ(seenMissing.resolve().status, SavedFileStatus::replaced);
}

TEST_F(SavedFileReferenceOnDiskTest, FoldersAndApplicationsOnDisk) {
    fs::create_directories(root() + "/Project");
    const auto project = made(root() + "/Project", "folders", true);
    EXPECT_EQ(project.isDirectory, true);
    EXPECT_EQ(project.resolve().status, SavedFileStatus::available);
    // Removes the folder, which is empty, so that a plain file can take its exact path.
    fs::remove(root() + "/Project");
    write("Project");
    EXPECT_EQ(project.resolve().status, SavedFileStatus::replaced);

    const PropertyList info(PropertyList::Dictionary{
        {"CFBundlePackageType", PropertyList(std::string("APPL"))},
        {"CFBundleIdentifier", PropertyList(std::string("com.example.tool"))},
        {"CFBundleExecutable", PropertyList(std::string("Tool"))},
    });
    write("Tool.app/Contents/Info.plist", xmlPropertyList(info));
    const std::string executable = write("Tool.app/Contents/MacOS/Tool");
    // The bundle is complete except for the permission bit on its executable, and that alone keeps
    // it from being an application. The next step adds the bit and nothing else.
    EXPECT_EQ(SavedFileKind::classify(*FileUrl::fromPath(root() + "/Tool.app"), std::nullopt), std::nullopt);
    fs::permissions(executable, fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_EQ(SavedFileKind::classify(*FileUrl::fromPath(root() + "/Tool.app"), std::nullopt),
              OfficeKind::applications);
    const auto tool = made(root() + "/Tool.app", "applications");
    EXPECT_EQ(tool.applicationBundleID, "com.example.tool");
    EXPECT_EQ(tool.resolve().status, SavedFileStatus::available);
}

}  // namespace
}  // namespace zorlan
