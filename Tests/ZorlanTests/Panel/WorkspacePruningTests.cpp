/*
 * Checks which cards and per-card records a workspace controller drops when groups, application
 * rules or the editor extension change. Tests fill the controller's fields by hand, make one
 * change and compare what is left. Timing matters as much as content: a group switch and an
 * extension change prune within the call, while a change in the shared rule store reaches the
 * panels only when posted work runs. Refresh passes are counted from a baseline, so a test can
 * tell pruning from the pass that follows it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "WorkspaceControllerFixture.hpp"
#include "ZorlanCore/ZorlanExtension.hpp"

namespace zorlan {
namespace {

const std::string mailBundle = "com.example.Mail";
const std::string sublimeBundle(bundleID(OfficeKind::sublime));

// The bundle is passed only for cards of the applications kind; for the other kinds the tests
// leave it unset and the kind alone decides the group.
OfficeDocument card(std::uint64_t id, OfficeKind kind, std::optional<std::string> bundle = std::nullopt) {
    OfficeDocument made;
    made.id = id;
    made.kind = kind;
    made.title = "Карточка " + std::to_string(id);
    made.applicationBundleID = std::move(bundle);
    return made;
}

AXWindowRecord record(std::int32_t pid, OfficeKind kind, std::optional<std::string> bundle = std::nullopt) {
    AXWindowRecord made;
    made.pid = pid;
    made.kind = kind;
    made.applicationBundleID = std::move(bundle);
    return made;
}

SavedCardWindowSelection binding(std::uint64_t documentID, std::uint32_t windowID, OfficeKind kind) {
    SavedCardWindowSelection made;
    made.documentID = documentID;
    made.windowID = windowID;
    made.kind = kind;
    return made;
}

// Keeps the list order, so comparing the result also checks that pruning did not reorder the
// cards.
std::vector<std::uint64_t> ids(const std::vector<OfficeDocument>& cards) {
    std::vector<std::uint64_t> result;
    for (const auto& each : cards) result.push_back(each.id);
    return result;
}

// A started instance, passes counted from the moment the test begins.
class PruningTest : public PanelWorld {
public:
    std::shared_ptr<WorkspaceController> instance;
    // Number of passes at the baseline. Tests reset it after their own preparation, so that
    // preparation is not counted.
    std::size_t start = 0;

    void SetUp() override {
        instance = started();
        start = passes(*instance);
    }
    std::size_t passesSinceStart() const { return passes(*instance) - start; }
    // Runs the work the rule change posts and then moves the baseline, so passes caused by the
    // exclusion stay out of later counts.
    void exclude(const std::string& bundle) {
        groups->update([&](ApplicationGroupRules& rules) { rules.excludedApplications.insert(bundle); });
        executor.runUntilIdle();
        start = passes(*instance);
    }
};

TEST_F(PruningTest, SwitchingAGroupOffDropsItsCardsWithinTheCall) {
    exclude(mailBundle);
    // Filled in after exclude() has settled, so the excluded application's card 4 is still present
    // when the group switch prunes. Cards 2 and 3, Excel and Numbers, both belong to the tables
    // group.
    instance->documents = {card(1, OfficeKind::word), card(2, OfficeKind::excel), card(3, OfficeKind::numbers),
                           card(4, OfficeKind::applications, mailBundle), card(5, OfficeKind::pdf)};
    instance->currentRecords = {{1, record(10, OfficeKind::word)},
                                {2, record(11, OfficeKind::excel)},
                                {4, record(12, OfficeKind::applications, mailBundle)}};
    // Captures the pass count at the moment the card list changes. A value of 0 proves that the
    // cards went before a pass ran, and an unset value would mean the list never changed.
    std::optional<std::size_t> passesWhenPruned;
    const auto subscription = instance->documents.onChange(
        [&](const std::vector<OfficeDocument>&) { passesWhenPruned = passesSinceStart(); });

    instance->setGroupEnabled(DocumentGroup::tables(), false);
    // The excluded application's card goes too, though its group is on; the rest keep their order.
    EXPECT_EQ(ids(*instance->documents), (std::vector<std::uint64_t>{1, 5}));
    EXPECT_EQ(passesWhenPruned, 0u);
    EXPECT_EQ(std::vector<std::uint64_t>{1}, [&] {
        std::vector<std::uint64_t> kept;
        for (const auto& [id, each] : instance->currentRecords) kept.push_back(id);
        return kept;
    }());
    // The owner's updates are keyed by instance id; the fixture's started instance has id 2.
    EXPECT_FALSE(owner->groupUpdates.at(2).contains(DocumentGroup::tables()));
    EXPECT_TRUE(owner->groupUpdates.at(2).contains(DocumentGroup::word()));
    // Writes the settings out first, then reads them through a new object, so the check covers the
    // stored value and not the instance's copy.
    defaults->synchronize();
    EXPECT_FALSE(WorkspacePreferences(*defaults).isEnabled(DocumentGroup::tables()));
    EXPECT_TRUE(*instance->membershipStale);
    // One pass has run within the call and a second is due 0.25 s later: still one at 0.24, two at
    // 0.25.
    EXPECT_EQ(passesSinceStart(), 1u);
    executor.advance(0.24);
    EXPECT_EQ(passesSinceStart(), 1u);
    executor.advance(0.01);
    EXPECT_EQ(passesSinceStart(), 2u);
}

TEST_F(PruningTest, AGroupSwitchIsRefusedWhileBusyOrUnchanged) {
    instance->documents = {card(2, OfficeKind::excel)};
    // The first call is refused because a close batch is running, the second because the group is
    // on already. Neither may touch the preferences, the cards or the owner.
    instance->closingDocuments = true;
    instance->setGroupEnabled(DocumentGroup::tables(), false);
    instance->closingDocuments = false;
    instance->setGroupEnabled(DocumentGroup::tables(), true);  // already on
    EXPECT_TRUE(instance->preferences->isEnabled(DocumentGroup::tables()));
    EXPECT_EQ(ids(*instance->documents), std::vector<std::uint64_t>{2});
    EXPECT_TRUE(owner->groupUpdates.empty());
    // Waits well past the 0.25 s follow-up seen after an accepted switch, so a delayed pass would
    // show up too.
    executor.advance(0.5);
    EXPECT_EQ(passesSinceStart(), 0u);
}

TEST_F(PruningTest, ARuleChangeDropsCardsOnTheNextMainTurn) {
    instance->setGroupEnabled(DocumentGroup::tables(), false);
    // Lets the delayed pass of the preparing switch run, so that it cannot be mistaken for one
    // caused by the rule change.
    executor.advance(0.5);
    // Cleared by hand, so finding it true later proves that the rule change set it.
    instance->membershipStale = false;
    (void)discovery.currentRecords();  // a fresh read, so the change must mark it stale again
    executor.runUntilIdle();
    ASSERT_FALSE(discovery.isDirty());
    start = passes(*instance);
    // Card 4 must go through its new group, card 6 through the exclusion; card 1 is touched by
    // neither rule.
    instance->documents = {card(1, OfficeKind::word), card(4, OfficeKind::applications, mailBundle),
                           card(6, OfficeKind::applications, "com.example.Chat")};
    instance->fullScreenDocuments = {card(7, OfficeKind::applications, "com.example.Chat"),
                                     card(8, OfficeKind::applications, "com.example.Video")};
    int announcements = 0;
    const auto subscription = instance->objectWillChange.connect([&] { ++announcements; });

    // Mail moves into the switched-off tables group; Chat is excluded, its full-screen card too.
    groups->update([&](ApplicationGroupRules& rules) {
        rules.assign(mailBundle, DocumentGroup::tables());
        rules.excludedApplications.insert("com.example.Chat");
    });
    EXPECT_EQ(instance->documents->size(), 3u);  // not within the store's change
    executor.runUntilIdle();
    EXPECT_EQ(ids(*instance->documents), std::vector<std::uint64_t>{1});
    EXPECT_EQ(ids(*instance->fullScreenDocuments), std::vector<std::uint64_t>{8});
    // One announcement covers both lists and the stale mark, since the rule change is handled in a
    // single turn.
    EXPECT_EQ(announcements, 1);
    EXPECT_TRUE(*instance->membershipStale);
    EXPECT_TRUE(discovery.isDirty());
    EXPECT_FALSE(owner->groupUpdates.at(2).contains(DocumentGroup::tables()));
    executor.advance(0.25);
    EXPECT_EQ(passesSinceStart(), 1u);
}

TEST_F(PruningTest, ADeletedCustomGroupLeavesTheStoredPreferences) {
    const auto custom = DocumentGroup::custom(Uuid::random());
    instance->assignApplication(mailBundle, std::nullopt);  // nothing to change: stored, nothing written
    groups->update([&](ApplicationGroupRules& rules) {
        rules.groups.push_back({custom, "Почта"});
        rules.assign(mailBundle, custom);
    });
    executor.runUntilIdle();
    EXPECT_EQ(instance->preferences->groupOrder().back(), custom);
    // Switching the group off puts it in the disabled set as well as in the order, so the deletion
    // has two stored places to clear.
    instance->setGroupEnabled(custom, false);

    instance->deleteGroup(DocumentGroup::word());  // built-in: never deleted
    EXPECT_TRUE(groups->rules->contains(custom));
    instance->deleteGroup(custom);
    EXPECT_FALSE(groups->rules->contains(custom));
    EXPECT_TRUE(groups->rules->assignments.empty());
    // The rules change within deleteGroup, as checked above; the preferences are looked at only
    // once the posted work has run.
    executor.runUntilIdle();
    defaults->synchronize();
    const WorkspacePreferences stored(*defaults);
    EXPECT_TRUE(std::find(stored.groupOrder().begin(), stored.groupOrder().end(), custom) == stored.groupOrder().end());
    EXPECT_FALSE(stored.disabledGroups().contains(custom));
}

TEST_F(PruningTest, GroupOperationsRefuseQuietlyWhileTheInstanceCannotAct) {
    const struct {
        const char* name;
        std::function<void(WorkspaceController&)> state;
    } cases[] = {
        {"stopped", [](WorkspaceController& each) { each.stopped = true; }},
        {"collecting windows", [](WorkspaceController& each) { each.collectingWindows = true; }},
        {"opening a folder", [](WorkspaceController& each) { each.openingSavedSet = true; }},
        {"resizing the panel", [](WorkspaceController& each) { each.resizingPanel = true; }},
        {"desktop not accepted", [](WorkspaceController& each) { each.workspaceAvailable = false; }},
    };
    const auto custom = DocumentGroup::custom(Uuid::random());
    groups->update([&](ApplicationGroupRules& rules) { rules.groups.push_back({custom, "Почта"}); });
    const ApplicationGroupRules before = *groups->rules;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case, so one blocking state cannot carry over into the next.
        auto subject = make(true, 5);
        c.state(*subject);
        subject->assignApplication(mailBundle, DocumentGroup::text());
        subject->excludeApplication(mailBundle, true);
        subject->deleteGroup(custom);
        // Comparing the whole rule set catches a change by any of the three calls; the missing
        // notice shows that the refusal stays silent.
        EXPECT_EQ(*groups->rules, before);
        EXPECT_EQ(*subject->operationNotice, std::nullopt);
    }
    // The running instance has none of these states, so the same operation takes effect, in both
    // directions.
    instance->excludeApplication(mailBundle, true);
    EXPECT_TRUE(groups->rules->excludedApplications.contains(mailBundle));
    instance->excludeApplication(mailBundle, false);
    EXPECT_FALSE(groups->rules->excludedApplications.contains(mailBundle));
}

TEST_F(PruningTest, AnAssignmentReachesEveryRunningPanelButNotAStoppedOne) {
    auto other = make(true, 3);
    other->start(nullptr, std::nullopt);
    auto stopped = make(true, 4);
    stopped->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    // Stopped only after its start has settled, so it was a running panel before it left.
    stopped->stop();
    std::map<int, int> announcements;
    std::vector<Subscription> subscriptions;
    for (const auto& each : {instance, other, stopped}) {
        subscriptions.push_back(
            each->objectWillChange.connect([&announcements, id = each->instanceID] { ++announcements[id]; }));
    }
    instance->assignApplication(mailBundle, DocumentGroup::text());
    EXPECT_TRUE(announcements.empty());
    executor.runUntilIdle();
    EXPECT_EQ(announcements, (std::map<int, int>{{2, 1}, {3, 1}}));
    EXPECT_EQ(groups->rules->assignments.at(mailBundle), DocumentGroup::text());
}

// Cards 1 (the editor), 2 (Word) and 3 (a text card whose tracked window is the editor's), with their bookkeeping.
class ExtensionPruningTest : public PruningTest {
public:
    void SetUp() override {
        // The base set-up must come first: it creates the instance whose fields are filled here.
        PruningTest::SetUp();
        instance->tracked = {{1, record(20, OfficeKind::sublime)},
                             {2, record(10, OfficeKind::word)},
                             {3, record(21, OfficeKind::sublime)}};
        instance->currentRecords = instance->tracked;
        instance->documents = {card(1, OfficeKind::sublime), card(2, OfficeKind::word), card(3, OfficeKind::text)};
        // Full-screen cards go by their own application: 3 is affected by id but shows Word.
        instance->fullScreenDocuments = {card(9, OfficeKind::sublime), card(3, OfficeKind::word)};
        instance->windowIDs = {{1, 101}, {2, 102}, {3, 103}};
        instance->lastSeen = {{1, 0}, {2, 0}, {3, 0}};
        // Id 4 belongs to no card or record here, so it must survive the pruning of 1 and 3.
        instance->documentOrder = {2, 1, 4, 3};
        instance->uncertainDocumentIDs = std::set<std::uint64_t>{1, 2};
        // Covers the ways a binding can be judged. Documents 40 and 41 have no card, so 13 can go
        // only by its editor kind and 15 has nothing against it, while 14 goes because its card 3
        // is affected.
        instance->savedSetOpenSelections = std::map<Uuid, std::map<std::uint64_t, SavedCardWindowSelection>>{
            {first, {{11, binding(1, 101, OfficeKind::sublime)}, {12, binding(2, 102, OfficeKind::word)}}},
            {second, {{13, binding(40, 140, OfficeKind::sublime)}}},
            {third,
             {{14, binding(3, 103, OfficeKind::applications)}, {15, binding(41, 141, OfficeKind::applications)}}},
        };
        instance->membershipStale = false;
    }
    // Flips the current setting, so it works from either starting value. A failed ASSERT_TRUE
    // leaves only this helper, not the calling test.
    void switchEditorExtension() {
        const bool enabled = extensions.preferences->isEnabled(ZorlanExtension::sublimeTabs);
        ASSERT_TRUE(extensions.setEnabled(!enabled, ZorlanExtension::sublimeTabs));
    }

    const Uuid first = Uuid::random();
    const Uuid second = Uuid::random();
    const Uuid third = Uuid::random();
};

TEST_F(ExtensionPruningTest, OnlyTheEditorsCardsAndBookkeepingGoWithTheChange) {
    int announcements = 0;
    const auto subscription = instance->objectWillChange.connect([&] { ++announcements; });
    switchEditorExtension();

    // Card 1 goes by its own kind, card 3 by its tracked record, although the card itself says
    // text.
    EXPECT_EQ(ids(*instance->documents), std::vector<std::uint64_t>{2});
    EXPECT_EQ(ids(*instance->fullScreenDocuments), std::vector<std::uint64_t>{3});
    EXPECT_EQ(instance->tracked.size(), 1u);
    EXPECT_TRUE(instance->tracked.contains(2));
    EXPECT_EQ(instance->currentRecords.size(), 1u);
    EXPECT_EQ(instance->windowIDs, (std::map<std::uint64_t, std::uint32_t>{{2, 102}}));
    EXPECT_EQ(instance->lastSeen.size(), 1u);
    // Removing 1 and 3 from 2, 1, 4, 3 leaves 2, 4 in their old order.
    EXPECT_EQ(instance->documentOrder, (std::vector<std::uint64_t>{2, 4}));
    EXPECT_EQ(*instance->uncertainDocumentIDs, std::set<std::uint64_t>{2});
    const auto& selections = *instance->savedSetOpenSelections;
    ASSERT_EQ(selections.size(), 3u);  // emptied folders stay
    // In the first folder, binding 11 points to the editor's card 1 and goes, while 12 points to
    // the Word card and stays.
    EXPECT_EQ(selections.at(first).size(), 1u);
    EXPECT_TRUE(selections.at(first).contains(12));
    EXPECT_TRUE(selections.at(second).empty());
    EXPECT_EQ(selections.at(third).size(), 1u);  // an application binding goes only by its card
    EXPECT_TRUE(selections.at(third).contains(15));
    EXPECT_TRUE(*instance->membershipStale);
    EXPECT_EQ(announcements, 1);

    // The cards are gone already, but the pass waits: none at 0.04 s, one at 0.05 s.
    executor.advance(0.04);
    EXPECT_EQ(passesSinceStart(), 0u);
    executor.advance(0.01);
    EXPECT_EQ(passesSinceStart(), 1u);
}

TEST_F(ExtensionPruningTest, AStoppedPanelNoLongerFollowsTheExtensions) {
    instance->stop();
    // A running panel prunes within this call, so the unchanged sizes can be checked without
    // running the executor.
    switchEditorExtension();
    EXPECT_EQ(instance->documents->size(), 3u);
    EXPECT_EQ(instance->tracked.size(), 3u);
}

}  // namespace
}  // namespace zorlan
