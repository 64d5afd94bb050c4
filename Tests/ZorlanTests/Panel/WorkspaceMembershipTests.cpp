/*
 * Checks how an instance ties the windows read through Accessibility to lasting ids, and how it
 * decides from them which cards stay. Resolving a batch of records updates the tables of tracked
 * windows and window numbers; later questions about departures, candidates and ownership rely on
 * what the last batch left there, so most tests resolve first and ask afterwards. A number and an
 * element are two separate ways to know a window again, and the tests take away one or the other.
 * The last tests set the answers of an owner double that speaks for the other instances.
 */
#include <gtest/gtest.h>

#include <functional>

#include "WorkspaceControllerFixture.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {
namespace {

// One instance on display 1's desktop 101, with the application 10 and its windows to read.
class MembershipTest : public PanelWorld {
public:
    std::shared_ptr<WorkspaceController> instance;

    void SetUp() override {
        sim.addApplication(10, "com.microsoft.Word", "Microsoft Word");
        sim.addApplication(11, "com.microsoft.Excel", "Microsoft Excel");
        instance = started();
    }

    // By default the window belongs to process 10 and lies on the instance's own desktop, 101;
    // tests pass another process or desktop to make it foreign.
    std::uint32_t window(std::uint32_t number, std::int32_t pid = 10, std::uint64_t space = 101) {
        mac::SimWindow window;
        window.number = number;
        window.ownerPID = pid;
        window.spaces = {space};
        window.title = "Документ " + std::to_string(number);
        sim.addWindow(window);
        return number;
    }
    // Takes a snapshot, so a later change to the simulated window needs a new record. The kind is
    // word whatever application owns the window.
    AXWindowRecord record(std::uint32_t number) {
        const auto& window = sim.window(number);
        AXWindowRecord record;
        record.element = sim.windowElement(number);
        record.pid = window.ownerPID;
        record.kind = OfficeKind::word;
        record.title = window.title;
        record.frame = window.frame;
        record.minimized = window.minimized;
        return record;
    }
    // Finds records of the latest batch, so the record must have been resolved before. A miss
    // marks the test as failed without ending it, and 0 is returned.
    std::uint64_t idOf(const AXWindowRecord& read) {
        for (const auto& [id, known] : instance->currentRecords)
            if (sameWindow(known, read)) return id;
        ADD_FAILURE() << "record not tracked";
        return 0;
    }
    // Reads the records and makes their windows cards, as a pass does.
    std::uint64_t track(const AXWindowRecord& read) {
        instance->resolveMembership({read});
        const std::uint64_t id = idOf(read);
        OfficeDocument card;
        card.id = id;
        card.kind = OfficeKind::word;
        auto cards = *instance->documents;
        cards.push_back(card);
        instance->documents = cards;
        return id;
    }
};

TEST_F(MembershipTest, DeparturesAreConfirmedOnlyWithProof) {
    struct Case {
        const char* name;
        std::function<void(mac::SimulatedMac&)> change;
        bool readAgain;  // Accessibility lists the window again before the question
        bool departed;
    };
    // Being on screen outweighs silence from Accessibility, so a single missed read never costs a
    // card. In reverse, a window found only on 102 or 104 has left desktop 101 even though
    // Accessibility still lists it.
    const std::vector<Case> cases{
        {"application quit", [](mac::SimulatedMac& sim) { sim.terminateApplication(sim.window(7).ownerPID); }, false,
         true},
        {"moved to another ordinary desktop", [](mac::SimulatedMac& sim) { sim.window(7).spaces = {102}; }, true,
         true},
        {"only on a full-screen desktop", [](mac::SimulatedMac& sim) { sim.window(7).spaces = {104}; }, true, true},
        {"on screen, missing from Accessibility", [](mac::SimulatedMac&) {}, false, false},
        {"on screen and read", [](mac::SimulatedMac&) {}, true, false},
    };
    std::int32_t pid = 20;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case gets a process of its own, 21 to 25, because the first one quits its
        // application.
        sim.addApplication(++pid, "com.microsoft.Word", "Microsoft Word");
        sim.removeWindow(7);
        window(7, pid);
        const auto read = record(7);
        const std::uint64_t id = track(read);
        ASSERT_EQ(instance->windowIDs.at(id), 7u);
        each.change(sim);
        // An empty batch plays a read in which Accessibility did not list the window.
        instance->resolveMembership(each.readAgain ? std::vector<AXWindowRecord>{read} : std::vector<AXWindowRecord>{});
        EXPECT_EQ(instance->confirmedDepartures({id}).contains(id), each.departed);
        // Drops the card of this case, so that the next one starts with an empty list.
        instance->documents = std::vector<OfficeDocument>{};
    }
}

TEST_F(MembershipTest, WithoutAWindowNumberOnlyAnInvalidElementConfirmsADeparture) {
    struct Case {
        std::uint32_t number;
        mac::AXError role;
        bool departed;
    };
    // An invalid element proves that the window is gone. The other two errors may come from an
    // application that is slow or in trouble, so the card is kept.
    for (const auto& each : {Case{21, mac::AXError::invalidUIElement, true},
                             Case{22, mac::AXError::cannotComplete, false}, Case{23, mac::AXError::failure, false}}) {
        SCOPED_TRACE(each.number);
        const std::uint32_t number = window(each.number);
        // Minimised, so that only its own number could give it one; reading that number fails.
        sim.window(number).minimized = true;
        sim.window(number).windowNumberError = mac::AXError::failure;
        const std::uint64_t id = track(record(number));
        EXPECT_FALSE(instance->windowIDs.contains(id));  // a number of 0 is no number
        // Set after tracking, because the window has to be known before its departure can be asked
        // about.
        sim.window(number).attributeErrors["AXRole"] = each.role;
        EXPECT_EQ(instance->confirmedDepartures({id}).contains(id), each.departed);
    }
}

TEST_F(MembershipTest, RecordsKeepTheirIdsAcrossReads) {
    window(7);
    window(8);
    window(9, 11);
    const auto plain = record(7);
    instance->resolveMembership({plain});
    const std::uint64_t first = idOf(plain);

    // The same element under another process is another window; its number, listed under process 10, is refused.
    AXWindowRecord foreign = plain;
    foreign.pid = 11;
    // Both records hold the same element, so the process number has to be part of what makes a
    // window the same.
    instance->resolveMembership({plain, foreign});
    EXPECT_EQ(idOf(plain), first);
    const std::uint64_t foreignID = idOf(foreign);
    EXPECT_NE(foreignID, first);
    EXPECT_FALSE(instance->windowIDs.contains(foreignID));

    // An editor tab never takes a plain window's id, and keeps its own when moved to another window.
    AXWindowRecord tab = plain;
    SublimeViewReference view;
    view.session = "s1";
    view.viewID = 3;
    tab.sublimeView = view;
    instance->resolveMembership({plain, tab});
    const std::uint64_t tabID = idOf(tab);
    EXPECT_NE(tabID, first);
    AXWindowRecord movedTab = record(8);
    movedTab.sublimeView = tab.sublimeView;
    // The tab now sits in window 8 with a different element, so its session s1 and view 3 are what
    // carry the id over.
    instance->resolveMembership({plain, movedTab});
    EXPECT_EQ(idOf(movedTab), tabID);

    // A re-created element is the same window through its known number.
    sim.recreateWindowElement(7);
    const auto recreated = record(7);
    // Makes sure the element really differs; otherwise the check below would pass by comparing
    // elements and say nothing about the number.
    ASSERT_FALSE(recreated.element == plain.element);
    instance->resolveMembership({recreated});
    EXPECT_EQ(idOf(recreated), first);
    EXPECT_EQ(instance->windowIDs.at(first), 7u);

    // Forgotten ids never come back. (Passes meanwhile read nothing: a resize holds them.)
    instance->resizingPanel = true;
    // Goes just past the limit. The empty batch that follows finds the entries expired and drops
    // them.
    executor.advance(WorkspaceController::forgetTrackedAfter + 1);
    instance->resolveMembership({});
    EXPECT_TRUE(instance->tracked.empty());
    const auto again = record(8);
    instance->resolveMembership({again});
    // Compared with the highest id given out so far, so a reused one would fail here.
    EXPECT_GT(idOf(again), std::max({first, foreignID, tabID}));
}

TEST_F(MembershipTest, AMinimisedMemberKeepsItsNumberAndStaysACard) {
    window(7);
    const std::uint64_t id = track(record(7));
    // Marks the window as a managed member by hand, as no layout has run in this test.
    instance->managed[id] = record(7);
    sim.window(7).minimized = true;
    const auto minimised = record(7);
    const auto resolution = instance->resolveMembership({minimised});
    // The number 7 was learnt before minimising and is kept in the instance's table, while the new
    // resolution gives none. Code that read the resolution alone would lose the window.
    EXPECT_EQ(instance->windowIDs.at(id), 7u);
    EXPECT_FALSE(resolution.windowIDs.contains(id));
    EXPECT_TRUE(instance->membershipCandidates(resolution).contains(id));
    EXPECT_FALSE(instance->confirmedDepartures({id}).contains(id));
}

TEST_F(MembershipTest, TheStateLineIsLoggedOnlyWhenANumberChanges) {
    window(7);
    LogCapture log;
    instance->resolveMembership({record(7)});
    instance->resolveMembership({record(7)});
    window(8);
    // Three batches give two lines: the repeated one changes no count, and window 8 raises the
    // counts from 1 to 2.
    instance->resolveMembership({record(7), record(8)});
    EXPECT_EQ(log.messages("Workspace"),
              (std::vector<std::string>{"display=1 AX=1 localCG=1 admitted=1 unresolved=0",
                                        "display=1 AX=2 localCG=2 admitted=2 unresolved=0"}));
}

TEST_F(MembershipTest, ResetKeepsCardsAndIdsAndDropsTheLayoutState) {
    window(7);
    const std::uint64_t id = track(record(7));
    instance->managed[id] = record(7);
    instance->pendingWindowLayout.insert(id);
    instance->lastRequestedFrame[id] = {0, 0, 10, 10};
    // Both flags start as the opposite of what the reset must leave, so the checks show that the
    // reset itself sets them.
    instance->needsWindowLayout = false;
    instance->membershipStale = false;
    instance->resetMembership();
    // Cards, ids and numbers survive, so known windows keep their identity, while the layout state
    // is emptied and a new layout is asked for.
    EXPECT_EQ(instance->documents->size(), 1u);
    EXPECT_TRUE(instance->tracked.contains(id));
    EXPECT_EQ(instance->windowIDs.at(id), 7u);
    EXPECT_TRUE(instance->managed.empty());
    EXPECT_TRUE(instance->pendingWindowLayout.empty());
    EXPECT_TRUE(instance->lastRequestedFrame.empty());
    EXPECT_TRUE(instance->needsWindowLayout);
    EXPECT_TRUE(*instance->membershipStale);
}

TEST_F(MembershipTest, TheCurrentScreenTakesFramesMostlyOnIt) {
    struct Case {
        mac::Rect frame;
        bool belongs;
    };
    // The last two frames cross the right edge. The one from 1100 to 1900 has its larger part
    // beyond it and is refused, while the one from 900 to 1700 is accepted, so full containment is
    // not required.
    for (const auto& each : {Case{{100, 100, 800, 600}, true}, Case{{1500, 100, 800, 600}, false},
                             Case{{1100, 100, 800, 600}, false}, Case{{900, 100, 800, 600}, true}}) {
        SCOPED_TRACE(each.frame.x);
        EXPECT_EQ(instance->belongsToCurrentScreen(each.frame), each.belongs);
    }
    instance->screenID = std::nullopt;
    // Without a screen no frame belongs, not even one accepted before.
    EXPECT_FALSE(instance->belongsToCurrentScreen({100, 100, 800, 600}));
}

TEST_F(MembershipTest, OwnershipFollowsTheWindowsDesktopAndTheRegistry) {
    window(7);
    window(8, 10, 102);
    instance->resolveMembership({record(7), record(8)});
    const std::uint64_t here = idOf(record(7));
    const std::uint64_t there = idOf(record(8));
    EXPECT_TRUE(instance->ownsDocumentWindow(here));
    EXPECT_FALSE(instance->ownsDocumentWindow(there));
    EXPECT_TRUE(instance->ownsDocumentWindow(999));  // unknown while alone
    // With a second instance an unknown id may be the other's, so it is no longer claimed.
    owner->instances = 2;
    EXPECT_FALSE(instance->ownsDocumentWindow(999));
    owner->reservedElsewhere.insert(7);
    EXPECT_FALSE(instance->ownsDocumentWindow(here));
    // Cleared again so that the failed validation is the only reason for the last refusal.
    owner->reservedElsewhere.clear();
    owner->validation = false;
    EXPECT_FALSE(instance->ownsDocumentWindow(here));
}

TEST_F(MembershipTest, CardsWhoseDesktopAnotherInstanceHoldsArePruned) {
    window(7);
    window(8, 10, 102);
    OfficeDocument mine;
    mine.id = 1;
    mine.kind = OfficeKind::word;
    mine.windowID = 7;
    OfficeDocument moved = mine;
    moved.id = 2;
    moved.windowID = 8;
    // These cards carry their window numbers themselves, so no batch has to be resolved first.
    instance->documents = std::vector<OfficeDocument>{mine, moved};
    instance->managed[2] = record(8);
    instance->pendingWindowLayout = {1, 2};
    // The holder is looked up by desktop and group together. Window 8 lies on 102, which instance
    // 5 holds for this group, so card 2 goes; window 7 is on this instance's own desktop and card
    // 1 stays.
    owner->owners[{std::optional<std::uint64_t>(102), instance->group(8, OfficeKind::word).rawValue()}] = 5;
    owner->owners[{std::optional<std::uint64_t>(101), instance->group(7, OfficeKind::word).rawValue()}] = 2;
    instance->pruneTransferredDocuments();
    ASSERT_EQ(instance->documents->size(), 1u);
    EXPECT_EQ(instance->documents->front().id, 1u);
    // The pruned id leaves the layout tables as well, so no frame is requested later for a window
    // that another instance arranges.
    EXPECT_FALSE(instance->managed.contains(2));
    EXPECT_EQ(instance->pendingWindowLayout, std::set<std::uint64_t>{1});
}

}  // namespace
}  // namespace zorlan
