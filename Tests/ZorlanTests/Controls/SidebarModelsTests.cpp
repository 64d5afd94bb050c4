/*
 * Checks what the sidebar would show and accept, without drawing it: its measures, the drops it
 * takes, the resize grip, the search focus and the card list. Most of it turns given inputs into a
 * value that is compared with a table of cases. The grip and the focus requests are different:
 * they remember earlier calls, so their tests depend on the order of begin, drag and end or of
 * successive updates. For the card list, one helper builds a permissive set of inputs, each test
 * changes the few that matter, and CardListModel::make derives sections, notices and texts from
 * them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Zorlan/Controls/CardListModel.hpp"
#include "Zorlan/Controls/PanelResizeGripModel.hpp"
#include "Zorlan/Controls/SearchFocusRequests.hpp"
#include "Zorlan/Controls/SidebarLayout.hpp"
#include "Zorlan/SavedSets/SavedCardDrag.hpp"

namespace zorlan {
namespace {

TEST(SidebarLayoutTest, BelowOneHundredNinetyPointsThePanelIsCompactAndItsInnerEdgeFacesTheWorkArea) {
    // The limit is exact: 189.9 is still compact with an inset of 8, 190 is not and gets 10. The
    // inner edge depends on the side alone: a panel at the right edge of the screen has its work
    // area to the left.
    const struct {
        double width;
        PanelEdge edge;
        bool compact;
        double inset;
        bool innerEdgeOnLeft;
    } cases[] = {
        {189, PanelEdge::right, true, 8, true},   {189.9, PanelEdge::left, true, 8, false},
        {190, PanelEdge::right, false, 10, true}, {300, PanelEdge::left, false, 10, false},
        {0, PanelEdge::right, true, 8, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.width);
        const auto layout = SidebarLayout::make(each.width, each.edge);
        EXPECT_EQ(layout.compact, each.compact);
        EXPECT_DOUBLE_EQ(layout.horizontalInset, each.inset);
        EXPECT_EQ(layout.innerEdgeOnLeft, each.innerEdgeOnLeft);
    }
    // The argument picks between two strengths of the same colour, 0.16 and 0.1.
    EXPECT_EQ(SidebarLayout::edgeLine(true), Paint::of(ColourRole::primary, 0.16));
    EXPECT_EQ(SidebarLayout::edgeLine(false), Paint::of(ColourRole::primary, 0.1));
}

TEST(SidebarLayoutTest, TheSearchRowKeepsItsPlaceButIsEmptyWhileNotPresented) {
    EXPECT_EQ(SearchFieldRow::make(true),
              (SearchFieldRow{.height = 24, .bottomPadding = 7, .opacity = 1, .hitTestable = true, .accessible = true}));
    // While not presented the row equals a default one, so it cannot be clicked or read out by
    // accident through a value left over from the shown state.
    EXPECT_EQ(SearchFieldRow::make(false), SearchFieldRow{});
}

TEST(SidebarLayoutTest, TwoRequestsForTheSameGroupDiffer) {
    const GroupNavigationRequest first{.source = DocumentGroup::pdf()};
    const GroupNavigationRequest second{.source = DocumentGroup::pdf()};
    // Each request has an identity of its own besides its group. Asking for the same group twice
    // is therefore still a change, and the second request is not mistaken for the first.
    EXPECT_NE(first, second);
    EXPECT_EQ(first, first);
}

// The content is a dummy, because acceptance is decided by the registered type.
DropItem sidebarDropItem(std::string_view type) {
    DropItem item;
    item.registerData(type, std::string("x"));
    return item;
}

TEST(SidebarLayoutTest, AllTakesOnlyFileURLsAndAFolderTakesCardsFilesAndText) {
    const auto folder = Uuid::random();
    // An empty folder ID means «Все». Cards and text have a place in a folder but not in «Все»,
    // and an unknown type is refused by both.
    const struct {
        const char* name;
        std::string_view type;
        bool onAll;
        bool onFolder;
    } cases[] = {
        {"file URL", fileURLType, true, true},
        {"card", savedCardDragType, false, true},
        {"plain text", utf8PlainTextType, false, true},
        {"something else", "public.png", false, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const DropInfo drop({sidebarDropItem(each.type)}, false);
        EXPECT_EQ(cardListAcceptsDrop(drop, std::nullopt), each.onAll);
        EXPECT_EQ(cardListAcceptsDrop(drop, folder), each.onFolder);
        // The two functions have to agree: an accepted drop yields its item, and a refused one
        // yields an empty list instead of items nobody can use.
        EXPECT_EQ(cardListDropItems(drop, std::nullopt).size(), each.onAll ? 1u : 0u);
        EXPECT_EQ(cardListDropItems(drop, folder).size(), each.onFolder ? 1u : 0u);
    }
    // A mixed drop on «Все» hands over only its files.
    const DropInfo mixed({sidebarDropItem(utf8PlainTextType), sidebarDropItem(fileURLType)}, false);
    const auto taken = cardListDropItems(mixed, std::nullopt);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken.front().conformsTo(fileURLType));
}

TEST(PanelResizeGripModelTest, TheBarShowsWhetherAndHowThePanelIsBeingResized) {
    PanelResizeGripModel grip;
    EXPECT_EQ(grip.bar(), Paint::of(ColourRole::secondary, 0.45));
    // Begins a drag at x = 500 on a screen 1000 points wide; from here on the bar has the accent
    // colour.
    grip.begin(500, 1000);
    EXPECT_EQ(grip.bar(), Paint::of(ColourRole::accent, 0.9));
    // Forbidding the resize during a drag dims the bar but keeps the accent colour, as the drag
    // itself has not ended.
    grip.allowsResize = false;
    EXPECT_EQ(grip.bar(), Paint::of(ColourRole::accent, 0.2));
    // True because a drag was running, even though resizing is forbidden by now. The second call
    // finds none and returns false, so a caller can tell a real end from a stray one.
    EXPECT_TRUE(grip.end());
    EXPECT_EQ(grip.bar(), Paint::of(ColourRole::secondary, 0.2));
    EXPECT_FALSE(grip.end());
}

TEST(PanelResizeGripModelTest, TheValueIsAWholePercentageRoundedHalfAwayFromZero) {
    const struct {
        double fraction;
        const char* value;
    } cases[] = {{0.235, "24%"}, {0.2349, "23%"}, {0.5, "50%"}, {0.15, "15%"}, {0.23, "23%"}, {0.245, "25%"}};
    // 24.5 becomes 25, where rounding halves to even would give 24; 23.49 shows that the value is
    // rounded once, not first to 23.5 and then up.
    for (const auto& each : cases) {
        PanelResizeGripModel grip;
        grip.fraction = each.fraction;
        EXPECT_EQ(grip.accessibilityValue(), each.value) << each.fraction;
    }
}

TEST(PanelResizeGripModelTest, ADragTowardsTheWorkAreaWidensThePanelWithinItsLimits) {
    // The fraction is the starting one plus the distance over the screen width: 0.20 + 100 / 1000
    // = 0.30. The direction that widens depends on the edge. The other way would give 0.10, which
    // is raised to the minimum of 0.15, and the far drag to the left stops at the maximum of 0.5.
    const struct {
        const char* name;
        PanelEdge edge;
        double to;  // from x = 500 on a 1000-point screen, starting at 0.20
        double fraction;
    } cases[] = {
        {"right edge, 100 left", PanelEdge::right, 400, 0.30},
        {"right edge, 100 right", PanelEdge::right, 600, 0.15},
        {"left edge, 100 right", PanelEdge::left, 600, 0.30},
        {"far left", PanelEdge::right, -4500, 0.5},
        {"far right", PanelEdge::right, 5500, 0.15},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        PanelResizeGripModel grip;
        grip.fraction = 0.20;
        grip.edge = each.edge;
        // Without begin there is no starting point to measure from, so a drag gives no value.
        EXPECT_FALSE(grip.drag(each.to).has_value());
        grip.begin(500, 1000);
        // The edge and fraction of the start hold for the whole drag, whatever the panel publishes meanwhile.
        grip.fraction = 0.4;
        grip.edge = each.edge == PanelEdge::left ? PanelEdge::right : PanelEdge::left;
        ASSERT_TRUE(grip.drag(each.to).has_value());
        // Asking again with the same position must give the same fraction: it is computed from the
        // start of the drag, not added to the last result. The tolerance allows for binary
        // fractions.
        EXPECT_NEAR(*grip.drag(each.to), each.fraction, 1e-9);
    }
}

TEST(SearchFocusRequestsTest, EachNewPositiveRequestFocusesOnceWhilePresented) {
    // Zero means that nothing was asked for. A counter value is used up the first time it is seen,
    // even while the field is hidden: 1 arrives hidden, so showing the field later does not focus
    // it, but 2 does. A value already above zero on the first update, such as 3, still counts as
    // new.
    const struct {
        const char* name;
        std::vector<std::pair<int, bool>> updates;  // counter, presented
        std::vector<bool> focuses;
    } cases[] = {
        {"zero", {{0, true}}, {false}},
        {"a new request", {{0, true}, {1, true}}, {false, true}},
        {"the same value again", {{1, true}, {1, true}}, {true, false}},
        {"while hidden, then shown", {{1, false}, {1, true}, {2, true}}, {false, false, true}},
        {"made above zero", {{3, true}}, {true}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        SearchFocusRequests requests;
        // The updates of one case go to the same object in order, since each answer depends on the
        // counter values seen before it.
        for (std::size_t i = 0; i < each.updates.size(); ++i)
            EXPECT_EQ(requests.update(each.updates[i].first, each.updates[i].second), each.focuses[i]) << i;
    }
    SearchFocusRequests quick;
    EXPECT_TRUE(quick.update(1, true));
    EXPECT_TRUE(quick.update(2, true));
    EXPECT_FALSE(quick.isCurrent(1));  // the earlier one's queued focus does nothing
    EXPECT_TRUE(quick.isCurrent(2));
}

// ---- The card list ----

OfficeDocument listCard(std::uint64_t id, OfficeKind kind, std::string title, std::optional<std::uint32_t> window,
                        std::optional<std::string> bundle = std::nullopt) {
    OfficeDocument card;
    card.id = id;
    card.kind = kind;
    card.title = std::move(title);
    card.windowID = window;
    card.applicationBundleID = std::move(bundle);
    return card;
}

// Knows the kinds these tests use; any other kind falls into the applications group.
DocumentGroup listGroupOf(const OfficeDocument& card) {
    switch (card.kind) {
        case OfficeKind::word:
            return DocumentGroup::word();
        case OfficeKind::pdf:
            return DocumentGroup::pdf();
        default:
            return DocumentGroup::applications();
    }
}

// The starting point is the active «Все» tab, already read, with all permissions given and all
// groups on. The groups are listed as PDF, Word, applications, which differs from the order of the
// cards in the tests, so a result in card order would be noticed.
CardListInputs listInputs(std::vector<OfficeDocument> documents) {
    return CardListInputs{
        .folderID = std::nullopt,
        .activeSavedSetID = std::nullopt,
        .documents = std::move(documents),
        .compact = false,
        .searchQuery = "",
        .configurableGroups = {DocumentGroup::pdf(), DocumentGroup::word(), DocumentGroup::applications()},
        .groupEnabled = [](const DocumentGroup&) { return true; },
        .enabledGroupsEmpty = false,
        .displayAccessAllowed = true,
        .accessibilityAllowed = true,
        .hasPinnedFiles = false,
        .desktopRead = true,
        .savedSetsNotice = std::nullopt,
        .bundleID = [](const OfficeDocument& card) { return card.applicationBundleID; },
        .group = listGroupOf,
    };
}

std::vector<std::string> listSectionKeys(const CardListModel& model) {
    std::vector<std::string> keys;
    for (const auto& group : model.shownGroups()) keys.push_back(group.rawValue());
    return keys;
}

// Cards arrive as Word, PDF, Word, but the sections follow the configured groups, so PDF comes
// first. Within a section the cards keep their order, 1 before 3. The applications group is on but
// has no cards, so it gets no section.
TEST(CardListModelTest, SectionsFollowTheGroupOrderAndHoldOnlyEnabledGroupsWithMatchingCards) {
    auto inputs = listInputs({listCard(1, OfficeKind::word, "Отчёт", 11), listCard(2, OfficeKind::pdf, "Счёт", 12),
                              listCard(3, OfficeKind::word, "План", 13)});
    auto model = CardListModel::make(inputs);
    EXPECT_EQ(listSectionKeys(model), (std::vector<std::string>{"pdf", "word"}));
    ASSERT_EQ(model.sections[1].documents.size(), 2u);
    EXPECT_EQ(model.sections[1].documents[1].id, 3u);
    EXPECT_FALSE(model.emptyText);

    inputs.groupEnabled = [](const DocumentGroup& group) { return group != DocumentGroup::pdf(); };
    EXPECT_EQ(listSectionKeys(CardListModel::make(inputs)), (std::vector<std::string>{"word"}));

    // The PDF group is still off at this point. The query differs from the title in its capital
    // and in е for ё, and still finds card 1.
    inputs.searchQuery = "отчет";  // case and diacritics folded
    model = CardListModel::make(inputs);
    ASSERT_EQ(model.sections.size(), 1u);
    ASSERT_EQ(model.sections[0].documents.size(), 1u);
    EXPECT_EQ(model.sections[0].documents[0].id, 1u);
}

TEST(CardListModelTest, AnEmptyListSaysWhyByTheFirstRuleThatApplies) {
    const auto folder = Uuid::random();
    // Before the panel has read its desktop, its cards say nothing about the windows there: no text claims that
    // nothing is open or nothing matched. What holds without a reading (the groups are off, a folder is empty) is
    // said at once.
    const struct {
        const char* name;
        bool search;
        bool groupsOff;
        bool inFolder;
        bool read;
        const char* text;  // none: no text
    } cases[] = {
        {"a search matching nothing", true, false, false, true,
         "Ничего не найдено. Измените запрос или очистите поиск."},
        {"a search in a folder with groups off", true, true, true, true,
         "Ничего не найдено. Измените запрос или очистите поиск."},
        {"all groups off in «Все»", false, true, false, true, "Включите типы документов в настройках Zorlan."},
        {"all groups off in a folder", false, true, true, true, "Включите типы документов в настройках Zorlan."},
        {"empty «Все»", false, false, false, true,
         "Откройте документ на этом рабочем столе или нажмите «Собрать все окна»."},
        {"empty folder", false, false, true, true, "Перетащите файлы из Finder или «Все». Программы из Dock — с ⌘⌥."},
        {"«Все» not yet read", false, false, false, false, nullptr},
        {"a search before the first reading", true, false, false, false, nullptr},
        {"all groups off before the first reading", false, true, false, false,
         "Включите типы документов в настройках Zorlan."},
        {"an empty folder before the first reading", false, false, true, false,
         "Перетащите файлы из Finder или «Все». Программы из Dock — с ⌘⌥."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The search cases contain one card whose title does not match, so it is the query that
        // empties the list.
        auto inputs = listInputs(each.search ? std::vector<OfficeDocument>{listCard(1, OfficeKind::word, "Отчёт", 11)}
                                             : std::vector<OfficeDocument>{});
        if (each.search) inputs.searchQuery = "смета";
        if (each.groupsOff) {
            inputs.enabledGroupsEmpty = true;
            inputs.groupEnabled = [](const DocumentGroup&) { return false; };
        }
        // Both IDs are set, so the folder is the active tab and not a neighbour seen in a swipe.
        if (each.inFolder) inputs.folderID = inputs.activeSavedSetID = folder;
        inputs.desktopRead = each.read;
        const auto model = CardListModel::make(inputs);
        // The block stays although it has no sections, because the text explaining the emptiness
        // belongs in it.
        EXPECT_TRUE(model.showsGroupBlock);
        EXPECT_TRUE(model.sections.empty());
        EXPECT_EQ(model.emptyText, each.text ? std::optional<std::string>(each.text) : std::nullopt);
    }
}

// Without the permission the open windows cannot be listed, so «Все» has something to show only if
// files are pinned. A folder keeps its block because its contents are saved.
TEST(CardListModelTest, WithoutAccessibilityOnlyFoldersAndPinsShowTheirSections) {
    const auto folder = Uuid::random();
    const struct {
        const char* name;
        bool inFolder;
        bool pins;
        bool block;
    } cases[] = {
        {"«Все» without pins", false, false, false},
        {"«Все» with a pinned file", false, true, true},
        {"a folder", true, false, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto inputs = listInputs({listCard(1, OfficeKind::word, "Отчёт", 11)});
        inputs.accessibilityAllowed = false;
        inputs.displayAccessAllowed = false;
        inputs.hasPinnedFiles = each.pins;
        inputs.savedSetsNotice = "Папки только для чтения";
        if (each.inFolder) inputs.folderID = inputs.activeSavedSetID = folder;
        const auto model = CardListModel::make(inputs);
        EXPECT_TRUE(model.showsPermissionCard);
        EXPECT_EQ(model.notice, std::optional<std::string>("Папки только для чтения"));
        EXPECT_EQ(model.showsGroupBlock, each.block);
        // The open Word card is in the inputs each time, but where the block is hidden its section
        // is left out too.
        EXPECT_EQ(model.sections.size(), each.block ? 1u : 0u);
        // The permission card already explains the missing list; a second text saying that nothing
        // is open would be misleading.
        EXPECT_FALSE(model.emptyText);
    }
}

// Windows are counted once per number: the mail cards have 21, 22 and 22, which makes 2. Cards
// without a bundle share the empty key, here 31 and 32, and an application without a window keeps
// its key with 0. The Word card is left out because of its kind.
TEST(CardListModelTest, ApplicationWindowsAreCountedOverTheWholeTabBySearchIgnoringKey) {
    auto inputs = listInputs({
        listCard(1, OfficeKind::applications, "Почта — входящие", 21, "com.apple.mail"),
        listCard(2, OfficeKind::applications, "Почта — черновик", 22, "com.apple.mail"),
        listCard(3, OfficeKind::applications, "Почта — входящие", 22, "com.apple.mail"),  // the same window again
        listCard(4, OfficeKind::applications, "Без пакета", 31),
        listCard(5, OfficeKind::applications, "Тоже без пакета", 32),
        listCard(6, OfficeKind::applications, "Без окна", std::nullopt, "com.example.idle"),
        listCard(7, OfficeKind::word, "Отчёт", 41, "com.microsoft.Word"),
    });
    auto shortcut = listCard(8, OfficeKind::applications, "Ярлык", 51, "com.example.shortcut");
    // Marks the card as a shortcut, which keeps it out of the counts although it has a window
    // number.
    shortcut.isApplicationShortcut = true;
    inputs.documents.push_back(shortcut);
    inputs.searchQuery = "входящие";
    const auto model = CardListModel::make(inputs);
    // If the search narrowed the counts, the empty key and the idle application would be missing,
    // since none of their titles match.
    EXPECT_EQ(model.applicationWindows,
              (std::map<std::string, int>{{"com.apple.mail", 2}, {"", 2}, {"com.example.idle", 0}}));
    ASSERT_EQ(model.sections.size(), 1u);
    // Cards 1 and 3 match. Sharing window 22 with another card affects the count, not whether a
    // card is listed.
    EXPECT_EQ(model.sections[0].documents.size(), 2u);
}

TEST(CardListModelTest, TheNeighbouringFoldersPreviewDrawsNoSelectionAndTheInsetFollowsCompact) {
    const auto shown = Uuid::random();
    auto inputs = listInputs({});
    // Both IDs are empty here, which makes «Все» the list that is shown and active.
    EXPECT_TRUE(CardListModel::make(inputs).selectionVisible);
    inputs.activeSavedSetID = shown;
    // A folder other than the active one is what a swipe shows beside the current list. Drawing a
    // selection there would suggest that its cards are already the active ones.
    inputs.folderID = Uuid::random();
    inputs.compact = true;
    const auto preview = CardListModel::make(inputs);
    EXPECT_FALSE(preview.selectionVisible);
    EXPECT_TRUE(preview.inSavedSet);
    EXPECT_DOUBLE_EQ(preview.horizontalPadding, 8);
    // Now the list's folder is the active one, so the selection returns; the padding changes from
    // 8 to 10 because of compact alone.
    inputs.folderID = shown;
    inputs.compact = false;
    const auto active = CardListModel::make(inputs);
    EXPECT_TRUE(active.selectionVisible);
    EXPECT_DOUBLE_EQ(active.horizontalPadding, 10);
}

}  // namespace
}  // namespace zorlan
