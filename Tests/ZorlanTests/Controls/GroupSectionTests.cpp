/*
 * Checks how one group's section of the panel is worked out, from its cards to its runs, grid
 * widths, header texts, menu and header drag. The first tests pass tables of hand-made cards
 * straight to the functions, so they need no fixture. Later ones change the panel behind
 * `instance` (search, collapse, selection, drag) and build the section again after the change to
 * see what it now shows. The last ones go the other way: they call the section's actions and menu
 * entries and watch the panel, the animation callback, the log and the closing journal, also after
 * the panel has been stopped and released.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Zorlan/Controls/GroupSection.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanTests/Panel/WorkspaceClosingFixture.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

// Window ids are offset by 100, so card 3 sits in window 103 and a mix-up of the two ids cannot
// pass unnoticed. Without `bundle` the card has no application id at all, which is different from
// an empty one.
OfficeDocument sectionCard(std::uint64_t id, OfficeKind kind, std::optional<std::string> bundle = std::nullopt) {
    OfficeDocument card;
    card.id = id;
    card.windowID = static_cast<std::uint32_t>(100 + id);
    card.kind = kind;
    card.title = "card " + std::to_string(id);
    card.applicationBundleID = std::move(bundle);
    return card;
}

// Differs from an ordinary application card only in the flag, so a different result for the same
// bundle id and window count can only come from that flag.
OfficeDocument sectionShortcut(std::uint64_t id, std::string bundle) {
    OfficeDocument card = sectionCard(id, OfficeKind::applications, std::move(bundle));
    card.isApplicationShortcut = true;
    return card;
}

// The kind is still `applications`; the folder path is what sets this card apart from other
// application windows and makes the run test expect a document look instead of a tile.
OfficeDocument finderWindow(std::uint64_t id) {
    OfficeDocument card = sectionCard(id, OfficeKind::applications, "com.apple.finder");
    card.folderPath = "/Users/anna/Documents";
    return card;
}

// A run as (tiles?, card ids).
using RunShape = std::pair<bool, std::vector<std::uint64_t>>;

// Reduces runs to values that compare with ==, keeping the order of runs, the order of cards
// inside each and the tile flag. No runs give an empty vector, which is what the "no cards" case
// expects.
std::vector<RunShape> shapesOf(const std::vector<CardRun>& runs) {
    std::vector<RunShape> shapes;
    for (const auto& run : runs) {
        std::vector<std::uint64_t> ids;
        for (const auto& card : run.documents) ids.push_back(card.id);
        shapes.emplace_back(run.icons, ids);
    }
    return shapes;
}

// A run ends where the look changes, not where the application does: cards 2 and 3 belong to
// different applications but are both tiles, so word 1, tiles 2 and 3, word 4 become three runs.
// Order is kept, so the two Word cards are not joined across the tiles.
TEST(CardRunsTest, CardsOfOneLookThatFollowEachOtherShareARun) {
    const auto word = [](std::uint64_t id) { return sectionCard(id, OfficeKind::word); };
    const auto app = [](std::uint64_t id, std::optional<std::string> bundle) {
        return sectionCard(id, OfficeKind::applications, std::move(bundle));
    };
    const struct {
        const char* name;
        std::vector<OfficeDocument> cards;
        // Window counts by bundle id, given separately from the cards. An application card turns
        // from a tile into a document card at a count of 2; a count of 1 or a missing entry leaves
        // it a tile, and a shortcut stays a tile even at 5.
        std::map<std::string, int> windows;
        std::vector<RunShape> runs;
    } cases[] = {
        {"document, tile, tile, document",
         {word(1), app(2, "com.example.A"), app(3, "com.example.B"), word(4)},
         {{"com.example.A", 1}, {"com.example.B", 1}},
         {{false, {1}}, {true, {2, 3}}, {false, {4}}}},
        // Two windows in the tab, one of them matching the search: the counts come from the whole tab.
        {"an application with two windows", {app(1, "com.example.A")}, {{"com.example.A", 2}}, {{false, {1}}}},
        {"an application counted nowhere", {app(1, "com.example.A")}, {}, {{true, {1}}}},
        {"an application shortcut", {sectionShortcut(1, "com.example.A")}, {{"com.example.A", 5}}, {{true, {1}}}},
        {"applications without a bundle id share a count",
         {app(1, std::nullopt), app(2, std::nullopt)},
         {{"", 2}},
         {{false, {1, 2}}}},
        {"a folder", {sectionCard(1, OfficeKind::folders)}, {}, {{false, {1}}}},
        {"a Finder window, named by the folder it shows", {finderWindow(1)}, {{"com.apple.finder", 1}}, {{false, {1}}}},
        {"no cards", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The callback names the key under which a card is counted. A card for which it returns
        // nullopt is looked up under the empty string, which is why two cards without a bundle id
        // and an entry {"", 2} give one document run.
        const auto runs =
            cardRuns(c.cards, c.windows, [](const OfficeDocument& card) { return card.applicationBundleID; });
        EXPECT_EQ(shapesOf(runs), c.runs);
        // A run takes its id from its first card, so the id stays the same when cards are added at
        // the end. Calling front() relies on a run never being empty.
        for (const auto& run : runs) EXPECT_EQ(run.id(), run.documents.front().id);
    }
}

// Tiles choose their own count from the width: at 236 four fit, (236 - 3 * 6) / 4 = 54.5 each.
// Cards divide the width by the requested count: at 236 with three columns, (236 - 2 * 8) / 3 =
// 73.33.
TEST(RunGridColumnsTest, TilesFitAdaptiveCellsAndCardsTakeTheColumnCount) {
    const struct {
        const char* name;
        bool icons;
        double width;
        // Counts only for cards. The tile rows pass 1 and the first of them still expects four
        // columns.
        int columnCount;
        int count;
        // `leading` is the left inset once tiles stop growing at 72: two of them with a gap take
        // 150 of 160, and half of the remaining 10 is 5. Below one cell the tile shrinks to the
        // width, 40. Cards have a lower bound instead: (20 - 16) / 3 would be 1.33, so 10 is used
        // and the grid becomes wider than its space.
        double cellWidth, leading;
    } cases[] = {
        {"tiles in a regular panel", true, 236, 1, 4, 54.5, 0},
        {"tiles at their widest", true, 160, 1, 2, 72, 5},
        {"tiles narrower than one cell", true, 40, 1, 1, 40, 0},
        {"one card column", false, 236, 1, 1, 236, 0},
        {"three card columns", false, 236, 3, 3, 220.0 / 3, 0},
        {"card columns never narrower than 10", false, 20, 3, 3, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto columns = RunGridColumns::make(c.icons, c.width, c.columnCount);
        EXPECT_EQ(columns.count, c.count);
        EXPECT_DOUBLE_EQ(columns.cellWidth, c.cellWidth);
        EXPECT_DOUBLE_EQ(columns.leading, c.leading);
        // The gap depends on the look alone, 6 for tiles and 8 for cards, and both width formulas
        // subtract it once less than the number of columns.
        EXPECT_DOUBLE_EQ(columns.spacing, c.icons ? 6 : 8);
    }
}

// The chevron turns from 0 degrees when collapsed to 90 when expanded, and the help and the spoken
// label name what a click will do, not the present state. The texts are compared literally, so a
// new wording has to be changed here too.
TEST(GroupSectionHeaderTest, TheChevronAndTextsFollowTheCollapse) {
    const auto collapsed = GroupSectionHeaderModel::make("Word", 3, true);
    EXPECT_EQ(collapsed.chevronDegrees, 0);
    EXPECT_EQ(collapsed.count, "3");
    EXPECT_EQ(collapsed.help, "Нажмите, чтобы развернуть группу. Перетащите заголовок, чтобы изменить порядок.");
    EXPECT_EQ(collapsed.accessibilityLabel, "Развернуть группу Word");
    EXPECT_EQ(collapsed.accessibilityValue, "Документов: 3");
    EXPECT_EQ(collapsed.rowAccessibilityLabel, "Группа Word");

    const auto expanded = GroupSectionHeaderModel::make("Word", 1, false);
    EXPECT_EQ(expanded.chevronDegrees, 90);
    EXPECT_EQ(expanded.help, "Нажмите, чтобы свернуть группу. Перетащите заголовок, чтобы изменить порядок.");
    EXPECT_EQ(expanded.accessibilityLabel, "Свернуть группу Word");
}

// One card that can be closed is enough for a menu, as the mixed row shows with a Word document
// beside a folder. Folders, application cards, full-screen documents and cards that are only saved
// do not count.
TEST(GroupSectionMenuTest, OnlyCardsABatchCanCloseGiveASectionAMenu) {
    // Starts from a Word card that would give a menu and applies one change, so a missing menu can
    // be put down to that change.
    const auto with = [](auto change) {
        OfficeDocument card = sectionCard(1, OfficeKind::word);
        change(card);
        return card;
    };
    const struct {
        const char* name;
        std::vector<OfficeDocument> cards;
        bool present;
    } cases[] = {
        {"folders", {sectionCard(1, OfficeKind::folders), sectionCard(2, OfficeKind::folders)}, false},
        {"applications", {sectionCard(1, OfficeKind::applications), sectionShortcut(2, "com.example.A")}, false},
        {"full screen", {with([](OfficeDocument& card) { card.fullScreen = true; })}, false},
        {"saved only", {with([](OfficeDocument& card) { card.savedOnly = true; })}, false},
        {"one document among folders", {sectionCard(1, OfficeKind::folders), sectionCard(2, OfficeKind::word)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The panel is free and Accessibility is allowed in every row, which leaves the cards as
        // the only thing that can decide `present`.
        const auto model = GroupSectionMenuModel::make(
            c.cards, {.title = "Word", .searchActive = false, .folderShown = false, .cardsAvailable = true,
                      .accessibilityAllowed = true});
        EXPECT_EQ(model.present, c.present);
    }
}

// Wording and availability are decided apart. The first row has both a search and a folder and
// gets the search wording, which fixes the priority; the last two rows keep the ordinary texts and
// only lose `enabled`.
TEST(GroupSectionMenuTest, TheWordingFollowsTheSearchFirstAndTheTabAfter) {
    const std::vector<OfficeDocument> cards{sectionCard(1, OfficeKind::word)};
    const struct {
        const char* name;
        // `available` and `trusted` must both hold for the menu to be enabled. Neither removes the
        // menu, so `present` is asserted for every row.
        bool search, folder, available, trusted;
        const char *save, *discard, *help;
        bool enabled;
    } cases[] = {
        {"searching in a folder", true, true, true, true, "Сохранить и закрыть найденные",
         "Закрыть найденные без сохранения", "Закрыть найденные документы группы Word", true},
        {"«Все»", false, false, true, true, "Сохранить и закрыть все", "Закрыть все без сохранения",
         "Закрыть документы группы Word", true},
        {"a folder", false, true, true, true, "Сохранить и закрыть открытые", "Закрыть открытые без сохранения",
         "Закрыть документы группы Word", true},
        {"busy", false, false, false, true, "Сохранить и закрыть все", "Закрыть все без сохранения",
         "Закрыть документы группы Word", false},
        {"without Accessibility", false, false, true, false, "Сохранить и закрыть все",
         "Закрыть все без сохранения", "Закрыть документы группы Word", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = GroupSectionMenuModel::make(cards, {.title = "Word",
                                                               .searchActive = c.search,
                                                               .folderShown = c.folder,
                                                               .cardsAvailable = c.available,
                                                               .accessibilityAllowed = c.trusted});
        ASSERT_TRUE(model.present);
        EXPECT_EQ(model.enabled, c.enabled);
        EXPECT_EQ(model.accessibilityLabel, "Действия группы Word");
        EXPECT_EQ(model.help, c.help);
        // Counters tell the two callbacks apart: entries wired the wrong way round would still
        // return true from perform, but each entry's callback has to have run exactly once by the
        // end.
        int saved = 0, discarded = 0;
        const MenuModel menu = model.menu([&] { ++saved; }, [&] { ++discarded; });
        // The checks below index the items directly, so a wrong size has to stop the test here.
        ASSERT_EQ(menu.items.size(), 3u);
        EXPECT_EQ(menu.items[0].title, c.save);
        EXPECT_FALSE(menu.items[0].destructive);
        EXPECT_TRUE(menu.items[1].separator);
        EXPECT_EQ(menu.items[2].title, c.discard);
        EXPECT_TRUE(menu.items[2].destructive);
        // Paths count the separator, so the discarding entry is 2 and not 1. A disabled menu
        // refuses the choice with false and leaves both counters at 0.
        EXPECT_EQ(menu.perform({0}), c.enabled);
        EXPECT_EQ(menu.perform({2}), c.enabled);
        EXPECT_EQ(saved, c.enabled ? 1 : 0);
        EXPECT_EQ(discarded, c.enabled ? 1 : 0);
    }
}

// ---- On the panel ----

class GroupSectionStateTest : public SavedCardWorld {};

// The panel keeps two sets of collapsed groups, one for ordinary viewing and one for searching.
// Each half of the test collapses in one of them and checks that the other is unaffected.
TEST_F(GroupSectionStateTest, ASectionCollapsedDuringASearchOpensAgainWhenTheSearchIsCleared) {
    instance->documents = {window(1, OfficeKind::word, "/Users/me/1.docx"),
                           window(2, OfficeKind::word, "/Users/me/2.docx")};
    const DocumentGroup& word = DocumentGroup::word();
    // Builds the state anew from the panel on each call, so every check sees the search and
    // collapse as they are at that moment.
    const auto state = [&] { return groupSectionState(*instance, word, instance->cardDocuments(word), {}); };
    ASSERT_EQ(state().runs.size(), 1u);

    instance->setSearchQuery("window");
    // With a search active the collapse goes to the search's own set, which is why
    // `collapsedGroups` is still empty below.
    instance->setGroupCollapsed(word, true);
    EXPECT_TRUE(state().header.collapsed);
    EXPECT_EQ(state().header.count, "2");  // the header still counts the matching cards
    EXPECT_TRUE(state().runs.empty());
    EXPECT_TRUE(instance->collapsedGroups->empty());

    instance->setSearchQuery("");
    EXPECT_FALSE(state().header.collapsed);
    EXPECT_EQ(state().runs.size(), 1u);

    // Collapsed outside the search: open while searching, closed again after.
    instance->setGroupCollapsed(word, true);
    // The section was collapsed in the previous search too, yet it opens here: clearing the query
    // also forgot what that search had collapsed.
    instance->setSearchQuery("window");
    EXPECT_FALSE(state().header.collapsed);
    instance->setSearchQuery("");
    EXPECT_TRUE(state().header.collapsed);
}

// The header takes its title from the rules, so a custom group known only by a random id shows the
// name stored beside that id.
TEST_F(GroupSectionStateTest, TheTitleIsTheGroupsNameInTheRules) {
    const DocumentGroup custom = DocumentGroup::custom(Uuid::random());
    ASSERT_TRUE(groups->update([&](ApplicationGroupRules& rules) {
        rules.groups.push_back({custom, "Почта"});
        rules.assign("com.example.Mail", custom);
    }));
    // Lets work queued by the rules update run before the state is read.
    executor.runUntilIdle();
    // The card is handed over directly and never added to the panel's documents. As an application
    // window it gives no menu, and its run is drawn as tiles.
    const auto state = groupSectionState(*instance, custom, {applicationWindow(1, "com.example.Mail")}, {});
    EXPECT_EQ(state.header.title, "Почта");
    EXPECT_FALSE(state.menu.present);
    ASSERT_EQ(state.runs.size(), 1u);
    EXPECT_TRUE(state.runs[0].icons);
}

// What a section is handed: its header, menu and header drag, and a cell per card with the panel's view state.
class GroupSectionModelTest : public SavedCardWorld {
public:
    // Accessibility has to be allowed here, or the menu would be present but disabled and the
    // collapsed-section test would fail on `menu.enabled`. The ids 1 to 3 follow the order of the
    // cards, which the cell checks rely on.
    GroupSectionModelTest() {
        instance->accessibilityAllowed = true;
        instance->documents = {window(1, OfficeKind::word, "/Users/me/1.docx"),
                               window(2, OfficeKind::word, "/Users/me/2.docx"),
                               window(3, OfficeKind::word, "/Users/me/3.docx")};
    }
    // Reads the cards from the panel at the time of the call, so the panel has to be set up before
    // the inputs are taken. The defaults describe an ordinary section; `selectionVisible` set to
    // false is the preview of a neighbouring folder.
    GroupSectionInputs inputs(bool inSavedSet = false, bool selectionVisible = true) const {
        return {.group = DocumentGroup::word(),
                .documents = instance->cardDocuments(DocumentGroup::word()),
                .applicationWindows = {},
                .inSavedSet = inSavedSet,
                .selectionVisible = selectionVisible,
                .compact = false};
    }
};

// A cell combines three sources: the panel gives the selection and the column count, the view
// context gives the dragged and hovered cards, and the section's inputs can hide the selection.
TEST_F(GroupSectionModelTest, EachCellCarriesTheDragTheSelectionAndTheSectionsFlags) {
    instance->setColumnCount(2);
    // Index 1 is the second document, card 2, hence the expected selection {false, true, false}.
    instance->toggleCardSelection(instance->documents->at(1));
    const struct {
        const char* name;
        GroupSectionInputs inputs;
        CardCellContext view;
        // One entry per cell by position, so card 3 being dragged is the third entry.
        std::vector<bool> dragging, selected, previewHovered;
    } cases[] = {
        {"at rest", inputs(), {}, {false, false, false}, {false, true, false}, {false, false, false}},
        {"card 3 dragged", inputs(), {.draggedDocumentID = 3}, {false, false, true}, {false, true, false},
         {false, false, false}},
        // The preview of a neighbouring folder shows no selection, whatever the context says.
        {"a swipe preview", inputs(false, false), {.selectionVisible = true, .previewHoveredDocument = 2},
         {false, false, false}, {false, false, false}, {false, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = GroupSectionModel::make(*instance, c.inputs, c.view);
        EXPECT_EQ(model.group, DocumentGroup::word());
        EXPECT_EQ(model.header.count, "3");
        EXPECT_TRUE(model.menu.present);
        EXPECT_EQ(model.columnCount, 2);
        EXPECT_EQ(model.documents.size(), 3u);
        // Three Word cards have one look and therefore share a single run. Both sizes are asserted
        // because the loop indexes into them.
        ASSERT_EQ(model.runs.size(), 1u);
        ASSERT_EQ(model.runs[0].cells.size(), 3u);
        for (std::size_t index = 0; index < 3; ++index) {
            const CardCellModel& cell = model.runs[0].cells[index];
            EXPECT_EQ(cell.card.id, index + 1);
            EXPECT_FALSE(cell.icons);
            EXPECT_EQ(cell.document.dragging, c.dragging[index]) << index;
            EXPECT_EQ(cell.document.selected, c.selected[index]) << index;
            EXPECT_EQ(cell.document.previewHovered, c.previewHovered[index]) << index;
            EXPECT_EQ(cell.document.columns, 2);
            EXPECT_TRUE(cell.available);
        }
    }
}

// Collapsing empties only the runs. The count, the menu and the card list are still filled, so a
// batch close works on a section whose cards are hidden.
TEST_F(GroupSectionModelTest, ACollapsedSectionKeepsItsHeaderMenuAndCardsButNoRuns) {
    instance->setGroupCollapsed(DocumentGroup::word(), true);
    const auto model = GroupSectionModel::make(*instance, inputs(), {});
    EXPECT_TRUE(model.header.collapsed);
    EXPECT_EQ(model.header.count, "3");
    EXPECT_TRUE(model.menu.enabled);
    EXPECT_TRUE(model.runs.empty());
    EXPECT_EQ(model.documents.size(), 3u);  // the menu reads them when it opens
}

// The bar shows on the side where the dragged header will land: moving down onto the second it is
// at the bottom, moving up onto the first it is at the top. The dragged header itself is dimmed
// and gets no bar.
TEST_F(GroupSectionModelTest, TheHeaderDrawsThePanelsHeaderDrag) {
    const auto groups = instance->configurableGroups();
    ASSERT_GE(groups.size(), 3u);
    const DocumentGroup& first = groups[0];
    const DocumentGroup& second = groups[1];
    const struct {
        const char* name;
        std::optional<DocumentGroup> dragged, target;
        bool busy;
        GroupReorderModel first, second;
    } cases[] = {
        {"at rest", {}, {}, false, {.dragAllowed = true}, {.dragAllowed = true}},
        {"a document operation", {}, {}, true, {}, {}},
        {"the first dragged onto the second", first, second, false, {.dragAllowed = true, .dimmed = true},
         {.dragAllowed = true, .showsBar = true, .barAtBottom = true}},
        {"the second dragged onto the first", second, first, false,
         {.dragAllowed = true, .showsBar = true, .barAtBottom = false}, {.dragAllowed = true, .dimmed = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three fields are set in each row, empty values included, so no drag or busy state is
        // carried over from the row before.
        instance->draggedGroup = c.dragged;
        instance->groupDropTarget = c.target;
        instance->closingDocuments = c.busy;
        EXPECT_EQ(GroupReorderModel::make(instance.get(), first), c.first);
        EXPECT_EQ(GroupReorderModel::make(instance.get(), second), c.second);
    }
    // Without a panel the result is the default model, the same as during a document operation: no
    // dragging, dimming or bar.
    EXPECT_EQ(GroupReorderModel::make(nullptr, first), GroupReorderModel{});
}

// The section actions a panel binds, over the panel itself.
class GroupSectionActionsTest : public SavedCardWorld {
public:
    // Declared before `actions`, whose initializer passes it on; members are initialized in order
    // of declaration, so moving it below would hand over an unconstructed pointer.
    std::shared_ptr<CardDragState> drag = std::make_shared<CardDragState>();
    std::vector<double> animations;
    // Stands in for the real animation: it notes the duration and applies the change at once, so
    // the result can be checked on the next line and an empty `animations` means nothing was
    // animated.
    std::shared_ptr<GroupSectionActions> actions = panelGroupSectionActions(
        instance, drag, [this](double seconds, const std::function<void()>& change) {
            animations.push_back(seconds);
            change();
        });
};

// The return value tells whether anything changed. The same click collapses in the ordinary set,
// then in the search's set, and after the search is cleared opens the group again, because the
// ordinary set still held it.
TEST_F(GroupSectionActionsTest, TheHeadersClickCollapsesInTheSetThatAppliesAndTellsWhetherItChanged) {
    const DocumentGroup& word = DocumentGroup::word();
    EXPECT_TRUE(actions->toggleCollapsed(word));
    EXPECT_TRUE(instance->collapsedGroups->contains(word));
    instance->setSearchQuery("window");
    EXPECT_TRUE(actions->toggleCollapsed(word));
    EXPECT_TRUE(instance->searchCollapsedGroups->contains(word));
    EXPECT_TRUE(instance->collapsedGroups->contains(word));  // the search's own set changed
    instance->setSearchQuery("");
    EXPECT_TRUE(actions->toggleCollapsed(word));
    EXPECT_FALSE(instance->collapsedGroups->contains(word));

    // The actions can outlive the panel. From here on a click has to report no change and the menu
    // has to come back empty.
    instance->stop();
    instance.reset();
    EXPECT_FALSE(actions->toggleCollapsed(word));
    EXPECT_TRUE(actions->menu(word, {}).items.empty());
}

TEST_F(GroupSectionActionsTest, AHeaderDropThePanelStillHoldsReordersAnimatedAndAnyOtherOnlyEnds) {
    LogCapture log;
    const auto groups = instance->configurableGroups();
    // Copies of the groups in their starting order; after the reorder the positions are read again
    // into `now`.
    const DocumentGroup first = groups[0], second = groups[1];
    ASSERT_TRUE(actions->canDrag());
    ASSERT_TRUE(actions->begin(first));
    actions->hover(second);
    EXPECT_EQ(*instance->groupDropTarget, second);

    // Another header's drop: the panel holds the first's drag.
    actions->drop(second, first);
    EXPECT_EQ(*instance->draggedGroup, first);
    EXPECT_TRUE(animations.empty());

    // Source and held drag agree, so this one reorders. Dropped onto a header below it, the first
    // lands after it, which matches the bar drawn at the bottom.
    actions->drop(first, second);
    EXPECT_FALSE(instance->draggedGroup->has_value());
    EXPECT_FALSE(instance->groupDropTarget->has_value());
    EXPECT_EQ(animations, std::vector<double>{0.18});
    const auto now = instance->configurableGroups();
    EXPECT_EQ(now[0], second);
    EXPECT_EQ(now[1], first);
    EXPECT_EQ(log.messages("GroupDrag"),
              std::vector<std::string>{"Group drop: source=" + first.rawValue() + " target=" + second.rawValue()});

    // A drag whose header left the window is forgotten without a reorder.
    ASSERT_TRUE(actions->begin(first));
    // Sets a target first, so that cancel has both the dragged group and the target to clear.
    actions->hover(second);
    actions->cancel();
    EXPECT_FALSE(instance->draggedGroup->has_value());
    EXPECT_FALSE(instance->groupDropTarget->has_value());
    // Both counts stay at the 1 left by the earlier drop, which shows that cancelling neither
    // animates nor logs a drop.
    EXPECT_EQ(animations.size(), 1u);
    EXPECT_EQ(log.messages("GroupDrag").size(), 1u);

    instance->closingDocuments = true;
    EXPECT_FALSE(actions->canDrag());
}

// Needs a world where closing can be followed to its end: the test reads the alerts, the driver
// requests and the journal.
class GroupSectionMenuOnThePanelTest : public ClosingWorld {};

TEST_F(GroupSectionMenuOnThePanelTest, EachEntryClosesTheGroupInItsMode) {
    addDocument(7, 20, "Budget.xlsx", "/Users/anna/Budget.xlsx");
    // The journal names documents by the panel's own id, not by the 7 used to add the document, so
    // that id is looked up for the expected lines.
    const std::uint64_t budget = track().at(7);
    const DocumentGroup& tables = DocumentGroup::tables();
    ASSERT_TRUE(*instance->accessibilityAllowed);
    // Takes the menu from the current state each time, since its `enabled` depends on the panel at
    // that moment.
    const auto model = [&] {
        return groupSectionState(*instance, tables, instance->cardDocuments(tables), {}).menu;
    };
    ASSERT_TRUE(model().enabled);
    // Built while the panel is alive and enabled, so at the end it still holds an entry that can
    // be chosen.
    const MenuModel orphan = groupSectionMenu(instance, tables, model());

    // Discarding asks first, through the panel's sheet.
    EXPECT_TRUE(groupSectionMenu(instance, tables, model()).perform({2}));
    EXPECT_EQ(alerts->sheets.size(), 1u);
    EXPECT_TRUE(driverRequests.empty());

    // Saving asks nothing and goes straight to the driver, which first prepares the workbook and
    // then closes it with saving. The journal is complete only after finish().
    EXPECT_TRUE(groupSectionMenu(instance, tables, model()).perform({0}));
    finish();
    EXPECT_EQ(*journal, (std::vector<std::string>{"excel prepare " + std::to_string(budget),
                                                  "excel closeSaving " + std::to_string(budget)}));

    // A menu outliving its panel does nothing.
    driverRequests.clear();
    instance->stop();
    instance.reset();
    // True means that an enabled entry was found and its action ran, not that a document was
    // closed. The executor is drained afterwards so that queued work would show up too.
    EXPECT_TRUE(orphan.perform({0}));
    executor.runUntilIdle();
    EXPECT_TRUE(driverRequests.empty());
}

}  // namespace
}  // namespace zorlan
