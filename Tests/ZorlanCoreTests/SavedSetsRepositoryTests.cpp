/*
 * Drives SavedSetsRepository against real files in a temporary folder and checks both what it
 * answers and what bytes it leaves on disk. Loading picks between the main file and its backup,
 * and settles whether the repository may write and which notice it shows. A change then moves the
 * bytes last read or written into the backup, writes the main file and raises the revision by one.
 * The tests lay out files, build a repository on them, call it, and compare library, revision and
 * file contents. The later ones take the operations on folders, pins, opening rules and
 * references, mostly from one shared starting library.
 */
#include "ZorlanCore/SavedSetsRepository.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <optional>

#include "Support/FileTestSupport.hpp"
#include "ZorlanCoreTests/SavedSetsFixtures.hpp"

namespace zorlan {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using testing::TemporaryDirectory;

// The three notices are compared whole with loadNotice(), so a change of wording in the repository
// has to be made here too. In these tests the restored notice goes with a writable repository, the
// other two with a read-only one.
constexpr const char* restoredNotice =
    "Папки восстановлены из резервной копии. Последнее изменение могло не сохраниться.";
constexpr const char* newerNotice = "Папки созданы более новой версией Zorlan. Обновите приложение.";
constexpr const char* corruptNotice = "Не удалось прочитать сохранённые папки. Исходные данные сохранены.";

// Creates the parent folders first, so a test can lay out files before anything has made the
// folder. Binary mode keeps the bytes exact, which the comparisons with textOf() rely on.
void writeText(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A file that can't be read gives nullopt instead of a test failure. A before and after comparison
// therefore also covers files that are absent both times.
std::optional<std::string> textOf(const fs::path& path) {
    auto text = readFile(path, 64 * 1024 * 1024);
    if (!text) return std::nullopt;
    return *text;
}

// Masks off the file type bits, so the result compares directly with 0600 or 0700. A failed stat
// is recorded as a test failure and the zeroed struct then yields 0.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// A failed encoding is recorded here and gives an empty string, so the calling test goes on and
// doesn't dereference a missing value.
std::string encoded(const SavedSetsLibrary& library) {
    auto text = SavedSetsFile::encode(library);
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
}

// One file and one folder that holds it, under fixed ids. Equal arguments give equal libraries, so
// a test can build its expected value afresh, and folderID(1) names the folder to change.
SavedSetsLibrary libraryNamed(std::string name, std::uint64_t revision) {
    SavedSetsLibrary library;
    library.revision = revision;
    library.files = {savedFile(1)};
    library.folders = {SavedSet(folderID(1), std::move(name), {fileID(1)})};
    return library;
}

// Success becomes nullopt, which lets the tables below state an expected success and an expected
// error in the same column.
std::optional<SavedSetsError> errorOf(const SavedSetsRepository::Result<void>& result) {
    if (result) return std::nullopt;
    return savedSetsError(result.error());
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own temporary
// directory. The Zorlan folder inside it does not exist until writeText() or a first change
// creates it.
class SavedSetsRepositoryTest : public ::testing::Test {
protected:
    fs::path folder() const { return dir.path() / "Zorlan"; }
    fs::path url() const { return folder() / "SavedSets.json"; }
    fs::path backup() const { return folder() / "SavedSets.json.backup"; }

    // Returns an empty list when the folder itself is missing, so a test may ask before anything
    // was written.
    std::vector<std::string> damagedCopies() const {
        std::vector<std::string> names;
        if (!fs::exists(folder())) return names;
        for (const auto& name : dir.entries(folder()))
            if (name.starts_with("SavedSets-damaged-")) names.push_back(name);
        return names;
    }

    // A repository with folders A, B and C, C holding files 1, 2 and 3.
    std::unique_ptr<SavedSetsRepository> withFolders() {
        auto repository = std::make_unique<SavedSetsRepository>(url());
        // Three creations and the three additions below are six changes, so the tests that use
        // this start at revision 6. A and B stay empty.
        for (const char* name : {"A", "B", "C"}) EXPECT_TRUE(repository->create(name, {}, {}).has_value());
        // One call per file, so that C lists them in the order 1, 2, 3, which the reordering and
        // merging tests count on.
        for (std::uint64_t n = 1; n <= 3; ++n)
            EXPECT_TRUE(repository->add({savedFile(n)}, idOf(*repository, "C"), {}).has_value());
        return repository;
    }

    // Looks the id up by name because withFolders() does not hand out the ids it was given. An
    // unknown name fails the test and returns a default Uuid so that the caller can still run on.
    static Uuid idOf(const SavedSetsRepository& repository, std::string_view name) {
        for (const auto& folder : repository.library().folders)
            if (folder.name == name) return folder.id;
        ADD_FAILURE() << "no folder " << name;
        return Uuid();
    }

    static std::vector<std::string> namesOf(const SavedSetsRepository& repository) {
        std::vector<std::string> names;
        for (const auto& folder : repository.library().folders) names.push_back(folder.name);
        return names;
    }

    TemporaryDirectory dir;
};

TEST_F(SavedSetsRepositoryTest, LoadingEndsInOneOfItsEightOutcomes) {
    // A refused backup is one that is there but holds no library. An uncopyable main file is a
    // directory in the file's place, which can be neither read as a file nor copied aside.
    enum class Main { absent, valid, newer, damaged, uncopyable };
    enum class Backup { absent, valid, refused };
    enum class Library { empty, main, backup };
    // Name and revision differ between the two, so comparing the loaded library shows which file
    // it came from.
    const SavedSetsLibrary mainLibrary = libraryNamed("Из файла", 5);
    const SavedSetsLibrary backupLibrary = libraryNamed("Из копии", 4);
    // The last column counts the copies set aside. Only a damaged file with a good backup behind
    // it is copied, because only then may a later change replace it. Without a usable backup the
    // repository turns read-only and the damaged file stays as the only record. A refused backup
    // does not matter while the main file is good.
    const struct {
        const char* name;
        Main main;
        Backup backup;
        Library library;
        bool writable;
        const char* notice;
        std::size_t copies;
    } cases[] = {
        {"first start", Main::absent, Backup::absent, Library::empty, true, nullptr, 0},
        {"only a backup", Main::absent, Backup::valid, Library::backup, true, restoredNotice, 0},
        {"only a refused backup", Main::absent, Backup::refused, Library::empty, false, corruptNotice, 0},
        {"a good file", Main::valid, Backup::refused, Library::main, true, nullptr, 0},
        {"a newer file", Main::newer, Backup::valid, Library::empty, false, newerNotice, 0},
        {"a damaged file and a good backup", Main::damaged, Backup::valid, Library::backup, true, restoredNotice, 1},
        {"a damaged file that cannot be copied", Main::uncopyable, Backup::valid, Library::backup, false, corruptNotice,
         0},
        {"a damaged file and no backup", Main::damaged, Backup::absent, Library::empty, false, corruptNotice, 0},
        {"a damaged file and a refused backup", Main::damaged, Backup::refused, Library::empty, false, corruptNotice,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs an empty folder, or the damaged copy made by one row would be counted in
        // the next.
        fs::remove_all(folder());
        fs::create_directories(folder());
        switch (c.main) {
            case Main::absent:
                break;
            case Main::valid:
                writeText(url(), encoded(mainLibrary));
                break;
            case Main::newer:
                // One above the version 3 that the repository writes. It is told apart from
                // damage, so even the valid backup in this row is not shown.
                writeText(url(), R"({"schemaVersion":4})");
                break;
            case Main::damaged:
                // Cut off in the middle of the object, so it can't be parsed at all.
                writeText(url(), R"({"schemaVersion":3,"revision":)");
                break;
            case Main::uncopyable:
                fs::create_directories(url());
                break;
        }
        if (c.backup == Backup::valid) writeText(backup(), encoded(backupLibrary));
        if (c.backup == Backup::refused) writeText(backup(), "[]");
        // Taken before the repository is built, since loading happens in its constructor.
        const auto mainBefore = textOf(url());
        const auto backupBefore = textOf(backup());

        const SavedSetsRepository repository(url());
        const SavedSetsLibrary expected = c.library == Library::main     ? mainLibrary
                                          : c.library == Library::backup ? backupLibrary
                                                                         : SavedSetsLibrary();
        EXPECT_EQ(repository.library(), expected);
        EXPECT_EQ(repository.writable(), c.writable);
        EXPECT_EQ(repository.loadNotice(), c.notice ? std::optional<std::string>(c.notice) : std::nullopt);
        EXPECT_EQ(damagedCopies().size(), c.copies);
        // Loading never changes the files it read.
        EXPECT_EQ(textOf(url()), mainBefore);
        EXPECT_EQ(textOf(backup()), backupBefore);
        // The last good bytes exist only when a library was read from the main file or the backup.
        // A newer or damaged file doesn't count, so it can never become the next backup.
        EXPECT_EQ(repository.lastGoodData().has_value(), c.library != Library::empty);
    }
}

TEST_F(SavedSetsRepositoryTest, AFileThatIsThereButCannotBeReadIsNeitherReplacedNorWrittenOver) {
    enum class Fault { lockedFolder, lockedFile, diskError, namedPipe };
    const SavedSetsLibrary backupLibrary = libraryNamed("Из копии", 4);
    const struct {
        const char* name;
        Fault fault;
        bool backupShown;  // the backup lies behind the same lock when the folder is locked
    } cases[] = {
        {"a folder that may not be read", Fault::lockedFolder, false},
        {"a file that may not be read", Fault::lockedFile, true},
        {"a disk that fails the read", Fault::diskError, true},
        {"a named pipe in the file's place", Fault::namedPipe, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder());
        fs::create_directories(folder());
        const std::string mainBytes = encoded(libraryNamed("Из файла", 5));
        // The pipe is created at this path further down, so no regular file may be there in that
        // row.
        if (c.fault != Fault::namedPipe) writeText(url(), mainBytes);
        writeText(backup(), encoded(backupLibrary));
        {
            std::optional<testing::NamedPipe> pipe;
            std::optional<ScopedFileReadFaultInjection> diskError;
            // Pipe, read fault and locks come after both files are written, as the setup itself
            // would fail under them. The objects live in this inner block, so the read fault is
            // gone when the bytes are compared after it.
            if (c.fault == Fault::namedPipe) pipe.emplace(url());
            if (c.fault == Fault::diskError) diskError.emplace(url(), EIO);
            if (c.fault == Fault::lockedFolder) fs::permissions(folder(), fs::perms::none);
            if (c.fault == Fault::lockedFile) fs::permissions(url(), fs::perms::none);
            // The superuser can read files whatever their mode bits say, which would make the two
            // locked rows load normally. It has to stand before the repository, whose constructor
            // does the reading.
            const testing::ScopedFilePermissionsEnforced asAUser;

            SavedSetsRepository repository(url());
            EXPECT_FALSE(repository.writable());
            EXPECT_EQ(repository.loadNotice(), corruptNotice);
            EXPECT_EQ(repository.library(), c.backupShown ? backupLibrary : SavedSetsLibrary());
            // On a writable repository, removing a folder that isn't there succeeds without a
            // change. Here it gives readOnly even in the row where the library is empty, so the
            // refusal comes before the question whether anything would change.
            EXPECT_EQ(errorOf(repository.removeFolder(folderID(1))), SavedSetsError::readOnly);
            const auto created = repository.create("Новая", {}, {});
            ASSERT_FALSE(created.has_value());
            EXPECT_EQ(savedSetsError(created.error()), SavedSetsError::readOnly);

            // The folder is unlocked first, because the file's own mode can't be changed through a
            // folder that may not be searched. Both must be open again for the comparisons below
            // and for the remove_all of the next row.
            fs::permissions(folder(), fs::perms::owner_all);
            if (c.fault != Fault::namedPipe) fs::permissions(url(), fs::perms::owner_read | fs::perms::owner_write);
            // Checked while the pipe object is still alive. A pipe still in place shows that
            // neither loading nor the refused changes put a regular file there.
            if (c.fault == Fault::namedPipe) {
                EXPECT_EQ(fs::status(url()).type(), fs::file_type::fifo);
            }
        }
        if (c.fault != Fault::namedPipe) {
            EXPECT_EQ(textOf(url()), mainBytes);
        }
        EXPECT_EQ(textOf(backup()), encoded(backupLibrary));
        // Being unreadable is not the same as being damaged: with no bytes to judge, nothing is
        // set aside.
        EXPECT_TRUE(damagedCopies().empty());
    }
}

TEST_F(SavedSetsRepositoryTest, ADamagedFileIsCopiedAsideOnceAndReplacedByTheFirstChange) {
    // This parses as JSON but has text where the revision number belongs, so damage covers more
    // than broken syntax.
    const std::string damaged = R"({"schemaVersion":3,"revision":"x"})";
    const std::string backupBytes = encoded(libraryNamed("Отчёты", 9));
    writeText(url(), damaged);
    writeText(backup(), backupBytes);
    // An older damaged copy of other bytes does not stand for this one.
    writeText(folder() / ("SavedSets-damaged-" + folderID(7).uuidString() + ".json"), "older damage");

    {
        const SavedSetsRepository repository(url());
        EXPECT_EQ(repository.loadNotice(), restoredNotice);
        EXPECT_EQ(repository.library(), libraryNamed("Отчёты", 9));
    }
    ASSERT_EQ(damagedCopies().size(), 2u);
    // Two copies are listed and one carries id 7 in its name. If entry 0 is that one, the new copy
    // is entry 1, otherwise entry 0.
    const fs::path copy = folder() / damagedCopies()[damagedCopies()[0].find(folderID(7).uuidString()) != std::string::npos ? 1 : 0];
    EXPECT_EQ(textOf(copy), damaged);
    EXPECT_EQ(textOf(url()), damaged);  // in place until a change replaces it

    // The next launch meets the same damage: no second copy of it.
    SavedSetsRepository repository(url());
    // The copy from the first launch holds the same bytes, and that is enough to allow writing
    // without a further one.
    EXPECT_TRUE(repository.writable());
    EXPECT_EQ(damagedCopies().size(), 2u);

    ASSERT_TRUE(repository.rename(folderID(1), "Счета").has_value());
    // The last good bytes came from the backup, so the backup keeps its content. Had the damaged
    // main file been moved there, the only good data would be lost. The revision goes on from the
    // backup's 9 to 10.
    EXPECT_EQ(textOf(backup()), backupBytes);
    EXPECT_EQ(textOf(url()), encoded(repository.library()));
    EXPECT_EQ(repository.library().revision, 10u);
    EXPECT_EQ(textOf(copy), damaged);
}

TEST_F(SavedSetsRepositoryTest, AReadOnlyRepositoryRefusesEveryChangeAfterItsOwnTestsAndTouchesNothing) {
    using Operation = std::function<SavedSetsRepository::Result<void>(SavedSetsRepository&)>;
    // create() and pin() return an id on success. Dropping it gives them the same result type as
    // the other operations, so one table holds them all.
    const auto voided = [](auto result) -> SavedSetsRepository::Result<void> {
        if (!result) return std::unexpected(result.error());
        return {};
    };
    // The order of tests shows in the errors: a bad name, a missing folder to rename or add to,
    // and a group that takes no default are reported before the read-only state. Two calls succeed
    // since they have nothing to do: ordering pins while there are none, and writing back at
    // revision 3 when the library stands at 0. At revision 0 even an empty write-back is refused.
    const struct {
        const char* name;
        Operation operation;
        std::optional<SavedSetsError> error;
    } cases[] = {
        {"create", [&](auto& r) { return voided(r.create("Новая", {savedFile(1)}, {})); }, SavedSetsError::readOnly},
        {"create with a bad name", [&](auto& r) { return voided(r.create("Все", {}, {})); },
         SavedSetsError::invalidName},
        {"rename a missing folder", [](auto& r) { return r.rename(folderID(1), "Б"); }, SavedSetsError::missingFolder},
        {"remove a folder", [](auto& r) { return r.removeFolder(folderID(1)); }, SavedSetsError::readOnly},
        {"reorder a missing folder", [](auto& r) { return r.reorderFolder(folderID(1), folderID(2)); },
         SavedSetsError::missingFolder},
        {"add to a missing folder", [](auto& r) { return r.add({savedFile(1)}, folderID(1), {}); },
         SavedSetsError::missingFolder},
        {"pin", [&](auto& r) { return voided(r.pin(savedFile(1), std::nullopt)); }, SavedSetsError::readOnly},
        {"unpin", [](auto& r) { return r.unpin(fileID(1)); }, SavedSetsError::readOnly},
        {"order pins while there are none", [](auto& r) { return r.orderPins({fileID(1)}); }, std::nullopt},
        {"set a default", [](auto& r) { return r.setOpeningDefault({}, DocumentGroup::pdf()); },
         SavedSetsError::readOnly},
        {"set a folders default", [](auto& r) { return r.setOpeningDefault({}, DocumentGroup::folders()); },
         SavedSetsError::invalidFile},
        {"write back at the current revision", [](auto& r) { return r.updateReferences({}, 0); },
         SavedSetsError::readOnly},
        {"write back at a moved revision", [](auto& r) { return r.updateReferences({}, 3); }, std::nullopt},
    };
    const std::string damaged = "{\"schemaVersion\":3";
    writeText(url(), damaged);
    SavedSetsRepository repository(url());
    ASSERT_FALSE(repository.writable());
    EXPECT_EQ(repository.loadNotice(), corruptNotice);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(c.operation(repository)), c.error);
    }
    EXPECT_EQ(repository.library(), SavedSetsLibrary());
    // The folder lists the damaged file alone, so neither a backup nor a copy was made by loading
    // or by the refused changes.
    EXPECT_EQ(dir.entries(folder()), std::vector<std::string>{"SavedSets.json"});
    EXPECT_EQ(textOf(url()), damaged);
}

TEST_F(SavedSetsRepositoryTest, ANewerFileIsNeitherReplacedByTheBackupNorCopied) {
    writeText(url(), R"({"schemaVersion":4,"anything":"else"})");
    // A valid backup lies ready, yet the library stays empty: showing it would present old data
    // while the newer file is intact.
    writeText(backup(), encoded(libraryNamed("Отчёты", 3)));
    SavedSetsRepository repository(url());
    EXPECT_FALSE(repository.writable());
    EXPECT_EQ(repository.loadNotice(), newerNotice);
    EXPECT_EQ(repository.library(), SavedSetsLibrary());
    EXPECT_EQ(errorOf(repository.removeFolder(folderID(1))), SavedSetsError::readOnly);
    EXPECT_TRUE(damagedCopies().empty());
    EXPECT_EQ(textOf(url()), R"({"schemaVersion":4,"anything":"else"})");
}

TEST_F(SavedSetsRepositoryTest, AFileOverTwentyMillionBytesIsRefusedBeforeItIsParsed) {
    std::string document = encoded(libraryNamed("Отчёты", 3));
    // The limit itself is allowed: a document of exactly maxBytes loads, and one more space is
    // refused. As JSON permits trailing white space, both documents are equally valid and only the
    // size can decide.
    document.resize(SavedSetsFile::maxBytes, ' ');  // still a valid document, padded with white space
    writeText(url(), document);
    EXPECT_TRUE(SavedSetsRepository(url()).writable());

    document.push_back(' ');
    writeText(url(), document);
    const SavedSetsRepository repository(url());
    EXPECT_FALSE(repository.writable());
    EXPECT_EQ(repository.loadNotice(), corruptNotice);
}

TEST_F(SavedSetsRepositoryTest, EachChangeIsWrittenPrivatelyAfterTheBytesLastReadOrWritten) {
    SavedSetsRepository repository(url());
    // Building a repository creates nothing on disk. The folder appears with the first change,
    // readable by its owner only.
    ASSERT_FALSE(fs::exists(folder()));
    auto created = repository.create("Отчёты", {savedFile(1)}, {});
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(url()), 0600u);
    // Nothing had been read or written before the first change, so there was nothing to back up.
    EXPECT_FALSE(fs::exists(backup()));
    EXPECT_EQ(repository.library().revision, 1u);
    const auto first = textOf(url());
    EXPECT_EQ(first, encoded(repository.library()));
    EXPECT_EQ(repository.lastGoodData(), first);

    ASSERT_TRUE(repository.rename(*created, "Счета").has_value());
    EXPECT_EQ(repository.library().revision, 2u);
    // The backup trails by one change: it holds revision 1 while the main file holds revision 2.
    EXPECT_EQ(textOf(backup()), first);
    EXPECT_EQ(modeOf(backup()), 0600u);
    EXPECT_EQ(SavedSetsRepository(url()).library(), repository.library());

    // Changes that leave the library equal write nothing and keep the revision.
    const auto second = textOf(url());
    ASSERT_TRUE(repository.add({savedFile(2)}, *created, {}).has_value());
    const auto third = textOf(url());
    // With the backup gone, any write would show at once by creating it again.
    fs::remove(backup());
    const struct {
        const char* name;
        std::function<SavedSetsRepository::Result<void>()> change;
    } noOps[] = {
        {"its own name", [&] { return repository.rename(*created, "Счета"); }},
        {"its own name with white space around it", [&] { return repository.rename(*created, " Счета\n"); }},
        {"an absent folder", [&] { return repository.removeFolder(folderID(9)); }},
        {"present members",
         [&] {
             return repository.add({savedFile(1), savedFile(2)}, *created, {});
         }},
        {"a file onto itself", [&] { return repository.reorderFile(fileID(1), fileID(1), *created); }},
    };
    // Create, rename and add brought the revision to 3, and each row must leave it there. That
    // takes a comparison after trimming and after matching members, not merely of the arguments.
    for (const auto& c : noOps) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.change().has_value());
        EXPECT_EQ(repository.library().revision, 3u);
        EXPECT_EQ(textOf(url()), third);
        EXPECT_FALSE(fs::exists(backup()));
    }
    // Makes sure that the addition above really changed the file, so the unchanged bytes in the
    // loop mean something.
    EXPECT_NE(second, third);
}

TEST_F(SavedSetsRepositoryTest, AnOlderVersionBecomesTheCurrentOneWithTheNextRevision) {
    SavedSetsLibrary older = libraryNamed("Отчёты", 41);
    older.schemaVersion = 2;
    const std::string olderBytes = encoded(older);
    writeText(url(), olderBytes);
    // Readable by others on purpose, to show that a write does not carry over the old file's mode.
    ASSERT_EQ(::chmod(url().c_str(), 0644), 0);
    SavedSetsRepository repository(url());
    // Loading keeps the version it finds. Only the next change raises it to 3, together with the
    // revision from 41 to 42, while the backup receives the version 2 bytes untouched.
    EXPECT_EQ(repository.library().schemaVersion, 2);
    ASSERT_TRUE(repository.rename(folderID(1), "Счета").has_value());
    EXPECT_EQ(repository.library().schemaVersion, 3);
    EXPECT_EQ(repository.library().revision, 42u);
    EXPECT_EQ(textOf(backup()), olderBytes);
    EXPECT_NE(textOf(url())->find("\"schemaVersion\": 3"), std::string::npos);
    // A file others could read becomes private with the write itself.
    EXPECT_EQ(modeOf(url()), 0600u);
    EXPECT_EQ(modeOf(backup()), 0600u);
}

TEST_F(SavedSetsRepositoryTest, AFailedWriteLeavesTheFilesAndTheLibraryAsTheyWere) {
    SavedSetsRepository repository(url());
    ASSERT_TRUE(repository.create("Отчёты", {}, {}).has_value());
    // The second creation gives the backup its first content. It then holds revision 1 and the
    // main file revision 2, so the two can be told apart below.
    ASSERT_TRUE(repository.create("Счета", {}, {}).has_value());
    const auto library = repository.library();
    const auto mainBytes = textOf(url());
    const auto backupBytes = textOf(backup());

    // A change makes two writes in this order, and the number picks the one that fails. The fault
    // object ends with each pass, so the count begins anew.
    for (const int failingWrite : {1, 2}) {  // the backup, then the main file
        SCOPED_TRACE(failingWrite);
        const ScopedFileFaultInjection fault(failingWrite);
        const auto result = repository.create("Проекты", {}, {});
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(std::holds_alternative<FileError>(result.error()));
        EXPECT_EQ(repository.library(), library);
        EXPECT_EQ(textOf(url()), mainBytes);
        // If the first write fails, the backup still holds revision 1. If the second fails, the
        // backup already equals the main file at revision 2. Either way a complete good file
        // remains, and the library in memory moves on only after both writes.
        EXPECT_EQ(textOf(backup()), failingWrite == 1 ? backupBytes : mainBytes);
        EXPECT_EQ(repository.lastGoodData(), mainBytes);
    }
}

TEST_F(SavedSetsRepositoryTest, TheLastRevisionIsNeverRaisedPastTheRange) {
    // All 64 bits set is the largest revision, and adding one would wrap it to 0. The change is
    // refused before either file is written, so no backup appears.
    const std::string bytes = encoded(libraryNamed("Отчёты", ~std::uint64_t{0}));
    writeText(url(), bytes);
    SavedSetsRepository repository(url());
    EXPECT_EQ(errorOf(repository.rename(folderID(1), "Счета")), SavedSetsError::corrupt);
    EXPECT_EQ(repository.library().revision, ~std::uint64_t{0});
    EXPECT_EQ(textOf(url()), bytes);
    EXPECT_FALSE(fs::exists(backup()));
    // A change that changes nothing is still no error.
    EXPECT_TRUE(repository.rename(folderID(1), "Отчёты").has_value());
}

TEST_F(SavedSetsRepositoryTest, FolderNamesAreTrimmedBoundedAndUnique) {
    SavedSetsRepository repository(url());
    const auto reports = repository.create("  Отчёты  ", {}, {});
    ASSERT_TRUE(reports.has_value());
    EXPECT_EQ(repository.library().folder(*reports)->name, "Отчёты");

    // Each round appends a letter and a combining mark, so the text has 60 characters but 120
    // scalars. It is accepted and one more letter is not, which shows that the limit of 60 counts
    // characters as a reader sees them.
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "е\u0308";  // one character of two scalars each
    // Names are compared without regard to case or to the dots on ё. So \"Всё\" falls under the
    // reserved \"все\", and \"отчеты\" collides with the folder \"Отчёты\" created above.
    const struct {
        const char* name;
        std::string text;
        std::optional<SavedSetsError> error;
    } cases[] = {
        {"60 characters", sixty, std::nullopt},
        {"61 characters", sixty + "ж", SavedSetsError::invalidName},
        {"empty", "", SavedSetsError::invalidName},
        {"only white space", " \n\t ", SavedSetsError::invalidName},
        {"a tab", "Отчёты\tмай", SavedSetsError::invalidName},
        {"an inner line break", "Отчёты\nмай", SavedSetsError::invalidName},
        {"a line separator", "Отчёты\u2028май", SavedSetsError::invalidName},
        {"все", "все", SavedSetsError::invalidName},
        {"ВСЕ", "ВСЕ", SavedSetsError::invalidName},
        {"Всё", "Всё", SavedSetsError::invalidName},
        {"another folder's name", "отчеты", SavedSetsError::duplicateName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto name = repository.validatedName(c.text, std::nullopt);
        if (c.error)
            EXPECT_EQ(savedSetsError(name.error()), c.error);
        else
            EXPECT_TRUE(name.has_value());
    }
    // Passing the folder's own id leaves it out of the duplicate test. Without that, a folder
    // could not change only the case or the dots of its own name.
    EXPECT_EQ(repository.validatedName("отчеты", *reports), "отчеты");
    ASSERT_TRUE(repository.rename(*reports, "отчеты").has_value());
    EXPECT_EQ(repository.library().folder(*reports)->name, "отчеты");
    ASSERT_TRUE(repository.create("Счета", {}, {}).has_value());
    EXPECT_EQ(errorOf(repository.rename(*reports, "СЧЕТА")), SavedSetsError::duplicateName);
    EXPECT_EQ(errorOf(repository.rename(folderID(9), "Новая")), SavedSetsError::missingFolder);
}

TEST_F(SavedSetsRepositoryTest, FoldersAndPinsAreReordered) {
    auto repository = withFolders();
    const Uuid a = idOf(*repository, "A"), b = idOf(*repository, "B"), c = idOf(*repository, "C");
    // The moved folder takes the position its target had. Moving down, it lands behind the target:
    // A onto C turns A, B, C into B, C, A. Moving up, it lands before it: C onto A turns A, B, C
    // into C, A, B.
    ASSERT_TRUE(repository->reorderFolder(a, c).has_value());
    EXPECT_EQ(namesOf(*repository), (std::vector<std::string>{"B", "C", "A"}));
    ASSERT_TRUE(repository->reorderFolder(a, b).has_value());  // back to A, B, C
    ASSERT_TRUE(repository->reorderFolder(c, a).has_value());
    EXPECT_EQ(namesOf(*repository), (std::vector<std::string>{"C", "A", "B"}));
    const auto revision = repository->library().revision;
    EXPECT_TRUE(repository->reorderFolder(b, b).has_value());
    EXPECT_EQ(repository->library().revision, revision);
    EXPECT_EQ(errorOf(repository->reorderFolder(b, folderID(9))), SavedSetsError::missingFolder);

    // Looks the folder up at each call, so the list compared is the one after the latest change.
    const auto members = [&] { return repository->library().folder(c)->fileIDs; };
    // Files follow the same rule as folders: 1 onto 3 gives 2, 3, 1, and later 3 onto 1 gives 3,
    // 1, 2.
    ASSERT_TRUE(repository->reorderFile(fileID(1), fileID(3), c).has_value());
    EXPECT_EQ(members(), (std::vector{fileID(2), fileID(3), fileID(1)}));
    ASSERT_TRUE(repository->reorderFile(fileID(1), fileID(2), c).has_value());  // back to 1, 2, 3
    ASSERT_TRUE(repository->reorderFile(fileID(3), fileID(1), c).has_value());
    EXPECT_EQ(members(), (std::vector{fileID(3), fileID(1), fileID(2)}));
    EXPECT_EQ(errorOf(repository->reorderFile(fileID(3), fileID(1), folderID(9))), SavedSetsError::missingFolder);

    for (const std::uint64_t n : {1, 2, 3}) ASSERT_TRUE(repository->pin(savedFile(n), std::nullopt).has_value());
    // The list need not match the pins. Id 9 is not pinned and is skipped, the second 3 is
    // ignored, and pin 2, which is not named, follows after the named ones. The result is 3, 1, 2.
    ASSERT_TRUE(repository->orderPins({fileID(3), fileID(9), fileID(1), fileID(3)}).has_value());
    EXPECT_EQ(repository->library().pins->fileIDs, (std::vector{fileID(3), fileID(1), fileID(2)}));
}

TEST_F(SavedSetsRepositoryTest, AddingFindsItemsStoredAlreadyAndKeysRulesByTheStoredIds) {
    auto repository = withFolders();
    const Uuid a = idOf(*repository, "A");
    // Two references to item 1 under new ids, and item 4 under its own.
    const SavedFileReference sameAsFirst = savedFile(11, 1), again = savedFile(12, 1);
    // Rules arrive under the caller's ids and must be stored under the ids the library uses. Ids
    // 11 and 12 both resolve to stored file 1, which joins the folder once, and the first of their
    // rules is kept.
    ASSERT_TRUE(repository
                    ->add({sameAsFirst, again, savedFile(4)}, a,
                          {{sameAsFirst.id, ruleFor("com.first")},
                           {again.id, ruleFor("com.second")},
                           {fileID(4), ruleFor("com.fourth")}})
                    .has_value());
    const SavedSet& folder = *repository->library().folder(a);
    EXPECT_EQ(folder.fileIDs, (std::vector{fileID(1), fileID(4)}));
    EXPECT_EQ(folder.openingRules, (SavedOpeningRules{{fileIDKey(fileID(1)), ruleFor("com.first")},
                                                      {fileIDKey(fileID(4)), ruleFor("com.fourth")}}));
    // Three files came with folder C and only item 4 was new.
    EXPECT_EQ(repository->library().files.size(), 4u);
    EXPECT_EQ(errorOf(repository->add({savedFile(5)}, folderID(9), {})), SavedSetsError::missingFolder);

    // Creation resolves references in the same way: id 21 stands for item 2, so the folder lists
    // file 2 and its rule moves to that key.
    const auto created = repository->create("D", {savedFile(21, 2)}, {{fileID(21), ruleFor("com.d")}});
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(repository->library().folder(*created)->fileIDs, std::vector{fileID(2)});
    EXPECT_EQ(repository->library().folder(*created)->openingRules,
              (SavedOpeningRules{{fileIDKey(fileID(2)), ruleFor("com.d")}}));
}

TEST_F(SavedSetsRepositoryTest, PinsRulesAndRemovalsKeepOnlyWhatIsUsed) {
    auto repository = withFolders();
    const Uuid c = idOf(*repository, "C");
    // File 7 is in no folder, so the pin alone keeps it in the library. That matters for the
    // unpinning further down.
    auto pinned = repository->pin(savedFile(7), ruleFor("com.seven"));
    ASSERT_TRUE(pinned.has_value());
    EXPECT_EQ(*pinned, fileID(7));
    EXPECT_EQ(repository->pin(savedFile(17, 7), ruleFor("com.other")), fileID(7));  // already pinned: unchanged
    EXPECT_EQ(repository->library().pins->openingRules.at(fileIDKey(fileID(7))), ruleFor("com.seven"));
    // Item 3 is stored already through folder C, so the pin returns id 3 and not the 13 it was
    // given.
    EXPECT_EQ(repository->pin(savedFile(13, 3), std::nullopt), fileID(3));

    // A rule for a deleted folder gives invalidFile, the same as for a file that isn't a member,
    // whereas removing a file from a deleted folder gives missingFolder.
    const struct {
        const char* name;
        std::function<SavedSetsRepository::Result<void>()> change;
        SavedSetsError error;
    } refused[] = {
        {"rule for an unpinned file", [&] { return repository->setPinnedOpeningRule({}, fileID(1)); },
         SavedSetsError::invalidFile},
        {"invalid pinned rule", [&] { return repository->setPinnedOpeningRule(ruleFor(""), fileID(7)); },
         SavedSetsError::invalidFile},
        {"rule in a deleted folder", [&] { return repository->setOpeningRule({}, fileID(1), folderID(9)); },
         SavedSetsError::invalidFile},
        {"rule for a non-member", [&] { return repository->setOpeningRule({}, fileID(7), c); },
         SavedSetsError::invalidFile},
        {"default for folders", [&] { return repository->setOpeningDefault({}, DocumentGroup::folders()); },
         SavedSetsError::invalidFile},
        {"default for applications", [&] { return repository->setOpeningDefault({}, DocumentGroup::applications()); },
         SavedSetsError::invalidFile},
        {"default for a custom group",
         [&] { return repository->setOpeningDefault({}, DocumentGroup::custom(folderID(3))); },
         SavedSetsError::invalidFile},
        {"invalid default", [&] { return repository->setOpeningDefault(ruleFor(""), DocumentGroup::pdf()); },
         SavedSetsError::invalidFile},
        {"remove from a deleted folder", [&] { return repository->removeFile(fileID(1), folderID(9)); },
         SavedSetsError::missingFolder},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(errorOf(r.change()), r.error);
    }

    // An inheriting rule is stored as an entry of its own, an empty object in the JSON, and does
    // not delete the key. The same holds for the pinned rule below, which replaces the one for
    // com.seven.
    ASSERT_TRUE(repository->setOpeningDefault(SavedOpeningRule::inherit(), DocumentGroup::tables()).has_value());
    EXPECT_EQ(repository->library().openingDefaults, (SavedOpeningRules{{"tables", {}}}));
    EXPECT_EQ(Json::parse(*textOf(url()))["openingDefaults"], (Json{{"tables", Json::object()}}));
    ASSERT_TRUE(repository->setPinnedOpeningRule({}, fileID(7)).has_value());
    EXPECT_EQ(repository->library().pins->openingRules.at(fileIDKey(fileID(7))), SavedOpeningRule::inherit());
    ASSERT_TRUE(repository->setOpeningRule(ruleFor("com.c"), fileID(1), c).has_value());

    // File 3 stays while pinned; file 7 goes with its last pin, and the pins stay as an empty record.
    ASSERT_TRUE(repository->removeFile(fileID(3), c).has_value());
    ASSERT_TRUE(repository->removeFile(fileID(1), c).has_value());
    // The rule set for file 1 went with its membership. A rule left behind would belong to no
    // member of the folder.
    EXPECT_EQ(repository->library().folder(c)->openingRules, SavedOpeningRules{});
    ASSERT_TRUE(repository->unpin(fileID(7)).has_value());
    // File 3 already left folder C, so this pin was its last use and it leaves the library too.
    ASSERT_TRUE(repository->unpin(fileID(3)).has_value());
    EXPECT_EQ(repository->library().pins, SavedPins{});
    std::vector<std::uint64_t> stored;
    for (const auto& file : repository->library().files) stored.push_back(file.id);
    // Only file 2 is left, still held by C. Removing that folder takes away its last use, and the
    // list of files becomes empty.
    EXPECT_EQ(stored, std::vector{fileID(2)});
    ASSERT_TRUE(repository->removeFolder(c).has_value());
    EXPECT_TRUE(repository->library().files.empty());
}

TEST_F(SavedSetsRepositoryTest, RelocatingReplacesTheReferenceOrMergesItIntoTheSameItem) {
    auto repository = withFolders();
    const Uuid a = idOf(*repository, "A"), c = idOf(*repository, "C");
    // The setup covers each way a merge of 1 into 3 can meet: in A both are members but only 1 has
    // a rule, in C both have one, and among the pins there is only 1.
    ASSERT_TRUE(repository->add({savedFile(3), savedFile(1)}, a, {{fileID(1), ruleFor("com.a1")}}).has_value());
    ASSERT_TRUE(repository->setOpeningRule(ruleFor("com.c1"), fileID(1), c).has_value());
    ASSERT_TRUE(repository->setOpeningRule(ruleFor("com.c3"), fileID(3), c).has_value());
    ASSERT_TRUE(repository->pin(savedFile(1), ruleFor("com.p1")).has_value());

    // Id 2 with an item no other file has, so the new reference simply replaces the old one under
    // the same id.
    SavedFileReference moved = savedFile(2, 50);
    moved.lastPath = "/Users/me/Архив/file2.docx";
    ASSERT_TRUE(repository->relocate(fileID(2), moved).has_value());
    EXPECT_EQ(*repository->library().file(fileID(2)), moved);
    // The reference must carry the id it is to replace, and that id must be stored. Each of the
    // two calls breaks one of these.
    EXPECT_EQ(errorOf(repository->relocate(fileID(2), savedFile(9))), SavedSetsError::invalidFile);
    EXPECT_EQ(errorOf(repository->relocate(fileID(9), savedFile(9))), SavedSetsError::invalidFile);

    // File 1 was found at file 3's place: 3 stands for it from now on.
    const SavedFileReference third = *repository->library().file(fileID(3));
    ASSERT_TRUE(repository->relocate(fileID(1), savedFile(1, 3)).has_value());
    const SavedSetsLibrary& library = repository->library();
    EXPECT_EQ(library.file(fileID(1)), nullptr);
    EXPECT_EQ(*library.file(fileID(3)), third);
    // File 3 ends at the earliest place either of them had. A goes from 3, 1 to 3, and C from 1,
    // 2, 3 to 3, 2.
    EXPECT_EQ(library.folder(a)->fileIDs, std::vector{fileID(3)});
    EXPECT_EQ(library.folder(c)->fileIDs, (std::vector{fileID(3), fileID(2)}));
    // A rule of file 1 passes to file 3 only where 3 has none, as in A and among the pins. In C,
    // file 3 keeps its own rule and that of file 1 is dropped.
    EXPECT_EQ(library.folder(a)->openingRules, (SavedOpeningRules{{fileIDKey(fileID(3)), ruleFor("com.a1")}}));
    EXPECT_EQ(library.folder(c)->openingRules, (SavedOpeningRules{{fileIDKey(fileID(3)), ruleFor("com.c3")}}));
    EXPECT_EQ(library.pins->fileIDs, std::vector{fileID(3)});
    EXPECT_EQ(library.pins->openingRules, (SavedOpeningRules{{fileIDKey(fileID(3)), ruleFor("com.p1")}}));
}

TEST_F(SavedSetsRepositoryTest, RefreshedReferencesAreWrittenBackOnlyOntoTheirOwnRevision) {
    auto repository = withFolders();
    SavedFileReference refreshed = savedFile(2);
    refreshed.observedMissing = true;
    const auto revision = repository->library().revision;
    // The library stands at revision 6 and this write-back was prepared for 5. It is dropped
    // without an error, so stale references can't overwrite a later change.
    EXPECT_TRUE(repository->updateReferences({refreshed, savedFile(9)}, revision - 1).has_value());
    EXPECT_EQ(repository->library().revision, revision);
    EXPECT_EQ(*repository->library().file(fileID(2)), savedFile(2));

    // At the matching revision the whole batch counts as one change, from 6 to 7. File 9 is not
    // stored and is skipped, because a write-back updates references but never adds any.
    ASSERT_TRUE(repository->updateReferences({refreshed, savedFile(9)}, revision).has_value());
    EXPECT_EQ(repository->library().revision, revision + 1);
    EXPECT_EQ(*repository->library().file(fileID(2)), refreshed);
    EXPECT_EQ(repository->library().file(fileID(9)), nullptr);
    EXPECT_EQ(repository->library().files.size(), 3u);
}

}  // namespace
}  // namespace zorlan
