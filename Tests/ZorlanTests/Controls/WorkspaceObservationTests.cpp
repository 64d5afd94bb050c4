/*
 * Checks how WorkspaceObservation turns publications of a WorkspaceController into callbacks that
 * wait for the next executor turn. Two tables pair a member's name with a function that publishes
 * it again, and the tests walk them: publish, see that the callback has not run yet, drain the
 * executor, count. Rows of shownMembers must lead to one callback per turn, while rows of
 * settingsOnlyMembers must lead to none, although direct subscribers still hear them. The tests
 * drain the executor once after creating the observation, so that counting starts from an idle
 * state.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Zorlan/Controls/WorkspaceObservation.hpp"
#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

class WorkspaceObservationTest : public PanelWorld {};

// Publishes the value the member holds again, as any assignment does.
template <typename T>
void publishAgain(Published<T>& member) {
    // The empty change leaves the value as it was, so one template serves every member type
    // without needing a sample value. The tests rely on modify() publishing even when nothing
    // differs; if it compared old and new values first, the rows below would stop causing redraws.
    member.modify([](T&) {});
}

// One table row. The members are Published<T> of different types, so the type is hidden behind a
// plain function pointer. That is why the lambdas in the tables capture nothing and get the
// controller as an argument.
struct PublishedMember {
    // Written by hand next to the lambda and used for the failure trace, so it has to name the
    // same member as the lambda does.
    const char* name;
    void (*publish)(WorkspaceController&);
};

// Every published member of the controller that the side panel draws from.
const PublishedMember shownMembers[] = {
    {"documents", [](WorkspaceController& c) { publishAgain(c.documents); }},
    {"fullScreenDocuments", [](WorkspaceController& c) { publishAgain(c.fullScreenDocuments); }},
    {"accessibilityAllowed", [](WorkspaceController& c) { publishAgain(c.accessibilityAllowed); }},
    {"captureAllowed", [](WorkspaceController& c) { publishAgain(c.captureAllowed); }},
    {"permissionRequestDescription", [](WorkspaceController& c) { publishAgain(c.permissionRequestDescription); }},
    {"workspaceActive", [](WorkspaceController& c) { publishAgain(c.workspaceActive); }},
    {"screenName", [](WorkspaceController& c) { publishAgain(c.screenName); }},
    {"message", [](WorkspaceController& c) { publishAgain(c.message); }},
    {"discoveryNotice", [](WorkspaceController& c) { publishAgain(c.discoveryNotice); }},
    {"membershipStale", [](WorkspaceController& c) { publishAgain(c.membershipStale); }},
    {"uncertainDocumentIDs", [](WorkspaceController& c) { publishAgain(c.uncertainDocumentIDs); }},
    {"operationNotice", [](WorkspaceController& c) { publishAgain(c.operationNotice); }},
    {"collectionProgress", [](WorkspaceController& c) { publishAgain(c.collectionProgress); }},
    {"saveCloseProgress", [](WorkspaceController& c) { publishAgain(c.saveCloseProgress); }},
    {"showsInstanceNumber", [](WorkspaceController& c) { publishAgain(c.showsInstanceNumber); }},
    {"workspaceAvailable", [](WorkspaceController& c) { publishAgain(c.workspaceAvailable); }},
    {"panelMinimized", [](WorkspaceController& c) { publishAgain(c.panelMinimized); }},
    {"collectingWindows", [](WorkspaceController& c) { publishAgain(c.collectingWindows); }},
    {"closingDocuments", [](WorkspaceController& c) { publishAgain(c.closingDocuments); }},
    {"requestingDocumentClose", [](WorkspaceController& c) { publishAgain(c.requestingDocumentClose); }},
    {"openingSavedSet", [](WorkspaceController& c) { publishAgain(c.openingSavedSet); }},
    {"preparingSelectedFiles", [](WorkspaceController& c) { publishAgain(c.preparingSelectedFiles); }},
    {"resizingPanel", [](WorkspaceController& c) { publishAgain(c.resizingPanel); }},
    {"preferences", [](WorkspaceController& c) { publishAgain(c.preferences); }},
    {"collapsedGroups", [](WorkspaceController& c) { publishAgain(c.collapsedGroups); }},
    {"columnCount", [](WorkspaceController& c) { publishAgain(c.columnCount); }},
    {"windowColumnCount", [](WorkspaceController& c) { publishAgain(c.windowColumnCount); }},
    {"effectiveWindowColumnCount", [](WorkspaceController& c) { publishAgain(c.effectiveWindowColumnCount); }},
    {"searchQuery", [](WorkspaceController& c) { publishAgain(c.searchQuery); }},
    {"searchFocusRequest", [](WorkspaceController& c) { publishAgain(c.searchFocusRequest); }},
    {"searchVisible", [](WorkspaceController& c) { publishAgain(c.searchVisible); }},
    {"searchCollapsedGroups", [](WorkspaceController& c) { publishAgain(c.searchCollapsedGroups); }},
    {"draggedGroup", [](WorkspaceController& c) { publishAgain(c.draggedGroup); }},
    {"groupDropTarget", [](WorkspaceController& c) { publishAgain(c.groupDropTarget); }},
    {"selectedSavedSetID", [](WorkspaceController& c) { publishAgain(c.selectedSavedSetID); }},
    {"savedSetOpenNotes", [](WorkspaceController& c) { publishAgain(c.savedSetOpenNotes); }},
    {"allCardOrder", [](WorkspaceController& c) { publishAgain(c.allCardOrder); }},
    {"hostModeSwitch", [](WorkspaceController& c) { publishAgain(c.hostModeSwitch); }},
    {"savedSetTabRevealRequest", [](WorkspaceController& c) { publishAgain(c.savedSetTabRevealRequest); }},
    {"savedSetEditor", [](WorkspaceController& c) { publishAgain(c.savedSetEditor); }},
    {"savedSetOpenSelections", [](WorkspaceController& c) { publishAgain(c.savedSetOpenSelections); }},
    {"pinnedOpenSelections", [](WorkspaceController& c) { publishAgain(c.pinnedOpenSelections); }},
    {"selectedCardKeys", [](WorkspaceController& c) { publishAgain(c.selectedCardKeys); }},
    {"wideWindowNotice", [](WorkspaceController& c) { publishAgain(c.wideWindowNotice); }},
    {"cardThumbnails", [](WorkspaceController& c) { publishAgain(c.cardThumbnails); }},
};

// The members only the settings window reads, declared not to redraw the side panel.
const PublishedMember settingsOnlyMembers[] = {
    {"settingsSection", [](WorkspaceController& c) { publishAgain(c.settingsSection); }},
    {"hostSettingsHeader", [](WorkspaceController& c) { publishAgain(c.hostSettingsHeader); }},
    {"remoteConnectionStatus", [](WorkspaceController& c) { publishAgain(c.remoteConnectionStatus); }},
};

// Follows one observation through its whole life: creation, a turn with several changes, and
// destruction with a change still waiting.
TEST_F(WorkspaceObservationTest, ChangesOfOneTurnAreToldOnceOnTheNextAndNothingAfterTheObservationGoes) {
    const auto instance = make();
    int told = 0;
    // Held by pointer so that the test can destroy the observation before its scheduled turn runs.
    auto observation = std::make_unique<WorkspaceObservation>(*instance, [&] { ++told; });
    executor.runUntilIdle();
    // Creating the observation must not count as a change.
    EXPECT_EQ(told, 0);

    // Four changes from different sources share this turn: two controller members, the store's
    // notice, and a bare objectWillChange signal with no member behind it. They must merge into
    // one call, so told goes from 0 to 1, not to 4.
    instance->searchQuery = std::string("отчёт");
    instance->selectedCardKeys = std::set<CardSelectionKey>{CardSelectionKey::window(1)};
    store->notice = std::string("Папки только для чтения");
    instance->objectWillChange.emit();
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(observation->pending());
    executor.runUntilIdle();
    EXPECT_EQ(told, 1);

    // This change is made while the observation is alive, but its turn comes after the reset. The
    // waiting call must be dropped with the observation, so told stays at 1.
    instance->resizingPanel = true;
    observation.reset();
    executor.runUntilIdle();
    EXPECT_EQ(told, 1);
}

// Covers both halves of the merging for each row: repeated publications within a turn count once,
// and the next turn starts afresh.
TEST_F(WorkspaceObservationTest, EachShownMemberRedrawsOncePerTurnHoweverOftenItIsPublished) {
    const auto instance = make();
    int told = 0;
    const WorkspaceObservation observation(*instance, [&] { ++told; });
    executor.runUntilIdle();
    for (const auto& member : shownMembers) {
        SCOPED_TRACE(member.name);
        // Starts the count again for each row, so the expected 1 and 2 below do not depend on how
        // many rows came before.
        told = 0;
        member.publish(*instance);
        EXPECT_EQ(told, 0) << "told on the next turn, not during the change";
        EXPECT_TRUE(observation.pending());
        // The second publication arrives while a call is already pending and must not add another,
        // so draining gives 1.
        member.publish(*instance);
        executor.runUntilIdle();
        EXPECT_EQ(told, 1);
        EXPECT_FALSE(observation.pending());

        // Published after the pending state was cleared. If the flag stayed set after a call, this
        // change would be lost and told would remain 1.
        member.publish(*instance);
        executor.runUntilIdle();
        EXPECT_EQ(told, 2) << "a later turn is told again";
    }
}

TEST_F(WorkspaceObservationTest, AllShownMembersChangedInOneTurnAreToldOnce) {
    const auto instance = make();
    int told = 0;
    const WorkspaceObservation observation(*instance, [&] { ++told; });
    executor.runUntilIdle();
    // No draining between the rows, so all of them fall into one turn, and merging has to work
    // across members, not just for one member published twice.
    for (const auto& member : shownMembers) member.publish(*instance);
    executor.runUntilIdle();
    EXPECT_EQ(told, 1);
}

TEST_F(WorkspaceObservationTest, MembersOnlyTheSettingsWindowReadsDoNotRedrawButStillPublishToTheirSubscribers) {
    const auto instance = make();
    int told = 0;
    const WorkspaceObservation observation(*instance, [&] { ++told; });
    executor.runUntilIdle();
    // One counter is enough for three subscriptions, because it is reset for each row and a row
    // publishes a single member. A row added to settingsOnlyMembers needs a subscription here too,
    // otherwise heard stays 0 for it.
    int heard = 0;
    const auto settingsSection = instance->settingsSection.onChange([&](const auto&) { ++heard; });
    const auto hostSettingsHeader = instance->hostSettingsHeader.onChange([&](const auto&) { ++heard; });
    const auto remoteConnectionStatus = instance->remoteConnectionStatus.onChange([&](const auto&) { ++heard; });
    for (const auto& member : settingsOnlyMembers) {
        SCOPED_TRACE(member.name);
        heard = 0;
        member.publish(*instance);
        EXPECT_EQ(heard, 1);
        // Checked before draining: the publication must not even schedule a turn. told is
        // deliberately not reset in this loop, since it has to stay 0 across all rows.
        EXPECT_FALSE(observation.pending());
        executor.runUntilIdle();
        EXPECT_EQ(told, 0);
    }
}

}  // namespace
}  // namespace zorlan
