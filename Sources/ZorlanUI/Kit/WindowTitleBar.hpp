#pragma once

#include <QWidget>

class QVBoxLayout;

#include <functional>

namespace zorlan::ui {

// The 28-point title bar the program's own titled windows draw at their top (they are frameless): the close button
// and a disabled minimise button as a Mac draws them, and the title centred. The close button runs `close`, the
// window's own close (a hosted window closes through its platform window, not through Qt). A press elsewhere on the bar is left to the window server, which moves the
// window by it: the bar carries the property `titleBarProperty` that the stand-in desktop looks for.
class WindowTitleBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 28;
    static constexpr const char* titleBarProperty = "zorlanTitleBar";

    // `objectPrefix` names the bar ("<prefix>-title-bar") and its close button ("<prefix>-close").
    WindowTitleBar(const QString& title, const QString& objectPrefix, std::function<void()> close, QWidget* parent);

    // Dresses a frameless titled window: the window's background under the bar too, and a margin-less column whose
    // first row is the bar. The window's content goes into the returned column.
    static QVBoxLayout* dress(QWidget& window, const QString& title, const QString& objectPrefix,
                              std::function<void()> close);
};

}  // namespace zorlan::ui
