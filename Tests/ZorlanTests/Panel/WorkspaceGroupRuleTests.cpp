/*
 * Checks how a panel instance sorts cards, window records and bare window numbers into document
 * groups, and how those groups decide which kinds are wanted and in what order cards appear. A
 * group follows from the kind and, where it can be found, the application's bundle identifier. The
 * rules live in a store shared with the test, so a change there alters the next answer for the
 * same card or record. The last test leaves groups aside and looks at the flags that make cards
 * unavailable.
 */
#include <gtest/gtest.h>

#include "WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

using GroupRuleTest = PanelWorld;

// Leaves the id and the other fields at their defaults, so a test that tells cards apart has to
// set the ids itself.
OfficeDocument card(OfficeKind kind, std::optional<std::string> bundle = std::nullopt, bool shortcut = false) {
    OfficeDocument document;
    document.kind = kind;
    document.applicationBundleID = std::move(bundle);
    document.isApplicationShortcut = shortcut;
    return document;
}

TEST_F(GroupRuleTest, CardsAndRecordsFallIntoTheirGroups) {
    const auto instance = make();
    sim.addApplication(60, "com.apple.finder", "Finder");
    // Finder under the kind applications counts as folders, unless the card is a shortcut to the
    // application. Without a bundle identifier the kind alone decides.
    EXPECT_EQ(instance->group(card(OfficeKind::applications, "com.apple.finder")), DocumentGroup::folders());
    EXPECT_EQ(instance->group(card(OfficeKind::applications, "com.apple.finder", true)), DocumentGroup::applications());
    EXPECT_EQ(instance->group(card(OfficeKind::applications)), DocumentGroup::applications());
    AXWindowRecord record;
    record.pid = 60;
    record.kind = OfficeKind::applications;
    // The record carries just a process number here; the bundle identifier is found through
    // application 60 of the simulated system.
    EXPECT_EQ(instance->bundleID(record), "com.apple.finder");
    EXPECT_EQ(instance->group(record), DocumentGroup::folders());

    // A saved application card takes its application from the library.
    OfficeDocument saved = card(OfficeKind::applications);
    SavedFileReference finder;
    finder.id = (std::uint64_t{1} << 63) | 9;
    finder.bookmark = {1};
    finder.lastPath = "/System/Library/CoreServices/Finder.app";
    finder.name = "Finder.app";
    finder.kind = "applications";
    finder.identity.device = 1;
    finder.identity.inode = 9;
    finder.applicationBundleID = "com.apple.finder";
    const auto pinned = store->repository().pin(finder, std::nullopt);
    ASSERT_TRUE(pinned.has_value());
    store->publish();
    // The card has no bundle identifier of its own, so the answer below has to come from the
    // pinned file through this id.
    saved.savedFileID = *pinned;
    EXPECT_EQ(instance->bundleID(saved), "com.apple.finder");

    DocumentGroup custom = DocumentGroup::applications();
    ASSERT_TRUE(groups->update([&](ApplicationGroupRules& rules) {
        const Uuid id = Uuid::random();
        rules.groups.push_back(NamedDocumentGroup{DocumentGroup::custom(id), "Мои"});
        custom = DocumentGroup::custom(id);
        rules.assign("com.apple.finder", custom);
    }));
    // A folders card names no application and still follows Finder's assignment. The assignment
    // also outranks the shortcut flag, which kept such a card in applications above.
    EXPECT_EQ(instance->group(card(OfficeKind::folders)), custom);
    EXPECT_EQ(instance->group(card(OfficeKind::applications, "com.apple.finder", true)), custom);
    EXPECT_EQ(instance->group(record), custom);

    // Removing the group ends its assignment too, so the card returns to its built-in group
    // instead of pointing at one that is gone.
    ASSERT_TRUE(groups->update([&](ApplicationGroupRules& rules) { rules.remove(custom); }));
    EXPECT_EQ(instance->group(card(OfficeKind::folders)), DocumentGroup::folders());
}

TEST_F(GroupRuleTest, AWindowByNumberTakesItsOwnersApplication) {
    const auto instance = make();
    sim.addApplication(60, "com.apple.finder", "Finder");
    sim.addWindow(7, 60, {101});
    // Window 7 leads to process 60 and so to Finder. With no listed window, as for 8, the kind
    // alone gives the group.
    EXPECT_EQ(instance->group(7, OfficeKind::applications), DocumentGroup::folders());
    EXPECT_EQ(instance->group(8, OfficeKind::applications), DocumentGroup::applications());  // not listed
    EXPECT_EQ(instance->group(8, OfficeKind::excel), DocumentGroup::tables());
}

TEST_F(GroupRuleTest, ExcludedApplicationsAndSwitchedOffGroupsAreNotWanted) {
    const auto instance = make();
    AXWindowRecord preview;
    preview.kind = OfficeKind::pdf;
    AXWindowRecord word;
    word.kind = OfficeKind::word;
    // The pdf record names no process or application, so this exclusion has to reach it through
    // its kind.
    ASSERT_TRUE(groups->update([](ApplicationGroupRules& rules) { rules.excludedApplications = {"com.apple.Preview"}; }));
    instance->preferences.modify([](WorkspacePreferences& p) { p.setEnabled(false, DocumentGroup::word()); });
    EXPECT_FALSE(instance->recordEnabled(preview));
    EXPECT_FALSE(instance->recordEnabled(word));

    const auto kinds = instance->enabledKinds();
    // Excluding Preview takes images away along with pdf, while word goes because its group is
    // switched off.
    for (const OfficeKind gone : {OfficeKind::pdf, OfficeKind::images, OfficeKind::word})
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), gone), 0) << toString(gone);
    EXPECT_EQ(kinds.back(), OfficeKind::applications);

    instance->preferences.modify([](WorkspacePreferences& p) { p.setEnabled(false, DocumentGroup::tables()); });
    const auto withoutTables = instance->enabledKinds();
    // One group can cover several kinds: switching off tables removes both of these.
    for (const OfficeKind gone : {OfficeKind::excel, OfficeKind::numbers})
        EXPECT_EQ(std::count(withoutTables.begin(), withoutTables.end(), gone), 0) << toString(gone);
}

TEST_F(GroupRuleTest, ShownDocumentsFollowTheGroupOrder) {
    const auto instance = make();
    OfficeDocument pdf = card(OfficeKind::pdf), word = card(OfficeKind::word), text = card(OfficeKind::text);
    pdf.id = 1, word.id = 2, text.id = 3;
    instance->documents = std::vector<OfficeDocument>{pdf, word, text};
    // Word is switched off and the order is text, word, pdf, so the stored ids 1, 2, 3 come out as
    // 3, 1.
    instance->preferences = WorkspacePreferences({"word"}, std::nullopt, std::nullopt, std::nullopt,
                                                 {"text", "word", "pdf"}, false);
    std::vector<std::uint64_t> ids;
    for (const auto& each : instance->shownDocuments()) ids.push_back(each.id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{3, 1}));
}

TEST_F(GroupRuleTest, CardsAreAvailableOnlyWhenEveryConditionHolds) {
    const auto instance = make();
    instance->membershipStale = false;
    EXPECT_TRUE(instance->cardsAvailable());
    // Each flag is put back before the next one changes, so every refusal here has a single cause.
    instance->resizingPanel = true;
    EXPECT_FALSE(instance->cardsAvailable());
    instance->resizingPanel = false;
    instance->collectingWindows = true;
    EXPECT_FALSE(instance->cardsAvailable());
    instance->collectingWindows = false;
    instance->workspaceActive = false;
    EXPECT_FALSE(instance->cardsAvailable());
}

}  // namespace
}  // namespace zorlan
