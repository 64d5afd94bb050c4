/*
 * Checks which files DocumentShareRequest lets through for sharing, and which error and sentence
 * it gives for the others. A request names its file by a saved reference or by a URL; resolve()
 * checks one request, and resolveAll() checks a batch, failing as a whole or returning the files
 * without repeats. The fixture installs scripted file services for the length of a test, so tests
 * can move, remove or lock a file between making a request and resolving it.
 */
#include "Zorlan/Finder/DocumentShareRequest.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanFoundation/ScriptedFileServices.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {
namespace {

using Case = DocumentShareError::Case;
using Status = FileResourceValues::DownloadingStatus;

class DocumentShareRequestTest : public ::testing::Test {
public:
    // Has to be declared before the member below, which takes a reference to it. Members are
    // destroyed in reverse order, so the services outlive their installation.
    ScriptedFileServices files;
    ScopedFileServices installed{files};

    DocumentShareRequestTest() {
        files.addFile("/Users/a/report.docx");
        files.addFile("/Users/a/notes.txt");
        files.addFile("/Users/a/memo.pages");
    }

    static FileUrl url(const std::string& path) { return FileUrl::fromPath(path).value(); }
    // The file has to exist when this is called, because a reference is made from it. ASSERT
    // cannot be used in a function that returns a value, so a failure is reported and an empty
    // reference is returned.
    SavedFileReference reference(const std::string& path) {
        auto made = SavedFileReference::make(url(path), "word", std::nullopt, false);
        EXPECT_TRUE(made.has_value()) << path;
        return made.value_or(SavedFileReference{});
    }
    // The first field is the saved reference and the second the URL. The two helpers fill one
    // each, so a test knows which way of finding the file it exercises.
    DocumentShareRequest byURL(const std::string& path) { return {std::nullopt, url(path)}; }
    DocumentShareRequest byReference(const std::string& path) { return {reference(path), std::nullopt}; }
};

// Each way a file can fail its check, and the sentence the user reads for it.
TEST_F(DocumentShareRequestTest, EachFailingFileGivesItsReason) {
    const struct {
        const char* name;
        // Prepares the files and returns the request. The fixture comes in as an argument because
        // the lambdas capture nothing; the files are thus set up when the row runs, not when the
        // table is built.
        std::function<DocumentShareRequest(DocumentShareRequestTest&)> request;
        DocumentShareError error;
        const char* description;
    } cases[] = {
        {"saved file removed",
         [](DocumentShareRequestTest& t) {
             // The order matters: the reference is made while the file exists, and the file is
             // removed afterwards.
             auto request = t.byReference("/Users/a/report.docx");
             t.files.remove("/Users/a/report.docx");
             return request;
         },
         DocumentShareError::reference(SavedFileStatus::missing),
         "Файл не найден. Найдите его заново через меню карточки."},
        {"in .Trash",
         [](DocumentShareRequestTest& t) {
             t.files.addFile("/Users/a/.Trash/old.docx");
             return t.byURL("/Users/a/.Trash/old.docx");
         },
         DocumentShareError::reference(SavedFileStatus::inTrash),
         "Файл находится в Корзине. Сначала восстановите его."},
        {"in .Trashes of a volume",
         [](DocumentShareRequestTest& t) {
             t.files.addFile("/Volumes/Disk/.Trashes/501/old.docx");
             return t.byURL("/Volumes/Disk/.Trashes/501/old.docx");
         },
         DocumentShareError::reference(SavedFileStatus::inTrash),
         "Файл находится в Корзине. Сначала восстановите его."},
        {"application in any letter case",
         [](DocumentShareRequestTest& t) {
             // The upper-case extension shows that applications are recognised without regard to
             // letter case.
             t.files.addApplication("/Applications/Tool.APP", "com.example.tool");
             return t.byURL("/Applications/Tool.APP");
         },
         DocumentShareError::of(Case::notDocument),
         "Поделиться можно файлом документа. Программы и обычные папки не отправляются."},
        {"plain folder",
         [](DocumentShareRequestTest& t) {
             t.files.addDirectory("/Users/a/Projects");
             return t.byURL("/Users/a/Projects");
         },
         DocumentShareError::of(Case::notDocument),
         "Поделиться можно файлом документа. Программы и обычные папки не отправляются."},
        {"iCloud item not downloaded",
         [](DocumentShareRequestTest& t) {
             t.files.addFile("/Users/a/cloud.docx");
             t.files.setUbiquitous("/Users/a/cloud.docx", Status::notDownloaded);
             return t.byURL("/Users/a/cloud.docx");
         },
         DocumentShareError::of(Case::notDownloaded),
         "Сначала загрузите файл из iCloud через Finder, затем повторите."},
        {"properties unreadable",
         [](DocumentShareRequestTest& t) {
             t.files.addFile("/Users/a/refused.docx");
             // Reading the file's properties fails here, which gives unreadable. In the next row
             // the properties can be read but the file itself cannot, which gives the unavailable
             // status. The user sees the same sentence for both.
             t.files.fail(ScriptedFileServices::Operation::resourceValues, "/Users/a/refused.docx",
                          {std::string(kCocoaErrorDomain), kFileReadNoPermissionError});
             return t.byURL("/Users/a/refused.docx");
         },
         DocumentShareError::of(Case::unreadable),
         "Файл недоступен. Проверьте доступ к нему в Finder и подключение диска."},
        {"not readable",
         [](DocumentShareRequestTest& t) {
             t.files.addFile("/Users/a/locked.docx");
             t.files.setReadable("/Users/a/locked.docx", false);
             return t.byURL("/Users/a/locked.docx");
         },
         DocumentShareError::reference(SavedFileStatus::unavailable),
         "Файл недоступен. Проверьте доступ к нему в Finder и подключение диска."},
        {"no reference and no file", [](DocumentShareRequestTest&) { return DocumentShareRequest{}; },
         DocumentShareError::of(Case::unsaved),
         "Сначала сохраните документ в его приложении, затем выберите «Поделиться» снова."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentShareRequest request = c.request(*this);
        const auto result = request.resolve();
        ASSERT_FALSE(result.has_value());
        // The error is compared as well as the sentence, because different errors can share one
        // sentence and the text alone would not tell them apart.
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(result.error().description(), c.description);
    }
}

// What passes: a package document, a folder named like the Trash in another case, an iCloud file on this Mac, and
// a saved file Finder moved (shared from its new place).
TEST_F(DocumentShareRequestTest, DocumentsThatPass) {
    // A package is a directory on disk, yet it passes as a document, unlike the plain folder in
    // the failing cases.
    files.addBundle("/Users/a/Slides.key", "<plist/>");
    // The Trash is matched by exact letter case, so a file in «.trash» is shared like any other.
    files.addFile("/Users/a/.trash/kept.docx");
    files.addFile("/Users/a/cloud.docx");
    files.setUbiquitous("/Users/a/cloud.docx", Status::current);
    files.addFile("/Users/a/nostatus.docx");
    // An iCloud file with no known download status passes; the failing case above is the one where
    // the status says it is not downloaded.
    files.setUbiquitous("/Users/a/nostatus.docx", std::nullopt);
    // The reference is made at the old place and the file moved afterwards, so resolving it has to
    // follow the file to the Archive folder.
    auto moved = byReference("/Users/a/notes.txt");
    files.move("/Users/a/notes.txt", "/Users/a/Archive/notes.txt");

    const struct {
        DocumentShareRequest request;
        const char* expected;
    } cases[] = {
        {byURL("/Users/a/Slides.key"), "/Users/a/Slides.key"},
        {byURL("/Users/a/.trash/kept.docx"), "/Users/a/.trash/kept.docx"},
        {byURL("/Users/a/cloud.docx"), "/Users/a/cloud.docx"},
        {byURL("/Users/a/nostatus.docx"), "/Users/a/nostatus.docx"},
        {moved, "/Users/a/Archive/notes.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto result = c.request.resolve();
        // The streamed text is evaluated only if the assertion fails, so error() is not called on
        // a successful result.
        ASSERT_TRUE(result.has_value()) << result.error().description();
        EXPECT_EQ(result->path(), c.expected);
    }
}

// The batch holds a good file, a missing one and a folder. The result is the error of the second,
// not the folder's notDocument, and the good file is not returned on its own.
TEST_F(DocumentShareRequestTest, TheFirstFailingFileFailsTheWholeBatch) {
    auto missing = byReference("/Users/a/notes.txt");
    files.remove("/Users/a/notes.txt");
    files.addDirectory("/Users/a/Folder");
    const auto result =
        DocumentShareRequest::resolveAll({byURL("/Users/a/report.docx"), missing, byURL("/Users/a/Folder")});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), DocumentShareError::reference(SavedFileStatus::missing));
}

TEST_F(DocumentShareRequestTest, OneFileBehindTwoCardsIsSharedOnceAtTheFirst) {
    // Makes the same report reachable by two paths, directly and through the link.
    files.addSymlink("/Users/a/Link", "/Users/a");
    const auto result = DocumentShareRequest::resolveAll(
        {byURL("/Users/a/memo.pages"), byURL("/Users/a/Link/report.docx"), byReference("/Users/a/report.docx")});
    ASSERT_TRUE(result.has_value());
    // Three requests give two files. The link path and the saved reference lead to one report,
    // which keeps the position of its first appearance, index 1, and is returned under its real
    // path without the link.
    ASSERT_EQ(result->size(), 2u);
    EXPECT_EQ((*result)[0].path(), "/Users/a/memo.pages");
    EXPECT_EQ((*result)[1].path(), "/Users/a/report.docx");
}

// An empty batch is an error, not an empty success, so a caller that gets a result has at least
// one file.
TEST_F(DocumentShareRequestTest, AnEmptyBatchIsNoDocument) {
    const auto result = DocumentShareRequest::resolveAll({});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), DocumentShareError::of(Case::notDocument));
}

TEST_F(DocumentShareRequestTest, ACancelledCheckStopsBeforeReadingTheDisk) {
    auto state = std::make_shared<CancellationState>();
    // Cancelled before any check starts, so both calls have to throw at their first look at the
    // state.
    state->cancel();
    const CancellationView cancelled(state);
    // Taken before the calls and compared afterwards: an equal count means no file properties were
    // read once the check had been cancelled.
    const std::size_t reads = files.calls(ScriptedFileServices::Operation::resourceValues);
    EXPECT_THROW((void)DocumentShareRequest::resolveAll({byURL("/Users/a/report.docx")}, cancelled), CancelledError);
    EXPECT_THROW((void)byURL("/Users/a/report.docx").resolve(cancelled), CancelledError);
    EXPECT_EQ(files.calls(ScriptedFileServices::Operation::resourceValues), reads);
}

}  // namespace
}  // namespace zorlan
