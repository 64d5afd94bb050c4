/*
 * Builds a small window of the program and checks that one frame is reported alike by everything
 * that describes it. The sample fills the window's content area with ordinary Qt widgets. The test
 * then places and shows it, and compares the drawn picture, the simulated window list, Qt's
 * geometry and the accessibility attributes. The fixture supplies the simulated platform, so it
 * has to exist before the sample is made.
 */
#include <gtest/gtest.h>

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "OwnWindowWorld.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/PanelWindow.hpp"

namespace zorlan::ui {
namespace {

// A small panel-shaped window with a heading, a search field and three cards: the ground every view stands on —
// one of the program's own windows, drawn by Qt, where the platform's rules find it.
class SamplePanel {
public:
    PanelWindow window;

    SamplePanel() {
        WorkspacePanelConfiguration configuration;
        window.configure(configuration);
        auto* stack = new QVBoxLayout(&window.contentArea());
        // The layout covers the area under the title bar as well, so the top margin adds the bar's
        // height to keep the heading clear of it.
        stack->setContentsMargins(12, PanelWindow::titleBarHeight + 4, 12, 12);
        stack->setSpacing(8);
        auto* heading = new QLabel(QString::fromStdString(L("Документы")));
        QFont font = heading->font();
        font.setPixelSize(15);
        font.setBold(true);
        heading->setFont(font);
        stack->addWidget(heading);
        auto* search = new QLineEdit;
        search->setObjectName("document-search");
        search->setPlaceholderText(QString::fromStdString(L("Поиск")));
        stack->addWidget(search);
        for (const char* title : {"Отчёт за май.docx", "Бюджет.xlsx", "План.pptx"}) {
            auto* card = new QFrame;
            card->setFrameShape(QFrame::StyledPanel);
            card->setBackgroundRole(QPalette::Base);
            // A plain frame does not paint its background role by itself; without this the card
            // would show the window behind it.
            card->setAutoFillBackground(true);
            auto* row = new QVBoxLayout(card);
            row->setContentsMargins(10, 8, 10, 8);
            row->addWidget(new QLabel(QString::fromUtf8(title)));
            stack->addWidget(card);
        }
        // The stretch takes up the spare height, which keeps the cards at their natural size at
        // the top.
        stack->addStretch();
    }
};

class SamplePanelTest : public OwnWindowWorld {};

TEST_F(SamplePanelTest, TheSampleIsDrawnAndTheWindowListAndAccessibilityFindItAtItsFrame) {
    SamplePanel sample;
    // The frame is given by its lower left corner with y running upwards, so the window reaches
    // from 300 to 720. The list, Qt and accessibility count from the top, which is why they are
    // expected to say 180.
    sample.window.setFrame({24, 300, 260, 420});
    sample.window.makeKeyAndOrderFront();
    // Events must run before the picture and the lists are read, so that showing the window has
    // taken full effect.
    settle();

    const QImage picture = testing::screenshot(*sample.window.qtWindow(), "SamplePanel", "shown");
    EXPECT_EQ(picture.size(), QSize(260, 420));
    EXPECT_GT(picture.pixelColor(14, 14).red(), 200);  // the close button at the top left

    const std::uint32_t number = sample.window.windowNumber();
    const mac::Dictionary listed = row(number);
    EXPECT_EQ(listedFrame(number), (mac::Rect{24, 180, 260, 420}));  // 900 − (300 + 420) from the top
    EXPECT_EQ(listed.find(mac::kCGWindowLayer)->int64Value(), mac::kFloatingWindowLevel);
    EXPECT_EQ(listed.find(mac::kCGWindowOwnerPID)->int64Value(), own);
    EXPECT_EQ(listed.find(mac::kCGWindowIsOnscreen)->boolValue(), true);
    EXPECT_EQ(sim.window(number).spaces, std::vector<std::uint64_t>{101});
    EXPECT_EQ(sample.window.qtWindow()->geometry(), QRect(24, 180, 260, 420));

    const auto windows = accessibleWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(attribute(windows.front(), "AXTitle"), mac::Value("Zorlan"));
    EXPECT_EQ(mac::AXValueGetPoint(*attribute(windows.front(), "AXPosition").asAXValue()), (mac::Point{24, 180}));
    EXPECT_EQ(mac::AXValueGetSize(*attribute(windows.front(), "AXSize").asAXValue()), (mac::Size{260, 420}));
    // Asks the application's own element, not a window's, for its focused window; it must be the
    // same element that the window list returned.
    EXPECT_EQ(attribute(mac::AXUIElement{own, 0}, "AXFocusedWindow"), mac::Value(windows.front()));
}

}  // namespace
}  // namespace zorlan::ui
