// The group settings page's model: where each application is listed, the headers, the drop of an application row
// on a header, and the list read again a turn after the rules change.
#include "Zorlan/Groups/ApplicationGroupSettings.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

// The keys keep the order of the groups, so a comparison with the result checks order as well: pdf
// before images is not equal to images before pdf.
std::vector<std::string> groupKeysOf(const std::vector<DocumentGroup>& groups) {
    std::vector<std::string> keys;
    for (const auto& group : groups) keys.push_back(group.rawValue());
    return keys;
}

class ApplicationGroupSettingsTest : public PanelWorld {
public:
    std::shared_ptr<WorkspaceController> instance;
    std::shared_ptr<ApplicationGroupSettings> page;
    int changes = 0;
    Subscription counting;

    // Both applications are in the simulation before the controller starts and the page is made,
    // so the page's first list already holds them. Preview falls under pdf and images, Mail under
    // applications; the tests rely on this difference.
    ApplicationGroupSettingsTest() {
        sim.addApplication(301, "com.apple.Preview", "Preview");
        sim.addApplication(302, "com.example.Mail", "Почта");
        instance = started();
        makePage();
    }
    // The page takes its data from the controller it is made with. A test that replaces instance
    // must call this again, which also moves the change counter to the new page.
    void makePage() {
        page = ApplicationGroupSettings::make(instance);
        counting = page->changed.connect([this] { ++changes; });
    }
    std::vector<std::string> listed(const DocumentGroup& group) const {
        std::vector<std::string> ids;
        for (const auto& row : page->rows(group)) ids.push_back(row.application.id);
        return ids;
    }
    bool lists(const std::string& bundle) const {
        return std::ranges::any_of(page->applications, [&](const GroupApplication& each) { return each.id == bundle; });
    }
};

TEST_F(ApplicationGroupSettingsTest, AnApplicationIsListedUnderItsAssignmentElseItsProvidersElseFoldersOrApplications) {
    const auto providers = OfficeDocumentProvider::supported();
    // An assignment replaces the providers' groups and is not added to them: Preview goes from pdf
    // and images to text alone.
    ApplicationGroupRules assigned;
    assigned.assign("com.apple.Preview", DocumentGroup::text());
    const struct {
        const char* name;
        std::string bundle;
        ApplicationGroupRules rules;
        // Passed on as the last argument of groupsOf. The two Sublime rows differ in this flag
        // alone: on gives text, off falls through to applications.
        bool sublime;
        std::vector<std::string> groups;
    } cases[] = {
        {"Preview unassigned", "com.apple.Preview", {}, false, {"pdf", "images"}},
        {"Preview assigned", "com.apple.Preview", assigned, false, {"text"}},
        {"Sublime, extension on", "com.sublimetext.4", {}, true, {"text"}},
        {"Sublime, extension off", "com.sublimetext.4", {}, false, {"applications"}},
        {"Finder", "com.apple.finder", {}, false, {"folders"}},
        {"unknown", "com.example.Mail", {}, false, {"applications"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(groupKeysOf(ApplicationGroupSettings::groupsOf(c.bundle, c.rules, providers, c.sublime)), c.groups);
    }
}

TEST_F(ApplicationGroupSettingsTest, HeadersNameTheirGroupsAndOnlyCustomOnesHaveAMenu) {
    const DocumentGroup custom = DocumentGroup::custom(Uuid::random());
    ASSERT_TRUE(groups->update([&](ApplicationGroupRules& rules) { rules.groups.push_back({custom, "Проекты"}); }));
    // The page reads its list again a turn after the update, so the turn is run before the headers
    // are taken.
    executor.runUntilIdle();
    const auto headers = page->headers();
    // Eight built-in groups and the one custom group, which comes last.
    ASSERT_EQ(headers.size(), 9u);
    for (const auto& header : headers) {
        SCOPED_TRACE(header.group.rawValue());
        EXPECT_EQ(header.custom, header.group == custom);
        EXPECT_EQ(header.checkboxIdentifier, "document-type-" + header.group.rawValue());
        EXPECT_EQ(header.headerIdentifier, "application-group-header-" + header.group.rawValue());
        EXPECT_TRUE(header.enabled);
    }
    EXPECT_EQ(headers.back().title, "Проекты");
    EXPECT_EQ(headers.back().headerLabel, "Раскрыть группу Проекты");
}

TEST_F(ApplicationGroupSettingsTest, AnExcludedApplicationStaysListedWithItsSwitchOff) {
    instance->excludeApplication("com.example.Mail", true);
    executor.runUntilIdle();
    const auto rows = page->rows(DocumentGroup::applications());
    const auto mail = std::ranges::find_if(rows, [](const auto& row) { return row.application.id == "com.example.Mail"; });
    ASSERT_NE(mail, rows.end());
    EXPECT_FALSE(mail->included);
    EXPECT_EQ(mail->checkboxLabel, "Учитывать Почта");
    EXPECT_EQ(mail->identifier, "group-application-com.example.Mail");
    EXPECT_EQ(mail->menuToolTip, "Изменить группу Почта");
    EXPECT_EQ(listed(DocumentGroup::pdf()), (std::vector<std::string>{"com.apple.Preview"}));
    EXPECT_EQ(listed(DocumentGroup::images()), (std::vector<std::string>{"com.apple.Preview"}));
}

TEST_F(ApplicationGroupSettingsTest, ADropOnACollapsedHeaderAssignsAndOpensIt) {
    EXPECT_TRUE(page->drop("com.example.Mail", DocumentGroup::text()));
    // The header opens and the assignment is stored within the drop call itself. Only the rows
    // wait for the next turn, so they are checked after the executor has run.
    EXPECT_TRUE(page->expanded.contains(DocumentGroup::text()));
    EXPECT_EQ(groups->rules->assignments.at("com.example.Mail"), DocumentGroup::text());
    executor.runUntilIdle();
    // Listed beside TextEdit, which the text group holds by itself.
    EXPECT_EQ(listed(DocumentGroup::text()), (std::vector<std::string>{"com.apple.TextEdit", "com.example.Mail"}));
}

TEST_F(ApplicationGroupSettingsTest, ARefusedDropAnswersFalseAndOpensNothing) {
    // An application the page does not list.
    EXPECT_FALSE(page->drop("com.example.Unknown", DocumentGroup::text()));
    // The panel is busy: the assignment is refused.
    instance->collectingWindows = true;
    EXPECT_FALSE(page->drop("com.example.Mail", DocumentGroup::text()));
    instance->collectingWindows = false;
    EXPECT_TRUE(page->expanded.empty());
    EXPECT_FALSE(groups->rules->assignments.contains("com.example.Mail"));
    EXPECT_EQ(changes, 0);
}

TEST_F(ApplicationGroupSettingsTest, ADropTheStoreCannotSaveAnswersFalse) {
    const auto broken = folder.path() / "Groups.json";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the store's constructor reads it.
    std::ofstream(broken) << "{ not json";
    groups = std::make_unique<ApplicationGroupStore>(broken);
    // Controller and page are made anew, in this order, because the old ones were built over the
    // store that has just been replaced.
    instance = started();
    makePage();
    EXPECT_FALSE(page->listEnabled());
    EXPECT_EQ(page->error(), "Не удалось прочитать группы. Исходный файл сохранён.");
    EXPECT_FALSE(page->drop("com.example.Mail", DocumentGroup::text()));
    // The header opens only for an assignment that was stored, so a failed save leaves it closed.
    EXPECT_TRUE(page->expanded.empty());
}

TEST_F(ApplicationGroupSettingsTest, TheListIsReadAgainATurnAfterTheRulesChange) {
    ASSERT_FALSE(lists("com.example.Assigned"));
    ASSERT_TRUE(groups->update([](ApplicationGroupRules& rules) { rules.assign("com.example.Assigned", DocumentGroup::pdf()); }));
    // The store has the new rule already, but the page keeps its old list and has announced
    // nothing until the executor runs.
    EXPECT_FALSE(lists("com.example.Assigned"));
    EXPECT_EQ(changes, 0);
    executor.runUntilIdle();
    // The test adds no such application to the simulation: a rule that names it is enough to list
    // it.
    EXPECT_TRUE(lists("com.example.Assigned"));
    EXPECT_EQ(changes, 1);
}

TEST_F(ApplicationGroupSettingsTest, OneHeaderAtATimeIsLitAndTogglingOpensAndCloses) {
    page->highlight(DocumentGroup::pdf(), true);
    // dropTarget holds one group at most, so lighting text puts out pdf without a call for pdf.
    // The late switch-off of pdf below must then leave text lit.
    page->highlight(DocumentGroup::text(), true);
    EXPECT_EQ(page->dropTarget, DocumentGroup::text());
    page->highlight(DocumentGroup::pdf(), false);  // not lit: nothing changes
    EXPECT_EQ(page->dropTarget, DocumentGroup::text());
    page->highlight(DocumentGroup::text(), false);
    EXPECT_FALSE(page->dropTarget.has_value());
    page->toggle(DocumentGroup::pdf());
    page->toggle(DocumentGroup::images());
    // Open groups form a set: unlike the lit header, several can be open at once, and a second
    // toggle closes just its own.
    EXPECT_EQ(page->expanded, (std::set<DocumentGroup>{DocumentGroup::pdf(), DocumentGroup::images()}));
    page->toggle(DocumentGroup::pdf());
    EXPECT_EQ(page->expanded, (std::set<DocumentGroup>{DocumentGroup::images()}));
}

}  // namespace
}  // namespace zorlan
