/*
 * Exercises the remote close of document cards: whether a card still matches its window, what a
 * probe reports about windows, and what answer a batch gives. Each test starts with three tracked
 * windows whose card ids are looked up by window number. It then changes the simulated desktop,
 * the controller or the card itself, and compares the outcome with exact card ids. A spawned close
 * moves on as the test advances the executor, so a test can choose the moment at which something
 * changes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "WorkspaceClosingFixture.hpp"

namespace zorlan {
namespace {

// Excel's windows 7 and 8 and Numbers' window 9, tracked as cards.
class RemoteCloseTest : public ClosingWorld {
public:
    // Maps a window number to the id of its card. Results name cards, not windows, so the
    // expectations go through this map.
    std::map<std::uint32_t, std::uint64_t> ids;

    void SetUp() override {
        ClosingWorld::SetUp();
        addDocument(7, 20, "A.xlsx", "/Users/anna/A.xlsx");
        addDocument(8, 20, "B.xlsx", "/Users/anna/B.xlsx");
        addDocument(9, 70, "C.numbers", "/Users/anna/C.numbers");
        ids = track();
    }
    // Throws std::out_of_range for a window missing from ids, for example one added after SetUp.
    OfficeDocument card(std::uint32_t window) { return cardOf(ids.at(window)); }

    // Runs remoteClose to its end and gives its answer.
    std::optional<SaveCloseBatchResult> close(std::vector<OfficeDocument> cards, DocumentCloseMode mode,
                                              const std::function<void()>& meanwhile = {}) {
        // Lets 0.15 pass before meanwhile runs, then allows up to 2000 steps of 0.01, which is 20
        // more. The bound turns a close that never ends into a failed expectation instead of a
        // hanging test.
        auto task = spawn(instance->remoteClose(std::move(cards), mode));
        executor.advance(0.15);
        if (meanwhile) meanwhile();
        for (int step = 0; step < 2000 && !task.isFinished(); ++step) executor.advance(0.01);
        EXPECT_TRUE(task.isFinished());
        // A null pointer means there is no result, while a non-null one may still hold an empty
        // optional. Both come back as nullopt here, so a test that must tell them apart has to
        // spawn the task itself.
        const auto* answer = task.result();
        return answer ? *answer : std::nullopt;
    }
};

TEST_F(RemoteCloseTest, ACardIsExactOnlyWhileItStillShowsTheSameWindow) {
    // Each change spoils one thing, either in the copied card or in the world around it, so a
    // wrong answer points at a single condition.
    const struct {
        const char* name;
        std::function<void(RemoteCloseTest&, OfficeDocument&)> change;
        bool exact;
    } cases[] = {
        {"unchanged", [](RemoteCloseTest&, OfficeDocument&) {}, true},
        {"its title changed", [](RemoteCloseTest&, OfficeDocument& card) { card.title = "A (2).xlsx"; }, false},
        {"another window id", [](RemoteCloseTest&, OfficeDocument& card) { card.windowID = 99; }, false},
        {"another file", [](RemoteCloseTest&, OfficeDocument& card) { card.fileURL = FileUrl::fromPath("/x.xlsx"); },
         false},
        {"a close runs", [](RemoteCloseTest& t, OfficeDocument&) { t.instance->closingDocuments = true; }, false},
        {"the window is gone",
         [](RemoteCloseTest& t, OfficeDocument&) { t.sim.window(7).attributeErrors["AXRole"] = mac::AXError::invalidUIElement; },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfficeDocument shown = card(7);
        c.change(*this, shown);
        EXPECT_EQ(instance->remoteWindowIsExact(shown), c.exact);
        // The cases share one controller and one window 7, so both are put back before the next
        // case. The card needs no reset, being a fresh copy each time.
        instance->closingDocuments = false;
        sim.window(7).attributeErrors.clear();
    }
}

TEST_F(RemoteCloseTest, TheProbeTellsWhatBecameOfEachWindow) {
    // Built once from the cards and then called repeatedly: each call reads the windows as they
    // are at that moment.
    const auto probe = instance->remoteCloseObserver({card(7), card(8), card(9)});
    EXPECT_EQ(probe(), (std::map<std::uint64_t, RemoteCloseObservation>{
                           {ids.at(7), RemoteCloseObservation::open},
                           {ids.at(8), RemoteCloseObservation::open},
                           {ids.at(9), RemoteCloseObservation::open},
                       }));
    sim.window(7).attributeErrors["AXRole"] = mac::AXError::invalidUIElement;
    sim.removeWindow(7);
    sim.addChild(8, "AXSheet");
    sim.window(9).title = "Renamed.numbers";
    EXPECT_EQ(probe(), (std::map<std::uint64_t, RemoteCloseObservation>{
                           {ids.at(7), RemoteCloseObservation::closed},
                           {ids.at(8), RemoteCloseObservation::dialog},
                           {ids.at(9), RemoteCloseObservation::open},  // known by its window, not its title now
                       }));
    // Without accessibility access the probe gives an empty map. Windows it cannot look at are
    // left out rather than reported as closed.
    sim.setAccessibilityTrusted(false);
    EXPECT_TRUE(probe().empty());
}

TEST_F(RemoteCloseTest, ARemoteCloseAnswersTheBatchAndClearsTheClosedCardsSelection) {
    // Windows 7 and 9 are selected, while 7 and 8 get closed. Only 7 leaves the selection: 9 was
    // not in the batch, and 8 was never selected.
    instance->selectedCardKeys = std::set<CardSelectionKey>{CardSelectionKey::window(ids.at(7)),
                                                            CardSelectionKey::window(ids.at(9))};
    const auto result = close({card(7), card(8)}, DocumentCloseMode::saving);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->closed, (std::vector<std::uint64_t>{ids.at(7), ids.at(8)}));
    EXPECT_TRUE(result->remaining.empty());
    EXPECT_EQ((*instance->operationNotice)->title, "Выбранные документы закрыты");
    EXPECT_EQ(*instance->selectedCardKeys, std::set<CardSelectionKey>{CardSelectionKey::window(ids.at(9))});
}

TEST_F(RemoteCloseTest, ACardThatNoLongerMatchesIsNotTouched) {
    // The card keeps its id but names another file, so it is reported under that id as remaining
    // while its window stays open.
    OfficeDocument stale = card(7);
    stale.fileURL = FileUrl::fromPath("/Users/anna/Old.xlsx");
    const auto result = close({stale, card(8)}, DocumentCloseMode::discarding);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->remaining, std::vector<std::uint64_t>{ids.at(7)});
    EXPECT_TRUE(exists(7));
}

TEST_F(RemoteCloseTest, SwitchingToThumbnailsStopsTheRestOfARemoteBatch) {
    stepTime = 0.1;
    // The display mode changes 0.15 into the batch. Window 7 still counts as closed, and 8 and 9
    // come back as remaining in the order in which they were passed.
    const auto result = close({card(7), card(8), card(9)}, DocumentCloseMode::saving, [&] {
        instance->preferences.modify([](WorkspacePreferences& p) { p.cardDisplayMode = CardDisplayMode::thumbnails; });
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->closed, std::vector<std::uint64_t>{ids.at(7)});
    EXPECT_EQ(result->remaining, (std::vector<std::uint64_t>{ids.at(8), ids.at(9)}));
    EXPECT_TRUE(exists(8));
}

TEST_F(RemoteCloseTest, ABatchThatCannotStartAnswersNothingAtOnce) {
    sim.setAccessibilityTrusted(false);
    auto task = spawn(instance->remoteClose({card(7)}, DocumentCloseMode::saving));
    // No time is advanced, so a close that waited for a delay would still be unfinished at the
    // next check.
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    // Separates a finished task that answers nothing from one without a result, which the close
    // helper would merge.
    ASSERT_NE(task.result(), nullptr);
    EXPECT_EQ(*task.result(), std::nullopt);
    EXPECT_FALSE(*instance->closingDocuments);
}

}  // namespace
}  // namespace zorlan
