/*
 * Turns a wheel event over a scroll area into a sideways scroll, by describing the visible part
 * and the content's width as a row and applying the origin that horizontalWheelOrigin returns for
 * it.
 */
#include "ZorlanUI/Sidebar/HorizontalMouseWheelObserver.hpp"

#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

#include "Zorlan/Controls/HorizontalWheelScroll.hpp"

namespace zorlan::ui {

HorizontalMouseWheelObserver::HorizontalMouseWheelObserver(QWidget* parent) : ScrollWheelWatcher(parent) {
    setObjectName(QStringLiteral("horizontal-wheel-observer"));
}

std::optional<mac::InputEvent> HorizontalMouseWheelObserver::receive(const mac::InputEvent& event) {
    QScrollArea* area = scrollEventTarget(*this, event);
    if (!area) return event;
    QScrollBar* bar = area->horizontalScrollBar();
    const HorizontalWheelRow row{
        .visibleMinX = static_cast<double>(bar->value()),
        .visibleWidth = static_cast<double>(area->viewport()->width()),
        .contentMinX = 0,
        .contentMaxX = static_cast<double>(area->widget()->width()),
        .lineScroll = static_cast<double>(bar->singleStep()),
    };
    const auto x = zorlan::horizontalWheelOrigin(event, row);
    if (!x) return event;
    // The scroll bar holds whole numbers, so the origin is rounded: 12.6 becomes 13. setValue()
    // also clamps it to the bar's range.
    bar->setValue(static_cast<int>(std::lround(*x)));
    return std::nullopt;
}

}  // namespace zorlan::ui
