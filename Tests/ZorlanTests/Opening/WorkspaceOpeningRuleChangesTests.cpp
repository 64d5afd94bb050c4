/*
 * Tests what a change of opening rules touches: the stored library, the windows bound to cards,
 * the notes on cards, and the catalog of formats and applications prepared for the shown tab. A
 * rule can belong to a card in a folder, to a card among the pins, or to a whole document group as
 * its default. The tests put bindings and notes into the controller, make the change through it,
 * and compare the resulting maps as a whole, so an entry dropped or kept by mistake shows up. The
 * catalog learns asynchronously, so the executor has to run until idle before its contents are
 * checked.
 */
#include <gtest/gtest.h>

#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

// The path is left empty, so the application is named by bundle id and title alone.
OpeningApplication app(std::string id, std::string name) {
    return OpeningApplication{std::move(id), std::move(name), std::nullopt};
}

// The file need not exist. The catalog's formats go by extension, so "/a.docx" finds what was
// learned from Report.docx.
FileUrl ruleChangeFileURL(const std::string& path) {
    return *FileUrl::fromPath(path);
}

// No application is installed, so every format the catalog learns lists none and every location it learns is
// one that was asked for: the catalog's tables show exactly what was prepared.
class OpeningRuleChangesTest : public SavedCardWorld {
public:
    const OpeningApplication writer = app("com.example.Writer", "Writer");
    const OpeningApplication sheets = app("com.example.Sheets", "Sheets");
    // The three files are of different kinds, so a default for tables can reach budget while
    // report and talk keep theirs.
    const SavedFileReference report = reference(1, "/Users/me/Report.docx", "word");
    const SavedFileReference budget = reference(2, "/Users/me/Budget.xlsx", "excel");
    const SavedFileReference talk = reference(3, "/Users/me/Talk.key", "keynote");

    // The repository's refusal of an item it does not keep, shown as the saved-sets notice.
    void expectUnsupportedItemNotice() {
        // An ASSERT leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
        // to stop as well. The check must come first because the next lines dereference the
        // notice.
        ASSERT_TRUE(instance->operationNotice->has_value());
        EXPECT_EQ(instance->operationNotice.get()->title, "Не удалось изменить папку");
        EXPECT_EQ(instance->operationNotice.get()->detail, "Добавьте папку или сохранённый файл поддерживаемого типа.");
    }

    // Makes a card with no window behind it, tied to its file through savedFileID. pinnedFileID
    // stays unset; a test that needs a pinned card sets it itself.
    static OfficeDocument savedCard(const SavedFileReference& file, OfficeKind kind) {
        OfficeDocument card;
        card.id = file.id;
        card.kind = kind;
        card.title = file.name;
        card.savedOnly = true;
        card.savedFileID = file.id;
        return card;
    }

    // The window id is the same in each binding, so bindings differ only in document, kind and
    // rule. A null rule and an empty SavedOpeningRule are different values: the first says that
    // the card had no rule, the second that its rule names no application.
    static SavedCardWindowSelection binding(std::uint64_t documentID, OfficeKind kind,
                                            std::optional<SavedOpeningRule> rule = std::nullopt) {
        return SavedCardWindowSelection{
            .documentID = documentID, .windowID = 500, .kind = kind, .rule = rule, .inheritedRule = std::nullopt};
    }
};

// The folder combines three ways to an application: report has its own rule, budget takes the
// group default, and talk has an empty rule that falls back to Keynote. The directory, the
// application card and the file of unknown kind show what is left out.
TEST_F(OpeningRuleChangesTest, WarmsTheCatalogForTheFilesOfTheShownTab) {
    auto directory = reference(4, "/Users/me/Archive.dir", "folders");
    directory.isDirectory = true;
    const auto tool = reference(5, "/Applications/Tool.app", "applications", "com.example.Tool");
    const auto unknown = reference(6, "/Users/me/data.weird", "spreadsheet");
    // budget has no rule of its own, so this default decides its application, and Excel's own is
    // not looked up.
    ASSERT_TRUE(store->repository().setOpeningDefault(SavedOpeningRule{sheets}, DocumentGroup::tables()));
    const Uuid reports = folderOf({report, budget, talk, directory, tool, unknown},
                                  {{report.id, SavedOpeningRule{writer}}, {talk.id, SavedOpeningRule{}}});
    // Draining the executor first gives the zero counts their meaning: nothing is merely still on
    // its way.
    executor.runUntilIdle();
    // «Все» shows no pins, so nothing of the folder is prepared while it is shown.
    EXPECT_EQ(catalog.formatCount(), 0u);
    EXPECT_EQ(catalog.locatedCount(), 0u);

    instance->selectSavedSet(reports, false);
    executor.runUntilIdle();

    // The extension decides here, not the kind: data.weird has a kind the program does not know,
    // but its format is learned all the same.
    for (const char* path : {"/a.docx", "/a.xlsx", "/a.key", "/a.weird"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(catalog.format(ruleChangeFileURL(path)).has_value());
    }
    EXPECT_EQ(catalog.formatCount(), 4u);  // neither the directory nor the application card

    const struct {
        const char* name;
        OpeningApplication application;
    } prepared[] = {
        {"the card's own rule", writer},
        {"the group default", sheets},
        {"the kind's application behind an empty rule", OpeningDecision::ownApplication(OfficeKind::keynote)},
    };
    for (const auto& c : prepared) {
        SCOPED_TRACE(c.name);
        // True means that the location was asked for and answered, not that the application was
        // found, since none is installed.
        EXPECT_TRUE(catalog.located(c.application));
    }
    // The kinds' own applications stand behind a rule or a default only when neither names one; an unknown kind
    // gets none.
    EXPECT_FALSE(catalog.located(OpeningDecision::ownApplication(OfficeKind::word)));
    EXPECT_FALSE(catalog.located(OpeningDecision::ownApplication(OfficeKind::excel)));
    // Six cards lead to three lookups. With each entry of the table already found, an equal count
    // proves that nothing else was looked up.
    EXPECT_EQ(catalog.locatedCount(), std::size(prepared));
}

// The rule names Writer and still nothing is located, so it is the unknown kind that rules an
// application out, not the lack of a rule. The format is prepared regardless, because it depends
// on the extension alone.
TEST_F(OpeningRuleChangesTest, AnUnknownKindGetsNoApplicationPreparedEvenWhenItsRuleNamesOne) {
    const auto unknown = reference(6, "/Users/me/data.weird", "spreadsheet");
    const Uuid odd = folderOf({unknown}, {{unknown.id, SavedOpeningRule{writer}}});
    instance->selectSavedSet(odd, false);
    executor.runUntilIdle();

    EXPECT_TRUE(catalog.format(ruleChangeFileURL("/a.weird")).has_value());
    EXPECT_FALSE(catalog.located(writer));
    EXPECT_EQ(catalog.locatedCount(), 0u);
}

// report has two rules at once, Writer in the folder and Sheets among the pins. No tab is
// selected, so the panel shows «Все» and prepares the pin's rule.
TEST_F(OpeningRuleChangesTest, AllPreparesThePinsWithTheirPinRules) {
    folderOf({report}, {{report.id, SavedOpeningRule{writer}}});
    pin(report, SavedOpeningRule{sheets});
    executor.runUntilIdle();

    EXPECT_TRUE(catalog.format(ruleChangeFileURL("/a.docx")).has_value());
    EXPECT_TRUE(catalog.located(sheets));
    EXPECT_FALSE(catalog.located(writer));  // the folder's rule belongs to another tab
}

TEST_F(OpeningRuleChangesTest, TheSettingsPrepareEachDocumentGroupAndItsDefault) {
    ASSERT_TRUE(store->repository().setOpeningDefault(SavedOpeningRule{sheets}, DocumentGroup::tables()));
    ASSERT_TRUE(store->repository().setOpeningDefault(SavedOpeningRule{}, DocumentGroup::word()));
    // The defaults were written straight to the repository, so they are published before the panel
    // is expected to work with them.
    store->publish();
    executor.runUntilIdle();
    // Stored defaults prepare nothing by themselves; the formats are learned only once the
    // settings are shown.
    ASSERT_EQ(catalog.formatCount(), 0u);

    instance->showSettings();
    executor.runUntilIdle();

    for (const auto& group : {DocumentGroup::word(), DocumentGroup::tables(), DocumentGroup::presentations(),
                              DocumentGroup::pdf(), DocumentGroup::images(), DocumentGroup::text()}) {
        SCOPED_TRACE(group.rawValue());
        // The settings have no saved file to ask about, so each group is represented by the
        // catalog's own sample, and the same sample serves as the key here.
        EXPECT_TRUE(catalog.format(ApplicationCatalog::sample(group)).has_value());
    }
    // Folders and applications have no probe: the empty extension is never asked about.
    EXPECT_FALSE(catalog.format(ApplicationCatalog::sample(DocumentGroup::folders())).has_value());
    EXPECT_TRUE(catalog.located(sheets));
    EXPECT_EQ(catalog.locatedCount(), 1u);  // the empty default names nothing to locate
}

// A new default outdates the windows of cards that did not name an application themselves. Of the
// bindings below, 10 and 20 have no rule and 11 an empty one, so they go, in both folders and for
// Numbers as well as Excel. 12 stays because Word is another group, and 13 because its rule names
// Writer.
TEST_F(OpeningRuleChangesTest, AGroupDefaultDropsTheBindingsThatFollowedTheOldOne) {
    const Uuid reports = folderOf({report, budget}, {}, "Отчёты");
    const Uuid others = folderOf({budget}, {}, "Прочее");
    // The pins have a bindings map of their own. This one is for a tables card without a rule, yet
    // the change of default leaves it alone.
    const std::map<std::uint64_t, SavedCardWindowSelection> pinned{{budget.id, binding(14, OfficeKind::excel)}};
    instance->pinnedOpenSelections = pinned;
    instance->savedSetOpenSelections = std::map<Uuid, std::map<std::uint64_t, SavedCardWindowSelection>>{
        {reports,
         {
             {fileID(10), binding(10, OfficeKind::excel)},
             {fileID(11), binding(11, OfficeKind::numbers, SavedOpeningRule{})},
             {fileID(12), binding(12, OfficeKind::word)},
             {fileID(13), binding(13, OfficeKind::excel, SavedOpeningRule{writer})},
         }},
        {others, {{fileID(20), binding(20, OfficeKind::numbers)}}},
    };

    instance->setOpeningDefault(sheets, DocumentGroup::tables());
    executor.runUntilIdle();

    EXPECT_EQ(store->library->openingDefaults->at("tables"), SavedOpeningRule{sheets});
    // A folder that loses its last binding keeps its entry with an empty map, so others must still
    // be present for the two maps to be equal.
    const std::map<Uuid, std::map<std::uint64_t, SavedCardWindowSelection>> kept{
        {reports,
         {
             {fileID(12), binding(12, OfficeKind::word)},
             {fileID(13), binding(13, OfficeKind::excel, SavedOpeningRule{writer})},
         }},
        {others, {}},
    };
    EXPECT_EQ(instance->savedSetOpenSelections.get(), kept);
    EXPECT_EQ(instance->pinnedOpenSelections.get(), pinned);
    EXPECT_TRUE(catalog.located(sheets));
    EXPECT_EQ(instance->operationNotice.get(), std::nullopt);

    // None stores the empty rule, which means the system's application, and has nothing to locate.
    const std::size_t located = catalog.locatedCount();
    instance->setOpeningDefault(std::nullopt, DocumentGroup::tables());
    executor.runUntilIdle();
    EXPECT_EQ(store->library->openingDefaults->at("tables"), SavedOpeningRule{});
    EXPECT_EQ(catalog.locatedCount(), located);
}

TEST_F(OpeningRuleChangesTest, AGroupDefaultIsRefusedSilentlyWhileBusyOrReadOnly) {
    // The flag is cleared right after the call, so that the second refusal below comes from the
    // read-only store and not from a busy panel.
    instance->collectingWindows = true;
    instance->setOpeningDefault(sheets, DocumentGroup::tables());
    instance->collectingWindows = false;
    // Null, and not an empty table, shows that no default was stored at all.
    EXPECT_EQ(store->library->openingDefaults, std::nullopt);

    makeStoreReadOnly();
    instance->setOpeningDefault(sheets, DocumentGroup::tables());
    EXPECT_EQ(store->library->openingDefaults, std::nullopt);
    EXPECT_EQ(instance->operationNotice.get(), std::nullopt);
    // A lookup queued in spite of the refusal would run here, so the check after it also covers
    // late work.
    executor.runUntilIdle();
    EXPECT_FALSE(catalog.located(sheets));
}

// Folders take no default, so the store refuses the change. Unlike the refusals of a busy or
// read-only panel, this one raises a notice, while library, bindings and catalog stay as they
// were.
TEST_F(OpeningRuleChangesTest, AGroupThatTakesNoDefaultIsReportedAndNothingChanges) {
    const Uuid reports = folderOf({budget});
    const std::map<Uuid, std::map<std::uint64_t, SavedCardWindowSelection>> bindings{
        {reports, {{budget.id, binding(10, OfficeKind::excel)}}}};
    instance->savedSetOpenSelections = bindings;
    executor.runUntilIdle();  // the store settles its references first
    // This is a copy, taken only after the store has settled. Taken earlier, it could differ from
    // the final library for reasons that have nothing to do with the refused default.
    const SavedSetsLibrary before = store->library.get();

    instance->setOpeningDefault(sheets, DocumentGroup::folders());
    executor.runUntilIdle();

    ASSERT_NO_FATAL_FAILURE(expectUnsupportedItemNotice());
    EXPECT_EQ(store->library.get(), before);
    EXPECT_EQ(instance->savedSetOpenSelections.get(), bindings);
    EXPECT_FALSE(catalog.located(sheets));
}

// The effect is limited to one card in one folder: report loses its binding and its note there,
// while budget in the same folder and report under another folder keep theirs.
TEST_F(OpeningRuleChangesTest, ACardsApplicationReplacesItsRuleInTheShownFolder) {
    const Uuid reports = folderOf({report, budget}, {{report.id, SavedOpeningRule{writer}}});
    instance->selectSavedSet(reports, false);
    // No stored folder has this id. The bindings map accepts it as a key all the same, which is
    // enough to show that entries of other folders are not touched.
    const Uuid others = Uuid::random();
    instance->savedSetOpenSelections = std::map<Uuid, std::map<std::uint64_t, SavedCardWindowSelection>>{
        {reports, {{report.id, binding(10, OfficeKind::word)}, {budget.id, binding(11, OfficeKind::excel)}}},
        {others, {{report.id, binding(12, OfficeKind::word)}}},
    };
    instance->savedSetOpenNotes = std::map<std::uint64_t, std::string>{{report.id, "note"}, {budget.id, "other"}};

    // None stores the empty rule over the one naming Writer; the rule is not removed.
    instance->setCardOpeningApplication(std::nullopt, savedCard(report, OfficeKind::word));
    // An empty rule and no rule are different answers: nullopt here would mean that the entry had
    // been removed instead of overwritten.
    EXPECT_EQ(instance->openingRule(report.id, reports), SavedOpeningRule{});
    const std::map<Uuid, std::map<std::uint64_t, SavedCardWindowSelection>> kept{
        {reports, {{budget.id, binding(11, OfficeKind::excel)}}},
        {others, {{report.id, binding(12, OfficeKind::word)}}},
    };
    EXPECT_EQ(instance->savedSetOpenSelections.get(), kept);
    // Notes are keyed by file id alone, without the folder, and only the changed card loses its
    // note.
    EXPECT_EQ(instance->savedSetOpenNotes.get(), (std::map<std::uint64_t, std::string>{{budget.id, "other"}}));

    // budget had no rule before, so this call adds one where the previous call replaced one. The
    // application it names is looked up in the background, hence the run until idle before the
    // catalog is checked.
    instance->setCardOpeningApplication(sheets, savedCard(budget, OfficeKind::excel));
    executor.runUntilIdle();
    EXPECT_EQ(instance->openingRule(budget.id, reports), SavedOpeningRule{sheets});
    EXPECT_TRUE(catalog.located(sheets));
    EXPECT_EQ(instance->operationNotice.get(), std::nullopt);
}

// With no folder selected, the change goes to the pin's rule and to the pinned bindings. Only
// report's binding is dropped, which leaves the map equal to the one it was copied from.
TEST_F(OpeningRuleChangesTest, InAllACardsApplicationIsItsPinRule) {
    folderOf({report}, {{report.id, SavedOpeningRule{writer}}});
    pin(report);
    const std::map<std::uint64_t, SavedCardWindowSelection> other{{budget.id, binding(11, OfficeKind::excel)}};
    auto pinned = other;
    pinned.emplace(report.id, binding(10, OfficeKind::word));
    instance->pinnedOpenSelections = pinned;

    auto card = savedCard(report, OfficeKind::word);
    // savedCard leaves the pin unset, so the card has to be marked as pinned before its rule is
    // changed in «Все».
    card.pinnedFileID = report.id;
    instance->setCardOpeningApplication(std::nullopt, card);

    // A null folder asks for the rule among the pins, so the folder's rule naming Writer plays no
    // part in this answer.
    EXPECT_EQ(instance->openingRule(report.id, std::nullopt), SavedOpeningRule{});
    EXPECT_EQ(instance->pinnedOpenSelections.get(), other);
}

// budget is saved, but in another folder than the shown one, so the store refuses a rule for it
// here. The binding and the note are planted under its id on purpose: an accepted change would
// clear both, so their survival shows that nothing is cleared on a refusal.
TEST_F(OpeningRuleChangesTest, ACardOutsideTheFolderIsReportedAndNothingChanges) {
    const Uuid reports = folderOf({report});
    folderOf({budget}, {}, "Прочее");
    instance->selectSavedSet(reports, false);
    const std::map<Uuid, std::map<std::uint64_t, SavedCardWindowSelection>> bindings{
        {reports, {{budget.id, binding(11, OfficeKind::excel)}}}};
    instance->savedSetOpenSelections = bindings;
    instance->savedSetOpenNotes = std::map<std::uint64_t, std::string>{{budget.id, "note"}};
    executor.runUntilIdle();  // the store settles its references first
    const SavedSetsLibrary before = store->library.get();

    instance->setCardOpeningApplication(sheets, savedCard(budget, OfficeKind::excel));
    executor.runUntilIdle();

    ASSERT_NO_FATAL_FAILURE(expectUnsupportedItemNotice());
    EXPECT_EQ(store->library.get(), before);
    EXPECT_EQ(instance->savedSetOpenSelections.get(), bindings);
    EXPECT_EQ(instance->savedSetOpenNotes->size(), 1u);
    EXPECT_FALSE(catalog.located(sheets));
}

TEST_F(OpeningRuleChangesTest, ACardsApplicationIsRefusedSilentlyWhenThePanelCannotChangeFolders) {
    const Uuid reports = folderOf({report}, {{report.id, SavedOpeningRule{writer}}});
    instance->selectSavedSet(reports, false);
    instance->savedSetOpenNotes = std::map<std::uint64_t, std::string>{{report.id, "note"}};

    // Each case blocks the panel in one way, tries the change and lifts the block again, so that
    // the next case is refused for its own reason. Stopping has nothing to lift it, so that case
    // comes last.
    const struct {
        const char* name;
        std::function<void(WorkspaceController&)> set;
        std::function<void(WorkspaceController&)> reset;
        // False by default, so only the case about the saved file has to spell it out.
        bool withoutSavedFile = false;
    } cases[] = {
        {"busy", [](auto& c) { c.openingSavedSet = true; }, [](auto& c) { c.openingSavedSet = false; }},
        {"resizing", [](auto& c) { c.resizingPanel = true; }, [](auto& c) { c.resizingPanel = false; }},
        {"desktop unavailable", [](auto& c) { c.workspaceAvailable = false; },
         [](auto& c) { c.workspaceAvailable = true; }},
        {"no saved file", [](auto&) {}, [](auto&) {}, true},
        {"stopped", [](auto& c) { c.stop(); }, [](auto&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = savedCard(report, OfficeKind::word);
        // Without a saved file id there is no file that the rule could belong to, so the call is
        // refused although the panel itself is ready.
        if (c.withoutSavedFile) card.savedFileID = std::nullopt;
        c.set(*instance);
        instance->setCardOpeningApplication(sheets, card);
        c.reset(*instance);
        EXPECT_EQ(instance->openingRule(report.id, reports), SavedOpeningRule{writer});
        EXPECT_EQ(instance->savedSetOpenNotes->size(), 1u);
        EXPECT_EQ(instance->operationNotice.get(), std::nullopt);
    }

    makeStoreReadOnly();
    instance->setCardOpeningApplication(sheets, savedCard(report, OfficeKind::word));
    EXPECT_EQ(instance->operationNotice.get(), std::nullopt);
    executor.runUntilIdle();
    EXPECT_FALSE(catalog.located(sheets));
}

// A card that is saved in the shown tab yields its stored rule, or null if it has none. A window
// that is not saved there yields a rule naming its kind's own application. Folder and application
// cards yield null in either situation.
TEST_F(OpeningRuleChangesTest, ACopiedRuleIsTheCardsOwnOrItsWindowsApplication) {
    const Uuid reports = folderOf({report, budget}, {{report.id, SavedOpeningRule{writer}}});
    pin(talk, SavedOpeningRule{sheets});
    pin(budget);
    const auto preview = app("com.apple.Preview", "Просмотр");
    const auto ownWord = OpeningDecision::ownApplication(OfficeKind::word);

    auto pinnedTalk = savedCard(talk, OfficeKind::keynote);
    pinnedTalk.pinnedFileID = talk.id;
    auto pinnedBudget = savedCard(budget, OfficeKind::excel);
    pinnedBudget.pinnedFileID = budget.id;
    auto savedWindow = window(7, OfficeKind::word, report.lastPath);
    // The window is tied to a saved file but not to a pin. In «Все» it is therefore treated like
    // an unsaved window and yields Word, not the Writer that its folder's rule names.
    savedWindow.savedFileID = report.id;
    auto savedFolder = window(8, OfficeKind::folders, "/Users/me/Archive");
    savedFolder.savedFileID = fileID(8);

    const struct {
        const char* name;
        std::optional<Uuid> tab;
        OfficeDocument card;
        std::optional<SavedOpeningRule> rule;
    } cases[] = {
        {"unsaved images window", std::nullopt, window(1, OfficeKind::images, "/Users/me/a.png"),
         SavedOpeningRule{preview}},
        {"saved window not pinned in «Все»", std::nullopt, savedWindow, SavedOpeningRule{ownWord}},
        {"pinned card with a pin rule", std::nullopt, pinnedTalk, SavedOpeningRule{sheets}},
        {"pinned card without one", std::nullopt, pinnedBudget, std::nullopt},
        {"folder card", std::nullopt, savedFolder, std::nullopt},
        {"application card", std::nullopt, applicationWindow(9, "com.example.Tool"), std::nullopt},
        {"card of the shown folder", reports, savedCard(report, OfficeKind::word), SavedOpeningRule{writer}},
        {"card of the shown folder without a rule", reports, savedCard(budget, OfficeKind::excel), std::nullopt},
        {"unsaved window in a folder", reports, window(2, OfficeKind::word, "/Users/me/b.docx"),
         SavedOpeningRule{ownWord}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tab is part of each case because the answer depends on it; null selects «Все».
        instance->selectSavedSet(c.tab, false);
        EXPECT_EQ(instance->copiedOpeningRule(c.card), c.rule);
    }
}

}  // namespace
}  // namespace zorlan
