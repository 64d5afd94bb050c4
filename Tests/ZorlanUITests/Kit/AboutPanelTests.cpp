#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>

#include <algorithm>

#include "MacPlatform/Simulated/SimulatedWorldSnapshot.hpp"
#include "OwnWindowWorld.hpp"
#include "ZorlanUI/Kit/AboutPanel.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/WindowTitleBar.hpp"

namespace zorlan::ui {
namespace {

using AboutPanelTest = OwnWindowWorld;

// The standard About panel is one of the program's own windows: centred on the main screen as the key window, a
// title bar over the icon, the name, the version and the copyright line, and no empty space under them, until its
// close button closes it.
TEST_F(AboutPanelTest, IsAnOwnWindowWithNameVersionAndCopyrightClosedByItsCloseButton) {
    AboutPanel panel(QStringLiteral("Zorlan"), QStringLiteral("1.2.3"), QStringLiteral("© 2026 Zorlan"));
    panel.present();
    settle();
    const std::uint32_t number = panel.ownWindow().number();
    EXPECT_TRUE(sim.ownWindows().isVisible(number));
    EXPECT_TRUE(sim.ownWindows().isKey(number));
    const mac::Rect frame = listedFrame(number);
    EXPECT_NEAR(frame.x + frame.width / 2, 720, 1) << "centred on the main screen";
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("about-name"))->text(), "Zorlan");
    EXPECT_TRUE(panel.findChild<QLabel*>(QStringLiteral("about-version"))->text().contains("1.2.3"));
    auto* copyright = panel.findChild<QLabel*>(QStringLiteral("about-copyright"));
    ASSERT_NE(copyright, nullptr);
    EXPECT_EQ(copyright->text(), "© 2026 Zorlan");
    EXPECT_EQ(panel.windowModality(), Qt::NonModal);

    auto* bar = panel.findChild<QWidget*>(QStringLiteral("about-title-bar"));
    ASSERT_NE(bar, nullptr) << "a titled window";
    EXPECT_EQ(bar->geometry(), QRect(0, 0, panel.width(), WindowTitleBar::height));
    const int below = panel.height() - copyright->geometry().bottom() - 1;
    EXPECT_GE(below, 12);
    EXPECT_LE(below, 24) << "the copyright line is the panel's last, with only a margin under it";
    testing::screenshot(panel, "kit", "about-panel");

    auto* close = panel.findChild<QAbstractButton*>(QStringLiteral("about-close"));
    ASSERT_NE(close, nullptr);
    close->click();
    settle();
    EXPECT_FALSE(sim.ownWindows().isVisible(number));
    EXPECT_FALSE(panel.isVisible());
}

// Chosen from the status item's menu while another application is in front, the panel comes forward with the program
// active, in front of that application's window.
TEST_F(AboutPanelTest, ComesForwardWithTheProgramFromBehindAnotherApplication) {
    sim.setFrontmostApplication(other);
    settle();
    AboutPanel panel(QStringLiteral("Zorlan"), QStringLiteral("1.2.3"), QStringLiteral("© 2026 Zorlan"));
    sim.interactWithApplication(own);  // «О программе Zorlan» in the status item's menu
    panel.present();
    settle();
    const std::uint32_t number = panel.ownWindow().number();
    EXPECT_EQ(sim.worldSnapshot().frontmostPID, own);
    EXPECT_TRUE(sim.ownWindows().isKey(number));
    const auto windows = sim.worldSnapshot().windows;
    const auto at = [&](std::uint32_t wanted) {
        return std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.number == wanted; });
    };
    EXPECT_LT(at(number), at(7)) << "in front of the other application's window";
}

}  // namespace
}  // namespace zorlan::ui
