#pragma once

#include <QObject>

class QWidget;

namespace zorlan::ui {

// Whether the pointer is over `widget` now, by where the pointer really is (also when the widget's window is drawn
// inside a picture, as the stand-in desktop draws the program's windows).
bool pointerOver(const QWidget& widget);

// Tells when a pop-up (a menu, a combo box's list) of the program closes. A pop-up takes the pointer while it is
// open: the widget it opened over hears no leave, neither while the pointer goes elsewhere nor when the pop-up
// closes, so a widget with a hover look checks the pointer again then (pointerOver). Main thread only.
class PopUpClosings final : public QObject {
    Q_OBJECT

public:
    static PopUpClosings& instance();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PopUpClosings();
};

}  // namespace zorlan::ui
