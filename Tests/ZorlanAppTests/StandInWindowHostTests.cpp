#include "ZorlanApp/StandInWindowHost.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include <memory>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "StandInDesktop/StandInDesktop.hpp"
#include "Support/QtPump.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

// One display (1440 × 900, desktop 101) with the program active, drawn by a stand-in desktop with the host installed.
class StandInWindowHostTest : public ::testing::Test {
protected:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    std::unique_ptr<standin::StandInDesktop> desktop;
    std::unique_ptr<StandInWindowHost> host;

    void SetUp() override {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
        sim.addApplication(999, "com.zorlan.app", "Zorlan").setFrontmostApplication(999);
        desktop = std::make_unique<standin::StandInDesktop>(sim);
        desktop->resize(1000, 640);
        desktop->show();
        host = std::make_unique<StandInWindowHost>(*desktop);
    }

    void TearDown() override {
        host.reset();
        desktop.reset();
    }

    void showChanges() {
        executor.runUntilIdle();
        EXPECT_TRUE(testing::pumpUntil(executor, [&] { return !desktop->framePending(); }));
        testing::settle();
    }
};

TEST_F(StandInWindowHostTest, TheProgramsOwnWindowsAreDrawnInsideTheStandInWhileItIsInstalled) {
    auto panel = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(panel.get());
    layout->addWidget(new QLabel("Панель"));
    panel->setAutoFillBackground(true);
    mac::OwnWindowStyle style;
    style.title = "Zorlan";
    style.frame = {1100, 0, 340, 900};
    auto window = std::make_unique<ui::OwnWindow>(*panel, style);
    const std::uint32_t number = window->number();
    EXPECT_TRUE(window->isHosted());
    EXPECT_EQ(panel->property("zorlanWindowNumber").toUInt(), number) << "its input is known for the program's";

    window->makeKeyAndOrderFront();
    showChanges();
    ASSERT_NE(desktop->scene().proxyOf(number), nullptr);
    EXPECT_EQ(desktop->scene().shownWindowRect(number), QRectF(1100, 0, 340, 900)) << "at its platform frame";
    testing::screenshot(*desktop, "stand-in-host", "hosted-panel");

    window.reset();
    showChanges();
    EXPECT_EQ(desktop->scene().proxyOf(number), nullptr) << "a window that goes leaves the picture";

    host.reset();
    EXPECT_EQ(ui::OwnWindowHost::installed(), nullptr);
    auto later = std::make_unique<QWidget>();
    const ui::OwnWindow alone(*later, style);
    EXPECT_FALSE(alone.isHosted()) << "without the host a window is a top-level window of its own";
}

// A window sized by its content keeps the platform frame in step when the content grows: the stand-in draws it whole,
// its top left where it was.
TEST_F(StandInWindowHostTest, AWindowSizedByItsContentTakesItsNewSizeToThePlatform) {
    QWidget sheet;
    auto* layout = new QVBoxLayout(&sheet);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* note = new QLabel("Одна строка");
    note->setFixedSize(300, 100);
    layout->addWidget(note);
    sheet.adjustSize();
    mac::OwnWindowStyle style;
    style.frame = {200, 300, static_cast<double>(sheet.width()), static_cast<double>(sheet.height())};
    ui::OwnWindow window(sheet, style);
    window.makeKeyAndOrderFront();
    showChanges();
    const mac::Rect before = sim.ownWindows().frame(window.number());

    auto* more = new QLabel("И ещё одна");
    more->setFixedSize(300, 120);
    layout->addWidget(more);
    showChanges();
    const mac::Rect after = sim.ownWindows().frame(window.number());
    EXPECT_GT(after.height, before.height + 100);
    EXPECT_EQ(after.height, sheet.height());
    EXPECT_EQ(after.maxY(), before.maxY()) << "its top stays";
    EXPECT_EQ(after.x, before.x);
}

}  // namespace
}  // namespace zorlan
