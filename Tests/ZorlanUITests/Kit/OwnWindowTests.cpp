/*
 * Checks that a Qt widget and a window on a simulated Mac stay in step through the adapter joining
 * them, whichever side moves first. A test acts through the adapter, the simulated platform or Qt
 * itself, then compares visibility, frame and key state on both sides, along with the order of the
 * reported events. Adapter frames count y upwards from the bottom of the 900-high primary screen,
 * while Qt and the window list count downwards from its top. Changes that travel through posted
 * work need settle() before they are checked; the rest are checked at once.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Accessibility.hpp"
#include "OwnWindowWorld.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"

namespace zorlan::ui {
namespace {

// The frame is in the platform's coordinates, so y is the height of the window's bottom edge above
// the bottom of the primary screen. Fields not set here keep the defaults of OwnWindowStyle.
mac::OwnWindowStyle styled(mac::Rect frame, int level = mac::kNormalWindowLevel, std::string title = "") {
    mac::OwnWindowStyle style;
    style.frame = frame;
    style.level = level;
    style.title = std::move(title);
    return style;
}

// A plain top-level widget with one child to click, which may refuse to close.
class Window final : public QWidget {
public:
    Window() {
        // Without a title bar or border the widget's geometry is the whole window, so it can be
        // compared with a platform frame directly.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        child = new QLabel("Образец", this);
        child->setGeometry(10, 10, 80, 20);
    }
    QLabel* child = nullptr;
    bool refusesToClose = false;

protected:
    // The answer given here decides what QWidget::close() returns: an ignored event makes it
    // return false and leaves the widget showing.
    void closeEvent(QCloseEvent* event) override {
        if (refusesToClose)
            event->ignore();
        else
            event->accept();
    }
};

// Members are destroyed in reverse order, so the order of declaration matters: the subscription
// goes first, then the vector its callback writes to, then the adapter, and last the widget the
// adapter was built on.
class OwnWindowTest : public OwnWindowWorld {
public:
    Window widget;
    std::unique_ptr<OwnWindow> adapter;
    std::vector<mac::OwnWindowEvent> heard;
    Subscription listening;

    // Must run before number() or any use of the adapter, which is null until then. Listening
    // starts once the adapter is built, so nothing reported during its construction lands in
    // heard.
    void make(const mac::OwnWindowStyle& style) {
        adapter = std::make_unique<OwnWindow>(widget, style);
        listening = adapter->observe([this](mac::OwnWindowEvent event) { heard.push_back(event); });
    }
    mac::OwnWindows& platform() { return sim.ownWindows(); }
    std::uint32_t number() const { return adapter->number(); }
    // Empties the record as it returns it, so each expectation covers only the events since the
    // previous take().
    std::vector<mac::OwnWindowEvent> take() { return std::exchange(heard, {}); }
};

using enum mac::OwnWindowEvent;

TEST_F(OwnWindowTest, TheWidgetTakesItsPlatformWindowsStyleAndFollowsWhatTheProgramAsks) {
    make(styled({100, 100, 200, 300}, mac::kFloatingWindowLevel, "Образец"));
    EXPECT_EQ(widget.geometry(), QRect(100, 500, 200, 300));  // 900 − (100 + 300) from the top
    EXPECT_EQ(widget.windowTitle(), "Образец");
    EXPECT_TRUE(widget.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(widget.isVisible());
    EXPECT_EQ(sim.window(number()).layer, mac::kFloatingWindowLevel);
    EXPECT_EQ(sim.window(number()).ownerPID, own);

    adapter->orderFront();
    settle();
    EXPECT_TRUE(widget.isVisible());
    EXPECT_TRUE(platform().isVisible(number()));
    EXPECT_FALSE(platform().isKey(number()));

    // Origin and size both change, which accounts for one didMove and one didResize in the list
    // below. A height of 900 from y 0 fills the screen, so Qt's y is 900 − (0 + 900) = 0.
    adapter->setFrame({0, 0, 250, 900});
    EXPECT_EQ(widget.geometry(), QRect(0, 0, 250, 900));
    adapter->setAlpha(0.5);
    // Qt keeps opacity in steps of 1/255, so 0.5 reads back as about 0.498.
    EXPECT_NEAR(widget.windowOpacity(), 0.5, 0.01);

    adapter->makeKeyAndOrderFront();
    settle();
    EXPECT_TRUE(platform().isKey(number()));
    EXPECT_TRUE(widget.windowHandle()->isActive());

    adapter->miniaturize();
    EXPECT_FALSE(widget.isVisible());
    EXPECT_TRUE(platform().isMiniaturized(number()));
    adapter->deminiaturize();
    EXPECT_TRUE(widget.isVisible());

    adapter->close();
    EXPECT_FALSE(widget.isVisible());
    EXPECT_FALSE(platform().isVisible(number()));
    settle();
    // Covers everything since make(). Ordering front and changing the alpha add no event. Key
    // status is lost between willMiniaturize and didMiniaturize, returns before didDeminiaturize,
    // and on closing is lost after willClose.
    EXPECT_EQ(take(), (std::vector<mac::OwnWindowEvent>{didMove, didResize, didBecomeKey, willMiniaturize, didResignKey,
                                                        didMiniaturize, didBecomeKey, didDeminiaturize, willClose,
                                                        didResignKey}));
}

TEST_F(OwnWindowTest, WhatHappensToThePlatformWindowReachesTheWidget) {
    make(styled({100, 100, 200, 300}));
    adapter->makeKeyAndOrderFront();
    settle();
    // Drops the events from becoming key, so that the list checked at the end holds only what the
    // platform side caused.
    take();

    // The user moves it on the desktop.
    sim.setWindowFrame(number(), {10, 20, 300, 400});
    // The simulator's frame is already measured from the top left, as Qt's is, so it arrives
    // unflipped, unlike one passed to the adapter's setFrame.
    EXPECT_EQ(widget.geometry(), QRect(10, 20, 300, 400));
    // Someone minimises it through Accessibility, and it comes back.
    ASSERT_EQ(sim.accessibility().setAttributeValue(sim.windowElement(number()), "AXMinimized", true),
              mac::AXError::success);
    EXPECT_FALSE(widget.isVisible());
    ASSERT_EQ(sim.accessibility().setAttributeValue(sim.windowElement(number()), "AXMinimized", false),
              mac::AXError::success);
    EXPECT_TRUE(widget.isVisible());
    // Another application comes forward and goes again.
    sim.setFrontmostApplication(other);
    // Leaving the front costs the window its key status and returning restores it without a new
    // request: these are the last didResignKey and didBecomeKey below.
    sim.setFrontmostApplication(own);
    settle();
    EXPECT_EQ(take(),
              (std::vector<mac::OwnWindowEvent>{didMove, didResize, willMiniaturize, didResignKey, didMiniaturize,
                                                didBecomeKey, didDeminiaturize, didResignKey, didBecomeKey}));
    EXPECT_TRUE(widget.windowHandle()->isActive());
}

TEST_F(OwnWindowTest, WhatHappensToTheWidgetInQtReachesThePlatform) {
    make(styled({100, 100, 200, 300}));
    widget.show();  // shown by Qt code: ordered in on the platform, onto the desktop shown
    settle();
    EXPECT_TRUE(platform().isVisible(number()));
    EXPECT_EQ(sim.window(number()).spaces, std::vector<std::uint64_t>{101});

    widget.setGeometry(50, 60, 200, 300);
    settle();
    // The same place in both systems: the platform's y is 900 − (60 + 300) = 540, while the window
    // list keeps Qt's 60.
    EXPECT_EQ(platform().frame(number()), (mac::Rect{50, 540, 200, 300}));
    EXPECT_EQ(listedFrame(number()), (mac::Rect{50, 60, 200, 300}));
    // The size stayed 200 × 300, so no didResize comes, and showing the widget reported nothing
    // either.
    EXPECT_EQ(take(), std::vector<mac::OwnWindowEvent>{didMove});

    widget.hide();
    EXPECT_FALSE(platform().isVisible(number()));
    widget.show();
    settle();
    EXPECT_TRUE(platform().isVisible(number()));

    widget.refusesToClose = true;
    EXPECT_FALSE(widget.close());
    EXPECT_TRUE(platform().isVisible(number()));
    widget.refusesToClose = false;
    EXPECT_TRUE(widget.close());
    EXPECT_FALSE(platform().isVisible(number()));
    // Hiding, showing again and the refused close report nothing; willClose comes only from the
    // close that went through.
    EXPECT_EQ(take(), std::vector<mac::OwnWindowEvent>{willClose});

    // The platform window outlives a close, so the same adapter can order it in again.
    adapter->orderFront();
    widget.setWindowState(Qt::WindowMinimized);  // as a window manager's minimise would
    settle();
    EXPECT_TRUE(platform().isMiniaturized(number()));
    EXPECT_FALSE(widget.isVisible());
    // The minimised state is held by the platform alone: the widget ends up hidden, with Qt's own
    // flag cleared.
    EXPECT_FALSE(widget.windowState() & Qt::WindowMinimized);
}

TEST_F(OwnWindowTest, AClickMakesTheWindowKeyAndBringsTheProgramForward) {
    make(styled({100, 100, 200, 300}));
    adapter->orderFront();
    sim.setFrontmostApplication(other);
    settle();
    ASSERT_FALSE(platform().isKey(number()));

    // The click lands on the child, so this also shows that a press inside a nested widget counts
    // as one on the window.
    testing::click(*widget.child);
    settle();
    EXPECT_EQ(sim.workspace().frontmostApplication()->processIdentifier(), own);
    EXPECT_TRUE(platform().isKey(number()));

    // A panel that never activates the program leaves the program and the key window as they are.
    Window panel;
    mac::OwnWindowStyle style = styled({400, 100, 200, 44});
    style.activatesOnClick = false;
    // Declared after panel so that it is destroyed before the widget it was built on.
    OwnWindow panelAdapter(panel, style);
    panelAdapter.orderFront();
    sim.setFrontmostApplication(other);
    testing::click(*panel.child);
    settle();
    EXPECT_EQ(sim.workspace().frontmostApplication()->processIdentifier(), other);
    EXPECT_FALSE(platform().isKey(panelAdapter.number()));
}

TEST_F(OwnWindowTest, TheWidgetsEchoOfAFrameIsNotToldBackToThePlatform) {
    make(styled({100, 100, 200, 300}));
    adapter->orderFront();
    settle();
    take();
    // A frame Qt cannot hold exactly: the widget rounds it, the platform keeps it as given.
    adapter->setFrame({10.4, 20.6, 200.2, 300});
    settle();
    EXPECT_EQ(widget.geometry(), QRect(10, 579, 200, 300));  // 900 − (20.6 + 300), rounded
    // Had the rounded geometry been written back, the frame would read {10, 21, 200, 300}, since
    // 900 − (579 + 300) = 21, and further events could follow the two expected below.
    EXPECT_EQ(platform().frame(number()), (mac::Rect{10.4, 20.6, 200.2, 300}));
    EXPECT_EQ(take(), (std::vector<mac::OwnWindowEvent>{didMove, didResize}));
}

TEST_F(OwnWindowTest, GoingAwayReleasesThePlatformWindow) {
    make(styled({100, 100, 200, 300}));
    adapter->orderFront();
    // Copied now because number() goes through the adapter, which is null after the reset.
    const auto made = number();
    adapter.reset();
    EXPECT_FALSE(platform().exists(made));
    EXPECT_TRUE(row(made).empty());
}

// A host that takes windows in when asked and records what it was given.
class RecordingHost final : public OwnWindowHost {
public:
    explicit RecordingHost(bool takes) : takes_(takes) {}
    // Records the request even when it refuses, so a test can tell being asked from being taken
    // in. The returned value is what decides isHosted().
    bool host(QWidget& window, std::uint32_t number) override {
        hosted.emplace_back(&window, number);
        return takes_;
    }
    void unhost(QWidget& window) override { unhosted.push_back(&window); }

    std::vector<std::pair<QWidget*, std::uint32_t>> hosted;
    std::vector<QWidget*> unhosted;

private:
    bool takes_;
};

TEST_F(OwnWindowTest, AHostTakesTheWindowInAndLeavesItsPlacementToItself) {
    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "taken in" : "refused");
        RecordingHost host(takes);
        OwnWindowHost::install(&host);
        Window hostedWidget;
        auto hostedOwn = std::make_unique<OwnWindow>(hostedWidget, styled({100, 100, 200, 300}));
        // The host is needed only while the adapter is constructed. Removing it here, ahead of the
        // first ASSERT, keeps an early return from leaving a pointer to a dead local installed.
        OwnWindowHost::install(nullptr);
        ASSERT_EQ(host.hosted.size(), 1u);
        EXPECT_EQ(host.hosted.front(), std::make_pair(static_cast<QWidget*>(&hostedWidget), hostedOwn->number()));
        EXPECT_EQ(hostedOwn->isHosted(), takes);

        hostedOwn->orderFront();
        EXPECT_TRUE(platform().isVisible(hostedOwn->number()));
        EXPECT_EQ(hostedWidget.isVisible(), !takes);  // a hosted widget is shown by its host
        hostedOwn.reset();
        // The unhost call arrives although no host is installed any more, so the adapter keeps to
        // the one that took it in. A host that refused is not called.
        EXPECT_EQ(host.unhosted.size(), takes ? 1u : 0u);
    }
}

}  // namespace
}  // namespace zorlan::ui

namespace zorlan::ui {
namespace {

// Reads through Accessibility as any client would.
std::optional<mac::Value> readAccessible(const mac::AXUIElement& element, const char* attribute) {
    mac::Value value;
    // Asks the current system rather than the fixture's sim by name, so it depends on the fixture
    // having installed sim first. Any error becomes nullopt.
    if (mac::System::current().accessibility().copyAttributeValue(element, attribute, &value) != mac::AXError::success)
        return std::nullopt;
    return value;
}

TEST_F(OwnWindowTest, AccessibilityShowsTheWindowsWidgetsAsTheyAreNow) {
    widget.child->setObjectName("sample-label");
    auto* bar = new QWidget(&widget);
    bar->setObjectName("tab-bar");
    bar->setGeometry(0, 40, 200, 30);
    auto* tab = new QWidget(bar);
    tab->setObjectName("saved-set-all");
    tab->setGeometry(5, 2, 50, 26);
    auto* hidden = new QWidget(&widget);
    hidden->setObjectName("hidden");
    // An explicit hide keeps this child hidden when its parent is shown, so it must be missing
    // from the identifiers below.
    hidden->hide();
    make(styled({100, 500, 300, 200}));
    platform().orderFront(number());
    settle();

    const auto windows = accessibleWindows();
    ASSERT_EQ(windows.size(), 1u);
    const auto children = readAccessible(windows.front(), "AXChildren");
    ASSERT_TRUE(children && children->asArray());
    // The window's window-server origin is (100, 900 − 700): the tab sits at (100 + 5, 200 + 40 + 2).
    std::vector<std::string> identifiers;
    for (const auto& child : *children->asArray()) {
        identifiers.push_back(*readAccessible(*child.asElement(), "AXIdentifier")->asString());
    }
    // Children come in the order they were created, which at(1) below relies on. The tab is absent
    // because it belongs to the bar, one level down.
    EXPECT_EQ(identifiers, (std::vector<std::string>{"sample-label", "tab-bar"}));
    const mac::AXUIElement barElement = *children->asArray()->at(1).asElement();
    const auto inner = readAccessible(barElement, "AXChildren");
    ASSERT_TRUE(inner && inner->asArray() && inner->asArray()->size() == 1);
    const mac::AXUIElement tabElement = *inner->asArray()->front().asElement();
    EXPECT_EQ(*readAccessible(tabElement, "AXIdentifier")->asString(), "saved-set-all");
    EXPECT_EQ(mac::AXValueGetPoint(*readAccessible(tabElement, "AXPosition")->asAXValue()), (mac::Point{105, 242}));
    EXPECT_EQ(mac::AXValueGetSize(*readAccessible(tabElement, "AXSize")->asAXValue()), (mac::Size{50, 26}));
    EXPECT_EQ(*readAccessible(tabElement, "AXParent")->asElement(), barElement);

    // Unchanged widgets keep their elements; a moved one is shown where it is now.
    EXPECT_EQ(*readAccessible(windows.front(), "AXChildren"), *children);
    // No settle() follows, so the position has to be worked out when it is read: x becomes 100 +
    // 60 = 160 and y stays 242. The walk starts again from the window, so the check holds whether
    // or not a moved widget keeps its element.
    tab->move(60, 2);
    const auto again = readAccessible(windows.front(), "AXChildren");
    const auto newBar = *again->asArray()->at(1).asElement();
    const auto newTab = *readAccessible(newBar, "AXChildren")->asArray()->front().asElement();
    EXPECT_EQ(mac::AXValueGetPoint(*readAccessible(newTab, "AXPosition")->asAXValue()), (mac::Point{160, 242}));
}

}  // namespace
}  // namespace zorlan::ui
