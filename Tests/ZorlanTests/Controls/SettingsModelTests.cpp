// The settings window's model: its size, its sections and their reactions, and what the general and file-opening
// sections show and call.
#include "Zorlan/Controls/SettingsModel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Program/ProgramInfo.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "ZorlanCore/RemoteConnectionStatus.hpp"
#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

// The model is asked afresh after each change to the controller: what generalSettings and
// openingDefaults return describes one moment and does not update itself.
class SettingsModelTest : public PanelWorld {
public:
    std::shared_ptr<WorkspaceController> instance = make();
    // Built from the controller, so it has to be declared after instance; members are initialised
    // in the order of declaration.
    SettingsModel view{*instance};

    std::vector<std::string> rowKeys() const {
        std::vector<std::string> keys;
        for (const auto& row : view.openingDefaults().rows) keys.push_back(row.group.rawValue());
        return keys;
    }
    // Titles include the disabled entries, so a stored application that cannot be used now is
    // listed too.
    static std::vector<std::string> entryTitles(const SettingsModel::OpeningRow& row) {
        std::vector<std::string> titles;
        for (const auto& entry : row.entries) titles.push_back(entry.title);
        return titles;
    }
};

TEST_F(SettingsModelTest, TheContentIsAsTallAsTheMainScreenAllowsUpTo650) {
    // The height is the visible height less 100, at most 650: 600 gives 500, 750 gives exactly
    // 650, and 900 stops there. Without a known screen the full 650 is used.
    const struct {
        std::optional<double> visible;
        double height;
    } cases[] = {{600, 500}, {750, 650}, {900, 650}, {std::nullopt, 650}};
    for (const auto& c : cases) {
        // The -1 is merely the label of the case without a screen.
        SCOPED_TRACE(c.visible.value_or(-1));
        EXPECT_DOUBLE_EQ(SettingsModel::contentHeight(c.visible), c.height);
    }
    std::vector<std::string> labels;
    for (const auto& item : SettingsModel::sections()) labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Общие", "Группы", "Открытие файлов", "Расширения", "Аккаунт"}));
}

TEST_F(SettingsModelTest, ShowingTheSettingsWithASectionSwitchesAnOpenWindowAndTheGearKeepsTheLast) {
    instance->showSettings();
    EXPECT_EQ(*instance->settingsSection, SettingsSection::general);
    // The choice is kept in the controller, not in the window, which is why it outlives the
    // closing below.
    view.choose(SettingsSection::opening);
    instance->closeSettings();
    ASSERT_EQ(settingsWindows.size(), 1u);
    EXPECT_EQ(settingsWindows[0]->closes, 1);
    instance->showSettings();  // the gear: the last section
    EXPECT_EQ(*instance->settingsSection, SettingsSection::opening);
    instance->showSettings(SettingsSection::account);  // the footer's account control
    EXPECT_EQ(*instance->settingsSection, SettingsSection::account);
    // Closing does not discard the window: the one made by the first call serves all three, and
    // each call brings it to the front.
    EXPECT_EQ(settingsWindows.size(), 1u);
    EXPECT_EQ(settingsWindows[0]->fronts, 3);
}

// Looking up applications is work that the other sections do not need, so they must leave the
// catalog untouched; a format count of 0 shows that nothing was even asked for.
TEST_F(SettingsModelTest, OnlyASwitchToTheOpeningSectionAsksForItsApplications) {
    for (const auto section : {SettingsSection::general, SettingsSection::documentTypes, SettingsSection::extensions,
                               SettingsSection::account}) {
        view.sectionChanged(section);
        EXPECT_FALSE(catalog.isRefreshing(ApplicationCatalog::sample(DocumentGroup::word())));
    }
    EXPECT_EQ(catalog.formatCount(), 0u);
    view.sectionChanged(SettingsSection::opening);
    EXPECT_TRUE(catalog.isRefreshing(ApplicationCatalog::sample(DocumentGroup::word())));
    // One switch asks for several groups at once; Word and text are checked as two of them.
    EXPECT_TRUE(catalog.isRefreshing(ApplicationCatalog::sample(DocumentGroup::text())));
    // Lets the queued lookups finish before the fixture is torn down.
    executor.runUntilIdle();
}

TEST_F(SettingsModelTest, ResigningActiveClearsTheDraggedGroupBeforeTheDropTarget) {
    instance->draggedGroup = DocumentGroup::word();
    instance->groupDropTarget = DocumentGroup::pdf();
    // Both observers write into one list, since two separate lists could not show which property
    // was cleared first. Exactly two entries also mean that each property was published once.
    std::vector<std::string> order;
    auto dragged = instance->draggedGroup.onChange([&](const auto& value) {
        order.push_back("dragged " + (value ? value->rawValue() : std::string("none")));
    });
    auto target = instance->groupDropTarget.onChange([&](const auto& value) {
        order.push_back("target " + (value ? value->rawValue() : std::string("none")));
    });
    view.applicationResignedActive();
    EXPECT_EQ(order, (std::vector<std::string>{"dragged none", "target none"}));
}

// Whether or not the build runs the link, its row says the state it is in; where it does not run, the link waits
// for the account and offers to retry.
TEST_F(SettingsModelTest, TheLinkShowsItsStateWhetherOrNotTheBuildRunsIt) {
    const std::string key(ProgramInfo::relayEnabledKey);
    // The stored value may be true, false, absent or of the wrong type, here the text "true" in
    // place of a boolean. None of them may change what the row shows.
    const struct {
        const char* name;
        std::optional<PropertyList> value;
    } cases[] = {
        {"true", PropertyList{true}},
        {"false", PropertyList{false}},
        {"missing", std::nullopt},
        {"text", PropertyList{std::string("true")}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Has to stay alive while the settings are read, because the value applies only within its
        // scope; each round then sets its own.
        const ProgramInfo::ScopedValue value(key, each.value);
        const auto general = view.generalSettings();
        EXPECT_EQ(general.statusTitle, "Ожидание аккаунта");
        EXPECT_EQ(general.statusDetail, "Подключение начнётся после проверки аккаунта Zorlan.");
        EXPECT_TRUE(general.showsRetry);
    }
}

// Every detail shown is among the texts the line keeps room for.
TEST_F(SettingsModelTest, TheLinkDetailAsksForIconsWhileCardsAreThumbnailsAndRetryGoesOnlyWhenOnline) {
    const std::string iconsPlease = "Для управления этой панелью с iPhone или iPad выберите вид карточек «Значки».";
    // These are the texts the layout reserves room for. A detail missing from them could make the
    // section change its height when the status changes.
    const std::vector<std::string> reserved = SettingsModel::statusDetailTexts();
    for (const auto status : {RemoteConnectionStatus::waiting, RemoteConnectionStatus::connecting,
                              RemoteConnectionStatus::online, RemoteConnectionStatus::offline,
                              RemoteConnectionStatus::serverUnavailable, RemoteConnectionStatus::catalogLimited}) {
        SCOPED_TRACE(std::string(toString(status)));
        instance->remoteConnectionStatus = status;
        // The display mode outranks the status: with thumbnails the detail asks for icons in all
        // six states, while the title and the retry button still follow the status.
        instance->preferences.modify([](auto& each) { each.cardDisplayMode = CardDisplayMode::thumbnails; });
        auto general = view.generalSettings();
        EXPECT_EQ(general.statusTitle, title(status));
        EXPECT_EQ(general.statusDetail, iconsPlease);
        EXPECT_THAT(reserved, ::testing::Contains(general.statusDetail));
        EXPECT_EQ(general.showsRetry, status != RemoteConnectionStatus::online);
        // Back to icons, where the detail is again the status's own text.
        instance->preferences.modify([](auto& each) { each.cardDisplayMode = CardDisplayMode::icons; });
        EXPECT_EQ(view.generalSettings().statusDetail, detailText(status));
        EXPECT_THAT(reserved, ::testing::Contains(detailText(status)));
    }
}

TEST_F(SettingsModelTest, TheWidthShowsAsAWholePercentRoundedHalfAwayFromZero) {
    // 15.4 goes down to 15 and 15.5 up to 16. The same fractions are then stored as preferences,
    // to show that the text uses the same rounding as widthPercent.
    const struct {
        double fraction;
        int percent;
        const char* text;
    } cases[] = {{0.154, 15, "15%"}, {0.155, 16, "16%"}, {0.23, 23, "23%"}, {0.5, 50, "50%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(SettingsModel::widthPercent(c.fraction), c.percent);
        instance->preferences.modify([&](auto& each) { each.setPanelFraction(c.fraction); });
        EXPECT_EQ(view.generalSettings().widthText, c.text);
    }
}

TEST_F(SettingsModelTest, WhileDocumentsChangeTheEdgeAndWidthAreOffWithTheNote) {
    auto general = view.generalSettings();
    EXPECT_TRUE(general.panelControlsEnabled);
    EXPECT_FALSE(general.showsBusyNote);
    // One of the flags that mark a running document operation. The settings are read again
    // afterwards, since the first result would still say enabled.
    instance->collectingWindows = true;
    general = view.generalSettings();
    EXPECT_FALSE(general.panelControlsEnabled);
    EXPECT_TRUE(general.showsBusyNote);
}

TEST_F(SettingsModelTest, TheJumpBarSettingPublishesAndSavesOnlyAChange) {
    int publications = 0;
    auto counting = instance->preferences.onChange([&](const WorkspacePreferences&) { ++publications; });
    // Removing the key makes a write visible: if the setter stored even an unchanged value, the
    // key would be back.
    defaults->remove("showsGroupNavigation");
    instance->setShowsGroupNavigation(false);  // already stored
    EXPECT_EQ(publications, 0);
    EXPECT_FALSE(defaults->contains("showsGroupNavigation"));
    instance->setShowsGroupNavigation(true);
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(defaults->boolean("showsGroupNavigation"), true);
    EXPECT_TRUE(view.generalSettings().showsGroupNavigation);
}

TEST_F(SettingsModelTest, TheOpeningRowsKeepThePanelsOrderWithoutFoldersApplicationsAndCustomGroups) {
    const DocumentGroup custom = DocumentGroup::custom(Uuid::random());
    // Registers the custom group first, so that its missing row comes from the filter and not from
    // the group being unknown.
    ASSERT_TRUE(groups->update([&](ApplicationGroupRules& rules) { rules.groups.push_back({custom, "Мои"}); }));
    // The stored order mixes groups that get a row with three that do not. Without the custom
    // group, folders and applications, it leaves text, tables, word.
    instance->preferences = WorkspacePreferences({}, std::nullopt, std::nullopt, std::nullopt,
                                                 {custom.rawValue(), "text", "folders", "tables", "applications", "word"},
                                                 false);
    // The built-in groups the stored order leaves out follow in their default order.
    EXPECT_EQ(rowKeys(), (std::vector<std::string>{"text", "tables", "word", "presentations", "pdf", "images"}));

    // With no stored order the rows follow the default one, which starts with Word and ends with
    // text.
    instance->preferences = WorkspacePreferences();
    const auto rows = view.openingDefaults().rows;
    std::vector<std::string> identifiers;
    for (const auto& row : rows) identifiers.push_back(row.identifier);
    EXPECT_EQ(identifiers, (std::vector<std::string>{"opening-default-word", "opening-default-tables",
                                                     "opening-default-presentations", "opening-default-pdf",
                                                     "opening-default-images", "opening-default-text"}));
    EXPECT_EQ(rows[0].accessibilityLabel, "Приложение для Word");
}

TEST_F(SettingsModelTest, BeforeTheCatalogAnswersAStoredDefaultShowsDisabledAsUnavailable) {
    auto rows = view.openingDefaults().rows;
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(entryTitles(rows[0]), (std::vector<std::string>{"Как в macOS"}));
    EXPECT_EQ(rows[0].selected, 0u);

    // Stored as the default for Word although the catalog has not reported any application yet.
    const OpeningApplication pages{"com.apple.iWork.Pages", "Pages", std::nullopt};
    ASSERT_TRUE(store->repository().setOpeningDefault(SavedOpeningRule{pages}, DocumentGroup::word()).has_value());
    store->publish();
    rows = view.openingDefaults().rows;
    // The stored choice keeps its own entry, disabled, so that the row shows what is saved instead
    // of seeming to follow macOS.
    EXPECT_EQ(entryTitles(rows[0]), (std::vector<std::string>{"Как в macOS", "Pages · Недоступно"}));
    EXPECT_FALSE(rows[0].entries[1].enabled);
    EXPECT_EQ(rows[0].selected, 1u);
    EXPECT_EQ(rows[0].current, pages);

    // The index refers to the entries of the row passed in, so the row and the index must come
    // from the same reading.
    view.chooseOpeningDefault(rows[0], 1);  // disabled: nothing
    EXPECT_EQ(store->library->openingDefault("word")->application, pages);
    view.chooseOpeningDefault(rows[0], 0);  // "Как в macOS"
    const auto rule = store->library->openingDefault("word");
    // Choosing the macOS entry stores a rule without an application; it does not remove the rule.
    // With nothing unavailable left to show, the extra entry goes as well.
    ASSERT_TRUE(rule.has_value());
    EXPECT_FALSE(rule->application.has_value());
    EXPECT_EQ(entryTitles(view.openingDefaults().rows[0]), (std::vector<std::string>{"Как в macOS"}));
}

TEST_F(SettingsModelTest, TheRowsBoxIsOffWhileDocumentsChangeOrTheSavedSetsCannotBeWritten) {
    EXPECT_TRUE(view.openingDefaults().enabled);
    instance->openingSavedSet = true;
    EXPECT_FALSE(view.openingDefaults().enabled);
    instance->openingSavedSet = false;

    const auto broken = folder.path() / "Broken.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // store opens the file.
    std::ofstream(broken) << "{ not json";
    // Replaces the fixture's store before make() is called, so the new controller gets the
    // unreadable one. The existing view belongs to the old controller, hence the separate model
    // below.
    store = SavedSetsStore::make(broken);
    ASSERT_FALSE(store->repository().writable());
    auto readOnly = make();
    EXPECT_FALSE(SettingsModel{*readOnly}.openingDefaults().enabled);
}

}  // namespace
}  // namespace zorlan
