/*
 * Checks how workspace settings are read, normalised, changed and written back. Stored values of
 * any type pass through the same rules as raw constructor arguments, and whatever is unusable is
 * replaced by its default without affecting the other settings. Saving puts the six settings into
 * a key-value store, whose file is written later on a background executor. A new workspace's store
 * can first be seeded from another one, and a marker key then blocks further seeding.
 */
#include "ZorlanCore/WorkspacePreferences.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "Support/FileTestSupport.hpp"

namespace zorlan {
namespace {

// Dereferencing the parse result requires a well-formed UUID text. The groups are named after
// their part in the reconciling test, where one survives, one disappears and one is new.
const DocumentGroup kept = DocumentGroup::custom(*Uuid::parse("0A0A0A0A-0000-4000-8000-000000000001"));
const DocumentGroup removed = DocumentGroup::custom(*Uuid::parse("0B0B0B0B-0000-4000-8000-000000000002"));
const DocumentGroup added = DocumentGroup::custom(*Uuid::parse("0C0C0C0C-0000-4000-8000-000000000003"));

// Keeps the order and turns groups into their stored keys, so an expected order can be written as
// plain strings.
std::vector<std::string> keysOf(const std::vector<DocumentGroup>& groups) {
    std::vector<std::string> keys;
    for (const auto& group : groups) keys.push_back(group.rawValue());
    return keys;
}

TEST(WorkspacePreferencesTest, AnEmptyStoreReadsAsTheDefaults) {
    const auto store = UserDefaults::inMemory("com.varnel.app.workspace.2");
    const WorkspacePreferences preferences(*store);
    EXPECT_TRUE(preferences.disabledGroups().empty());
    EXPECT_EQ(preferences.panelEdge, PanelEdge::right);
    // 0.15 is both the default and the lower bound, so further down it can result either from a
    // value that is too small or from one that is unusable.
    EXPECT_EQ(preferences.panelFraction(), 0.15);
    EXPECT_EQ(preferences.cardDisplayMode, CardDisplayMode::icons);
    EXPECT_FALSE(preferences.showsGroupNavigation);
    EXPECT_EQ(preferences.groupOrder(), DocumentGroup::allCases());
    EXPECT_EQ(preferences, WorkspacePreferences());
}

// Each row stores a single key, so the value under test is the only one that is not a default.
// Names are matched with exact case, and a value of the wrong type counts as missing: the string
// "0.3" gives 0.15, while the integer 1 is a valid number and is limited to 0.5.
TEST(WorkspacePreferencesTest, EachStoredValueFallsBackOnItsOwn) {
    const struct {
        const char* name;
        const char* key;
        Json stored;
        std::function<void(const WorkspacePreferences&)> check;
    } cases[] = {
        {"edge left", "panelEdge", "left", [](auto& p) { EXPECT_EQ(p.panelEdge, PanelEdge::left); }},
        {"edge Left", "panelEdge", "Left", [](auto& p) { EXPECT_EQ(p.panelEdge, PanelEdge::right); }},
        {"edge not a string", "panelEdge", 1, [](auto& p) { EXPECT_EQ(p.panelEdge, PanelEdge::right); }},
        {"thumbnails", "cardDisplayMode", "thumbnails",
         [](auto& p) { EXPECT_EQ(p.cardDisplayMode, CardDisplayMode::thumbnails); }},
        {"Thumbnails", "cardDisplayMode", "Thumbnails",
         [](auto& p) { EXPECT_EQ(p.cardDisplayMode, CardDisplayMode::icons); }},
        {"fraction kept", "panelFraction", 0.3, [](auto& p) { EXPECT_EQ(p.panelFraction(), 0.3); }},
        {"fraction too wide", "panelFraction", 0.7, [](auto& p) { EXPECT_EQ(p.panelFraction(), 0.5); }},
        {"fraction too narrow", "panelFraction", 0.01, [](auto& p) { EXPECT_EQ(p.panelFraction(), 0.15); }},
        {"integer fraction", "panelFraction", 1, [](auto& p) { EXPECT_EQ(p.panelFraction(), 0.5); }},
        {"fraction not a number", "panelFraction", "0.3", [](auto& p) { EXPECT_EQ(p.panelFraction(), 0.15); }},
        {"jump bar", "showsGroupNavigation", true, [](auto& p) { EXPECT_TRUE(p.showsGroupNavigation); }},
        {"jump bar not a Boolean", "showsGroupNavigation", "yes",
         [](auto& p) { EXPECT_FALSE(p.showsGroupNavigation); }},
        {"hidden legacy kind", "disabledDocumentGroups", Json::array({"excel", "bogus", "pdf"}),
         [](auto& p) {
             // The older name excel hides the tables group and the unknown name is dropped. In the
             // next row one entry that is not a string discards the whole list, so pdf stays
             // visible.
             EXPECT_EQ(p.disabledGroups(), (std::set<DocumentGroup>{DocumentGroup::tables(), DocumentGroup::pdf()}));
         }},
        {"hidden not all strings", "disabledDocumentGroups", Json::array({"pdf", 3}),
         [](auto& p) { EXPECT_TRUE(p.disabledGroups().empty()); }},
        {"order ignores legacy kind", "documentGroupOrder", Json::array({"excel", "folders"}),
         [](auto& p) {
             // In the order list excel is skipped, not translated, so tables keeps its default
             // place. Groups that the list does not mention follow in default order.
             EXPECT_EQ(keysOf(p.groupOrder()), (std::vector<std::string>{"folders", "word", "tables", "presentations",
                                                                         "pdf", "images", "text", "applications"}));
         }},
        {"order not an array", "documentGroupOrder", "folders",
         [](auto& p) { EXPECT_EQ(p.groupOrder(), DocumentGroup::allCases()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto store = UserDefaults::inMemory();
        store->set(c.key, c.stored);
        c.check(WorkspacePreferences(*store));
    }
}

TEST(WorkspacePreferencesTest, RawValueInitialiserAppliesTheSameRules) {
    // Older names in the first list are translated, giving tables and text. NaN falls back to the
    // default width, and the repeated pdf in the order list counts once, with the missing groups
    // added behind text.
    const WorkspacePreferences preferences({"numbers", "sublime"}, "left", std::numeric_limits<double>::quiet_NaN(),
                                           "thumbnails", {"pdf", "pdf", "text"}, true);
    EXPECT_EQ(preferences.disabledGroups(), (std::set<DocumentGroup>{DocumentGroup::tables(), DocumentGroup::text()}));
    EXPECT_EQ(preferences.panelEdge, PanelEdge::left);
    EXPECT_EQ(preferences.panelFraction(), 0.15);
    EXPECT_EQ(preferences.cardDisplayMode, CardDisplayMode::thumbnails);
    EXPECT_EQ(keysOf(preferences.groupOrder()),
              (std::vector<std::string>{"pdf", "text", "word", "tables", "presentations", "images", "folders",
                                        "applications"}));
    EXPECT_TRUE(preferences.showsGroupNavigation);
}

TEST(WorkspacePreferencesTest, SettersNormaliseAndMove) {
    WorkspacePreferences preferences;
    preferences.setEnabled(false, DocumentGroup::pdf());
    EXPECT_FALSE(preferences.isEnabled(DocumentGroup::pdf()));
    EXPECT_TRUE(preferences.isEnabled(DocumentGroup::word()));
    preferences.setEnabled(true, DocumentGroup::pdf());
    EXPECT_TRUE(preferences.isEnabled(DocumentGroup::pdf()));

    // Finite values are limited to the range 0.15 to 0.5. Infinity is not treated as a very large
    // number: it gives the default 0.15, not the upper bound.
    const struct {
        double set, stored;
    } fractions[] = {
        {0.1, 0.15},
        {0.42, 0.42},
        {0.9, 0.5},
        {std::numeric_limits<double>::infinity(), 0.15},
    };
    for (const auto& f : fractions) {
        preferences.setPanelFraction(f.set);
        EXPECT_EQ(preferences.panelFraction(), f.stored) << f.set;
    }

    // Word starts ahead of pdf and lands directly behind it, so moving a group towards the end
    // places it after the target.
    preferences.moveGroup(DocumentGroup::word(), DocumentGroup::pdf());
    EXPECT_EQ(keysOf(preferences.groupOrder()),
              (std::vector<std::string>{"tables", "presentations", "pdf", "word", "images", "text", "folders",
                                        "applications"}));
}

TEST(WorkspacePreferencesTest, ReconcilingFollowsTheGroupsThatExist) {
    ApplicationGroupRules rules;
    rules.groups = {{kept, "Kept"}, {added, "Added"}};
    WorkspacePreferences preferences({removed.rawValue(), kept.rawValue(), "word"}, std::nullopt, std::nullopt,
                                     std::nullopt, {"tables", removed.rawValue(), "pdf", kept.rawValue()}, false);
    // Eight built-in groups plus the two custom ones from the list. The constructor keeps custom
    // groups without knowing whether they still exist; reconciling settles that.
    ASSERT_EQ(preferences.groupOrder().size(), 10u);

    preferences.reconcileGroups(rules.allGroups());
    // The removed group leaves the order, the new one joins at the end and the others keep their
    // relative places, so there are ten again.
    EXPECT_EQ(keysOf(preferences.groupOrder()),
              (std::vector<std::string>{"tables", "pdf", kept.rawValue(), "word", "presentations", "images", "text",
                                        "folders", "applications", added.rawValue()}));
    EXPECT_EQ(preferences.disabledGroups(), (std::set<DocumentGroup>{kept, DocumentGroup::word()}));
    // A group that no longer exists is also dropped from the disabled ones, so it reads as
    // enabled.
    EXPECT_TRUE(preferences.isEnabled(removed));
}

TEST(WorkspacePreferencesTest, SaveWritesAllSixKeysInTheirStoredForms) {
    WorkspacePreferences preferences;
    preferences.setEnabled(false, DocumentGroup::text());
    preferences.setEnabled(false, kept);
    preferences.setEnabled(false, DocumentGroup::applications());
    preferences.panelEdge = PanelEdge::left;
    preferences.setPanelFraction(0.25);

    const auto store = UserDefaults::inMemory();
    EXPECT_TRUE(preferences.save(*store));
    // The groups were disabled in the order text, kept, applications, so the stored order does not
    // depend on the order of the calls.
    EXPECT_EQ(store->stringArray("disabledDocumentGroups"),
              (std::vector<std::string>{"applications", kept.rawValue(), "text"}));
    EXPECT_EQ(store->string("panelEdge"), "left");
    EXPECT_EQ(store->number("panelFraction"), 0.25);
    EXPECT_EQ(store->string("cardDisplayMode"), "icons");
    // The order was never changed, yet it is written out in full.
    EXPECT_EQ(store->stringArray("documentGroupOrder"), keysOf(DocumentGroup::allCases()));
    EXPECT_EQ(store->boolean("showsGroupNavigation"), false);
    EXPECT_EQ(WorkspacePreferences(*store), preferences);
}

TEST(WorkspacePreferencesTest, SaveAndReadBackThroughARealSuiteFile) {
    testing::TemporaryDirectory home;
    // Has to be in place before the suite is opened and the preferences directory is asked for.
    // Being declared after the directory, it is also undone before the directory goes away.
    testing::ScopedEnvironment environment("ZORLAN_HOME", home.path().string());
    const std::string suite = WorkspaceInstancePreferences::suiteName(2);
    EXPECT_EQ(suite, "com.varnel.app.workspace.2");

    // Each setting is moved away from its default below, so one that got lost in the file would
    // show up as a default when read back.
    WorkspacePreferences preferences;
    preferences.setEnabled(false, DocumentGroup::images());
    preferences.panelEdge = PanelEdge::left;
    preferences.setPanelFraction(0.333);
    preferences.cardDisplayMode = CardDisplayMode::thumbnails;
    preferences.showsGroupNavigation = true;
    // The new group has to be part of the order before it can be moved. The lambda runs at once
    // and passes the built-in groups plus this one.
    preferences.reconcileGroups([] {
        std::vector<DocumentGroup> all = DocumentGroup::allCases();
        all.push_back(added);
        return all;
    }());
    preferences.moveGroup(added, DocumentGroup::word());
    {
        const auto store = UserDefaults::suite(suite);
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(preferences.save(*store));
        // Saving alone may leave the file write for later, so this has to succeed before the file
        // is looked for.
        ASSERT_TRUE(store->synchronize());
    }

    const auto file = preferencesDirectory() / (suite + ".json");
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto reread = UserDefaults::persisted(suite, file);  // a fresh store that reads the file
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(WorkspacePreferences(*reread), preferences);
}

TEST(WorkspacePreferencesTest, SavingIsOneWriteOfTheSuiteFileOffTheMainThread) {
    testing::TemporaryDirectory home;
    const auto file = home.path() / "com.varnel.app.workspace.2.json";
    ManualExecutor executor;
    ManualBackgroundExecutor background;
    // Installed before the store is created, so that background work waits in the manual executor
    // until the test runs it.
    ScopedBackgroundExecutor installed(background);
    const auto store = UserDefaults::persisted("com.varnel.app.workspace.2", file);
    ASSERT_NE(store, nullptr);

    WorkspacePreferences preferences;
    preferences.panelEdge = PanelEdge::left;
    ASSERT_TRUE(preferences.save(*store));
    // The two executors are run one after the other to tell the steps apart: after the main turn
    // the write count is still 0, and the single background task then raises it to 1.
    executor.runUntilIdle();                   // the turn ends
    EXPECT_EQ(store->writeCount(), 0u);        // nothing written on the main thread
    EXPECT_EQ(background.runAll(), 1u);        // one write for the six keys
    EXPECT_EQ(store->writeCount(), 1u);
    EXPECT_EQ(WorkspacePreferences(*UserDefaults::persisted("com.varnel.app.workspace.2", file)), preferences);
}

TEST(WorkspaceInstancePreferencesTest, SeedsANewStoreOnceWithTheTenKeys) {
    const auto source = UserDefaults::inMemory();
    source->set("disabledDocumentGroups", Json::array({"pdf"}));
    source->set("panelFraction", 0.4);
    source->set("documentColumns", 2);
    // Copied as it stands: the target receives excel, not the tables group that reading the
    // preferences would make of it.
    source->set("collapsedDocumentGroups", Json::array({"excel"}));
    source->set("panelDisplayUUID", "37D8832A-2D66-02CA-B9F7-8F30A301B230");
    source->set("selectedSavedSetID", "not copied");
    source->set("unrelated", 1);

    const auto target = UserDefaults::inMemory("com.varnel.app.workspace.3");
    target->set("windowColumns", 3);  // the source has none: left alone
    // Copies only the keys it knows and only those the source has, then sets the marker. The two
    // foreign keys stay behind, and the target's own windowColumns is not cleared.
    WorkspaceInstancePreferences::seed(*target, *source);
    EXPECT_EQ(target->stringArray("disabledDocumentGroups"), std::vector<std::string>{"pdf"});
    EXPECT_EQ(target->number("panelFraction"), 0.4);
    EXPECT_EQ(target->integer("documentColumns"), 2);
    EXPECT_EQ(target->integer("windowColumns"), 3);
    EXPECT_EQ(target->stringArray("collapsedDocumentGroups"), std::vector<std::string>{"excel"});
    EXPECT_EQ(target->string("panelDisplayUUID"), "37D8832A-2D66-02CA-B9F7-8F30A301B230");
    EXPECT_FALSE(target->contains("selectedSavedSetID"));
    EXPECT_FALSE(target->contains("unrelated"));
    EXPECT_EQ(target->boolean("workspaceProfileInitialized"), true);

    // Seeded once in its life: later changes of the source do not reach it.
    source->set("panelFraction", 0.2);
    // The marker set by the first call makes this one do nothing, so the width stays at 0.4
    // although the source now has 0.2.
    WorkspaceInstancePreferences::seed(*target, *source);
    EXPECT_EQ(target->number("panelFraction"), 0.4);
}

TEST(WorkspaceInstancePreferencesTest, AMarkedStoreCopiesNothingEvenWhenEmpty) {
    const auto source = UserDefaults::inMemory();
    source->set("panelEdge", "left");
    const auto target = UserDefaults::inMemory("com.varnel.app.workspace.2");
    // The marker alone decides, not whether the store holds any settings. The source's panelEdge
    // must therefore not appear, and the marker remains the only key.
    target->set("workspaceProfileInitialized", true);
    WorkspaceInstancePreferences::seed(*target, *source);
    EXPECT_EQ(target->keys(), std::vector<std::string>{"workspaceProfileInitialized"});
}

}  // namespace
}  // namespace zorlan
