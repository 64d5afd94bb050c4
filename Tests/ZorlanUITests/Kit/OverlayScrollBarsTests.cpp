#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Kit/OverlayScrollBars.hpp"

namespace zorlan::ui {
namespace {

// A list taller than its area: the content keeps the area's whole width under a thin knob, and the bar has no
// arrows.
TEST(OverlayScrollBarsTest, TheBarLiesOverTheContentWithoutArrows) {
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useOverlayScrollBars(area);
    auto* content = new QWidget;
    content->setMinimumHeight(900);
    content->setAutoFillBackground(true);
    content->setPalette(QPalette(Qt::white));
    area.setWidget(content);
    area.resize(200, 300);
    area.show();
    zorlan::testing::settle();
    area.verticalScrollBar()->setValue(200);
    zorlan::testing::settle();
    zorlan::testing::screenshot(area, "kit", "overlay-scroll-bar");

    EXPECT_EQ(area.viewport()->width(), 200);
    EXPECT_EQ(content->width(), 200);
    QScrollBar& bar = *area.verticalScrollBar();
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.pageStep = bar.pageStep();
    option.rect = QRect(0, 0, bar.width(), 300);
    for (QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
        EXPECT_TRUE(bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar).isEmpty());
    const QRect knob = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    EXPECT_NEAR(knob.height(), 300 * 300 / 900, 2);  // a third of the length: a third of the content shows
    EXPECT_LE(bar.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &bar), 12);
}

}  // namespace
}  // namespace zorlan::ui
