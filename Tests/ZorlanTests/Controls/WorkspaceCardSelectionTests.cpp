/*
 * Checks how cards are selected in a workspace, and at the end how the program brings its panel to
 * the front. A selection is stored as a set of keys, each naming a window or a saved file, and the
 * selected cards are worked out from those keys and the cards now visible. Hiding a card therefore
 * takes it out of the result at once, while its key stays until the selection is reconciled. The
 * tab matters twice: it decides which key a card gets, and whether a selection taken earlier still
 * matches.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "Zorlan/Controls/CardSelection.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

constexpr const char* docx = "/Users/me/Отчёт.docx";

// The pinned card is a copy of the saved one and carries both file numbers, 70 and 71, so its rows
// prove that the pin is looked at first. Without a pin the saved file counts in a folder tab, and
// otherwise the window's id 7 is the key.
TEST(CardSelectionKeyTest, APinWinsEverywhereAndASavedFileCountsOnlyInAFolderTab) {
    OfficeDocument plain;
    plain.id = 7;
    OfficeDocument saved = plain;
    saved.savedFileID = 70;
    OfficeDocument pinned = saved;
    pinned.pinnedFileID = 71;
    const struct {
        const char* name;
        OfficeDocument card;
        bool folderTab;
        CardSelectionKey key;
    } cases[] = {
        {"plain in «Все»", plain, false, CardSelectionKey::window(7)},
        {"plain in a folder", plain, true, CardSelectionKey::window(7)},
        {"saved in «Все»", saved, false, CardSelectionKey::window(7)},
        {"saved in a folder", saved, true, CardSelectionKey::reference(70)},
        {"pinned in «Все»", pinned, false, CardSelectionKey::reference(71)},
        {"pinned in a folder", pinned, true, CardSelectionKey::reference(71)},
    };
    for (const auto& c : cases) EXPECT_EQ(cardSelectionKey(c.card, c.folderTab), c.key) << c.name;

    // The same number 7 can name a window and a file. Ordering and hash both have to take the kind
    // into account, or one of the two selections would swallow the other.
    const std::set<CardSelectionKey> both{CardSelectionKey::window(7), CardSelectionKey::reference(7)};
    EXPECT_EQ(both.size(), 2u);
    EXPECT_NE(std::hash<CardSelectionKey>{}(CardSelectionKey::window(7)),
              std::hash<CardSelectionKey>{}(CardSelectionKey::reference(7)));
}

// Every test starts with two visible cards: a Word document as card 1 and the Notes window as card
// 2. Search, collapsing and exclusion can then hide one and leave the other.
class CardSelectionTest : public SavedCardWorld {
public:
    int changes = 0;
    // Declared after the counter it writes to, and initialized once the base class has built the
    // instance. It listens to that first instance, so replacing the instance in a test leaves the
    // count behind.
    Subscription counting = instance->selectedCardKeys.onChange([this](const auto&) { ++changes; });

    CardSelectionTest() {
        auto document = window(1, OfficeKind::word, docx);
        document.title = "Отчёт";
        auto notes = applicationWindow(2, "com.apple.Notes");
        notes.title = "Заметки";
        instance->documents = {document, notes};
    }

    // Sets the query text and the parsed search together, because they are separate fields of the
    // instance and a test that set one would leave them out of step.
    void search(const std::string& text) {
        instance->searchQuery = text;
        instance->cardSearch = DocumentSearch(text);
    }
};

TEST_F(CardSelectionTest, ToggleAddsAndRemovesTheKeyWhileTheCardMayBeActedOn) {
    const auto card = instance->documents->at(0);
    instance->toggleCardSelection(card);
    EXPECT_TRUE(instance->isCardSelected(card));
    EXPECT_EQ(ids(instance->selectedCards()), std::vector<std::uint64_t>{1});
    instance->toggleCardSelection(card);
    EXPECT_TRUE(instance->selectedCardKeys->empty());

    instance->uncertainDocumentIDs = std::set<std::uint64_t>{1};
    instance->toggleCardSelection(card);
    instance->uncertainDocumentIDs = std::set<std::uint64_t>{};
    instance->preparingSelectedFiles = true;
    instance->toggleCardSelection(card);
    EXPECT_TRUE(instance->selectedCardKeys->empty());
}

// Both cards are selected first and hidden afterwards, since the test is about keys that outlive
// their card's visibility. Each case then checks two stages: the visible result without any
// clean-up, and the number of keys left after reconciling.
TEST_F(CardSelectionTest, HiddenCardsAreNeverSelectedAndReconcileDropsThem) {
    const struct {
        const char* name;
        std::function<void(CardSelectionTest&)> arrange;
        std::vector<std::uint64_t> selected;
    } cases[] = {
        {"nothing hidden", [](CardSelectionTest&) {}, {1, 2}},
        {"search", [](CardSelectionTest& t) { t.search("Отчёт"); }, {1}},
        {"collapsed", [](CardSelectionTest& t) { t.instance->collapsedGroups = {DocumentGroup::applications()}; }, {1}},
        {"collapsed before searching",
         [](CardSelectionTest& t) {
             // During a search the ordinary collapsed groups do not count, so both cards stay
             // selected. The search has its own set, which the next cases try while searching and
             // after the search has ended; without a query that set is ignored.
             t.instance->collapsedGroups = {DocumentGroup::applications()};
             t.search("е");
         },
         {1, 2}},
        {"collapsed while searching",
         [](CardSelectionTest& t) {
             t.search("е");
             t.instance->searchCollapsedGroups = {DocumentGroup::applications()};
         },
         {1}},
        {"collapsed in a search since ended",
         [](CardSelectionTest& t) { t.instance->searchCollapsedGroups = {DocumentGroup::applications()}; },
         {1, 2}},
        {"disabled group",
         [](CardSelectionTest& t) {
             // The preferences are copied, changed and assigned back as a whole, so the field
             // receives a new value instead of being edited in place.
             auto preferences = *t.instance->preferences;
             preferences.setEnabled(false, DocumentGroup::word());
             t.instance->preferences = preferences;
         },
         {2}},
        {"excluded application",
         [](CardSelectionTest& t) {
             auto rules = *t.groups->rules;
             rules.excludedApplications.insert("com.apple.Notes");
             t.groups->rules = rules;
         },
         {1}},
    };
    // The starting values are saved because the loop replaces the instance and one case edits the
    // rules. The rules belong to the groups object, so a new instance alone would not undo that
    // exclusion and it would leak into later cases.
    const auto cards = *instance->documents;
    const auto rules = *groups->rules;
    for (const auto& c : cases) {
        instance = make();
        instance->documents = cards;
        groups->rules = rules;
        // Runs before the case is arranged, while nothing is hidden, so each case starts with both
        // keys in the set.
        for (const auto& card : instance->documents.get()) instance->toggleCardSelection(card);
        c.arrange(*this);
        EXPECT_EQ(ids(instance->selectedCards()), c.selected) << c.name;
        instance->reconcileCardSelection();
        EXPECT_EQ(instance->selectedCardKeys->size(), c.selected.size()) << c.name;
    }
}

// The exact counts show that one real change publishes once: selecting gives 1, reconciling a
// selection that is still visible adds nothing, and clearing gives 2. Listeners are spared the
// calls that leave the set as it was.
TEST_F(CardSelectionTest, ClearingOrReconcilingWithoutAChangePublishesNothing) {
    instance->clearCardSelection();
    instance->reconcileCardSelection();
    EXPECT_EQ(changes, 0);
    instance->toggleCardSelection(instance->documents->at(0));
    instance->reconcileCardSelection();
    EXPECT_EQ(changes, 1);
    instance->clearCardSelection();
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(instance->selectedCardKeys->empty());
}

TEST_F(CardSelectionTest, ASelectionMatchesOnlyInTheTabItWasTakenIn) {
    // An absent tab id stands for «Все», and an empty list matches an empty selection.
    EXPECT_TRUE(instance->selectionMatches({}, std::nullopt));
    instance->toggleCardSelection(instance->documents->at(0));
    const auto taken = instance->selectedCards();
    EXPECT_TRUE(instance->selectionMatches(taken, std::nullopt));
    EXPECT_FALSE(instance->selectionMatches({}, std::nullopt));

    // A folder since removed is «Все» for the tab and the keys alike.
    instance->selectedSavedSetID = Uuid::random();
    EXPECT_TRUE(instance->selectionMatches(taken, std::nullopt));

    const auto file = reference(1, docx);
    const auto folder = folderOf({file});
    instance->selectedSavedSetID = folder;
    // The card and its key are untouched; the folder now exists, so the current tab is no longer
    // the one the selection was taken in.
    EXPECT_FALSE(instance->selectionMatches(taken, std::nullopt));
}

// In a folder tab the key is the saved file and not the window, so closing the window does not
// lose the selection.
TEST_F(CardSelectionTest, AFolderCardIsTheSameSelectionWithOrWithoutItsWindow) {
    const auto file = reference(1, docx);
    instance->selectedSavedSetID = folderOf({file});
    const auto open = instance->selectableCards();
    ASSERT_EQ(ids(open), std::vector<std::uint64_t>{1});
    instance->toggleCardSelection(open[0]);
    EXPECT_EQ(*instance->selectedCardKeys, std::set<CardSelectionKey>{CardSelectionKey::reference(file.id)});

    // With no window left the folder still shows the file as a card. That card carries the file's
    // id instead of the window's 1, yet it is found through the same key.
    instance->documents = std::vector<OfficeDocument>{};
    EXPECT_EQ(ids(instance->selectedCards()), std::vector<std::uint64_t>{file.id});
}

}  // namespace
}  // namespace zorlan

namespace zorlan {
namespace {

class BringPanelForwardTest : public PanelWorld {};

TEST_F(BringPanelForwardTest, TheProgramComesToTheFrontWithItsPanelAsKeyWindow) {
    // Before macOS 14 a program in the background may bring itself forward without the window server's help.
    sim.setOperatingSystemVersion({13, 6, 0});
    const auto instance = started();
    sim.addApplication(500, "com.apple.TextEdit", "TextEdit");
    // Another program has to be in front first, or the last check would hold without any
    // activation.
    sim.setFrontmostApplication(500);
    // The panel may have been made key while starting, so the test compares against this count and
    // expects exactly one more.
    const int keyOrders = panelOf(*instance).keyOrders;

    instance->bringPanelForward();
    executor.runUntilIdle();  // the activation lands on a later turn

    EXPECT_EQ(panelOf(*instance).keyOrders, keyOrders + 1);
    const auto front = sim.workspace().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier(), ownPID);
}

}  // namespace
}  // namespace zorlan
