/*
 * Drives the panel's controller through its group actions: the sheet that names a group, the
 * chooser that adds applications, a single assignment and the joined list of applications. Sheets
 * and chooser requests are recorded; a test answers the sheet itself, or scripts the chooser's
 * answer beforehand and runs the executor before it looks at the result. Results are read from the
 * rules store, where stores counts the changes, and from the controller's notice when a change is
 * refused. A test that swaps the store must start a new controller, since controller and counter
 * belong to the store they were made with.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "MacPlatform/Simulated/SimulatedFileChooser.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "ZorlanFoundation/Text.hpp"
#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

// Starts with Ж and alternates. Each letter takes two bytes in UTF-8, so bytes and characters
// cannot be mixed up: 70 letters are 140 bytes, and a cut after 60 bytes would leave 30 letters.
std::string cyrillicName(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += i % 2 ? "б" : "Ж";
    return text;
}

// A started panel whose sheets are recorded; every change of the stored rules is counted.
class GroupEditorTest : public PanelWorld {
public:
    std::shared_ptr<testing::RecordingAlerts> alerts = std::make_shared<testing::RecordingAlerts>();
    std::shared_ptr<WorkspaceController> instance;
    int stores = 0;
    Subscription counting;

    GroupEditorTest() { instance = startedWithAlerts(); }

    // Subscribes to the store held in groups at this moment, so it must be called again when
    // groups is replaced. The assignment to counting then replaces the old subscription, while
    // stores goes on from its value.
    std::shared_ptr<WorkspaceController> startedWithAlerts() {
        counting = groups->rules.onChange([this](const ApplicationGroupRules&) { ++stores; });
        auto seams = environment();
        seams.alerts = alerts;
        auto made = WorkspaceController::make(2, defaults, owner, true, collaborators(), std::move(seams));
        made->start(nullptr, std::nullopt);
        executor.runUntilIdle();
        return made;
    }

    // The groups file cannot be read: the store opens read-only with its own text.
    void makeGroupsReadOnly() {
        const auto path = folder.path() / "Broken.json";
        std::ofstream(path) << "{ not json";
        // The file is written and closed before this, as the constructor reads it; the controller
        // is started last so that it works on this store.
        groups = std::make_unique<ApplicationGroupStore>(path);
        ASSERT_FALSE(groups->writable());
        instance = startedWithAlerts();
    }

    void expectGroupsNotice() {
        ASSERT_TRUE(instance->operationNotice->has_value());
        const OperationNotice& notice = instance->operationNotice->value();
        EXPECT_EQ(notice.title, "Группы не сохранены");
        EXPECT_EQ(notice.detail, "Не удалось прочитать группы. Исходный файл сохранён.");
        EXPECT_TRUE(notice.warning);
    }
};

TEST_F(GroupEditorTest, TheSheetAsksForANameInAFieldAndStoresNothingWithoutOne) {
    instance->presentGroupEditor(std::nullopt, std::nullopt, {});
    ASSERT_EQ(alerts->sheets.size(), 1u);
    const PanelAlert& alert = alerts->sheets.back().alert;
    EXPECT_EQ(alerts->sheets.back().panel, instance->panel.get());
    EXPECT_EQ(alert.messageText, "Новая группа");
    EXPECT_EQ(alert.informativeText, "Группы объединяют карточки внутри всех папок Zorlan.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Сохранить", "Отмена"}));
    EXPECT_EQ(alert.textField, (PanelAlert::TextField{"", "Например, Браузеры", 280, 24}));
    EXPECT_EQ(alert.buttonFor(PanelAlert::Key::returnKey), 0u);
    EXPECT_EQ(alert.buttonFor(PanelAlert::Key::escape), 1u);

    // The first row presses Save with a name that is empty after trimming. The other two carry a
    // good name, so the response alone must stop the save.
    const struct {
        const char* name;
        long response;
        std::string text;
    } nothing[] = {
        {"spaces and line ends only", PanelAlert::firstButtonResponse, "  \n\t "},
        {"cancelled", PanelAlert::firstButtonResponse + 1, "Браузеры"},
        {"closed", PanelAlert::closedResponse, "Браузеры"},
    };
    for (const auto& each : nothing) {
        SCOPED_TRACE(each.name);
        instance->presentGroupEditor(std::nullopt, std::nullopt, {});
        alerts->answer(each.response, each.text);
        EXPECT_TRUE(groups->rules->groups.empty());
        EXPECT_EQ(stores, 0);
        EXPECT_EQ(*instance->operationNotice, std::nullopt);
    }
}

TEST_F(GroupEditorTest, ALongCyrillicNameIsCutToItsFirstSixtyCharactersAndStaysValidText) {
    instance->presentGroupEditor(std::nullopt, std::nullopt, {});
    // The blanks go before the cut is made: cut first, the two leading spaces would use up two of
    // the sixty places and 58 letters would remain.
    alerts->answer(PanelAlert::firstButtonResponse, "  " + cyrillicName(70) + "\n");
    ASSERT_EQ(groups->rules->groups.size(), 1u);
    const std::string stored = groups->rules->groups[0].name;
    EXPECT_EQ(stored, cyrillicName(60));
    EXPECT_TRUE(isValidUtf8(stored));
    EXPECT_EQ(characterCount(stored), 60u);
}

TEST_F(GroupEditorTest, CreatingWithAnApplicationStoresGroupAndAssignmentsInOneWriteAndRenamingKeepsThePlace) {
    // Both the single application and the list go to the new group. The empty identifier is
    // dropped, as the store refuses to read a file with an empty key.
    instance->presentGroupEditor(std::nullopt, "org.mozilla.firefox", {"com.google.Chrome", ""});
    alerts->answer(PanelAlert::firstButtonResponse, " Браузеры ");
    EXPECT_EQ(stores, 1);
    ASSERT_EQ(groups->rules->groups.size(), 1u);
    const DocumentGroup browsers = groups->rules->groups[0].id;
    EXPECT_TRUE(browsers.isCustom());
    EXPECT_EQ(groups->rules->groups[0].name, "Браузеры");
    EXPECT_EQ(groups->rules->assignments.at("org.mozilla.firefox"), browsers);
    EXPECT_EQ(groups->rules->assignments.at("com.google.Chrome"), browsers);
    EXPECT_FALSE(groups->rules->assignments.contains(""));

    // A second group is added so that the rename can be seen to keep the first in its place
    // instead of moving it to the end.
    instance->presentGroupEditor(std::nullopt, std::nullopt, {});
    alerts->answer(PanelAlert::firstButtonResponse, "Заметки");
    // With a group given the sheet renames: it opens with the present name, and the identifier
    // stays, so assignments to the group still hold.
    instance->presentGroupEditor(browsers, std::nullopt, {});
    EXPECT_EQ(alerts->sheets.back().alert.messageText, "Название группы");
    EXPECT_EQ(alerts->sheets.back().alert.textField->text, "Браузеры");
    alerts->answer(PanelAlert::firstButtonResponse, "Сеть");
    ASSERT_EQ(groups->rules->groups.size(), 2u);
    EXPECT_EQ(groups->rules->groups[0].id, browsers);
    EXPECT_EQ(groups->rules->groups[0].name, "Сеть");
    EXPECT_EQ(groups->rules->groups[1].name, "Заметки");

    // A built-in group has no name of its own to change: storing it as a custom one would spoil the file.
    const auto sheets = alerts->sheets.size();
    instance->presentGroupEditor(DocumentGroup::fromRawValue("text").value(), std::nullopt, {});
    EXPECT_EQ(alerts->sheets.size(), sheets);
}

TEST_F(GroupEditorTest, TheChooserStartsInApplicationsAndSkipsTheProgramItselfAndItemsWithoutAnIdentifier) {
    sim.simulatedLaunchServices()
        .installBundle({"/Applications/Firefox.app", "org.mozilla.firefox", "Firefox", {}, {}})
        .installBundle({"/Applications/Zorlan.app", "com.zorlan.app", "Zorlan", {}, {}});
    const DocumentGroup group = DocumentGroup::fromRawValue("text").value();
    // Zorlan is skipped as the program itself, notes.txt because no bundle is installed at that
    // path and so there is no identifier. Firefox comes last to show that items after a skipped
    // one are still taken.
    sim.simulatedFileChooser().scriptAnswer(mac::FileChooserAnswer::chose(
        {"/Applications/Zorlan.app", "/Users/me/notes.txt", "/Applications/Firefox.app"}));
    instance->chooseApplication(group);
    const auto requests = sim.simulatedFileChooser().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].directory, "/Applications");
    EXPECT_EQ(requests[0].prompt, "Добавить");
    EXPECT_TRUE(requests[0].allowsMultipleSelection);
    EXPECT_FALSE(requests[0].canChooseDirectories);
    EXPECT_EQ(requests[0].allowedContentTypes, mac::FileChooserRequest::chooseApplication(true).allowedContentTypes);
    EXPECT_EQ(requests[0].sheetWindow, instance->panel->windowNumber());
    executor.runUntilIdle();
    EXPECT_EQ(groups->rules->assignments, (std::map<std::string, DocumentGroup>{{"org.mozilla.firefox", group}}));
}

// «+», «Переименовать…» and «Добавить программу…» of the settings page act in the settings window the user works
// in: the sheet hangs there, not on the panel behind it.
TEST_F(GroupEditorTest, TheEditorAndTheChooserHangFromTheKeyWindowElseFromThePanel) {
    mac::OwnWindows& windows = sim.ownWindows();
    mac::OwnWindowStyle style;
    style.title = "Настройки Zorlan";
    const std::uint32_t settings = windows.create(style);
    const std::uint32_t panelWindow = instance->panel->windowNumber();
    sim.addApplication(42, "com.example.other", "Other");
    // The cases run in this order on one set of windows: the second relies on the first having
    // brought the program to the front, and the last makes settings key yet gives the front to
    // another application.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::uint32_t window;
    } cases[] = {
        {"the settings window is key",
         [&] {
             sim.setFrontmostApplication(ownPID);
             windows.makeKeyAndOrderFront(settings);
         },
         settings},
        {"the panel is key", [&] { windows.makeKeyAndOrderFront(panelWindow); }, panelWindow},
        {"another application is active, so the program has no key window",
         [&] {
             windows.makeKeyAndOrderFront(settings);
             sim.setFrontmostApplication(42);
         },
         panelWindow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        instance->presentGroupEditor(std::nullopt, std::nullopt, {});
        ASSERT_FALSE(alerts->sheets.empty());
        EXPECT_EQ(alerts->sheets.back().window, c.window);
        // The panel pointer is set just when the sheet hangs from the panel; for the settings
        // window it is null and the window number alone tells the target.
        EXPECT_EQ(alerts->sheets.back().panel, c.window == panelWindow ? instance->panel.get() : nullptr);
        // Cancelled, so the three cases store no group and the count of one below belongs to the
        // last save.
        alerts->answer(PanelAlert::firstButtonResponse + 1);

        instance->chooseApplication(DocumentGroup::fromRawValue("text").value());
        const auto requests = sim.simulatedFileChooser().requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().sheetWindow, c.window);
        executor.runUntilIdle();
    }

    // The last case left the other application in front, so the program is brought back before its
    // window can be key.
    sim.setFrontmostApplication(ownPID);
    windows.makeKeyAndOrderFront(settings);
    instance->presentGroupEditor(std::nullopt, "org.mozilla.firefox", {});
    alerts->answer(PanelAlert::firstButtonResponse, "Браузеры");
    ASSERT_EQ(groups->rules->groups.size(), 1u) << "saved from the settings window's sheet as from the panel's";
    EXPECT_EQ(groups->rules->assignments.at("org.mozilla.firefox"), groups->rules->groups[0].id);
}

TEST_F(GroupEditorTest, AReadOnlyStoreOpensNoEditorWhileTheChooserAndSingleChangesReportTheStoresText) {
    makeGroupsReadOnly();
    // No name typed in the sheet could be saved, so it is not opened at all. The chooser below
    // still takes its answer, and the refusal shows as a notice when that answer is to be stored.
    instance->presentGroupEditor(std::nullopt, "org.mozilla.firefox", {});
    EXPECT_TRUE(alerts->sheets.empty());

    sim.simulatedLaunchServices().installBundle(
        {"/Applications/Firefox.app", "org.mozilla.firefox", "Firefox", {}, {}});
    sim.simulatedFileChooser().scriptAnswer(mac::FileChooserAnswer::chose({"/Applications/Firefox.app"}));
    instance->chooseApplication(DocumentGroup::fromRawValue("text").value());
    executor.runUntilIdle();
    expectGroupsNotice();

    // Cleared so that the next check cannot pass on the notice left by the chooser.
    instance->operationNotice = std::nullopt;
    instance->assignApplication("org.mozilla.firefox", std::nullopt);
    expectGroupsNotice();
}

TEST_F(GroupEditorTest, TheApplicationListJoinsRunningDocumentAndNamedApplicationsSortedByName) {
    mac::SimApplication firefox;
    firefox.pid = 50;
    firefox.bundleIdentifier = "org.mozilla.firefox";
    firefox.bundleURL = "file:///Applications/Firefox.app/";
    firefox.name = "Firefox";
    sim.addApplication(firefox);
    mac::SimApplication agent;
    agent.pid = 51;
    agent.bundleIdentifier = "com.example.agent";
    agent.name = "Агент";
    agent.activationPolicy = mac::ActivationPolicy::accessory;
    sim.addApplication(agent);
    // Installed but not started here; the rules below bring them in. Office 10 is put before
    // Office 2 to leave the order to the sort.
    sim.simulatedLaunchServices()
        .installBundle({"/Applications/Calendar.app", "com.apple.iCal", "Календарь", {}, {}})
        .installBundle({"/Applications/Office 10.app", "com.example.office10", "Office 10", {}, {}})
        .installBundle({"/Applications/Office 2.app", "com.example.office2", "Office 2", {}, {}});
    ASSERT_TRUE(groups->update([](ApplicationGroupRules& rules) {
        rules.assign("com.example.gone", DocumentGroup::fromRawValue("text").value());
        rules.assign("com.example.office10", DocumentGroup::fromRawValue("text").value());
        rules.assign("com.example.office2", DocumentGroup::fromRawValue("text").value());
        rules.excludedApplications.insert("com.apple.iCal");
    }));

    const auto list = instance->groupApplications();
    std::map<std::string, const GroupApplication*> byID;
    // These are pointers into list, which must stay alive and unchanged while byID is used.
    for (const auto& each : list) byID[each.id] = &each;
    EXPECT_FALSE(byID.contains("com.zorlan.app")) << "the program itself";
    EXPECT_FALSE(byID.contains("com.example.agent")) << "not a regular application";
    for (const auto kind : {OfficeKind::word, OfficeKind::excel, OfficeKind::pdf})
        EXPECT_TRUE(byID.contains(std::string(bundleID(kind)))) << bundleID(kind);
    ASSERT_TRUE(byID.contains("org.mozilla.firefox"));
    EXPECT_EQ(byID["org.mozilla.firefox"]->name, "Firefox");
    EXPECT_TRUE(byID["org.mozilla.firefox"]->icon.has_value());
    ASSERT_TRUE(byID.contains("com.apple.iCal"));
    // The installed bundle is named Календарь, but the list takes Calendar from the path
    // /Applications/Calendar.app.
    EXPECT_EQ(byID["com.apple.iCal"]->name, "Calendar") << "the bundle's file name when it does not run";
    EXPECT_FALSE(byID["com.apple.iCal"]->icon.has_value());
    ASSERT_TRUE(byID.contains("com.example.gone"));
    // The test neither starts nor installs this application, so there is no name to find and the
    // identifier stands in for it.
    EXPECT_EQ(byID["com.example.gone"]->name, "com.example.gone");
    EXPECT_FALSE(byID["com.example.gone"]->icon.has_value());
    // Finder's order: numbers by their value, letter case aside.
    const auto place = [&](const std::string& id) {
        return std::ranges::find(list, id, &GroupApplication::id) - list.begin();
    };
    // Compared as plain text, Office 10 would come first, since 1 sorts before 2.
    EXPECT_LT(place("com.example.office2"), place("com.example.office10")) << "«Office 2» before «Office 10»";
    // Comparing neighbours is enough to prove the whole order. Zero is allowed because two
    // applications may share a name.
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_LE(compareInFinderOrder(list[i - 1].name, list[i].name), 0) << list[i - 1].name << " " << list[i].name;
}

}  // namespace
}  // namespace zorlan
