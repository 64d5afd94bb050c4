/*
 * Checks the settings content as data: `ModeSettings::general` turns facts, the outcome of the Mac
 * check and a target into a flat list of keyed items. `stripSettingsFacts` describes a running
 * strip with everything available, and a test changes just the facts it is about before building
 * the items. It then finds items by key, compares texts and enabled states, or operates the
 * controls and compares the recorded calls. The choice of section is checked separately through a
 * set of flags.
 */
#include "Zorlan/Modes/ModeSettings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {
namespace {

using ModeSettings::Item;

// Every call a control sends, as text.
struct ModeSettingsRecorder {
    std::vector<std::string> calls;

    // The callbacks capture this recorder, so it must outlive the use of the items built with
    // them; the tests declare it first for that. The gap is cast to an integer, so a fraction
    // would be cut off in the recorded text, and a width is recorded without its value.
    ModeSettings::Target target() {
        return ModeSettings::Target{
            .chooseStripDisplay = [this](std::uint32_t id) { calls.push_back("display " + std::to_string(id)); },
            .collect = [this] { calls.push_back("collect"); },
            .navigate = [this](int offset) { calls.push_back("navigate " + std::to_string(offset)); },
            .setNavigationShortcut =
                [this](StripNavigationShortcut value) {
                    // Enumerators are recorded by their number, so changing the enum's values
                    // changes the expected texts.
                    calls.push_back("shortcut " + std::to_string(static_cast<int>(value)));
                },
            .setSwipeFingers =
                [this](StripSwipeFingers value) { calls.push_back("swipe " + std::to_string(static_cast<int>(value))); },
            .setStripWidth = [this](const WidthPreference&) { calls.push_back("width"); },
            .setCentreMode =
                [this](CentreMode value) { calls.push_back("centre " + std::to_string(static_cast<int>(value))); },
            .setStripGap = [this](double gap) { calls.push_back("gap " + std::to_string(static_cast<int>(gap))); },
            .setAlwaysShowIndicator = [this](bool on) { calls.push_back(std::string("indicator ") + (on ? "1" : "0")); },
            .setGroupWindowsByType = [this](bool on) { calls.push_back(std::string("group ") + (on ? "1" : "0")); },
            .setDecoration =
                [this](bool border, bool dim) {
                    // Both flags travel in one call, border first: "decoration 01" would mean no
                    // border but dimming on.
                    calls.push_back(std::string("decoration ") + (border ? "1" : "0") + (dim ? "1" : "0"));
                },
            .setFillHeight = [this](bool on) { calls.push_back(std::string("fill ") + (on ? "1" : "0")); },
            .closeSettings = [this] { calls.push_back("close"); },
        };
    }
};

ModeSettings::Facts stripSettingsFacts() {
    ModeSettings::Facts facts;
    facts.mode = WorkspaceMode::strip;
    // Refers to the second entry of `screens` below by its display number, not by its position.
    facts.stripDisplayID = 2;
    facts.stripScopeDescription = "Экран 2 · стол 1";
    facts.stripSessionCount = 3;
    facts.status = "Готово";
    facts.running = facts.stripRunning = true;
    facts.controls.windowCount = 5;
    // Counted from zero, so with five windows it is shown as "Окно 1 из 5".
    facts.controls.selectedIndex = 0;
    facts.controls.arrangementAvailable = true;
    facts.screens = {{"Встроенный дисплей", 1}, {"Монитор", 2}};
    return facts;
}

// Returns a pointer into the given vector, so the vector must stay alive and unchanged while it is
// used. A missing key gives null, which the tests use to show that an item is absent.
const Item* settingsItemAt(const std::vector<Item>& items, const std::string& key) {
    for (const auto& item : items)
        if (item.key == key) return &item;
    return nullptr;
}

// Keeps the order of the items, so one comparison covers both which items are there and their
// sequence.
std::vector<std::string> settingsKeys(const std::vector<Item>& items) {
    std::vector<std::string> keys;
    for (const auto& item : items) keys.push_back(item.key);
    return keys;
}

TEST(ModeSettingsSectionsTest, ThePickerNumbersTheFlagsAndChoosingClearsTheOthers) {
    const auto picker = ModeSettings::sectionPicker();
    // The numbers identify sections and are not positions: "Раскладка" stands second but has the
    // number 3.
    std::vector<std::pair<std::string, int>> segments;
    for (const auto& choice : picker) segments.emplace_back(choice.label, choice.value);
    EXPECT_EQ(segments, (std::vector<std::pair<std::string, int>>{
                            {"Общие", 0}, {"Раскладка", 3}, {"Окна", 1}, {"Справка", 4}, {"Аккаунт", 2}}));

    ModeSettings::SectionFlags flags;
    EXPECT_EQ(flags.number(), 0);
    // Set directly, without `choose`, so the next choice has to clear a flag it did not set
    // itself.
    flags.help = true;  // as the host opens the pending help
    EXPECT_EQ(flags.shown(), ModeSettings::Section::help);
    flags.choose(3);
    EXPECT_TRUE(flags.arrangement && !flags.help && !flags.account && !flags.windowRules);
    flags.choose(0);
    // The general section has no flag of its own; it is what shows when the others are all off.
    EXPECT_EQ(flags, ModeSettings::SectionFlags{});
    flags.choose(2);
    EXPECT_EQ(flags.number(), 2);
    flags.choose(17);
    EXPECT_EQ(flags, ModeSettings::SectionFlags{}) << "a number of no section shows the general one";
}

TEST(ModeSettingsGeneralTest, StripModeShowsEveryItemInOrder) {
    ModeSettingsRecorder recorder;
    // An empty list is an answer, meaning the check found nothing, and gives the verdict under
    // "3b". An empty optional means no answer and gives no verdict.
    const auto items =
        ModeSettings::general(stripSettingsFacts(), std::vector<StripMacSetup::Issue>{}, recorder.target());
    EXPECT_EQ(settingsKeys(items),
              (std::vector<std::string>{"1",  "2",  "3a", "3b", "3c", "3d", "4",  "5",  "6a", "6b", "6c", "7",
                                        "8",  "9",  "10", "11", "12", "13", "14", "15", "16", "17", "18", "19",
                                        "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31",
                                        "32", "33", "34", "35", "36", "37", "38", "39", "40", "41"}));

    struct Case {
        const char* key;
        const char* text;
        const char* identifier;
    };
    // The 12-point gap and the ⌃⌥⌘ modifiers are not set by the facts helper; they are the
    // defaults of `Facts`, so a changed default shows up here.
    const Case cases[] = {
        {"3b", "Помех для Ленты не найдено.", ""},
        {"3c", "Проверить ещё раз", "strip-mac-setup"},
        {"6a", "Экран Ленты", "strip-display"},
        {"6b", "Экран 2 · стол 1", "strip-workspace"},
        {"6c",
         "Раскладки сохраняются автоматически. Лент в текущем сеансе: 3. Управление клавиатурой и жестами относится к "
         "экрану под указателем.",
         ""},
        {"7", "Разместить окна", "strip-collect"},
        {"9", "Из любого приложения: ⌃⌥⌘ ← / →. Все сочетания — в разделе «Справка».", ""},
        {"10", "Готово", "strip-status"},
        {"11", "Окно 1 из 5", "strip-selection"},
        {"14", "Клавиши-модификаторы Ленты", "strip-navigation-shortcut"},
        {"18", "Горизонтальный свайп", "strip-swipe-fingers"},
        {"24", "Положение выбранного окна", "strip-centre-mode"},
        {"25", "Зазор между окнами: 12 пт", "strip-gap"},
        {"29", "Всегда показывать индикатор", "strip-always-show-indicator"},
        {"30", "Группировать окна по типам", "strip-group-windows-by-type"},
        {"36", "Рамка вокруг выбранного окна", "strip-focus-border"},
        {"37", "Затемнять остальные окна", "strip-dim-inactive"},
        {"38", "Окна на всю высоту экрана", "strip-fill-height"},
    };
    for (const auto& [key, text, identifier] : cases) {
        const Item* item = settingsItemAt(items, key);
        // Stops the test on a missing key before the null pointer would be used.
        ASSERT_TRUE(item) << key;
        EXPECT_EQ(item->text, text) << key;
        EXPECT_EQ(item->identifier, identifier) << key;
        EXPECT_TRUE(item->enabled) << key;
    }
    const Item& screens = *settingsItemAt(items, "6a");
    ASSERT_EQ(screens.choices.size(), 2u) << "no waiting row once a display is chosen";
    EXPECT_EQ(screens.choices[1].label, "Монитор");
    // `selected` holds the value of a choice, here display number 2, while its position in the
    // list is 1.
    EXPECT_EQ(screens.selected, 2);
    const Item& navigation = *settingsItemAt(items, "8");
    // The two navigation buttons are children of one item, so they have no keys of their own in
    // the flat list.
    ASSERT_EQ(navigation.children.size(), 2u);
    EXPECT_EQ(navigation.children[0].text, "Предыдущее");
    EXPECT_EQ(navigation.children[0].identifier, "") << "the navigation buttons carry no identifier";
    EXPECT_EQ(navigation.children[1].symbol, "arrow.right");
}

TEST(ModeSettingsGeneralTest, PanelModeDropsTheStripGroupsAndDisablesTheGap) {
    ModeSettingsRecorder recorder;
    auto facts = stripSettingsFacts();
    facts.mode = WorkspaceMode::panel;
    // The braces make an empty optional, so here the Mac check has not answered yet.
    const auto items = ModeSettings::general(facts, {}, recorder.target());
    for (const char* gone : {"3a", "3b", "3c", "3d", "6a", "6b", "6c"}) EXPECT_FALSE(settingsItemAt(items, gone)) << gone;
    // Item 4 stays in panel mode, where it offers to try the strip.
    ASSERT_TRUE(settingsItemAt(items, "4"));
    EXPECT_EQ(settingsItemAt(items, "4")->text, "Попробовать ленту");
    ASSERT_TRUE(settingsItemAt(items, "5"));
    const Item& gap = *settingsItemAt(items, "25");
    EXPECT_FALSE(gap.enabled);
    // Steps the disabled item directly: nothing may be sent, so the block must lie in the callback
    // itself and not just in the enabled state.
    gap.step(1);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(ModeSettingsGeneralTest, TheMacCheckShowsOneWarningPerIssueInOrderAndNoVerdictBeforeItsAnswer) {
    ModeSettingsRecorder recorder;
    // Each issue has an identifier and a text; only the text is expected in the warning.
    const std::vector<StripMacSetup::Issue> issues{
        {"com.amethyst.Amethyst", "Amethyst"}, {"stage-manager", "Stage Manager"}, {"spans-displays", "Дисплеи"}};
    const auto items = ModeSettings::general(stripSettingsFacts(), issues, recorder.target());
    EXPECT_FALSE(settingsItemAt(items, "3b"));
    // Warnings have keys beginning "3b-", so the search for plain "3b" above finds just the
    // verdict that nothing was found. Collecting them in list order also checks their sequence.
    std::vector<std::string> warnings;
    for (const auto& item : items)
        if (item.key.starts_with("3b-")) {
            EXPECT_EQ(item.symbol, "exclamationmark.triangle");
            warnings.push_back(item.text);
        }
    EXPECT_EQ(warnings, (std::vector<std::string>{"Amethyst", "Stage Manager", "Дисплеи"}));

    const auto unanswered = ModeSettings::general(stripSettingsFacts(), std::nullopt, recorder.target());
    // The prefix "3b" covers both the verdict and the warnings, so neither may appear before the
    // check answers.
    for (const auto& item : unanswered) EXPECT_FALSE(item.key.starts_with("3b")) << item.key;
    EXPECT_TRUE(settingsItemAt(unanswered, "3a") && settingsItemAt(unanswered, "3c")) << "the heading and the button";
}

TEST(ModeSettingsGeneralTest, NotesAndDisabledStatesFollowTheFacts) {
    ModeSettingsRecorder recorder;
    // Each case changes one fact and lists the items that become disabled. Being busy or
    // terminating disables all six, while a strip switched off blocks only placing windows and a
    // missing arrangement only navigation.
    struct Case {
        const char* name;
        void (*change)(ModeSettings::Facts&);
        std::vector<std::string> disabled;  // of 6a, 7, 8, 25, 30, 38
        // Null means the usual note in `saved` is expected.
        const char* persistenceNote;
    };
    const std::string saved =
        "Раскладки сохраняются автоматически. Лент в текущем сеансе: 3. Управление клавиатурой и жестами относится к "
        "экрану под указателем.";
    const Case cases[] = {
        {"no display", [](ModeSettings::Facts& f) { f.stripDisplayID.reset(); }, {"6a"},
         "Ожидаем обычный рабочий стол. Сохранённые раскладки остаются на месте."},
        {"no saving", [](ModeSettings::Facts& f) { f.stripPersistenceAvailable = false; }, {},
         "Сохранение раскладок недоступно. Текущие ленты продолжают работать; прежний файл не перезаписывается."},
        {"busy", [](ModeSettings::Facts& f) { f.controls.isBusy = true; }, {"6a", "7", "8", "25", "30", "38"},
         nullptr},
        {"terminating", [](ModeSettings::Facts& f) { f.terminating = true; }, {"6a", "7", "8", "25", "30", "38"},
         nullptr},
        {"strip off", [](ModeSettings::Facts& f) { f.stripWorkspaceEnabled = false; }, {"7"}, nullptr},
        {"no arrangement", [](ModeSettings::Facts& f) { f.controls.arrangementAvailable = false; }, {"8"}, nullptr},
    };
    for (const auto& [name, change, disabled, note] : cases) {
        // Fresh facts for each case, so one change does not carry over into the next.
        auto facts = stripSettingsFacts();
        change(facts);
        const auto items = ModeSettings::general(facts, {}, recorder.target());
        // Filled in the order of the keys below; `disabled` must list them in that same order,
        // because vectors compare by position.
        std::vector<std::string> found;
        for (const char* key : {"6a", "7", "8", "25", "30", "38"})
            if (!settingsItemAt(items, key)->enabled) found.push_back(key);
        EXPECT_EQ(found, disabled) << name;
        EXPECT_EQ(settingsItemAt(items, "6c")->text, note ? std::string(note) : saved) << name;
    }

    auto waiting = stripSettingsFacts();
    waiting.stripDisplayID.reset();
    const auto waitingItems = ModeSettings::general(waiting, {}, recorder.target());
    const Item& screens = *settingsItemAt(waitingItems, "6a");
    // The waiting row comes before the two displays and disappears once a display is chosen.
    ASSERT_EQ(screens.choices.size(), 3u);
    EXPECT_EQ(screens.choices[0].label, "Ожидаем рабочий стол…");
    // 0 is the value of the waiting row, used when no display is set.
    EXPECT_EQ(screens.selected, 0) << "the waiting row is the one shown";
}

TEST(ModeSettingsGeneralTest, TextsTakePlainNumbersAndTheChosenModifiers) {
    ModeSettingsRecorder recorder;
    auto facts = stripSettingsFacts();
    facts.controls.windowCount = 0;
    facts.navigationShortcut = StripNavigationShortcut::controlCommand;
    // A half point is shown as 12, not as 13 or with a decimal.
    facts.stripGap = 12.5;
    auto items = ModeSettings::general(facts, {}, recorder.target());
    EXPECT_FALSE(settingsItemAt(items, "11")) << "no window, no selection line";
    EXPECT_EQ(settingsItemAt(items, "9")->text, "Из любого приложения: ⌃⌘ ← / →. Все сочетания — в разделе «Справка».");
    EXPECT_EQ(settingsItemAt(items, "25")->text, "Зазор между окнами: 12 пт");

    facts.controls.windowCount = 1234;
    // The index is counted from zero and the text from one, so 999 becomes 1000. Four digits are
    // needed to show that no separator is inserted.
    facts.controls.selectedIndex = 999;
    items = ModeSettings::general(facts, {}, recorder.target());
    EXPECT_EQ(settingsItemAt(items, "11")->text, "Окно 1000 из 1234") << "no digit grouping";
}

TEST(ModeSettingsGeneralTest, EachControlCallsItsOneCoordinatorMethod) {
    ModeSettingsRecorder recorder;
    auto facts = stripSettingsFacts();
    // Turned on so that the two decoration switches start from different states and each must send
    // the other's current value.
    facts.focusBorder = true;
    const auto items = ModeSettings::general(facts, {}, recorder.target());
    settingsItemAt(items, "6a")->choose(2);  // the shown display: nothing
    settingsItemAt(items, "6a")->choose(1);
    settingsItemAt(items, "7")->press();
    settingsItemAt(items, "8")->children[0].press();
    settingsItemAt(items, "8")->children[1].press();
    // Choices are passed as the enumerator's number, the same form the picker's values have.
    settingsItemAt(items, "14")->choose(static_cast<int>(StripNavigationShortcut::controlCommand));
    settingsItemAt(items, "18")->choose(static_cast<int>(StripSwipeFingers::four));
    settingsItemAt(items, "24")->choose(static_cast<int>(CentreMode::free));
    // The argument is a direction, not an amount. Both steps start from the gap of 12 in the
    // facts, giving 16 and 8; the first step does not change these items, so the second does not
    // return to 12.
    settingsItemAt(items, "25")->step(1);
    settingsItemAt(items, "25")->step(-1);
    settingsItemAt(items, "29")->toggle(true);
    settingsItemAt(items, "30")->toggle(true);
    // With border on and dimming off in the facts, turning the border off sends "00". Turning
    // dimming on next sends "11", as the items still hold the border from the facts.
    settingsItemAt(items, "36")->toggle(false);
    settingsItemAt(items, "37")->toggle(true);
    settingsItemAt(items, "38")->toggle(true);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"display 1", "collect", "navigate -1", "navigate 1", "shortcut 1", "swipe 4",
                                        "centre 3", "gap 16", "gap 8", "indicator 1", "group 1", "decoration 00",
                                        "decoration 11", "fill 1"}));
}

TEST(ModeSettingsGeneralTest, TheGapStepperStaysWithinItsRange) {
    ModeSettingsRecorder recorder;
    struct Case {
        double gap;
        int direction;
        std::vector<std::string> calls;
    };
    // A step is 4 points, held between 0 and 40: 38 up would be 42 and becomes 40, and 2 down
    // would be -2 and becomes 0. At either end a step outward sends nothing. From 12.5 up the
    // recorder shows 16, the whole part of what was sent.
    const Case cases[] = {
        {40, 1, {}}, {0, -1, {}}, {38, 1, {"gap 40"}}, {2, -1, {"gap 0"}}, {12.5, 1, {"gap 16"}},
    };
    for (const auto& [gap, direction, calls] : cases) {
        // The recorder is shared by the cases, so the calls of the previous one are dropped first.
        recorder.calls.clear();
        auto facts = stripSettingsFacts();
        facts.stripGap = gap;
        const auto items = ModeSettings::general(facts, {}, recorder.target());
        const Item& stepper = *settingsItemAt(items, "25");
        // Just at the upper limit the step up is reported as unavailable; 38 still allows one,
        // although it is a shortened step.
        EXPECT_EQ(stepper.canStepUp, gap < 40) << gap;
        stepper.step(direction);
        EXPECT_EQ(recorder.calls, calls) << gap;
    }
}

}  // namespace
}  // namespace zorlan
