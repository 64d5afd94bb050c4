#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "Support/ViewTestKit.hpp"
#include "ZorlanCore/OfficeDocument.hpp"

namespace zorlan::ui::testing {

using zorlan::testing::settle;

// A press and release where a person would click: the pointer there, and the click through the window, so the
// widget that takes the click is the one Qt finds under the point (controls that let the mouse through are skipped).
inline void clickThroughWindow(QWidget& widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* top = widget.window();
    QWindow* window = top->windowHandle();
    ASSERT_NE(window, nullptr) << "the widget's window is not shown";
    QCursor::setPos(widget.mapToGlobal(at));
    const QPoint inTop = widget.mapTo(top, at);
    QTest::mousePress(window, Qt::LeftButton, modifiers, inTop);
    QTest::mouseRelease(window, Qt::LeftButton, modifiers, inTop);
    settle();
}

inline void hover(QWidget& widget, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(&widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&widget, &leave);
    }
    settle();
}

// Whether `image` has a pixel within `tolerance` of `colour` (alpha ignored) inside `area`.
inline bool hasColour(const QImage& image, const QRect& area, QColor colour, int tolerance = 6) {
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= tolerance &&
                std::abs(pixel.green() - colour.green()) <= tolerance &&
                std::abs(pixel.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

inline OfficeDocument wordCard(std::uint64_t id, std::string title) {
    OfficeDocument card;
    card.id = id;
    card.windowID = static_cast<std::uint32_t>(100 + id);
    card.kind = OfficeKind::word;
    card.title = std::move(title);
    return card;
}

}  // namespace zorlan::ui::testing
