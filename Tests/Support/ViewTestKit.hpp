#pragma once

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <string>

#include "ZorlanFoundation/MainExecutor.hpp"

#ifndef ZORLAN_SCREENSHOT_DIR
#define ZORLAN_SCREENSHOT_DIR "screenshots"
#endif

namespace zorlan::testing {

// The control with this accessibility identifier (objectName) under `root`, root included; fails the test and
// answers null when there is none.
template <typename T = QWidget>
T* control(QWidget& root, const QString& identifier) {
    if (root.objectName() == identifier)
        if (auto* self = qobject_cast<T*>(&root)) return self;
    T* found = root.findChild<T*>(identifier);
    EXPECT_NE(found, nullptr) << "no control \"" << identifier.toStdString() << "\"";
    return found;
}

inline QString accessibleName(QWidget& widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

inline QString accessibleValue(QWidget& widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    return accessible ? accessible->text(QAccessible::Value) : QString();
}

// What a screen reader says activating the control does.
inline QString accessibleHint(QWidget& widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    return accessible ? accessible->text(QAccessible::Help) : QString();
}

inline bool accessibleSelected(QWidget& widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    return accessible && accessible->state().selected;
}

// The identifiers of the elements a screen reader finds directly inside the widget's own element.
inline QStringList accessibleChildren(QWidget& widget) {
    QStringList identifiers;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    if (!accessible) return identifiers;
    for (int i = 0; i < accessible->childCount(); ++i)
        if (QAccessibleInterface* child = accessible->child(i); child && child->object())
            identifiers << child->object()->objectName();
    return identifiers;
}

inline QAccessible::Role accessibleRole(QWidget& widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    return accessible ? accessible->role() : QAccessible::NoRole;
}

// Performs `action` (QAccessibleActionInterface::pressAction() and the like) as a screen reader does; false when the
// element does not offer it.
inline bool performAccessibleAction(QWidget& widget, const QString& action) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action)) return false;
    actions->doAction(action);
    return true;
}

// Lets Qt's posted events, layouts and deferred deletions settle, leaving the main executor's work for the test to
// run: for a check of what happens on which turn.
inline void settleEvents() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        // Deletions asked for outside an event loop (by work the test ran itself) wait for none to start.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Lets posted events, layouts, deferred deletions and the main executor's posted work settle before a check or a
// picture. The program's executor runs its work between Qt's events, so a view that redraws on the executor's
// coming turn (Kit/TurnRedraw) is drawn here in the same order as there; timers wait for the test to move time.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        if (MainExecutor::hasCurrent())
            if (auto* manual = dynamic_cast<ManualExecutor*>(&MainExecutor::current())) manual->runUntilIdle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline void click(QWidget& widget, Qt::MouseButton button = Qt::LeftButton, QPoint at = {}) {
    QTest::mouseClick(&widget, button, Qt::NoModifier, at.isNull() ? widget.rect().center() : at);
    settle();
}

// A mouse-wheel notch (`angle` in eighths of a degree, -120 one line down) over the middle of `widget`, delivered as
// the window system delivers one: what the widget turns away goes on to its parents.
inline void wheel(QWidget& widget, QPoint angle = {0, -120}) {
    const QPointF at = QRectF(widget.rect()).center();
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QSpontaneKeyEvent::setSpontaneous(&event);  // a sent event would stop at the widget
    qApp->notify(&widget, &event);
    settle();
}

// Takes a picture of `widget` as a person would see it, at one pixel per point, saves it as
// <screenshots>/<suite>/<name>.png for review and answers it for pixel and geometry checks.
inline QImage screenshot(QWidget& widget, const std::string& suite, const std::string& name) {
    settle();
    widget.ensurePolished();
    QPixmap picture = widget.grab();
    picture.setDevicePixelRatio(1);
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    const QString folder = QString(ZORLAN_SCREENSHOT_DIR) + "/" + QString::fromStdString(suite);
    QDir().mkpath(folder);
    const QString path = folder + "/" + QString::fromStdString(name) + ".png";
    EXPECT_TRUE(image.save(path)) << "could not write " << path.toStdString();
    return image;
}

}  // namespace zorlan::testing
