/*
 * Checks how references to files, folders and applications are made, how they are resolved later
 * and how identities are compared, all on a scripted disk. A test adds items, makes a reference,
 * then moves, removes or replaces the item, or scripts an error, and looks at the status and the
 * updated reference. Call counters show which disk operations took place. A reference must be made
 * before an error is scripted for its path, since making it uses some of the same operations as
 * resolving it. The identity tests at the end need no reference at all.
 */
#include "ZorlanCore/SavedFileReference.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "ZorlanFoundation/PropertyList.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"

namespace zorlan {
namespace {

using Operation = ScriptedFileServices::Operation;

// Every value becomes a string entry. Leaving out a pair is how the tests build an information
// file that lacks a key.
std::string infoPlist(std::initializer_list<std::pair<const char*, const char*>> entries) {
    PropertyList::Dictionary dictionary;
    for (const auto& [key, value] : entries) dictionary.emplace_back(key, PropertyList(std::string(value)));
    return xmlPropertyList(PropertyList(std::move(dictionary)));
}

class SavedFileReferenceTest : public ::testing::Test {
protected:
    // For items that must be accepted: a refusal fails the test with the path and gives an empty
    // reference in place of a dereferenced error.
    SavedFileReference made(const std::string& path, const char* kind = "word",
                            std::optional<std::uint64_t> id = std::nullopt, bool directory = false) {
        auto reference = SavedFileReference::make(*FileUrl::fromPath(path), kind, id, directory);
        EXPECT_TRUE(reference.has_value()) << path;
        return reference ? *reference : SavedFileReference{};
    }

    // The error of a make that must fail.
    SavedFileReferenceError failure(const std::string& url, const char* kind = "word", bool directory = false) {
        auto reference = SavedFileReference::make(url, kind, std::nullopt, directory);
        EXPECT_FALSE(reference.has_value()) << url;
        // If make succeeds against expectation, this returns an error no caller here expects, so
        // the comparison at the call fails as well.
        return reference ? SavedFileReferenceError(SavedSetsError::corrupt) : reference.error();
    }

    // Must stay above the scope object, which refers to it: built first, destroyed last.
    ScriptedFileServices disk;
    ScopedFileServices installed{disk};
};

TEST_F(SavedFileReferenceTest, MakesReferencesOnlyForItemsThatCanBeRemembered) {
    disk.addFile("/Users/me/Docs/Report.docx");
    disk.addDirectory("/Users/me/Docs/Project");
    disk.addFile("/Users/me/.Trash/Old.docx");
    // Differs from the Trash folder only in case and is accepted below, so folder names are
    // compared exactly.
    disk.addFile("/Users/me/.trash/Kept.docx");
    disk.addVolume({"/Volumes/Stick", "STICK-UUID", 7, false});
    disk.addFile("/Volumes/Stick/.Trashes/501/Old.docx");
    disk.addApplication("/Applications/Tool.app", "com.example.tool");

    const SavedFileReferenceError invalid = SavedSetsError::invalidFile;
    // The directory flag has to agree with the item: a folder needs it, a file must not have it.
    // An application bundle goes without it, although it is a directory on disk, and so cannot be
    // remembered as a folder.
    const struct {
        const char* name;
        std::string url;
        const char* kind;
        bool directory;
        bool accepted;
    } cases[] = {
        {"web location", "https://example.com/Report.docx", "word", false, false},
        {"file", "file:///Users/me/Docs/Report.docx", "word", false, true},
        {"in .Trash", "file:///Users/me/.Trash/Old.docx", "word", false, false},
        {"in .Trashes", "file:///Volumes/Stick/.Trashes/501/Old.docx", "word", false, false},
        {"in .trash", "file:///Users/me/.trash/Kept.docx", "word", false, true},
        {"folder with the flag", "file:///Users/me/Docs/Project", "folders", true, true},
        {"folder without the flag", "file:///Users/me/Docs/Project", "folders", false, false},
        {"file with the flag", "file:///Users/me/Docs/Report.docx", "folders", true, false},
        {"application bundle as a document", "file:///Applications/Tool.app", "word", false, true},
        {"application bundle as an application", "file:///Applications/Tool.app", "applications", false, true},
        {"application with the flag", "file:///Applications/Tool.app", "applications", true, false},
        {"application bundle as a folder", "file:///Applications/Tool.app", "folders", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reference = SavedFileReference::make(c.url, c.kind, std::nullopt, c.directory);
        EXPECT_EQ(reference.has_value(), c.accepted);
        if (!reference) {
            EXPECT_EQ(reference.error(), invalid);
        }
    }
}

TEST_F(SavedFileReferenceTest, RecordsTheResolvedItem) {
    disk.addFile("/Users/me/Docs/Report.docx");
    // The target is relative to the link's own folder: from /Users/me/Desktop,
    // "../Docs/Report.docx" leads to /Users/me/Docs/Report.docx.
    disk.addSymlink("/Users/me/Desktop/Report.docx", "../Docs/Report.docx");
    disk.addDirectory("/Users/me/Docs/Project");
    disk.addApplication("/Applications/Tool.app", "com.example.tool");

    // The "./" in the path is there to be dropped; neither it nor the link may show up in
    // lastPath.
    const auto linked = made("/Users/me/Desktop/./Report.docx");
    EXPECT_EQ(linked.lastPath, "/Users/me/Docs/Report.docx");
    EXPECT_EQ(linked.name, "Report.docx");
    EXPECT_EQ(linked.kind, "word");
    EXPECT_EQ(linked.volumePath, "/");
    EXPECT_EQ(linked.identity.volume, ScriptedFileServices::kRootVolumeUUID);
    EXPECT_TRUE(linked.identity.document.has_value());
    EXPECT_FALSE(linked.bookmark.empty());
    // What does not apply is left absent instead of being stored as false or empty.
    EXPECT_EQ(linked.observedMissing, std::nullopt);
    EXPECT_EQ(linked.isDirectory, std::nullopt);
    EXPECT_EQ(linked.applicationBundleID, std::nullopt);

    EXPECT_EQ(made("/Users/me/Docs/Project", "folders", std::nullopt, true).isDirectory, true);
    EXPECT_EQ(made("/Applications/Tool.app", "applications").applicationBundleID, "com.example.tool");
    // The same bundle remembered as a document carries no bundle identifier; the kind decides, not
    // the item.
    EXPECT_EQ(made("/Applications/Tool.app", "word").applicationBundleID, std::nullopt);
}

TEST_F(SavedFileReferenceTest, DrawsIdsWithTheTopBitSetAndKeepsGivenOnes) {
    disk.addFile("/Users/me/a.txt");
    // The bound is 2^63, the smallest number with the top bit set. Were that bit random, a single
    // draw would pass half the time; 32 in a row would pass by luck once in 2^32 runs.
    for (int i = 0; i < 32; ++i) EXPECT_GE(made("/Users/me/a.txt").id, std::uint64_t{1} << 63);
    EXPECT_NE(made("/Users/me/a.txt").id, made("/Users/me/a.txt").id);
    // A given id is kept as it is, even without the top bit.
    EXPECT_EQ(made("/Users/me/a.txt", "text", 5).id, 5u);
}

TEST_F(SavedFileReferenceTest, OnlyRealApplicationBundlesGiveAnIdentifier) {
    const auto plist = [](const char* type, const char* executable) {
        return infoPlist({{"CFBundlePackageType", type}, {"CFBundleIdentifier", "com.example.tool"},
                          {"CFBundleExecutable", executable}});
    };
    // Each refused row departs from the valid one in a single respect. An empty executable name
    // means that the bundle gets none, while its information file may still name one.
    const struct {
        const char* name;
        std::string path;
        std::string info;
        std::string executable;  // made executable when named
        bool accepted;
    } cases[] = {
        {"valid", "/A/Tool.app", plist("APPL", "Tool"), "Tool", true},
        {"capital extension", "/A/Tool.APP", plist("APPL", "Tool"), "Tool", true},
        {"other extension", "/A/Tool.bundle", plist("APPL", "Tool"), "Tool", false},
        {"package type not APPL", "/A/Tool.app", plist("BNDL", "Tool"), "Tool", false},
        {"no executable key", "/A/Tool.app",
         infoPlist({{"CFBundlePackageType", "APPL"}, {"CFBundleIdentifier", "com.example.tool"}}), "Tool", false},
        {"no identifier", "/A/Tool.app", infoPlist({{"CFBundlePackageType", "APPL"}, {"CFBundleExecutable", "Tool"}}),
         "Tool", false},
        {"slash in the executable", "/A/Tool.app", plist("APPL", "bin/Tool"), "bin/Tool", false},
        {"dot-dot executable", "/A/Tool.app", plist("APPL", ".."), "", false},
        {"executable missing", "/A/Tool.app", plist("APPL", "Tool"), "", false},
        {"malformed information file", "/A/Tool.app", "<plist><dict><key>x</dict>", "Tool", false},
        {"information file not a dictionary", "/A/Tool.app", xmlPropertyList(PropertyList(std::string("APPL"))),
         "Tool", false},
        {"huge information file", "/A/Tool.app", std::string(2 * 1024 * 1024, ' ') + plist("APPL", "Tool"), "Tool",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh disk for each row, since many of them use the same path and would otherwise see
        // the bundle of the row before.
        ScriptedFileServices bundles;
        ScopedFileServices scoped(bundles);
        bundles.addBundle(c.path, c.info, c.executable);
        const auto reference = SavedFileReference::make(*FileUrl::fromPath(c.path), "applications", std::nullopt, false);
        EXPECT_EQ(reference.has_value(), c.accepted);
        if (reference) {
            EXPECT_EQ(reference->applicationBundleID, "com.example.tool");
        }
    }

    // The executable exists this time but is added without permission to run, a case the table
    // cannot express.
    ScriptedFileServices bundles;
    ScopedFileServices scoped(bundles);
    bundles.addBundle("/A/Tool.app", plist("APPL", "Tool"));
    bundles.addFile("/A/Tool.app/Contents/MacOS/Tool", std::string(), false);
    EXPECT_EQ(SavedFileReference::applicationBundleIdentifier("/A/Tool.app"), std::nullopt) << "not executable";
}

TEST_F(SavedFileReferenceTest, PassesThePlatformsErrorsOnUnchanged) {
    disk.addFile("/Users/me/a.txt");
    const FileServiceError denied{"NSCocoaErrorDomain", 257};
    // Making a reference goes through all three operations. Each fails in turn, and the caller
    // must get the very same domain and code, not invalidFile.
    for (const Operation operation : {Operation::resourceValues, Operation::makeBookmark, Operation::systemNumbers}) {
        ScriptedFileServices failing;
        ScopedFileServices scoped(failing);
        failing.addFile("/Users/me/a.txt");
        failing.fail(operation, "/Users/me/a.txt", denied);
        const auto reference = SavedFileReference::make("file:///Users/me/a.txt", "text", std::nullopt, false);
        ASSERT_FALSE(reference.has_value());
        EXPECT_EQ(reference.error(), SavedFileReferenceError(denied));
    }
    // Nothing is scripted here: the file does not exist, and the disk's own error has to come
    // through in the same way.
    EXPECT_EQ(failure("file:///Users/me/missing.txt"), SavedFileReferenceError(FileServiceError{"NSCocoaErrorDomain", 260}));
}

// ---- resolve ----

TEST_F(SavedFileReferenceTest, AnUnchangedItemIsAvailableWithoutANewBookmark) {
    disk.addFile("/Users/me/a.txt", "hello");
    const auto reference = made("/Users/me/a.txt", "text");
    // Counted after the reference was made, because making it takes a bookmark of its own.
    const std::size_t bookmarksBefore = disk.calls(Operation::makeBookmark);
    const auto resolution = reference.resolve();
    EXPECT_EQ(resolution.status, SavedFileStatus::available);
    // Resolving an untouched item changes no field, so a caller can compare the two to see whether
    // anything needs storing.
    EXPECT_EQ(resolution.reference, reference);
    EXPECT_EQ(resolution.url, FileUrl::fromPath("/Users/me/a.txt"));
    EXPECT_EQ(resolution.size, 5);
    EXPECT_EQ(resolution.modificationDate, 1'700'000'000);
    EXPECT_EQ(disk.calls(Operation::makeBookmark), bookmarksBefore);
}

TEST_F(SavedFileReferenceTest, ADeletedItemIsMissingAndMarked) {
    disk.addFile("/Users/me/a.txt");
    const auto reference = made("/Users/me/a.txt", "text");
    disk.remove("/Users/me/a.txt");
    const auto resolution = reference.resolve();
    EXPECT_EQ(resolution.status, SavedFileStatus::missing);
    // The mark and the status are what a deletion changes. Path and bookmark stay as they were,
    // ready for the next attempt.
    EXPECT_EQ(resolution.reference.observedMissing, true);
    EXPECT_EQ(resolution.reference.lastPath, "/Users/me/a.txt");
    EXPECT_EQ(resolution.reference.bookmark, reference.bookmark);
    EXPECT_EQ(resolution.url, std::nullopt);
    EXPECT_EQ(resolution.size, std::nullopt);
}

TEST_F(SavedFileReferenceTest, AnUnmountedVolumeIsUnavailableWithoutTouchingTheBookmark) {
    disk.addVolume({"/Volumes/X", "X-UUID", 7, true});
    disk.addFile("/Volumes/X/a.txt");
    // With the volume gone nothing is known about the item, so the mark must be neither set nor
    // cleared. Both starting states are tried to show it.
    for (const std::optional<bool> seenMissing : {std::optional<bool>(), std::optional<bool>(true)}) {
        // The previous pass left the volume unmounted, and making a reference needs the file
        // within reach.
        disk.setMounted("/Volumes/X", true);
        auto reference = made("/Volumes/X/a.txt", "text");
        EXPECT_EQ(reference.volumePath, "/Volumes/X");
        reference.observedMissing = seenMissing;
        disk.setMounted("/Volumes/X", false);
        // The count must not move: the missing volume is noticed before the bookmark is tried.
        const std::size_t resolutions = disk.calls(Operation::resolveBookmark);
        const auto resolution = reference.resolve();
        EXPECT_EQ(resolution.status, SavedFileStatus::unavailable);
        EXPECT_EQ(resolution.reference, reference);  // observedMissing as before, nothing else changed
        EXPECT_EQ(disk.calls(Operation::resolveBookmark), resolutions);
    }
}

TEST_F(SavedFileReferenceTest, AnItemMovedToTheTrashIsInTrash) {
    disk.addFile("/Users/me/a.txt");
    const auto reference = made("/Users/me/a.txt", "text");
    // The bookmark still finds the file after the move, so it is the new location that makes the
    // status inTrash and not available.
    disk.move("/Users/me/a.txt", "/Users/me/.Trash/a.txt");
    const auto resolution = reference.resolve();
    EXPECT_EQ(resolution.status, SavedFileStatus::inTrash);
    EXPECT_EQ(resolution.reference.observedMissing, true);
}

TEST_F(SavedFileReferenceTest, ARenamedItemIsFollowedAndGetsAFreshBookmark) {
    disk.addFile("/Users/me/Report.docx");
    auto reference = made("/Users/me/Report.docx");
    reference.observedMissing = true;  // seen missing before: the document identifier still decides
    disk.move("/Users/me/Report.docx", "/Users/me/Report final.docx");
    const auto resolution = reference.resolve();
    EXPECT_EQ(resolution.status, SavedFileStatus::available);
    EXPECT_EQ(resolution.reference.lastPath, "/Users/me/Report final.docx");
    EXPECT_EQ(resolution.reference.name, "Report final.docx");
    // Finding the item again clears the mark, so an earlier absence is not held against it later.
    EXPECT_EQ(resolution.reference.observedMissing, std::nullopt);
    EXPECT_EQ(resolution.reference.id, reference.id);
    EXPECT_NE(resolution.reference.bookmark, reference.bookmark);
    // The fresh bookmark is compared with one made for the new path, which shows that it was not
    // taken from the old location.
    EXPECT_EQ(resolution.reference.bookmark, *disk.makeBookmark("/Users/me/Report final.docx"));
}

TEST_F(SavedFileReferenceTest, ASafeSaveKeepsTheItemThroughItsDocumentIdentifier) {
    disk.addFile("/Users/me/Report.docx");
    const auto reference = made("/Users/me/Report.docx");
    // Puts a file with another inode at the path while the document identifier stays, which is why
    // the item still counts as the same.
    disk.safeSave("/Users/me/Report.docx");
    const auto resolution = reference.resolve();
    EXPECT_EQ(resolution.status, SavedFileStatus::available);
    EXPECT_NE(resolution.reference.identity.inode, reference.identity.inode);  // identity renewed
}

TEST_F(SavedFileReferenceTest, ADifferentFileAtThePathIsReplacedByDocumentIdentifier) {
    disk.addFile("/Users/me/Report.docx");
    const auto reference = made("/Users/me/Report.docx");
    // Removing and adding gives the newcomer its own document identifier, unlike the save in the
    // previous test. The path matches, yet the identifier overrules it.
    disk.remove("/Users/me/Report.docx");
    disk.addFile("/Users/me/Report.docx");
    const auto resolution = reference.resolve();
    EXPECT_EQ(resolution.status, SavedFileStatus::replaced);
    EXPECT_EQ(resolution.reference.observedMissing, true);
    // The stored identity is not overwritten with that of the newcomer, so the original can still
    // be told apart later.
    EXPECT_EQ(resolution.reference.identity, reference.identity);
}

TEST_F(SavedFileReferenceTest, WithoutDocumentIdentifiersThePathStandsInUntilTheItemWasSeenMissing) {
    // A volume without an identifier string; its files have no document identifiers either, as the
    // checks below confirm.
    disk.addVolume({"/Volumes/Plain", std::nullopt, 9, false});
    disk.addFile("/Volumes/Plain/a.txt");
    const auto reference = made("/Volumes/Plain/a.txt", "text");
    EXPECT_EQ(reference.identity.document, std::nullopt);
    EXPECT_EQ(reference.identity.volume, std::nullopt);
    disk.remove("/Volumes/Plain/a.txt");
    disk.addFile("/Volumes/Plain/a.txt");

    // The same remove and add that counts as replaced on the root volume passes here, because only
    // the path is left to go by. The newcomer's identity is then adopted.
    const auto replacedNow = reference.resolve();
    EXPECT_EQ(replacedNow.status, SavedFileStatus::available);
    EXPECT_NE(replacedNow.reference.identity.inode, reference.identity.inode);

    // Resolves the original reference again with the mark set. The path no longer suffices, and
    // the differing inode makes it replaced.
    auto seenMissing = reference;
    seenMissing.observedMissing = true;
    EXPECT_EQ(seenMissing.resolve().status, SavedFileStatus::replaced);
}

TEST_F(SavedFileReferenceTest, WrongKindsOfItemAtThePlaceAreReplaced) {
    ScriptedFileServices::ItemOptions original;
    // The inode is pinned so that a recreated folder gets the same number as the old one, as can
    // happen when a file system reuses inodes. Only the creation date, 100 against 200, then tells
    // them apart.
    original.inode = 4242;
    original.creationDate = 100;
    ScriptedFileServices::ItemOptions recreated = original;
    recreated.creationDate = 200;

    disk.addVolume({"/Volumes/Plain", std::nullopt, 9, false});
    disk.addDirectory("/Volumes/Plain/Folder", original);
    const auto folder = made("/Volumes/Plain/Folder", "folders", std::nullopt, true);
    disk.remove("/Volumes/Plain/Folder");
    disk.addDirectory("/Volumes/Plain/Folder", recreated);
    EXPECT_EQ(folder.resolve().status, SavedFileStatus::replaced) << "same inode, other creation date";
    disk.remove("/Volumes/Plain/Folder");
    disk.addDirectory("/Volumes/Plain/Folder", original);
    EXPECT_EQ(folder.resolve().status, SavedFileStatus::available) << "same inode and creation date";
    disk.remove("/Volumes/Plain/Folder");
    // Same inode and same creation date as the remembered folder, so the change from folder to
    // file is what decides.
    disk.addFile("/Volumes/Plain/Folder", original);
    EXPECT_EQ(folder.resolve().status, SavedFileStatus::replaced) << "a file where the folder was";

    disk.addFile("/Users/me/a.txt");
    const auto file = made("/Users/me/a.txt", "text");
    disk.remove("/Users/me/a.txt");
    disk.addDirectory("/Users/me/a.txt");
    EXPECT_EQ(file.resolve().status, SavedFileStatus::replaced) << "a folder where the file was";

    disk.addApplication("/Applications/Tool.app", "com.example.tool");
    const auto application = made("/Applications/Tool.app", "applications");
    disk.remove("/Applications/Tool.app");
    // For applications the bundle identifier stands for the item. A different one at the path
    // means replaced, while a reinstalled bundle with the old one is available, as after an
    // update.
    disk.addApplication("/Applications/Tool.app", "com.example.other");
    EXPECT_EQ(application.resolve().status, SavedFileStatus::replaced) << "another bundle identifier";
    disk.remove("/Applications/Tool.app");
    disk.addApplication("/Applications/Tool.app", "com.example.tool");
    EXPECT_EQ(application.resolve().status, SavedFileStatus::available) << "the application updated in place";
}

TEST_F(SavedFileReferenceTest, PlatformErrorsBecomeStatusesByDomainAndCode) {
    // Domain and code count only together. 257 means unavailable in the Cocoa domain but missing
    // in the POSIX one; 13, the value of EACCES, means unavailable only in the POSIX domain.
    const struct {
        FileServiceError error;
        SavedFileStatus status;
    } cases[] = {
        {{"NSCocoaErrorDomain", 257}, SavedFileStatus::unavailable},
        {{"NSPOSIXErrorDomain", EPERM}, SavedFileStatus::unavailable},
        {{"NSPOSIXErrorDomain", EACCES}, SavedFileStatus::unavailable},
        {{"NSPOSIXErrorDomain", ENODEV}, SavedFileStatus::unavailable},
        {{"NSCocoaErrorDomain", 260}, SavedFileStatus::missing},
        {{"NSCocoaErrorDomain", 13}, SavedFileStatus::missing},
        {{"NSPOSIXErrorDomain", ENOENT}, SavedFileStatus::missing},
        {{"NSPOSIXErrorDomain", 257}, SavedFileStatus::missing},
        {{"NSOSStatusErrorDomain", 13}, SavedFileStatus::missing},
    };
    for (const auto& c : cases) {
        // The same error can strike at any of three steps of resolving and must give the same
        // status at each.
        for (const Operation step : {Operation::resolveBookmark, Operation::resourceValues, Operation::systemNumbers}) {
            SCOPED_TRACE(c.error.domain + " " + std::to_string(c.error.code) + " at step " +
                         std::to_string(static_cast<int>(step)));
            ScriptedFileServices failing;
            ScopedFileServices scoped(failing);
            failing.addFile("/Users/me/a.txt");
            // Made before the error is scripted, because making a reference reads resource values
            // and system numbers too and would fail on them.
            const auto reference = made("/Users/me/a.txt", "text");
            failing.fail(step, "/Users/me/a.txt", c.error);
            const auto resolution = reference.resolve();
            EXPECT_EQ(resolution.status, c.status);
            // Unavailable says nothing about whether the item still exists, so only the missing
            // rows set the mark.
            EXPECT_EQ(resolution.reference.observedMissing,
                      c.status == SavedFileStatus::unavailable ? std::nullopt : std::optional<bool>(true));
        }
    }
}

TEST_F(SavedFileReferenceTest, AStaleBookmarkIsMadeAnewAndAFailedRemakeKeepsTheOldOne) {
    disk.addFile("/Users/me/a.txt");
    const auto reference = made("/Users/me/a.txt", "text");
    disk.setBookmarksStale(true);
    // A stale bookmark is renewed exactly once, even though the file has not moved.
    const std::size_t before = disk.calls(Operation::makeBookmark);
    EXPECT_EQ(reference.resolve().status, SavedFileStatus::available);
    EXPECT_EQ(disk.calls(Operation::makeBookmark), before + 1);

    disk.move("/Users/me/a.txt", "/Users/me/b.txt");
    // The item is found at its new path, but a new bookmark for it cannot be made. That must not
    // cost the item its status: path and name are updated, and the old bookmark stays in use.
    disk.fail(Operation::makeBookmark, "/Users/me/b.txt", {"NSCocoaErrorDomain", 512});
    const auto resolution = reference.resolve();
    EXPECT_EQ(resolution.status, SavedFileStatus::available);
    EXPECT_EQ(resolution.reference.bookmark, reference.bookmark);
    EXPECT_EQ(resolution.reference.lastPath, "/Users/me/b.txt");
    EXPECT_EQ(resolution.reference.name, "b.txt");
}

TEST_F(SavedFileReferenceTest, ABookmarkNotOfOursIsMissing) {
    disk.addFile("/Users/me/a.txt");
    auto reference = made("/Users/me/a.txt", "text");
    // The file is still at its last path, yet the status is missing: when the bookmark cannot be
    // read, the path alone does not stand in for it.
    reference.bookmark = {0xFF, 0x00, 0x13};
    EXPECT_EQ(reference.resolve().status, SavedFileStatus::missing);
}

// ---- identity ----

TEST(SavedFileIdentityTest, MatchesBySameVolumeThenDocumentThenInode) {
    // Leaves the creation date empty; passing {} for the volume or document means it is absent.
    const auto identity = [](std::optional<std::string> volume, std::optional<std::int64_t> document,
                             std::uint64_t device, std::uint64_t inode) {
        return SavedFileIdentity{std::move(volume), document, device, inode, std::nullopt};
    };
    // Volumes are compared first, by string when both sides have one and by device number
    // otherwise. Then document identifiers decide if both sides have one, whatever the inodes say:
    // 7 and 7 match with inodes 10 and 11, 7 and 8 do not match with inode 10 twice. Failing that
    // the inodes must be equal, and 0 matches nothing, not even another 0.
    const struct {
        const char* name;
        SavedFileIdentity stored;
        SavedFileIdentity current;
        bool matches;
    } cases[] = {
        {"same document, other inodes", identity("V", 7, 1, 10), identity("V", 7, 1, 11), true},
        {"other document, same inode", identity("V", 7, 1, 10), identity("V", 8, 1, 10), false},
        {"other volume string", identity("V", 7, 1, 10), identity("W", 7, 1, 10), false},
        {"volume strings decide over devices", identity("V", 7, 1, 10), identity("V", 7, 2, 10), true},
        {"no documents, same inode", identity("V", {}, 1, 10), identity("V", {}, 1, 10), true},
        {"no documents, inodes 0", identity("V", {}, 1, 0), identity("V", {}, 1, 0), false},
        {"document on one side only", identity("V", 7, 1, 10), identity("V", {}, 1, 10), true},
        {"volume absent on one side, same device", identity("V", {}, 1, 10), identity({}, {}, 1, 10), true},
        {"volume absent on one side, other device", identity("V", {}, 1, 10), identity({}, {}, 2, 10), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.stored.matches(c.current), c.matches);
    }
    // Dates 100 and 200 still match here. The folder test above, where the date does matter,
    // therefore relies on a check made outside this comparison.
    const SavedFileIdentity dated{"V", 7, 1, 10, 100.0};
    const SavedFileIdentity redated{"V", 7, 1, 10, 200.0};
    EXPECT_TRUE(dated.matches(redated)) << "the creation date plays no part";
}

TEST(SavedFileIdentityTest, ReadsADocumentIdentifierOfZeroAsNone) {
    ScriptedFileServices disk;
    ScopedFileServices scoped(disk);
    ScriptedFileServices::ItemOptions options;
    // Zero has to be read as absent. Kept as a value, it would make two files without an
    // identifier look like the same document.
    options.documentIdentifier = 0;
    options.inode = 77;
    disk.addFile("/a.txt", options);
    const auto identity = SavedFileIdentity::read("/a.txt");
    // Stops the test here on failure, since the lines below dereference the result.
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->document, std::nullopt);
    EXPECT_EQ(identity->inode, 77u);
    EXPECT_EQ(identity->device, 1u);
    EXPECT_EQ(identity->volume, ScriptedFileServices::kRootVolumeUUID);
}

}  // namespace
}  // namespace zorlan
