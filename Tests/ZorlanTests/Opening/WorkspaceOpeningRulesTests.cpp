/*
 * Tests how the panel decides which application opens a saved card. The decision builds up in
 * steps: the rule stored for the card in a folder or among the pins, the group default it
 * inherits, and the target that follows once the catalog's knowledge is added. The catalog learns
 * formats and locations asynchronously, so the same question can have another answer after the
 * executor has run. The fixture installs applications with different abilities, so that the
 * system's choice, the kind's own application and the card's rule lead to different results.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

// Without a path the application is known by id and title only, which is how the kind's own
// application looks before the catalog has found it.
OpeningApplication ruleApp(std::string id, std::string name, std::optional<std::string> path = std::nullopt) {
    return OpeningApplication{std::move(id), std::move(name), std::move(path)};
}

// A Word document remembered in the folder "Отчёты", which Pages opens by default and Word and TextEdit can open.
class OpeningRulesTest : public PanelWorld {
public:
    const std::string docx = mac::contentTypeForExtension("docx");
    const std::string txt = mac::contentTypeForExtension("txt");
    const OpeningApplication pages = ruleApp("com.apple.iWork.Pages", "Pages", "/Applications/Pages.app");
    const OpeningApplication word = ruleApp("com.microsoft.Word", "Microsoft Word", "/Applications/Microsoft Word.app");
    const OpeningApplication textEdit = ruleApp("com.apple.TextEdit", "TextEdit", "/System/Applications/TextEdit.app");
    SavedFileReference report;
    Uuid reports, others;

    OpeningRulesTest() {
        auto& services = sim.simulatedLaunchServices();
        // The last two lists are the types a bundle can open and the types it opens by default.
        // All three accept docx, but it is the default only for Pages, while TextEdit is the
        // default for txt.
        services.installBundle({*word.path, word.bundleID, word.name, {docx}, {}});
        services.installBundle({*pages.path, pages.bundleID, pages.name, {docx}, {docx}});
        services.installBundle({*textEdit.path, textEdit.bundleID, textEdit.name, {docx, txt}, {txt}});
        report = remembered("Report.docx", "word");
        // The same file goes into both folders but has a rule only in this one, so a lookup that
        // ignored the folder would give the wrong answer for the other.
        reports = *store->repository().create("Отчёты", {report}, {{report.id, SavedOpeningRule{textEdit}}});
        others = *store->repository().create("Прочее", {report}, {});
        store->publish();
        executor.runUntilIdle();
    }

    SavedFileReference remembered(const std::string& name, const char* kind) {
        const auto path = folder.path() / name;
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before a reference is made from it.
        std::ofstream(path) << name;
        auto made = SavedFileReference::make(*FileUrl::fromPath(path.string()), kind, std::nullopt, false);
        EXPECT_TRUE(made.has_value());
        return made.value_or(SavedFileReference{});
    }

    void setDefault(const SavedOpeningRule& rule, const DocumentGroup& group) {
        // A refused default ends this helper before anything is published; the ASSERT does not end
        // the calling test.
        ASSERT_TRUE(store->repository().setOpeningDefault(rule, group).has_value());
        store->publish();
    }
};

// One file can have a separate rule in each folder and among the pins, with a null folder standing
// for the pins. Only stored rules are returned: the folder without one gives null although the
// Word default names Pages.
TEST_F(OpeningRulesTest, RulesAreTheCardsOwnInItsFolderOrAmongThePins) {
    const auto instance = make();
    EXPECT_EQ(instance->openingRule(report.id, std::nullopt), std::nullopt);  // no pins yet
    ASSERT_TRUE(store->repository().pin(report, SavedOpeningRule{}).has_value());
    setDefault(SavedOpeningRule{pages}, DocumentGroup::word());

    const struct {
        const char* name;
        std::uint64_t file;
        std::optional<Uuid> folder;
        std::optional<SavedOpeningRule> rule;
    } cases[] = {
        {"named in its folder", report.id, reports, SavedOpeningRule{textEdit}},
        {"empty among the pins", report.id, std::nullopt, SavedOpeningRule{}},
        {"nothing in another folder", report.id, others, std::nullopt},
        {"an unknown folder", report.id, Uuid::random(), std::nullopt},
        {"another file", report.id + 1, reports, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(instance->openingRule(c.file, c.folder), c.rule);
    }
}

// The expected pairs hold the card's own rule and then the inherited one. TextEdit, named by the
// card, shuts the default out; an empty rule or none lets Pages through.
TEST_F(OpeningRulesTest, TheGroupDefaultIsInheritedOnlyWhileTheCardNamesNoApplication) {
    const auto instance = make();
    ASSERT_TRUE(store->repository().pin(report, SavedOpeningRule{}).has_value());
    setDefault(SavedOpeningRule{pages}, DocumentGroup::word());
    auto unknownKind = report;
    // The file is unchanged and only its kind differs, so the lack of an inherited rule is due to
    // the kind, which belongs to no document group.
    unknownKind.kind = "spreadsheet";

    const struct {
        const char* name;
        const SavedFileReference& reference;
        std::optional<Uuid> folder;
        SavedCardOpeningConfiguration expected;
    } cases[] = {
        {"rule names an application", report, reports, {SavedOpeningRule{textEdit}, std::nullopt}},
        {"empty rule", report, std::nullopt, {SavedOpeningRule{}, SavedOpeningRule{pages}}},
        {"no rule", report, others, {std::nullopt, SavedOpeningRule{pages}}},
        {"a kind that is none", unknownKind, others, {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(instance->openingConfiguration(c.reference, c.folder), c.expected);
    }
}

// The last two flags of a target tell whether the application was found to be absent and whether
// its lookup is still to come. Gone passes from (false, true) to (true, false) once it is looked
// up; an application that was found has (false, false).
TEST_F(OpeningRulesTest, TargetsFollowTheCatalogAsItLearns) {
    const auto instance = make();
    // Before the lookup only the panel's own title is known. Afterwards the target carries the
    // catalog's entry, with the name and path of the installed bundle.
    const auto ownWord = ruleApp("com.microsoft.Word", applicationTitle(OfficeKind::word));

    // Nothing stored and nothing known: the kind's own application, not yet looked up.
    EXPECT_EQ(instance->openingTarget(report, std::nullopt, std::nullopt),
              (FileOpeningTarget{ownWord, OfficeKind::word, false, true}));

    // The format names Pages as the system's choice, which the panel cannot follow for Word documents.
    catalog.prepare(*FileUrl::fromPath(report.lastPath));
    catalog.prepare(ownWord);
    executor.runUntilIdle();
    ASSERT_TRUE(catalog.format(*FileUrl::fromPath(report.lastPath)).has_value());
    EXPECT_EQ(instance->openingTarget(report, std::nullopt, std::nullopt),
              (FileOpeningTarget{word, OfficeKind::word, false, false}));

    // An empty rule takes the system's application; a rule naming one that is not installed says so.
    EXPECT_EQ(instance->openingTarget(report, SavedOpeningRule{}, std::nullopt),
              (FileOpeningTarget{pages, std::nullopt, false, false}));
    // A path in the rule is no proof that the application is there: the target stays undecided
    // until the catalog has looked.
    const auto gone = ruleApp("com.example.Gone", "Gone", "/Applications/Gone.app");
    EXPECT_EQ(instance->openingTarget(report, SavedOpeningRule{gone}, std::nullopt),
              (FileOpeningTarget{gone, std::nullopt, false, true}));
    catalog.prepare(gone);
    executor.runUntilIdle();
    EXPECT_EQ(instance->openingTarget(report, SavedOpeningRule{gone}, std::nullopt),
              (FileOpeningTarget{gone, std::nullopt, true, false}));

    // A format fetched for the opening replaces the stored one.
    const ApplicationCatalog::Format fetched{{textEdit}, textEdit};
    // The catalog still holds Pages as the system's choice for docx, so TextEdit can come only
    // from the format that was passed in.
    EXPECT_EQ(instance->openingTarget(report, SavedOpeningRule{}, fetched),
              (FileOpeningTarget{textEdit, std::nullopt, false, false}));
}

// The same application and file are asked about with the extension off and then on, so the change
// in the followed kind is due to the preference alone. The controller picks it up without being
// made anew.
TEST_F(OpeningRulesTest, TheEditorIsFollowedOnlyWhileItsExtensionIsOn) {
    const auto instance = make();
    const auto sublime = ruleApp("com.sublimetext.4", "Sublime Text");
    const auto notes = remembered("notes.txt", "text");
    EXPECT_EQ(instance->managedOpeningKind(sublime, OfficeKind::text), std::nullopt);
    EXPECT_EQ(instance->openingTarget(notes, SavedOpeningRule{sublime}, std::nullopt).managedKind, std::nullopt);

    extensions.preferences = ExtensionPreferences(std::vector<std::string>{"sublimeTabs"});
    EXPECT_EQ(instance->managedOpeningKind(sublime, OfficeKind::text), OfficeKind::sublime);
    EXPECT_EQ(instance->openingTarget(notes, SavedOpeningRule{sublime}, std::nullopt).managedKind, OfficeKind::sublime);
    // The editor is followed only for text: with the extension on, a Word document opened in it
    // still has no followed kind.
    EXPECT_EQ(instance->managedOpeningKind(sublime, OfficeKind::word), std::nullopt);

    // With no providers left, Preview is not followed for images.
    instance->providers.clear();
    EXPECT_EQ(instance->managedOpeningKind(ruleApp("com.apple.Preview", "Просмотр"), OfficeKind::images), std::nullopt);
}

}  // namespace
}  // namespace zorlan
