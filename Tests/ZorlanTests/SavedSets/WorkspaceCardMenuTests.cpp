/*
 * Checks which entries a card's menu offers, which of them are enabled and what running one does.
 * The first two tests cover the parts alone: the facts read from a card and its panel, and a menu
 * entry with its closure. The rest build whole menus with cardActionsMenu() and compare them as
 * text lines, where "off" marks a disabled entry, "on" a ticked one, "▸" a submenu and "—" a
 * separator. A menu is a snapshot, so a test sets the tab, the store and the application catalogue
 * before building it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "Support/MenuModelLines.hpp"
#include "Zorlan/SavedSets/CardMenuFacts.hpp"
#include "Zorlan/SavedSets/SavedSetMenuItem.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

constexpr const char* report = "/Users/me/Отчёт.docx";


using Lines = std::vector<std::string>;

// The cards grow from one live document by a field at a time, so a changed fact can be traced to
// the field that caused it.
TEST(CardMenuFactsTest, EachWordIsReadFromTheCardAndThePanelOnce) {
    OfficeDocument live;
    live.kind = OfficeKind::word;
    OfficeDocument withURL = live;
    withURL.fileURL = FileUrl::fromPath(report);
    OfficeDocument saved = live;
    saved.savedFileID = 7;
    OfficeDocument pinnedSaved = saved;
    pinnedSaved.pinnedFileID = 7;
    OfficeDocument found = saved;
    found.savedStatus = SavedFileStatus::available;
    OfficeDocument missing = saved;
    missing.savedStatus = SavedFileStatus::missing;

    using Panel = CardMenuFacts::Panel;
    // The two panels differ only in allShown, which is what turns the same unpinned saved file
    // from savedFileCard false to true.
    const Panel all{.pinned = false, .ready = true, .savedSetsWritable = true, .allShown = true};
    const Panel inFolder{.pinned = false, .ready = true, .savedSetsWritable = true, .allShown = false};
    // A URL or a saved id is enough for hasFile. Editable needs both a ready panel and writable
    // folders. A card without a status is neither available nor lost, so "a saved file in a
    // folder" expects available false and notLost true, while "missing" expects false for both. In
    // «Все» a saved file counts as savedFileCard only when pinned.
    const struct {
        const char* name;
        OfficeDocument card;
        Panel panel;
        bool hasFile, editable, available, notLost, savedFileCard;
    } cases[] = {
        {"a live document without a file", live, all, false, true, false, true, false},
        {"a live document with a file", withURL, all, true, true, false, true, false},
        {"a saved file in «Все», not pinned", saved, all, true, true, false, true, false},
        {"a pinned saved file in «Все»", pinnedSaved, all, true, true, false, true, true},
        {"a saved file in a folder", saved, inFolder, true, true, false, true, true},
        {"found", found, inFolder, true, true, true, true, true},
        {"missing", missing, inFolder, true, true, false, false, true},
        {"read-only",
         saved,
         {.ready = true, .savedSetsWritable = false, .allShown = false},
         true,
         false,
         false,
         true,
         true},
        {"not ready",
         saved,
         {.ready = false, .savedSetsWritable = true, .allShown = false},
         true,
         false,
         false,
         true,
         true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto facts = CardMenuFacts::of(each.card, each.panel);
        EXPECT_EQ(facts.hasFile, each.hasFile);
        EXPECT_EQ(facts.editable, each.editable);
        EXPECT_EQ(facts.ready, each.panel.ready);
        EXPECT_EQ(facts.available, each.available);
        EXPECT_EQ(facts.notLost, each.notLost);
        EXPECT_EQ(facts.savedFileCard, each.savedFileCard);
        EXPECT_EQ(facts.allShown, each.panel.allShown);
    }
    // Group entries work on an application, so a card with an empty bundle id has none, whatever
    // its kind.
    EXPECT_FALSE(CardMenuFacts::of(live, {.bundleID = ""}).hasGroupEntries());
    EXPECT_TRUE(CardMenuFacts::of(live, {.bundleID = "com.microsoft.Word"}).hasGroupEntries());
}

TEST(SavedSetMenuItemTest, ADisabledEntryNeverRunsItsClosure) {
    int runs = 0;
    MenuModel menu;
    menu.items.push_back(SavedSetMenuItem("Сделать", [&runs] { ++runs; }));
    // This entry has no closure to run, so perform() has to refuse it by its enabled flag.
    menu.items.push_back(SavedSetMenuItem("Сначала сохраните документ", {}));
    menu.items[1].enabled = false;
    // The argument is a path of indexes into the menu; {0} is the first entry of the top level.
    // The result tells whether the entry was allowed to run.
    EXPECT_TRUE(menu.perform({0}));
    EXPECT_EQ(runs, 1);
    // An entry that has already run is switched off, which shows that the flag is read at each
    // perform() and not fixed when the entry is built.
    menu.items[0].enabled = false;
    EXPECT_FALSE(menu.perform({0}));
    EXPECT_FALSE(menu.perform({1}));
    EXPECT_EQ(runs, 1);
}

// Folders «Отчёты» (holding the report) and «Архив», the report remembered.
class CardMenuTest : public SavedCardWorld {
public:
    SavedFileReference file = reference(1, report);
    Uuid reports, archive;

    // «Отчёты» is made before «Архив», and the folders submenu lists them in that order, which is
    // not alphabetical.
    CardMenuTest() {
        reports = folderOf({file}, {}, "Отчёты");
        archive = folderOf({}, {}, "Архив");
    }

    // The report's card as a folder tab shows it without a window.
    OfficeDocument savedCard(std::optional<SavedFileStatus> status = std::nullopt) const {
        // No URL is set, so the menu learns of the file through savedFileID. Leaving status out
        // stands for a file that has not been looked up yet, which is a different case from a
        // missing one.
        OfficeDocument card;
        card.id = file.id;
        card.kind = OfficeKind::word;
        card.title = "Отчёт";
        card.savedFileID = file.id;
        card.savedOnly = true;
        card.savedStatus = status;
        return card;
    }
    // Builds a new menu on each call, so a change made to the panel between two calls shows in the
    // second.
    Lines top(const OfficeDocument& card) { return menuLines(instance->cardActionsMenu(card).items); }
    Lines submenu(const OfficeDocument& card, const std::string& holder) {
        // The menu is kept in a local so that the entry found in it is still alive while its
        // submenu is turned into lines. The holder is given by its bare title, without the marks
        // that menuLines adds.
        const auto menu = instance->cardActionsMenu(card);
        return menuLines(menuEntry(menu, holder).submenu);
    }
};

// Entries that need a file stay visible but disabled, and a last disabled line says what to do
// first. The same document with a file loses that line and has its entries enabled, and the share
// tooltip changes from a reason to a caution.
TEST_F(CardMenuTest, ALiveUnsavedDocumentInAllOffersOnlyWhatNeedsNoFile) {
    const auto card = window(1, OfficeKind::word, std::nullopt);
    const auto menu = instance->cardActionsMenu(card);
    EXPECT_EQ(menuLines(menu.items),
              (Lines{"Закрепить off", "—", "Показать в Finder off", "Поделиться… off", "Группа ▸",
                     "Не учитывать это приложение", "Добавить в папку off ▸", "Сначала сохраните документ off"}));
    EXPECT_EQ(menuEntry(menu, "Поделиться…").toolTip, "Сначала сохраните документ в его приложении.");
    EXPECT_EQ(menuEntry(menu, "Поделиться…").image, MenuImage::symbolNamed("square.and.arrow.up"));
    EXPECT_EQ(menuEntry(menu, "Закрепить").image, MenuImage::symbolNamed("pin"));

    const auto withFile = instance->cardActionsMenu(window(2, OfficeKind::word, report));
    EXPECT_EQ(menuLines(withFile.items), (Lines{"Закрепить", "—", "Показать в Finder", "Поделиться…", "Группа ▸",
                                            "Не учитывать это приложение", "Добавить в папку ▸"}));
    EXPECT_EQ(menuEntry(withFile, "Поделиться…").toolTip,
              "Передать сохранённый файл. Сначала сохраните нужные изменения в редакторе.");
}

TEST_F(CardMenuTest, APinnedCardInAllIsUnpinnedWhenFoldersMayChangeWithOrWithoutAFile) {
    pin(file);
    auto card = savedCard(SavedFileStatus::available);
    card.pinnedFileID = file.id;
    // A pinned card without a file. Unpinning needs just the pinned id, so it must be offered here
    // although pinning would be disabled.
    auto bare = window(5, OfficeKind::word, std::nullopt);
    bare.pinnedFileID = file.id;
    for (const auto& each : {card, bare}) {
        const auto menu = instance->cardActionsMenu(each);
        ASSERT_EQ(menuLines(menu.items).front(), "Открепить");
        EXPECT_EQ(menu.items.front().image, MenuImage::symbolNamed("pin.slash"));
        EXPECT_EQ(menu.items[1].separator, true);
    }
    // While the panel is being resized folders may not change, so the entry is disabled but keeps
    // its unpin title.
    instance->resizingPanel = true;
    EXPECT_EQ(top(card).front(), "Открепить off");
}

// Pinning belongs to «Все», so a folder tab starts with the reveal entry. Removing from the folder
// comes last, set apart by a separator, and its tooltip promises that the file stays on disk.
TEST_F(CardMenuTest, AFolderTabHasNoPinEntryAndEndsWithRemovingFromTheFolder) {
    instance->selectSavedSet(reports, false);
    const auto menu = instance->cardActionsMenu(savedCard(SavedFileStatus::available));
    const auto shown = menuLines(menu.items);
    EXPECT_EQ(shown.front(), "Показать в Finder");
    EXPECT_EQ(shown.back(), "Удалить из папки");
    EXPECT_EQ(shown[shown.size() - 2], "—");
    EXPECT_EQ(menuEntry(menu, "Удалить из папки").toolTip, "Удалить карточку из этой папки. Файл останется на диске.");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Открыть сейчас в… ▸"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "По умолчанию для карточки… ▸"), 1);
}

TEST_F(CardMenuTest, ApplicationAndFolderCardsHaveNeitherShareNorOpenWithAndNameTheirOwnLocateEntry) {
    auto application = applicationWindow(3, "org.mozilla.firefox");
    application.fileURL = FileUrl::fromPath("/Applications/Firefox.app");
    EXPECT_EQ(top(application), (Lines{"Закрепить приложение", "—", "Показать в Finder", "Группа ▸",
                                       "Не учитывать это приложение", "Добавить программу в папку ▸"}));
    // The same card as a shortcut gets the plain wording for adding to a folder; the wording about
    // adding a program is for a live application window.
    application.isApplicationShortcut = true;
    EXPECT_EQ(top(application).back(), "Добавить в папку ▸");

    const auto shortcut = reference(2, "/Applications/Firefox.app", "applications", "org.mozilla.firefox");
    const auto project = reference(3, "/Users/me/Проект", "folders");
    const Uuid more = folderOf({shortcut, project}, {}, "Ещё");
    instance->selectSavedSet(more, false);
    // The locate entry appears unless the file is known to be available, so a card with no status
    // offers it as well as a missing or trashed one.
    const struct {
        const char* name;
        SavedFileReference reference;
        OfficeKind kind;
        std::optional<SavedFileStatus> status;
        std::optional<std::string> locate;
    } cases[] = {
        {"an application not found", shortcut, OfficeKind::applications, SavedFileStatus::missing, "Найти программу…"},
        {"a folder with no status yet", project, OfficeKind::folders, std::nullopt, "Найти папку…"},
        {"a folder found", project, OfficeKind::folders, SavedFileStatus::available, std::nullopt},
        {"a document in the Trash", file, OfficeKind::word, SavedFileStatus::inTrash, "Найти файл…"},
        {"a document with no status yet", file, OfficeKind::word, std::nullopt, "Найти файл…"},
        {"a document found", file, OfficeKind::word, SavedFileStatus::available, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        OfficeDocument card = savedCard(each.status);
        // emplace() returns the value it has just stored, so the card's id and its saved id are
        // set to the same number in one step.
        card.id = card.savedFileID.emplace(each.reference.id);
        card.kind = each.kind;
        if (each.kind == OfficeKind::applications) card.applicationBundleID = "org.mozilla.firefox";
        const Lines shown = top(card);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "Поделиться…"), each.kind == OfficeKind::word ? 1 : 0);
        const bool opensWith = std::count(shown.begin(), shown.end(), "Открыть сейчас в… ▸") == 1;
        EXPECT_EQ(opensWith, each.kind == OfficeKind::word);
        const bool locates = each.locate && std::count(shown.begin(), shown.end(), *each.locate) == 1;
        EXPECT_EQ(locates, each.locate.has_value());
        // Reveal is disabled only for a known bad status. A trashed document expects one disabled
        // line, while a document with no status yet expects none: it stays clickable although the
        // locate entry is shown beside it.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "Показать в Finder off"),
                  each.status && *each.status != SavedFileStatus::available ? 1 : 0);
    }
}

// The menu does not wait for the list of applications. It shows a placeholder and starts the
// loading, and an application named by the card's rule is still listed, as unavailable, so the
// user can see what is set.
TEST_F(CardMenuTest, AnUncachedApplicationListShowsTheLoadingLineAndTheCardsOwnApplicationAsUnavailable) {
    ASSERT_TRUE(store->repository()
                    .setOpeningRule(SavedOpeningRule{OpeningApplication{"com.example.Writer", "Writer", std::nullopt}},
                                    file.id, reports)
                    .has_value());
    store->publish();
    instance->selectSavedSet(reports, false);
    const auto card = savedCard(SavedFileStatus::available);
    EXPECT_EQ(submenu(card, "Открыть сейчас в…"), (Lines{"Список программ загружается… off"}));
    EXPECT_EQ(submenu(card, "По умолчанию для карточки…"),
              (Lines{"Из настроек Zorlan", "—", "Список программ загружается… off", "Writer · Недоступно off"}));
    // The executor is not run in this test, so the refresh started by building the menu is still
    // pending here.
    EXPECT_TRUE(catalog.isRefreshing(*FileUrl::fromPath(report))) << "the menu asked for the list";
}

TEST_F(CardMenuTest, ListedApplicationsShowWhetherThePanelManagesThemAndWhichIsTheCardsOwn) {
    // The type is looked up from the extension, so the bundles below claim the same type that the
    // report's path leads to.
    const std::string docx = mac::contentTypeForExtension("docx");
    auto& services = sim.simulatedLaunchServices();
    services.installBundle({"/Applications/Microsoft Word.app", "com.microsoft.Word", "Microsoft Word", {docx}, {}});
    services.installBundle({"/Applications/Viewer.app", "com.example.Viewer", "Viewer", {docx}, {docx}});
    ASSERT_TRUE(store->repository()
                    .setOpeningRule(SavedOpeningRule{OpeningApplication{"com.microsoft.Word", "Microsoft Word",
                                                                        "/Applications/Microsoft Word.app"}},
                                    file.id, reports)
                    .has_value());
    store->publish();
    instance->selectSavedSet(reports, false);
    // Loads the list and lets it finish before a menu is built; otherwise the submenus would hold
    // the loading line instead of applications.
    catalog.prepare(*FileUrl::fromPath(report));
    executor.runUntilIdle();

    const auto card = savedCard(SavedFileStatus::available);
    const Lines once = submenu(card, "Открыть сейчас в…");
    ASSERT_EQ(once.size(), 2u);
    // Lines are counted instead of compared as a list because the order of applications is not
    // part of this test. The size of two checked above rules out a leftover loading line.
    EXPECT_EQ(std::count(once.begin(), once.end(), "Microsoft Word"), 1);
    EXPECT_EQ(std::count(once.begin(), once.end(), "Viewer · Только открытие"), 1);
    const Lines chosen = submenu(card, "По умолчанию для карточки…");
    EXPECT_EQ(chosen.front(), "Из настроек Zorlan");
    // The tick comes from the rule stored for this file in this folder, which names Word.
    EXPECT_EQ(std::count(chosen.begin(), chosen.end(), "Microsoft Word on"), 1);
    EXPECT_EQ(std::count(chosen.begin(), chosen.end(), "Viewer · Только открытие"), 1);

    // A file that is not found cannot be opened with anything.
    const Lines lost = submenu(savedCard(SavedFileStatus::missing), "Открыть сейчас в…");
    EXPECT_EQ(std::count(lost.begin(), lost.end(), "Microsoft Word off"), 1);
}

// A folder that already holds the file is ticked and disabled, so the file cannot be added twice
// from here. With no folders left the separator goes too, and just the entry for a new one
// remains.
TEST_F(CardMenuTest, TheFoldersSubmenuMarksTheFoldersThatHoldTheFileAndAlwaysOffersANewOne) {
    const auto card = savedCard(SavedFileStatus::available);
    EXPECT_EQ(submenu(card, "Добавить в папку"), (Lines{"Отчёты off on", "Архив", "—", "Добавить новую…"}));

    ASSERT_TRUE(store->repository().removeFolder(reports).has_value());
    ASSERT_TRUE(store->repository().removeFolder(archive).has_value());
    store->publish();
    EXPECT_EQ(submenu(window(1, OfficeKind::word, report), "Добавить в папку"), (Lines{"Добавить новую…"}));
}

// Read-only folders disable pinning and adding to a folder, since both write to the store.
// Revealing, sharing and grouping do not, so they stay enabled and no line in the group submenu
// may end in "off".
TEST_F(CardMenuTest, ReadOnlyFoldersTurnOffTheFolderEntriesWhileGroupsAndSharingFollowReadiness) {
    makeStoreReadOnly();
    const auto live = window(1, OfficeKind::word, report);
    EXPECT_EQ(top(live), (Lines{"Закрепить off", "—", "Показать в Finder", "Поделиться…", "Группа ▸",
                                "Не учитывать это приложение", "Добавить в папку off ▸"}));
    const Lines groups = submenu(live, "Группа");
    EXPECT_EQ(groups.front(), "Автоматически on");
    EXPECT_EQ(groups.back(), "Новая группа…");
    EXPECT_EQ(
        std::count_if(groups.begin(), groups.end(), [](const std::string& line) { return line.ends_with(" off"); }), 0);
}

TEST_F(CardMenuTest, EntriesActOnTheCardTheyWereBuiltForOnlyWhileThePanelLives) {
    const auto card = window(1, OfficeKind::word, std::nullopt);
    const auto menu = instance->cardActionsMenu(card);
    const auto exclude = menu.find("Не учитывать это приложение");
    ASSERT_TRUE(exclude);
    // Run twice from one menu: the entry excludes the application and does not switch back,
    // although the menu was built before the first run.
    EXPECT_TRUE(menu.perform(*exclude));
    EXPECT_TRUE(menu.perform(*exclude));
    EXPECT_EQ(groups->rules->excludedApplications, std::set<std::string>{"com.microsoft.Word"});

    const auto live = window(2, OfficeKind::pdf, report);
    const auto later = instance->cardActionsMenu(live);
    const auto group = later.find("Автоматически");
    ASSERT_TRUE(group);
    // The menu outlives the panel from here on. Its closures must not keep the panel alive or
    // touch it once it is gone, so a change to how they capture it has to keep this case working.
    instance.reset();
    EXPECT_TRUE(later.perform(*group)) << "the entry runs, and finds no panel";
}

}  // namespace
}  // namespace zorlan
