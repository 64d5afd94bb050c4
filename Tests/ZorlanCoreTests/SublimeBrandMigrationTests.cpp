/*
 * Drives SublimeBrandMigration::migrate over a temporary home folder and compares the folder tree,
 * file contents and permission bits before and after. The expected order is to check the packages,
 * take over the old bridge, move the packages into the archive and then remove the old root if it
 * is empty. A refused package therefore leaves the home as it was, while a later failure keeps the
 * steps already done. The fixture builds the old layout, and its file manager can make one chosen
 * step fail, which makes that order visible.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "Support/FileTestSupport.hpp"
#include "ZorlanCore/SublimeBrandMigration.hpp"

namespace zorlan {
namespace {

namespace fs = std::filesystem;
using zorlan::testing::TemporaryDirectory;

// The first line is the marker by which a package is recognised as the earlier plug-in; the rest
// of the text is not compared, as the test with the split character shows.
const std::string script = "# Varnel bridge v1.4\nimport sublime\n";

// The standard file manager with one chosen step failing, as a locked or vanished folder would.
class FailingFileManager final : public FileManager {
public:
    enum class Step { none, list, move, remove };
    // With none no path fails, so a test that leaves this alone gets the behaviour of the base
    // class.
    Step failing = Step::none;
    fs::path at;  // the item whose step fails; empty: any

    std::expected<std::vector<std::string>, FileError> contentsOfFolder(const fs::path& folder) const override {
        if (fails(Step::list, folder)) return failure(folder);
        return FileManager::contentsOfFolder(folder);
    }
    std::expected<void, FileError> move(const fs::path& from, const fs::path& to) override {
        if (fails(Step::move, from)) return failure(from);
        return FileManager::move(from, to);
    }
    std::expected<void, FileError> remove(const fs::path& path) override {
        if (fails(Step::remove, path)) return failure(path);
        return FileManager::remove(path);
    }

private:
    // Both the kind of step and the path must match. With move and the old package set, moving the
    // bridge still goes through and moving the package fails; with an empty path the first step of
    // that kind fails, whatever it touches.
    bool fails(Step step, const fs::path& path) const { return failing == step && (at.empty() || at == path); }
    static std::unexpected<FileError> failure(const fs::path& path) {
        return std::unexpected(FileError{FileError::Kind::accessDenied, "denied: " + path.string()});
    }
};

// Each test gets a fresh fixture, and so its own home folder and a manager with no failing step.
// Nothing carries over between tests, but blocks within one test share both.
class SublimeBrandMigrationTest : public ::testing::Test {
protected:
    fs::path support() const { return home.path(); }
    fs::path oldPackage(const char* editor = "Sublime Text") const {
        return support() / editor / "Packages" / "VarnelBridge";
    }
    // Writes what the migration accepts as a complete package: the script, the Python version file
    // and the cache folder. The streams are temporaries, so each file is flushed and closed at the
    // end of its statement, before migrate can read it.
    void makePackage(const char* editor = "Sublime Text", const std::string& text = script) const {
        fs::create_directories(oldPackage(editor) / "__pycache__");
        std::ofstream(oldPackage(editor) / "SublimeVarnel.py", std::ios::binary) << text;
        std::ofstream(oldPackage(editor) / ".python-version") << "3.8";
    }
    // The config is active and holds a token, so a test can tell from the text whether the bridge
    // was switched off or left alone.
    void makeOldBridge() const {
        fs::create_directories(support() / "Varnel" / "SublimeBridge" / "requests");
        std::ofstream(support() / "Varnel" / "SublimeBridge" / "config.json") << R"({"active":true,"token":"X"})";
    }
    // Every path under the home, so a test can say "nothing changed".
    std::vector<std::string> tree() const {
        std::vector<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(support()))
            paths.push_back(entry.path().lexically_relative(support()).string());  // links are not followed
        // Directory iteration has no defined order, so two listings of the same tree compare equal
        // only once sorted.
        std::ranges::sort(paths);
        return paths;
    }
    std::vector<std::string> archived() const { return home.entries(support() / "Zorlan" / "MigrationArchive"); }
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Keeps the nine permission bits and drops the file type, so a private folder compares equal
    // to 0700 and a private file to 0600. It follows links, as stat does.
    static unsigned mode(const fs::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_mode & 0777;
    }
    std::expected<void, SublimeBrandMigration::Error> migrate() {
        return SublimeBrandMigration::migrate(support(), manager);
    }

    TemporaryDirectory home;
    FailingFileManager manager;
};

// The error is a variant: Failure stands for a package the migration refuses to recognise,
// FileError for a file operation that did not work. The two helpers keep these apart, so a refusal
// cannot pass for a failed read or move.
bool isUnrecognized(const std::expected<void, SublimeBrandMigration::Error>& result) {
    return !result && std::holds_alternative<SublimeBrandMigration::Failure>(result.error());
}
bool isFileError(const std::expected<void, SublimeBrandMigration::Error>& result) {
    return !result && std::holds_alternative<FileError>(result.error());
}

TEST_F(SublimeBrandMigrationTest, WithNothingOldCreatesNothing) {
    fs::create_directories(support() / "Sublime Text" / "Packages" / "User");
    // The snapshot also proves that no empty Zorlan folder is left behind when there is nothing to
    // move.
    const auto before = tree();
    EXPECT_TRUE(migrate().has_value());
    EXPECT_EQ(tree(), before);
}

TEST_F(SublimeBrandMigrationTest, ArchivesARecognisedPackageAndRemovesTheEmptiedOldRoot) {
    makePackage();
    // The old root exists but is empty, so it can be removed although there was no bridge in it.
    fs::create_directories(support() / "Varnel");
    ASSERT_TRUE(migrate().has_value());
    EXPECT_FALSE(fs::exists(oldPackage()));
    EXPECT_FALSE(fs::exists(support() / "Varnel"));
    EXPECT_EQ(mode(support() / "Zorlan"), 0700u);
    const auto kept = archived();
    // An assertion rather than an expectation, because the lines below index the first entry.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].starts_with("sublime-package-"));
    // The prefix sublime-package- is 16 characters long, so what follows it must be a complete
    // UUID and nothing else.
    EXPECT_TRUE(Uuid::parse(kept[0].substr(16)).has_value());
    // The package folder is moved as a whole, so its cache folder arrives with it.
    EXPECT_TRUE(fs::exists(support() / "Zorlan" / "MigrationArchive" / kept[0] / "__pycache__"));
    EXPECT_EQ(mode(support() / "Zorlan" / "MigrationArchive"), 0700u);

    const auto after = tree();
    EXPECT_TRUE(migrate().has_value());  // a second run finds nothing left
    EXPECT_EQ(tree(), after);
}

// Both package folders are called VarnelBridge and the archive is flat, so two entries remain only
// if each gets a name of its own.
TEST_F(SublimeBrandMigrationTest, ArchivesPackagesOfBothEditorsUnderTheirOwnNames) {
    makePackage("Sublime Text");
    makePackage("Sublime Text 3");
    ASSERT_TRUE(migrate().has_value());
    EXPECT_EQ(archived().size(), 2u);
    EXPECT_FALSE(fs::exists(oldPackage("Sublime Text 3")));
}

TEST_F(SublimeBrandMigrationTest, RefusesAPackageThatIsNotExactlyTheEarlierPlugInBeforeChangingAnything) {
    // Each row breaks one condition: the set of files, the marker, the encoding of the examined
    // bytes, or the marker's place within the first 180 bytes. In the last row 180 line breaks
    // fill that stretch completely, so the marker starts just after it.
    const struct {
        const char* name;
        std::string text;
        const char* extraFile;
    } cases[] = {
        {"an extra file", script, "notes.txt"},
        {"another first line", "# My own plug-in\n", nullptr},
        {"invalid UTF-8 inside the first bytes", "# Varnel bridge v1.\xff\n", nullptr},
        {"marker after 180 bytes", std::string(180, '\n') + script, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share one home folder, so it is emptied and made again; otherwise the extra file of
        // the first row would make the later ones fail for the wrong reason.
        fs::remove_all(support());
        fs::create_directories(support());
        makePackage("Sublime Text", c.text);
        if (c.extraFile) std::ofstream(oldPackage() / c.extraFile) << "mine";
        // The bridge would be acceptable by itself. It is here to show that the package is checked
        // before the bridge is touched.
        makeOldBridge();
        const auto before = tree();
        EXPECT_TRUE(isUnrecognized(migrate()));
        EXPECT_EQ(tree(), before);
        // The tree holds paths only, so the content is compared separately: a config rewritten in
        // place would not show above.
        EXPECT_EQ(read(support() / "Varnel" / "SublimeBridge" / "config.json"), R"({"active":true,"token":"X"})");
    }
}

TEST_F(SublimeBrandMigrationTest, AcceptsAScriptWhoseByte180SplitsACharacter) {
    // 179 bytes of marker and padding, then a two-byte letter across the cut.
    std::string text = "# Varnel bridge v1.5 ";
    // The marker with its space is 21 bytes, so 158 dashes bring the text to 179. The letter then
    // takes bytes 180 and 181, and the first 180 bytes end in half a character. That cut must not
    // be taken for invalid UTF-8.
    text += std::string(179 - text.size(), '-');
    text += "\xd0\x96 rest\n";
    makePackage("Sublime Text", text);
    EXPECT_TRUE(migrate().has_value());
    EXPECT_FALSE(fs::exists(oldPackage()));
}

TEST_F(SublimeBrandMigrationTest, APackageWithoutItsScriptFailsWithTheReadError) {
    fs::create_directories(oldPackage());
    const auto result = migrate();
    ASSERT_TRUE(isFileError(result));
    // A folder without the script is an error of reading, not a refusal, so the caller gets the
    // kind of the file error.
    EXPECT_EQ(std::get<FileError>(result.error()).kind, FileError::Kind::notFound);
    EXPECT_FALSE(fs::exists(support() / "Zorlan"));
}

TEST_F(SublimeBrandMigrationTest, AnOldBridgeAloneBecomesTheBridgeSwitchedOff) {
    // With no new bridge in place, the old folder itself becomes the new one, which is why its
    // requests folder turns up there.
    makeOldBridge();
    std::ofstream(support() / "Varnel" / "other.txt") << "kept";
    ASSERT_TRUE(migrate().has_value());
    const auto bridge = support() / "Zorlan" / "SublimeBridge";
    // The whole config is replaced, so the token X is gone as well as the active flag.
    EXPECT_EQ(read(bridge / "config.json"), R"({"active":false})");
    EXPECT_EQ(mode(bridge / "config.json"), 0600u);
    EXPECT_TRUE(fs::exists(bridge / "requests"));
    EXPECT_TRUE(fs::exists(support() / "Varnel" / "other.txt"));  // an old root still in use stays
    // The bridge was taken over and not archived, so no archive folder is made.
    EXPECT_FALSE(fs::exists(support() / "Zorlan" / "MigrationArchive"));
}

TEST_F(SublimeBrandMigrationTest, AnOldBridgeBesideANewOneIsArchivedAndTheNewOneUntouched) {
    makeOldBridge();
    fs::create_directories(support() / "Zorlan" / "SublimeBridge");
    // The text is not even JSON; it stays word for word because the migration does not rewrite a
    // config that is already in the new place.
    std::ofstream(support() / "Zorlan" / "SublimeBridge" / "config.json") << "new";
    ASSERT_TRUE(migrate().has_value());
    EXPECT_EQ(read(support() / "Zorlan" / "SublimeBridge" / "config.json"), "new");
    const auto kept = archived();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].starts_with("bridge-"));
    // The archived copy is switched off too, so the old token does not survive in the archive.
    EXPECT_EQ(read(support() / "Zorlan" / "MigrationArchive" / kept[0] / "config.json"), R"({"active":false})");
}

// Only what can be reached is there to migrate: a dangling link, a loop of links or a folder that may not be searched
// where a package or the old bridge would be holds nothing of the earlier product to move, and must not keep the
// bridge off at every start.
TEST_F(SublimeBrandMigrationTest, WhatCannotBeReachedIsNothingToMigrate) {
    const fs::path laterPackage = oldPackage("Sublime Text 3");
    const fs::path oldBridge = support() / "Varnel" / "SublimeBridge";
    const fs::path gone = support() / "gone";
    const struct {
        const char* name;
        fs::path at;
        std::function<void()> make;
    } cases[] = {
        {"a dangling link for a package", laterPackage, [&] { fs::create_symlink(gone, laterPackage); }},
        {"a loop of links for a package", laterPackage, [&] { fs::create_symlink(laterPackage, laterPackage); }},
        {"a dangling link for the old bridge", oldBridge, [&] { fs::create_symlink(gone, oldBridge); }},
        {"a package in a folder that may not be searched", laterPackage,
         [&] {
             makePackage("Sublime Text 3");
             fs::permissions(support() / "Sublime Text 3", fs::perms::none);
         }},
    };
    for (const auto& c : cases) {
        // Alone, the unreachable item must leave the tree unchanged. Beside a package it must not
        // stop that package from being archived.
        for (const bool withPackage : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withPackage ? ", beside a package" : ", alone"));
            fs::remove_all(support());
            fs::create_directories(c.at.parent_path());
            c.make();
            if (withPackage) makePackage();
            const auto before = tree();
            {
                // Permission bits do not hold back a superuser, so they have to be enforced for
                // the row with the closed folder to mean anything. The inner block ends this
                // before the clean-up below.
                const testing::ScopedFilePermissionsEnforced asAUser;
                ASSERT_TRUE(migrate().has_value());
            }
            std::error_code absent;  // the folder is there in one case only
            // The closed folder is opened again so that the check below can look at the package
            // inside it. The error code keeps a missing folder from throwing.
            fs::permissions(support() / "Sublime Text 3", fs::perms::owner_all, fs::perm_options::replace, absent);
            // This asks about the link itself; exists would follow it and report a dangling link
            // as absent.
            EXPECT_NE(fs::symlink_status(c.at).type(), fs::file_type::not_found);
            if (withPackage) {
                EXPECT_FALSE(fs::exists(oldPackage()));
                EXPECT_EQ(archived().size(), 1u);
            } else {
                EXPECT_EQ(tree(), before);
            }
        }
    }
}

// The three blocks build on each other: the package left by the first is used by the second, and
// the bridge taken over in the second leaves the old root empty for the third. They cannot be
// reordered or run apart.
TEST_F(SublimeBrandMigrationTest, AFailedStepIsReportedAndWhatWasDoneStays) {
    {
        SCOPED_TRACE("listing a package");
        makePackage();
        manager.failing = FailingFileManager::Step::list;
        manager.at = oldPackage();
        const auto before = tree();
        EXPECT_TRUE(isFileError(migrate()));
        EXPECT_EQ(tree(), before);
    }
    {
        SCOPED_TRACE("moving the package");
        makeOldBridge();
        // The path is still the old package from the block above, so the bridge's move succeeds
        // and only the package's fails.
        manager.failing = FailingFileManager::Step::move;
        EXPECT_TRUE(isFileError(migrate()));
        EXPECT_TRUE(fs::exists(oldPackage()));
        // The bridge had been taken over before the package's move failed.
        EXPECT_EQ(read(support() / "Zorlan" / "SublimeBridge" / "config.json"), R"({"active":false})");
    }
    {
        SCOPED_TRACE("removing the emptied old root");
        manager.failing = FailingFileManager::Step::remove;
        // An empty path makes any removal fail, so the test need not name the folder being
        // removed.
        manager.at.clear();
        EXPECT_TRUE(isFileError(migrate()));
        // The package had already reached the archive when the removal failed, and it is not moved
        // back.
        EXPECT_FALSE(fs::exists(oldPackage()));
        EXPECT_TRUE(fs::exists(support() / "Varnel"));
    }
}

}  // namespace
}  // namespace zorlan
