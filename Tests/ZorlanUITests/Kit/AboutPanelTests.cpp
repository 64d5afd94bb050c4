#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>

#include "OwnWindowWorld.hpp"
#include "ZorlanUI/Kit/AboutPanel.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"

namespace zorlan::ui {
namespace {

using AboutPanelTest = OwnWindowWorld;

// The standard About panel is one of the program's own windows: centred on the main screen as the key window, with
// the name and version, until its close button closes it.
TEST_F(AboutPanelTest, IsAnOwnWindowWithNameAndVersionClosedByItsCloseButton) {
    AboutPanel panel(QStringLiteral("Zorlan"), QStringLiteral("1.2.3"));
    panel.present();
    settle();
    const std::uint32_t number = panel.ownWindow().number();
    EXPECT_TRUE(sim.ownWindows().isVisible(number));
    EXPECT_TRUE(sim.ownWindows().isKey(number));
    const mac::Rect frame = listedFrame(number);
    EXPECT_NEAR(frame.x + frame.width / 2, 720, 1) << "centred on the main screen";
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("about-name"))->text(), "Zorlan");
    EXPECT_TRUE(panel.findChild<QLabel*>(QStringLiteral("about-version"))->text().contains("1.2.3"));
    EXPECT_EQ(panel.windowModality(), Qt::NonModal);
    testing::screenshot(panel, "kit", "about-panel");

    auto* close = panel.findChild<QAbstractButton*>(QStringLiteral("about-close"));
    ASSERT_NE(close, nullptr);
    close->click();
    settle();
    EXPECT_FALSE(sim.ownWindows().isVisible(number));
    EXPECT_FALSE(panel.isVisible());
}

}  // namespace
}  // namespace zorlan::ui
