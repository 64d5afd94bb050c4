/*
 * Classifies file URLs against a scripted disk and compares the resulting kind with a table. Each
 * row gives a URL, the kind the caller would prefer and the kind expected, where no value means
 * the item has no kind. The disk is filled first, because the answer depends on what lies at the
 * path as well as on its name.
 */
#include "ZorlanCore/SavedFileKind.hpp"

#include <gtest/gtest.h>

#include "ZorlanFoundation/ScriptedFileServices.hpp"

namespace zorlan {
namespace {

TEST(SavedFileKindTest, ClassifiesByTypeThenExtensionThenPreference) {
    ScriptedFileServices disk;
    ScopedFileServices scoped(disk);
    disk.addFile("/Docs/Report.DOCX");
    disk.addFile("/Docs/table.xlsx");
    disk.addFile("/Docs/notes.txt");
    disk.addFile("/Docs/notes.md");
    disk.addFile("/Docs/main.rb");
    disk.addFile("/Docs/Paper.pdf");
    // The link has no extension of its own, so the pdf answer is only reached by following it.
    disk.addSymlink("/Docs/Latest", "Paper.pdf");
    disk.addDirectory("/Docs/Photos.jpg");
    disk.addDirectory("/Docs/Deck.key");
    disk.addFile("/Docs/README");
    disk.addFile("/Docs/archive.zzz");
    disk.addApplication("/Applications/Tool.app", "com.example.tool");
    // Same name as the real application above, but only a directory, so the extension alone must
    // not make it an application.
    disk.addDirectory("/Docs/Tool.app");
    disk.addApplication("/Users/me/.Trash/Old.app", "com.example.old");

    // A preference counts only where it suits the file: table.xlsx becomes numbers when that is
    // preferred, but stays excel when word is. It does not rescue an unknown extension either, as
    // archive.zzz shows.
    const struct {
        const char* url;
        std::optional<OfficeKind> preferred;
        std::optional<OfficeKind> kind;
    } cases[] = {
        {"https://example.com/Report.docx", std::nullopt, std::nullopt},
        {"file:///Docs/Report.DOCX", std::nullopt, OfficeKind::word},
        {"file:///Docs/table.xlsx", OfficeKind::numbers, OfficeKind::numbers},
        {"file:///Docs/table.xlsx", OfficeKind::word, OfficeKind::excel},
        {"file:///Docs/table.xlsx", std::nullopt, OfficeKind::excel},
        {"file:///Docs/notes.txt", OfficeKind::sublime, OfficeKind::sublime},
        {"file:///Docs/notes.md", std::nullopt, OfficeKind::text},
        {"file:///Docs/main.rb", std::nullopt, OfficeKind::text},  // through the uniform-type table
        {"file:///Docs/Photos.jpg", OfficeKind::images, OfficeKind::folders},
        {"file:///Docs/Deck.key", std::nullopt, OfficeKind::keynote},
        {"file:///Docs/Latest", std::nullopt, OfficeKind::pdf},
        {"file:///Docs/README", std::nullopt, std::nullopt},
        {"file:///Docs/archive.zzz", OfficeKind::text, std::nullopt},
        {"file:///Applications/Tool.app", OfficeKind::word, OfficeKind::applications},
        {"file:///Docs/Tool.app", std::nullopt, std::nullopt},  // a plain folder, not `folders`
        {"file:///Users/me/.Trash/Old.app", std::nullopt, std::nullopt},
        {"file:///Docs/Gone.pdf", std::nullopt, OfficeKind::pdf},  // unreadable values: the extension decides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(SavedFileKind::classify(std::string_view(c.url), c.preferred), c.kind);
    }
}

}  // namespace
}  // namespace zorlan
