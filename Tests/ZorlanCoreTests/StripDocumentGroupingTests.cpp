/*
 * Runs group against a table of applications and then against rules set by a user, comparing the
 * returned raw group value. With empty rules the bundle identifier decides, except for Preview,
 * where the document's extension or, without a usable document, that of the title picks pdf or
 * images. An assignment in the rules goes before that mapping and counts while the group it names
 * still exists. In these rows, what matches nothing ends in applications.
 */
#include "ZorlanCore/StripDocumentGrouping.hpp"

#include <gtest/gtest.h>

namespace zorlan {
namespace {

using StripDocumentGrouping::group;

TEST(StripDocumentGroupingTest, GivesTheGroupOfTheApplicationAndItsDocument) {
    const ApplicationGroupRules none;
    // A usable document settles the Preview rows by itself: /a/x.txt gives applications although
    // the title is x.pdf. The title is asked only when the document is absent or is neither an
    // absolute path nor a file URL, so a/x.pdf is passed over and the title a.png gives images.
    const struct {
        const char* name;
        std::optional<std::string> bundleID;
        std::optional<std::string> document;
        const char* title;
        const char* group;
    } cases[] = {
        {"Word", "com.microsoft.Word", std::nullopt, "Report", "word"},
        {"Excel", "com.microsoft.Excel", std::nullopt, "Sheet", "tables"},
        {"Numbers", "com.apple.iWork.Numbers", std::nullopt, "Sheet", "tables"},
        {"PowerPoint", "com.microsoft.Powerpoint", std::nullopt, "Deck", "presentations"},
        {"Keynote", "com.apple.iWork.Keynote", std::nullopt, "Deck", "presentations"},
        {"Finder", "com.apple.finder", std::nullopt, "Documents", "folders"},
        {"Sublime Text", "com.sublimetext.4", std::nullopt, "notes.md", "text"},
        {"TextEdit", "com.apple.TextEdit", std::nullopt, "notes.txt", "text"},
        {"Preview, a PDF file URL", "com.apple.Preview", "file:///a/x.pdf", "x", "pdf"},
        {"Preview, a path in capitals", "com.apple.Preview", "/a/IMG.HEIC", "IMG", "images"},
        {"Preview, a file URL with escapes", "com.apple.Preview", "file:///a/my%20scan.pdf", "", "pdf"},
        {"Preview, no document, picture title", "com.apple.Preview", std::nullopt, "a.png", "images"},
        {"Preview, no document, title without extension", "com.apple.Preview", std::nullopt, "Untitled",
         "applications"},
        {"Preview, neither pdf nor picture", "com.apple.Preview", "/a/x.txt", "x.pdf", "applications"},
        {"a document that is no path is ignored", "com.apple.Preview", "a/x.pdf", "a.png", "images"},
        {"a URL of another scheme is ignored", "com.apple.Preview", "https://host/x.pdf", "a.png", "images"},
        {"an unknown application", "org.example.Editor", "/a/x.pdf", "x.pdf", "applications"},
        {"no bundle identifier", std::nullopt, "/a/x.pdf", "x.pdf", "applications"},
        {"an empty bundle identifier is no application's", "", std::nullopt, "", "applications"},
        {"identifiers compare exactly", "com.microsoft.word", std::nullopt, "", "applications"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(group(c.bundleID, c.document, c.title, none), c.group);
    }
}

TEST(StripDocumentGroupingTest, TheUsersAssignmentWinsWhileItsGroupExists) {
    const auto mine = DocumentGroup::custom(Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF").value());
    const auto gone = DocumentGroup::custom(Uuid::parse("0F9619FF-8B86-D011-B42D-00C04FC964FF").value());
    ApplicationGroupRules rules;
    // Being listed here is what makes mine an existing group; gone is assigned below but not
    // listed.
    rules.groups.push_back({mine, "Mine"});
    rules.assignments.insert({"org.example.Editor", mine});
    // A built-in group needs no entry in groups: this assignment alone moves Word from word to
    // tables.
    rules.assignments.insert({"com.microsoft.Word", DocumentGroup::tables()});
    rules.assignments.insert({"com.apple.Preview", gone});  // its group was deleted

    EXPECT_EQ(group("org.example.Editor", std::nullopt, "", rules), mine.rawValue());
    EXPECT_EQ(group("com.microsoft.Word", std::nullopt, "", rules), "tables");
    // The assignment to gone is passed over and the usual Preview rule applies, so the path gives
    // pdf.
    EXPECT_EQ(group("com.apple.Preview", "/a/x.pdf", "", rules), "pdf");
    EXPECT_EQ(group("org.example.Other", std::nullopt, "", rules), "applications");
}

}  // namespace
}  // namespace zorlan
