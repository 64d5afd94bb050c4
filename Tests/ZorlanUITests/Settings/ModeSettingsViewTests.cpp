/*
 * Drives the mode settings window, its pages, the mode picker, the header switch and the strip's
 * width controls over a simulated Mac. With the coordinator's world, tests press a control or set
 * one of the coordinator's values, let the turns run with pump() and read the widgets, the window
 * list or the coordinator. The picker and the switch are also tested without a coordinator, over a
 * target that writes requests down as text. Choices and answers often take effect on a later turn,
 * so several tests look once before the turn and once after it.
 */
#include "ZorlanUI/Settings/ModeSettingsView.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "Zorlan/Account/AccountController.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanCoreTests/AccountSessionFixtures.hpp"
#include "ZorlanTests/Modes/ModeCoordinatorWorld.hpp"
#include "ZorlanUITests/Settings/DefaultButtonLook.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"
#include "ZorlanUI/Settings/ModePickerView.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"
#include "ZorlanUI/Settings/StripHelpView.hpp"
#include "ZorlanUI/Settings/StripWidthControlsView.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::control;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

// The coordinator's world with the real views: its settings window, picker and switch, over an account controller
// that reaches a scripted service.
class ModeSettingsViewTest : public ModeCoordinatorWorld {
public:
    // The view factory and the views get this controller as a bare pointer, so it has to outlive
    // them.
    std::shared_ptr<AccountController> account;

    ModeSettingsViewTest() {
        AccountController::Dependencies dependencies;
        dependencies.configuration = AccountConfiguration{"https://account.example.test"};
        dependencies.store = std::make_shared<zorlan::testing::MemorySecretStore>();
        dependencies.transport = std::make_shared<zorlan::testing::ScriptedTransport>();
        account = AccountController::create(std::move(dependencies));
        views = std::make_shared<QtModeViewFactory>(account.get());
    }
    ~ModeSettingsViewTest() override {
        // `account` belongs to this class and goes before the coordinator in the base, so the
        // settings window, which points to it, is closed here first. The coordinator can be null:
        // one test resets it.
        if (coordinator) coordinator->closeSettings();
        settle();
    }

    // In this class settle() is the world's own member, which hides the testing function of that
    // name and runs just the executor. A test that needs Qt's events calls
    // zorlan::testing::settle() in full. The rounds are repeated so that work set off by one still
    // gets its turn.
    void pump() {
        for (int i = 0; i < 3; ++i) {
            executor.runUntilIdle();
            settle();
        }
    }
    // Needs an open settings window of the coordinator's own. EXPECT stands here because ASSERT
    // cannot be used in a function that returns a value.
    ModeSettingsWindow& window() {
        auto* own = dynamic_cast<ModeSettingsWindow*>(coordinator->settingsWindow().get());
        EXPECT_TRUE(own);
        return *own;
    }
    ModeSettingsView& view() { return window().content(); }
    // The whole "Общие" page, laid out at its full height for a picture.
    QImage generalPicture(const std::string& name) {
        // The width is fixed before the height is asked for, so the size hint is that of a page
        // 450 wide. The page keeps this fixed size after the picture.
        ModeSettingsGeneralView* general = view().general();
        EXPECT_TRUE(general);
        general->setFixedWidth(450);
        settle();
        general->setFixedHeight(general->sizeHint().height());
        settle();
        return screenshot(*general, "ModeSettings", name);
    }
};

TEST_F(ModeSettingsViewTest, TheFirstSwitchToTheStripOpensTheHelpInTheOwnWindowOnTheStripsDisplay) {
    started();
    coordinator->request(WorkspaceMode::strip, 101, false);
    pump();
    // Nobody called showSettings(): the request for the strip has opened the window by itself.
    ASSERT_TRUE(coordinator->settingsWindow());
    EXPECT_EQ(view().flags().shown(), ModeSettings::Section::help);
    EXPECT_FALSE(coordinator->openHelpNext());
    screenshot(window(), "ModeSettings", "window-strip-help");

    // 510 × 500 of content under the title bar, centred on display 1's visible frame, in the window list there.
    const mac::Rect frame = window().frame();
    // The frame includes the title bar: 500 of content and 28 of title make 528.
    EXPECT_EQ(frame.width, 510);
    EXPECT_EQ(frame.height, 528);
    const mac::Rect visible = sim.screens().screens().front()->visibleFrame;
    EXPECT_DOUBLE_EQ(frame.midX(), visible.midX());
    EXPECT_DOUBLE_EQ(frame.midY(), visible.midY());
    // The window list of the simulated Mac has to agree with the frame that the window reports of
    // itself.
    const auto& listed = sim.window(window().ownWindow().number());
    EXPECT_DOUBLE_EQ(listed.frame.x, frame.x);
    EXPECT_DOUBLE_EQ(listed.frame.width, 510);
    EXPECT_EQ(sim.ownWindows().style(window().ownWindow().number()).collectionBehavior,
              mac::kWindowCollectionManaged | mac::kWindowCollectionFullScreenNone);
    EXPECT_EQ(sim.ownWindows().style(window().ownWindow().number()).title, "Настройки Zorlan");

    // "Раскладка", then "Общие", clears every flag.
    view().picker()->segment(1)->click();
    EXPECT_EQ(view().flags().shown(), ModeSettings::Section::arrangement);
    // Choosing another section drops the help flag, so the help does not come back over it.
    EXPECT_FALSE(view().flags().help);
    view().picker()->segment(0)->click();
    // The general page has no flag of its own: it is what shows when none is set.
    EXPECT_EQ(view().flags(), ModeSettings::SectionFlags{});
    pump();
    screenshot(window(), "ModeSettings", "window-strip-general");
    generalPicture("general-strip");
    EXPECT_TRUE(control<QComboBox>(*view().general(), "strip-display"));
    EXPECT_TRUE(control<QWidget>(*view().general(), "strip-mac-setup"));
    EXPECT_TRUE(control<QWidget>(*view().general(), "strip-gap")->isEnabled());
}

// Return, «Готово» and the account section's own «Готово» close the window and the coordinator forgets it, on the
// next turn: the press that asked is delivered to its end first, its button and window still there.
TEST_F(ModeSettingsViewTest, DoneForgetsTheWindowOnceItsPressIsDelivered) {
    started();
    // In panel mode showSettings() opens the panel's settings and no window of the coordinator's,
    // so the mode is set to the strip first.
    coordinator->mode = WorkspaceMode::strip;
    // The account section has a second button with the same text as the window's, so the window's
    // own is ruled out by its pointer.
    const auto accountDone = [](ModeSettingsWindow& shown) -> QWidget* {
        for (auto* button : shown.content().findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Готово") && button != shown.content().doneButton()) return button;
        return nullptr;
    };
    struct Case {
        const char* name;
        bool accountSection;
        std::function<void(ModeSettingsWindow&)> press;
    };
    const std::vector<Case> cases{
        {"Return", false,
         [](ModeSettingsWindow& shown) {
             // Sent to the window itself, not to a focused control, so the window's handling of
             // Return is what is tested.
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(&shown, &press);
         }},
        {"«Готово»", false,
         [](ModeSettingsWindow& shown) { QTest::mouseClick(shown.content().doneButton(), Qt::LeftButton); }},
        {"the account section's «Готово»", true,
         [&](ModeSettingsWindow& shown) {
             QWidget* done = accountDone(shown);
             // Leaves just this function; the checks after the press then fail as well, since
             // nothing was pressed.
             ASSERT_NE(done, nullptr);
             QTest::mouseClick(done, Qt::LeftButton);
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        coordinator->showSettings(each.accountSection, false);
        pump();
        ModeSettingsWindow& shown = window();
        // Kept as a plain number, because the window is gone by the time its visibility is
        // checked.
        const std::uint32_t number = shown.ownWindow().number();
        EXPECT_TRUE(sim.ownWindows().isVisible(number));
        if (!each.accountSection) {
            auto* done = qobject_cast<QPushButton*>(shown.content().doneButton());
            ASSERT_NE(done, nullptr);
            EXPECT_EQ(zorlan::testing::defaultButtonLookFault(*done, "mode-settings"), "")
                << "drawn as every default button is";
        }
        // A weak hold, so that the test does not keep the window alive. When it expires, the last
        // owner has let go.
        const std::weak_ptr<SettingsWindow> held = coordinator->settingsWindow();
        each.press(shown);
        EXPECT_FALSE(held.expired()) << "the window went while its press was being delivered";
        // `shown` refers to a deleted window from here on and must not be used any more.
        zorlan::testing::settle();  // Qt's next turn: the world's own settle runs only the executor
        EXPECT_FALSE(coordinator->settingsWindow());
        EXPECT_TRUE(held.expired());
        EXPECT_FALSE(sim.ownWindows().isVisible(number));
    }
}

TEST_F(ModeSettingsViewTest, PanelModeShowsTheInstancesSettingsAndTheOwnViewLeavesOutTheStripGroups) {
    started();
    coordinator->showSettings(true, false);
    EXPECT_FALSE(coordinator->settingsWindow()) << "the panel's own settings window";
    ASSERT_TRUE(at(1).settingsWindow);
    EXPECT_EQ(*at(1).settingsSection, SettingsSection::account);

    // The header the panel embeds is the picker, the one its header embeds the switch.
    const auto* picker = dynamic_cast<const HostWidgetBuilder*>((*at(1).hostSettingsHeader).get());
    // The instance keeps both builders; the test borrows them and uses the picker's once more
    // after the coordinator has gone.
    const auto* modeSwitch = dynamic_cast<const HostWidgetBuilder*>((*at(1).hostModeSwitch).get());
    ASSERT_TRUE(picker && modeSwitch);
    // Made without a parent, so the unique_ptr is its owner.
    std::unique_ptr<QWidget> pickerWidget(picker->makeWidget(nullptr));
    EXPECT_TRUE(dynamic_cast<ModePickerView*>(pickerWidget.get()));
    std::unique_ptr<QWidget> switchWidget(modeSwitch->makeWidget(nullptr));
    // From here on `control` is the switch and hides the lookup function of that name.
    auto* control = dynamic_cast<ModeSwitchControl*>(switchWidget.get());
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->segment(WorkspaceMode::panel)->segment().selected);
    screenshot(*control, "ModeSettings", "header-switch-panel");

    // The mode is still the panel's. The view is made directly over the coordinator, which opens
    // no window of its own in this mode.
    ModeSettingsView own(coordinator, account.get(), {});
    own.show();
    pump();
    ASSERT_TRUE(own.general());
    // item() gives null for what the page leaves out. The gap, item 25, is treated otherwise: it
    // stays on the page and is disabled.
    for (const char* gone : {"3a", "3c", "6a", "6b"}) EXPECT_FALSE(own.general()->item(gone)) << gone;
    EXPECT_FALSE(own.general()->item("25")->isEnabled()) << "the gap belongs to a strip";
    screenshot(own, "ModeSettings", "view-panel-general");

    // Once the coordinator is gone the builders make empty views.
    coordinator.reset();
    // Runs what the coordinator left waiting. The check after it is that the builder makes no
    // picker any more.
    executor.runUntilIdle();
    std::unique_ptr<QWidget> empty(picker->makeWidget(nullptr));
    EXPECT_FALSE(dynamic_cast<ModePickerView*>(empty.get()));
}

TEST_F(ModeSettingsViewTest, OnlyAChangedShapeMakesTheGeneralWidgetsAnew) {
    started();
    coordinator->mode = WorkspaceMode::strip;
    ModeSettingsView own(coordinator, account.get(), {});
    own.show();
    pump();
    ModeSettingsGeneralView& general = *own.general();
    // The count so far; the steps below compare with it and not with a fixed number.
    const int builds = general.builds();
    QWidget* status = general.item("10");
    QWidget* collect = general.item("7");

    // Status, gap and controls change together before one pump(), and the page is made anew once
    // for all of them.
    coordinator->status = "Окна размещены";
    coordinator->stripGap = 12.5;
    StripRuntimeControls controls;
    controls.windowCount = 5;
    controls.arrangementAvailable = true;
    controls.isBusy = true;
    coordinator->stripControls = controls;
    pump();
    EXPECT_EQ(general.builds(), builds + 1) << "the selection line came";
    // The new build has replaced the widgets, so the pointers are taken again. From here on they
    // must stay the same while texts and states change.
    status = general.item("10");
    collect = general.item("7");
    coordinator->status = "Готово";
    controls.selectedIndex = 3;
    coordinator->stripControls = controls;
    pump();
    EXPECT_EQ(general.builds(), builds + 1) << "texts and states only";
    ASSERT_TRUE(general.item("11"));
    EXPECT_EQ(general.item("10"), status);
    EXPECT_EQ(general.item("7"), collect);
    EXPECT_EQ(static_cast<QLabel*>(status)->text(), "Готово");
    // The index counts from 0 and the text from 1: index 3 of 5 windows reads as window 4 of 5.
    EXPECT_EQ(static_cast<QLabel*>(general.item("11"))->text(), "Окно 4 из 5");
    EXPECT_FALSE(collect->isEnabled()) << "busy";
    // A gap of 12.5 is shown without its half point.
    EXPECT_EQ(general.item("25")->findChild<QLabel*>("text")->text(), "Зазор между окнами: 12 пт");

    // Given directly, without waiting for the Mac check. Each issue gets an item named "3b-" and
    // its identifier, such as "3b-spans-displays", in place of the single "3b" that says nothing
    // was found.
    own.setSetupIssues(std::vector<StripMacSetup::Issue>{
        {"stage-manager", "Stage Manager раскладывает окна сам."},
        {"spans-displays", "Мониторы с общими рабочими столами мешают Ленте."},
        {"com.amethyst.Amethyst", "Amethyst тоже управляет окнами."}});
    EXPECT_EQ(general.builds(), builds + 2);
    EXPECT_FALSE(general.item("3b"));
    EXPECT_TRUE(general.item("3b-spans-displays"));
    screenshot(own, "ModeSettings", "general-strip-issues-busy");
}

TEST_F(ModeSettingsViewTest, TheGapStepperStopsAtItsEnds) {
    started();
    coordinator->request(WorkspaceMode::strip, 101, false);
    pump();
    // The first switch to the strip has opened the help window; it is closed so that `own` is the
    // view left to test.
    coordinator->closeSettings();
    // The upper end of the range, where the increment button has to be disabled.
    coordinator->stripGap = 40;
    ModeSettingsView own(coordinator, account.get(), {});
    own.show();
    pump();
    auto* up = control<QToolButton>(own, "strip-gap-increment");
    ASSERT_TRUE(up);
    EXPECT_FALSE(up->isEnabled());
    // click() does nothing on a disabled button, so the gap stays at 40.
    up->click();
    pump();
    EXPECT_EQ(*coordinator->stripGap, 40);
    control<QToolButton>(own, "strip-gap-decrement")->click();
    pump();
    // One step down is 4 points: 40 becomes 36.
    EXPECT_EQ(*coordinator->stripGap, 36);
}

// Another desktop shown (or this one's keys changed) while the help is open: it lists the chords starting with the
// keys published now.
TEST_F(ModeSettingsViewTest, TheOpenHelpFollowsTheDesktopsModifierKeys) {
    started();
    coordinator->mode = WorkspaceMode::strip;
    ModeSettings::SectionFlags help;
    // Opens the view on the help from the start, with no press of the picker.
    help.help = true;
    ModeSettingsView own(coordinator, account.get(), help);
    own.show();
    pump();
    // Searches the help afresh on each call, so labels made anew are found too. An empty text
    // means that no help or no such label is there, and the comparison then fails.
    const auto firstChord = [&] {
        auto* shown = own.findChild<StripHelpView*>(QStringLiteral("strip-help"));
        if (!shown) return QString();
        for (QLabel* label : shown->findChildren<QLabel*>())
            if (label->text().endsWith(QStringLiteral(" ← / →"))) return label->text();
        return QString();
    };
    EXPECT_EQ(firstChord(), "⌃⌥⌘ ← / →");
    coordinator->navigationShortcut = StripNavigationShortcut::controlCommand;
    pump();
    EXPECT_EQ(firstChord(), "⌃⌘ ← / →");
    screenshot(own, "ModeSettings", "help-after-the-keys-changed");
    // Changed back as well, so that a help which took up just the first change would fail.
    coordinator->navigationShortcut = StripNavigationShortcut::controlOptionCommand;
    pump();
    EXPECT_EQ(firstChord(), "⌃⌥⌘ ← / →");
}

// The Mac check answers on a later turn; until then it says nothing, not that nothing was found.
TEST_F(ModeSettingsViewTest, TheMacCheckGivesNoVerdictBeforeItsAnswer) {
    started();
    coordinator->mode = WorkspaceMode::strip;
    ModeSettingsView own(coordinator, account.get(), {});
    own.show();
    // Not pump(): that would let the check's answer arrive. The view is laid out here with the
    // answer still outstanding.
    zorlan::testing::settleEvents();
    ASSERT_TRUE(own.general());
    // The neighbouring strip items are there already, so what is missing is the verdict and not
    // the group.
    EXPECT_TRUE(own.general()->item("3a"));
    EXPECT_TRUE(own.general()->item("3c"));
    EXPECT_FALSE(own.general()->item("3b")) << "«Помех для Ленты не найдено.» before the check answered";
    pump();
    ASSERT_TRUE(own.general()->item("3b")) << "this Mac has nothing in the strip's way";
    EXPECT_EQ(own.general()->item("3b")->findChild<QLabel*>("text")->text(), "Помех для Ленты не найдено.");
}

// On a Mac a scroll passing over a slider or a pop-up menu moves the page: the value under the pointer stays and no
// setting is written.
TEST_F(ModeSettingsViewTest, AScrollOverTheMenusAndSlidersMovesThePageAndChangesNoSetting) {
    started();
    coordinator->request(WorkspaceMode::strip, 101, false);
    pump();
    coordinator->closeSettings();
    ModeSettingsView own(coordinator, account.get(), {});
    own.show();
    pump();
    zorlan::testing::settle();  // laid out: the world's own settle runs only the executor
    // The published settings that the tried controls stand for, read afresh on each call: once
    // before the scrolls and once after all of them.
    const auto published = [&] {
        return std::tuple{*coordinator->navigationShortcut, *coordinator->stripDisplayID, *coordinator->glowStyle};
    };
    const auto before = published();
    QScrollBar* page = own.scrollArea()->verticalScrollBar();
    for (const char* identifier : {"strip-display", "strip-navigation-shortcut", "strip-glow-opacity-slider",
                                   "strip-glow-thickness-slider"}) {
        SCOPED_TRACE(identifier);
        QWidget* under = control(*own.general(), identifier);
        ASSERT_TRUE(under);
        // This moves the page by itself, so the position to compare with is read after it.
        own.scrollArea()->ensureWidgetVisible(under);
        zorlan::testing::settle();
        const int scrolled = page->value();
        // At the end of its range the page could not move on, and the check after the wheel would
        // prove nothing.
        ASSERT_LT(scrolled, page->maximum());
        zorlan::testing::wheel(*under);
        pump();
        EXPECT_GT(page->value(), scrolled) << "the page scrolls on";
        // The menus stand at their first entry before the scroll and have to stay there.
        if (auto* menu = qobject_cast<QComboBox*>(under)) {
            EXPECT_EQ(menu->currentIndex(), 0);
        }
        if (auto* slider = qobject_cast<QSlider*>(under)) {
            // The values the sliders begin with: 700 for the opacity one and 8 for the thickness
            // one.
            EXPECT_EQ(slider->value(), slider->objectName().contains("opacity") ? 700 : 8);
        }
    }
    EXPECT_EQ(published(), before);
}

// ---- The picker and the switch on their own ----

class ModePickerViewTest : public ::testing::Test {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    // Refers to `sim`, so it is declared after it and is taken down before it.
    mac::ScopedSystem installed{sim};
    std::vector<std::string> sent;

    // Writes a request as mode, desktop or "-" for none, and " settings" when the last argument is
    // true: "strip 102" or "strip - settings". The functions keep a pointer to the fixture and
    // write into `sent`.
    ModePicker::Target target() {
        return {
            .request =
                [this](WorkspaceMode mode, std::optional<std::uint64_t> space, bool opening) {
                    sent.push_back(std::string(toString(mode)) + " " + (space ? std::to_string(*space) : "-") +
                                   (opening ? " settings" : ""));
                },
            .setLaunchAtLogin = [this](bool on) { sent.push_back(on ? "login on" : "login off"); },
        };
    }
};

TEST_F(ModePickerViewTest, TheNoticeComesAndGoesAndAChoiceWaitsForTheNextTurn) {
    ModePickerView view(target(), {});
    view.setFixedWidth(420);
    view.show();
    settle();
    auto* notice = control<QWidget>(view, "workspace-mode-notice");
    // isVisibleTo() asks about the notice within the view, so the answer does not hang on the
    // window's own state.
    EXPECT_FALSE(notice->isVisibleTo(&view));
    ModePicker::Facts withNotice;
    withNotice.notice = "Не удалось запустить ленту на этом рабочем столе. Панель восстановлена.";
    view.present(withNotice);
    settle();
    EXPECT_TRUE(notice->isVisibleTo(&view));
    view.setFixedHeight(view.sizeHint().height());
    settle();
    screenshot(view, "ModeSettings", "picker-notice");
    // Facts are given as a whole: default ones carry no notice, so the old one goes away.
    view.present({});
    EXPECT_FALSE(notice->isVisibleTo(&view));

    // The request is put off to the executor's next turn. The picker goes on showing the panel,
    // because no new mode has been presented to it.
    view.picker()->segment(1)->click();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(view.picker()->current(), 0) << "the picker waits for the coordinator's mode";
    executor.runUntilIdle();
    EXPECT_EQ(sent, std::vector<std::string>{"strip - settings"});

    // During a switch the picker is disabled. While quitting it stays usable, unlike the header
    // switch, which is disabled then.
    ModePicker::Facts switching;
    switching.switching = true;
    view.present(switching);
    EXPECT_FALSE(view.picker()->isEnabled());
    ModePicker::Facts quitting;
    quitting.terminating = true;
    view.present(quitting);
    EXPECT_TRUE(view.picker()->isEnabled());

    control<QCheckBox>(view, "launch-at-login")->click();
    // Sent at once, without a turn of the executor, unlike the choice of a mode.
    EXPECT_EQ(sent.back(), "login on");
    EXPECT_FALSE(control<QCheckBox>(view, "launch-at-login")->isChecked()) << "it follows the published flag";
}

TEST_F(ModePickerViewTest, TheSwitchSendsOnlyTheOtherSegmentWithTheDesktopOfThePress) {
    std::optional<std::uint64_t> space = 102;
    // The desktop is read through a function, not given as a value, so the switch can ask for it
    // at the moment of the press. From here on `control` names the switch.
    ModeSwitchControl control(target(), {}, WorkspaceMode::panel, [&] { return space; });
    control.show();
    settle();
    screenshot(control, "ModeSettings", "switch");
    auto* strip = control.segment(WorkspaceMode::strip);
    auto* panel = control.segment(WorkspaceMode::panel);
    EXPECT_EQ(strip->objectName(), "header-mode-strip");
    EXPECT_EQ(panel->toolTip(), "Режим «Панель»");
    EXPECT_EQ(strip->toolTip(), "Переключить на «Лента»");
    EXPECT_TRUE(panel->segment().selected);
    EXPECT_EQ(control.accessibleName(), "Режим работы");

    // The panel's segment is the selected one already, so pressing it asks for nothing.
    panel->click();
    executor.runUntilIdle();
    EXPECT_TRUE(sent.empty());
    strip->click();
    // Changed between the press and the turn that sends it: the request still has to name 102, the
    // desktop of the press.
    space = 101;
    executor.runUntilIdle();
    EXPECT_EQ(sent, std::vector<std::string>{"strip 102"});

    ModePicker::Facts quitting;
    quitting.terminating = true;
    control.present(quitting);
    EXPECT_FALSE(control.isEnabled());
}

// ---- The width controls ----

TEST_F(ModePickerViewTest, TheWidthControlsTypeApplyAndFollowTheSelection) {
    std::vector<WidthPreference> applied;
    StripRuntimeControls none;
    // Without windows nothing can be resized: the presets and the field are disabled and the
    // footer says why.
    StripWidthControlsView view(none, [&](const WidthPreference& width) { applied.push_back(width); });
    view.setFixedWidth(420);
    view.show();
    settle();
    EXPECT_FALSE(control<QWidget>(view, "strip-width-33")->isEnabled());
    EXPECT_FALSE(control<QWidget>(view, "strip-width-points")->isEnabled());
    EXPECT_EQ(control<QLabel>(view, "strip-width-footer")->text(), "Разместите окна, чтобы изменить их ширину.");

    StripRuntimeControls controls;
    controls.windowCount = 3;
    controls.arrangementAvailable = true;
    controls.selection = StripWidthSelection{WindowToken{Uuid::random()}, 1280, true};
    view.present(controls);
    settle();
    // The text groups its digits with the separator of the user's locale, while the field shows
    // plain digits that can be edited.
    const QLocale locale;
    EXPECT_EQ(control<QLabel>(view, "strip-current-width")->text(),
              "Выбранное окно сейчас: 1" + locale.groupSeparator() + "280 пт");
    EXPECT_EQ(view.field()->text(), "1280");
    view.setFixedHeight(view.sizeHint().height());
    settle();
    screenshot(view, "ModeSettings", "widths");

    view.field()->setFocus();
    view.field()->selectAll();
    // A comma is taken as the decimal sign, so "640,5" gives 640.5 points.
    QTest::keyClicks(view.field(), "640,5");
    control<QPushButton>(view, "strip-width-apply")->click();
    // The field keeps its text after the button has applied it, so Return applies the same width
    // again and 640.5 is in the list twice. The 67 preset stands for the exact two thirds, not for
    // 0.67.
    QTest::keyClick(view.field(), Qt::Key_Return);
    control<QPushButton>(view, "strip-width-67")->click();
    EXPECT_EQ(applied, (std::vector{WidthPreference::points(640.5), WidthPreference::points(640.5),
                                    WidthPreference::fraction(2.0 / 3.0)}));

    // With a letter the text is no longer a number, and the button is disabled.
    QTest::keyClicks(view.field(), "x");
    EXPECT_FALSE(control<QPushButton>(view, "strip-width-apply")->isEnabled());
    // Another window's token and another width: what was left half typed belonged to the earlier
    // selection.
    controls.selection = StripWidthSelection{WindowToken{Uuid::random()}, 900, true};
    view.present(controls);
    EXPECT_EQ(view.field()->text(), "900") << "a new selection replaces what was typed";
}

}  // namespace
}  // namespace zorlan::ui
