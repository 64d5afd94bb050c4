/*
 * Runs one set of cases against both the real panel window and its simulated double, so that tests
 * using the double can rely on what it does, then checks the title bar that only the real window
 * has. PanelKind hides how a panel of each type is made and how its buttons are pressed. A
 * RecordingDelegate notes the window's callbacks in order; a test empties it with take(), acts,
 * and compares what came next.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "OwnWindowWorld.hpp"
#include "Support/SimulatedWorkspacePanel.hpp"
#include "ZorlanUI/Kit/PanelWindow.hpp"

namespace zorlan::ui {
namespace {

// What a panel instance heard from its window, in order; whether it lets the window close.
class RecordingDelegate final : public WorkspacePanelDelegate {
public:
    std::vector<std::string> heard;
    // Refuses by default, so a press of the close button leaves the panel up until a test says
    // otherwise.
    bool allowsClose = false;

    void windowDidMove() override { heard.push_back("move"); }
    void windowDidChangeScreen() override { heard.push_back("screen"); }
    bool windowShouldClose() override {
        heard.push_back("shouldClose");
        return allowsClose;
    }
    void windowDidBecomeKey() override { heard.push_back("key"); }
    void windowWillMiniaturize() override { heard.push_back("willMiniaturize"); }
    void windowDidMiniaturize() override { heard.push_back("didMiniaturize"); }
    void windowDidDeminiaturize() override { heard.push_back("didDeminiaturize"); }

    // Hands over the list and leaves an empty one, so the next take() holds only what was heard
    // since.
    std::vector<std::string> take() { return std::exchange(heard, {}); }
};

// How a test reaches each kind of panel window: the real one through its title-bar buttons, the double through its
// stand-ins for them.
template <typename Panel>
struct PanelKind;

template <>
struct PanelKind<PanelWindow> {
    // The argument is unused here; it is there so that the fixture can make either kind with the
    // same call.
    static std::unique_ptr<PanelWindow> make(mac::SimulatedMac&) { return std::make_unique<PanelWindow>(); }
    // The window hears of the press once Qt has delivered it.
    static void pressClose(PanelWindow& panel) {
        // click() does nothing on a disabled button, just as a press by the user would.
        button(panel, "window-close").click();
        testing::settle();
    }
    // No settle() here: the shared case reads isMiniaturized() straight after the press, so the
    // change must be complete on return.
    static void pressMinimize(PanelWindow& panel) { button(panel, "window-minimize").click(); }
    static QAbstractButton& button(PanelWindow& panel, const char* identifier) {
        return *testing::control<QAbstractButton>(*panel.qtWindow(), identifier);
    }
};

template <>
struct PanelKind<testing::SimulatedWorkspacePanel> {
    static std::unique_ptr<testing::SimulatedWorkspacePanel> make(mac::SimulatedMac& sim) {
        return std::make_unique<testing::SimulatedWorkspacePanel>(sim);
    }
    static void pressClose(testing::SimulatedWorkspacePanel& panel) { panel.pressCloseButton(); }
    // Stands in for the button, so the double's own miniaturize() has to ask permitsMiniaturize
    // for the shared case to pass.
    static void pressMinimize(testing::SimulatedWorkspacePanel& panel) { panel.miniaturize(); }
};

// The cases the panel tests rely on, run against the real window and the double alike.
template <typename Panel>
class WorkspacePanelContractTest : public OwnWindowWorld {
public:
    // Built from sim, which belongs to the base class and therefore exists before this member is
    // initialised.
    std::unique_ptr<Panel> panel = PanelKind<Panel>::make(sim);
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    WorkspacePanelContractTest() {
        panel->setDelegate(delegate);
        panel->setFrame({0, 0, 300, 900});
        // Drops what the first placement reported, so each case starts with an empty list.
        delegate->take();
    }
    std::uint32_t number() { return panel->windowNumber(); }
    // Counts in the order the simulated Mac lists its screens; at() throws for an index it does
    // not have.
    mac::ScreenRef screen(std::size_t index) { return sim.screens().screens().at(index); }
};

using PanelKinds = ::testing::Types<PanelWindow, testing::SimulatedWorkspacePanel>;
// Gives the two runs readable names in the test output, where GoogleTest would otherwise number
// the types.
class PanelKindNames {
public:
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, PanelWindow> ? "PanelWindow" : "SimulatedWorkspacePanel";
    }
};
TYPED_TEST_SUITE(WorkspacePanelContractTest, PanelKinds, PanelKindNames);

TYPED_TEST(WorkspacePanelContractTest, ConfiguringSetsTheLevelAndTitleTheWindowListShows) {
    WorkspacePanelConfiguration configuration;
    configuration.title = "Zorlan — Отчёты";
    // The fixture is a template here, so its members have to be reached through this->. Only the
    // title was set: the level and collection behaviour checked below come without the test asking
    // for them.
    this->panel->configure(configuration);
    EXPECT_EQ(this->sim.window(this->number()).layer, 3);
    EXPECT_EQ(this->sim.window(this->number()).title, "Zorlan — Отчёты");
    EXPECT_EQ(this->sim.ownWindows().style(this->number()).collectionBehavior, 0x24u);
    this->panel->setTitle("Zorlan");
    EXPECT_EQ(this->sim.window(this->number()).title, "Zorlan");
    EXPECT_EQ(this->sim.window(this->number()).ownerPID, OwnWindowWorld::own);
}

TYPED_TEST(WorkspacePanelContractTest, MovesAreHeardAtOnceWithTheChangeOfScreen) {
    auto& panel = *this->panel;
    EXPECT_EQ(panel.frame(), (mac::Rect{0, 0, 300, 900}));
    EXPECT_EQ(panel.screen(), this->screen(0));
    // From x = 0 to x = 1500 the panel crosses to the second screen, and the move to x = 20 below
    // brings it back. Each crossing is heard as a move followed by a change of screen.
    panel.setFrame({1500, 0, 300, 900});
    EXPECT_EQ(panel.screen(), this->screen(1));
    // Moved by the user or the system.
    this->sim.ownWindows().setFrame(this->number(), {20, 0, 300, 900});
    EXPECT_EQ(panel.frame(), (mac::Rect{20, 0, 300, 900}));
    // Compared with no settle() in between: the callbacks must have run inside the calls that
    // moved the window, including the move made behind the panel's back.
    EXPECT_EQ(this->delegate->take(), (std::vector<std::string>{"move", "screen", "move", "screen"}));
    panel.setFrame({20, 0, 300, 900});  // nowhere new
    EXPECT_TRUE(this->delegate->take().empty());
}

TYPED_TEST(WorkspacePanelContractTest, OrderingShowsItAndOnlyMakingItKeyMakesItKey) {
    auto& panel = *this->panel;
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.isOnActiveSpace());

    // Fully transparent and yet visible below: isVisible() tells whether the window is ordered in,
    // not whether anything can be seen.
    panel.setAlphaValue(0);
    panel.orderFrontRegardless();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.alphaValue(), 0.0);
    EXPECT_FALSE(this->sim.ownWindows().isKey(this->number()));
    EXPECT_EQ(this->sim.window(this->number()).spaces, std::vector<std::uint64_t>{101});

    panel.setAlphaValue(1);
    panel.makeKeyAndOrderFront();
    EXPECT_TRUE(this->sim.ownWindows().isKey(this->number()));
    // A single entry for the whole test so far, so ordering the panel front earlier told the
    // delegate nothing.
    EXPECT_EQ(this->delegate->take(), std::vector<std::string>{"key"});

    panel.orderFront();
    EXPECT_EQ(this->sim.raisedWindows().back(), this->number());

    // The display now shows space 102 while the panel stays on 101, where it was ordered in.
    this->sim.setCurrentSpace(1, 102);
    EXPECT_FALSE(panel.isOnActiveSpace());
}

TYPED_TEST(WorkspacePanelContractTest, ClosingHidesItAndKeepsItForLater) {
    auto& panel = *this->panel;
    panel.makeKeyAndOrderFront();
    // The delegate still refuses to close, yet the panel hides: a close() from the program is not
    // subject to that answer, unlike the button in the next case.
    panel.close();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(this->sim.ownWindows().isKey(this->number()));
    // Shows the same panel object again, so closing must not have destroyed its window.
    panel.makeKeyAndOrderFront();
    EXPECT_TRUE(panel.isVisible());
}

TYPED_TEST(WorkspacePanelContractTest, TheCloseButtonAsksTheDelegateFirst) {
    auto& panel = *this->panel;
    panel.makeKeyAndOrderFront();
    this->delegate->take();
    PanelKind<TypeParam>::pressClose(panel);
    EXPECT_TRUE(panel.isVisible());
    this->delegate->allowsClose = true;
    PanelKind<TypeParam>::pressClose(panel);
    EXPECT_FALSE(panel.isVisible());
    // Two entries for two presses: the delegate is asked each time, and the refusal is not
    // remembered.
    EXPECT_EQ(this->delegate->take(), (std::vector<std::string>{"shouldClose", "shouldClose"}));
}

TYPED_TEST(WorkspacePanelContractTest, MinimisingAsksPermissionAndRestoringRunsTheHookFirst) {
    auto& panel = *this->panel;
    panel.makeKeyAndOrderFront();
    this->delegate->take();
    bool permits = false;
    // Captures permits by reference, so setting it to true below changes the answer without a new
    // hook.
    panel.permitsMiniaturize = [&] { return permits; };
    PanelKind<TypeParam>::pressMinimize(panel);
    EXPECT_FALSE(panel.isMiniaturized());

    permits = true;
    PanelKind<TypeParam>::pressMinimize(panel);
    EXPECT_TRUE(panel.isMiniaturized());
    EXPECT_FALSE(panel.isVisible());

    // Restored while another desktop is shown: it comes back there.
    this->sim.setCurrentSpace(1, 102);
    // Writes into the delegate's list, so the hook's place among the callbacks can be checked.
    panel.beforeRestore = [&] { this->delegate->heard.push_back("beforeRestore"); };
    panel.deminiaturize();
    EXPECT_FALSE(panel.isMiniaturized());
    EXPECT_TRUE(panel.isOnActiveSpace());
    // The refused press left no trace. On the way back the hook runs before the window becomes
    // key, and didDeminiaturize comes last.
    EXPECT_EQ(this->delegate->take(), (std::vector<std::string>{"willMiniaturize", "didMiniaturize", "beforeRestore",
                                                                "key", "didDeminiaturize"}));
}

TYPED_TEST(WorkspacePanelContractTest, ButtonsAreEnabledUntilTheOwnerSaysOtherwise) {
    auto& panel = *this->panel;
    using Button = WorkspacePanel::Button;
    EXPECT_TRUE(panel.isButtonEnabled(Button::close));
    EXPECT_TRUE(panel.isButtonEnabled(Button::miniaturize));
    // Disabling one button must leave the other alone, which the last check confirms.
    panel.setButtonEnabled(Button::miniaturize, false);
    EXPECT_FALSE(panel.isButtonEnabled(Button::miniaturize));
    EXPECT_TRUE(panel.isButtonEnabled(Button::close));
}

// ---- The real window's own title bar ----

class PanelWindowTest : public OwnWindowWorld {
public:
    PanelWindow panel;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    PanelWindowTest() {
        panel.setDelegate(delegate);
        panel.configure(WorkspacePanelConfiguration{});
        panel.setFrame({40, 200, 240, 300});
        panel.makeKeyAndOrderFront();
        settle();
        // Forgets the callbacks from setting up, such as becoming key, so tests see only their
        // own.
        delegate->take();
    }
    QAbstractButton& button(const char* identifier) {
        return *testing::control<QAbstractButton>(*panel.qtWindow(), identifier);
    }
};

TEST_F(PanelWindowTest, DisabledButtonsDoNothingAndLookGrey) {
    using Button = WorkspacePanel::Button;
    // Taken before the buttons are disabled, since both pictures are compared further down.
    const QImage enabled = testing::screenshot(*panel.qtWindow(), "PanelWindow", "buttons-enabled");
    panel.setButtonEnabled(Button::close, false);
    panel.setButtonEnabled(Button::miniaturize, false);
    EXPECT_FALSE(button("window-close").isEnabled());
    testing::click(button("window-close"));
    testing::click(button("window-minimize"));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.isMiniaturized());
    // Nothing was heard at all: a disabled close button does not even ask the delegate.
    EXPECT_TRUE(delegate->take().empty());
    const QImage disabled = testing::screenshot(*panel.qtWindow(), "PanelWindow", "buttons-disabled");

    // The centres of the two circles: red and yellow while enabled, grey when not.
    const QColor closeOn = enabled.pixelColor(14, 14);
    // Sampled 20 pixels to the right of the first circle. Yellow is told from red by its green
    // value: above 150 here, below 120 there.
    const QColor minimizeOn = enabled.pixelColor(34, 14);
    EXPECT_GT(closeOn.red(), 200);
    EXPECT_LT(closeOn.green(), 120);
    EXPECT_GT(minimizeOn.red(), 200);
    EXPECT_GT(minimizeOn.green(), 150);
    EXPECT_LT(minimizeOn.blue(), 100);
    for (const QPoint centre : {QPoint(14, 14), QPoint(34, 14)}) {
        const QColor off = disabled.pixelColor(centre);
        // Equal red, green and blue make a grey, whatever its brightness.
        EXPECT_EQ(off.red(), off.green());
        EXPECT_EQ(off.green(), off.blue());
    }
    EXPECT_EQ(button("window-close").accessibleName(), "Закрыть");
    EXPECT_EQ(button("window-minimize").accessibleName(), "Свернуть");
}

TEST_F(PanelWindowTest, AButtonClickActsWithoutBringingTheProgramForward) {
    // Puts another program in front first; the click has to work while that program stays there,
    // as the last check confirms.
    sim.setFrontmostApplication(other);
    settle();
    delegate->allowsClose = true;
    testing::click(button("window-close"));
    settle();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(sim.workspace().frontmostApplication()->processIdentifier(), other);
}

TEST_F(PanelWindowTest, AQtCloseAsksTheDelegateAndAWindowManagersMinimiseAsksTheOwner) {
    // QWidget::close() returns false when the close event is refused, which is how the delegate's
    // answer gets back to the caller.
    EXPECT_FALSE(panel.qtWindow()->close());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(delegate->take(), std::vector<std::string>{"shouldClose"});

    panel.permitsMiniaturize = [] { return false; };
    // Changes the state directly on the Qt window, past the panel's own miniaturize(). The panel
    // has to notice it, ask permitsMiniaturize and undo the change, leaving no minimised flag
    // behind.
    panel.qtWindow()->setWindowState(Qt::WindowMinimized);
    settle();
    EXPECT_FALSE(panel.isMiniaturized());
    EXPECT_TRUE(panel.qtWindow()->isVisible());
    EXPECT_FALSE(panel.qtWindow()->windowState() & Qt::WindowMinimized);
}

TEST_F(PanelWindowTest, TheContentFillsTheWindowUnderTheButtons) {
    EXPECT_EQ(panel.contentArea().geometry(), QRect(0, 0, 240, 300));
    // The platform frame {40, 200, 240, 300} has its top at 200 + 300 = 500. Measured down from a
    // primary screen top of 900, that gives Qt's y of 400.
    EXPECT_EQ(panel.qtWindow()->geometry(), QRect(40, 400, 240, 300));
    EXPECT_TRUE(panel.qtWindow()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(panel.qtWindow()->windowFlags() & Qt::WindowStaysOnTopHint);
    // Casts sideways from the panel interface to the one that gives out the Qt window, the way
    // code holding only a WorkspacePanel can reach it. The cast gives null for a panel that does
    // not implement QtWindowAccess.
    EXPECT_EQ(dynamic_cast<QtWindowAccess*>(static_cast<WorkspacePanel*>(&panel))->qtWindow(), panel.qtWindow());
}

}  // namespace
}  // namespace zorlan::ui
