/*
 * A proxy style over Fusion turns a scroll area's bars into arrowless overlay knobs, and one
 * shared instance serves each area passed in. The style hint makes the bars transient and the
 * metrics set their size. subControlRect works out where the knob lies from the bar's range, page
 * step and position. Painting and hit testing both ask it, so the knob drawn and the knob grabbed
 * stay in step when the geometry changes.
 */
#include "ZorlanUI/Kit/OverlayScrollBars.hpp"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>

#include "ZorlanUI/Kit/Colours.hpp"

namespace zorlan::ui {

namespace {

constexpr int overlayBarExtent = 11;  // the bar's breadth, the knob thinner within it
// Keeps the knob large enough to grab when the content is very long; a bar shorter than this gets
// a knob of its own length.
constexpr int overlayKnobMinimum = 24;

class OverlayScrollStyle final : public QProxyStyle {
public:
    // The one look whatever the host's style: Fusion underneath, whose transient bars the scroll areas lay over
    // their content.
    OverlayScrollStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // Answered before Fusion is asked, so the bars are transient whatever it would say;
        // without this the scroll area would set space aside for them.
        if (hint == SH_ScrollBar_Transient) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent) return overlayBarExtent;
        if (metric == PM_ScrollBarSliderMin) return overlayKnobMinimum;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // Other controls, and options that are not a slider's, keep Fusion's geometry.
        if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, part, widget);
        // No arrows: the knob runs the whole length.
        const QRect whole = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? whole.width() : whole.height();
        const int range = bar->maximum - bar->minimum;
        int knob = length;
        // The knob takes the page's share of the whole content: a bar 200 long with range 300 and
        // page step 100 gets 200 * 100 / 400 = 50. With range 9900 the share is 2, raised to 24.
        // With no range the knob fills the bar and nothing is divided. The 64-bit product cannot
        // overflow on long documents, and the inner min keeps clamp's lower bound from passing its
        // upper one.
        if (range > 0)
            knob = std::clamp(static_cast<int>(static_cast<qint64>(length) * bar->pageStep / (range + bar->pageStep)),
                              std::min(overlayKnobMinimum, length), length);
        // The knob travels only the length it leaves free: at position 150 of 0 to 300, a knob of
        // 50 in a bar of 200 starts at 75.
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - knob,
                                                  bar->upsideDown);
        const auto along = [&](int from, int size) {
            return horizontal ? QRect(whole.left() + from, whole.top(), size, whole.height())
                              : QRect(whole.left(), whole.top() + from, whole.width(), size);
        };
        // The two page areas and the knob tile the bar without gap or overlap: 0 to 75, 75 to 125
        // and 125 to 200 in that example.
        switch (part) {
            case SC_ScrollBarAddLine:
            case SC_ScrollBarSubLine:
                return {};
            case SC_ScrollBarSubPage:
                return along(0, start);
            case SC_ScrollBarAddPage:
                return along(start + knob, length - start - knob);
            case SC_ScrollBarSlider:
                return along(start, knob);
            case SC_ScrollBarGroove:
                return whole;
            default:
                return QProxyStyle::subControlRect(control, option, part, widget);
        }
    }

    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& point,
                                     const QWidget* widget) const override {
        if (control != CC_ScrollBar) return QProxyStyle::hitTestComplexControl(control, option, point, widget);
        // The knob answers over the bar's full breadth, not just the thinner shape painted. The
        // three areas do not overlap, so their order does not affect the result.
        for (SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
            if (subControlRect(control, option, part, widget).contains(point)) return part;
        return SC_None;
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // Only the knob: a rounded bar, thicker and darker while the pointer is on it or drags it.
        const bool active = bar->state & (State_MouseOver | State_Sunken);
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const double thickness = active ? 7 : 5;
        QRectF knob = subControlRect(control, option, SC_ScrollBarSlider, widget);
        // The outer edge stays put, so an active knob thickens from 5 to 7 inwards.
        knob = horizontal ? QRectF(knob.left() + 2, knob.bottom() + 1 - 2 - thickness, knob.width() - 4, thickness)
                          : QRectF(knob.right() + 1 - 2 - thickness, knob.top() + 2, thickness, knob.height() - 4);
        const bool dark = darkAppearance();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // The appearance is read at each paint, so a repaint is enough to pick up a change.
        painter->setBrush(dark ? QColor(255, 255, 255, active ? 150 : 110) : QColor(0, 0, 0, active ? 140 : 100));
        painter->drawRoundedRect(knob, thickness / 2, thickness / 2);
        painter->restore();
    }
};

QStyle& overlayScrollStyle() {
    // Made once and kept for the process's life: widgets only borrow a style.
    static QStyle* const style = new OverlayScrollStyle;
    return *style;
}

}  // namespace

void useOverlayScrollBars(QAbstractScrollArea& area) {
    QStyle& style = overlayScrollStyle();
    area.setStyle(&style);
    // A style set on a widget does not reach its children, so each bar is given it too. A bar put
    // in place of one of these later would need it again.
    area.verticalScrollBar()->setStyle(&style);
    area.horizontalScrollBar()->setStyle(&style);
}

}  // namespace zorlan::ui
