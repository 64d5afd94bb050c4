/*
 * Builds a window's title bar from two buttons and a label, and sets up a whole window around such
 * a bar. The static helper colours the window, gives it a column layout and puts a new bar in the
 * first row; Qt's parent links then own the widgets.
 */
#include "ZorlanUI/Kit/WindowTitleBar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/TitleBarButton.hpp"

namespace zorlan::ui {

WindowTitleBar::WindowTitleBar(const QString& title, const QString& objectPrefix, std::function<void()> close,
                               QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectPrefix + QStringLiteral("-title-bar"));
    setFixedHeight(height);
    setProperty(titleBarProperty, true);
    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(8, 0, 8, 0);
    bar->setSpacing(6);
    auto* closeButton = new TitleBarButton(TitleBarButton::Kind::close, this);
    closeButton->setObjectName(objectPrefix + QStringLiteral("-close"));
    closeButton->setAccessibleName(QString::fromStdString(L("Закрыть")));
    // The callback is called unchecked, so `close` must hold a function: an empty std::function
    // throws when called.
    connect(closeButton, &QAbstractButton::clicked, this, [close = std::move(close)] { close(); });
    bar->addWidget(closeButton, 0, Qt::AlignVCenter);
    auto* minimize = new TitleBarButton(TitleBarButton::Kind::minimize, this);
    minimize->setEnabled(false);  // no minimising: the button shows grey
    bar->addWidget(minimize, 0, Qt::AlignVCenter);
    auto* text = new QLabel(title, this);
    text->setFont(systemFont(13, QFont::Bold));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, colour(ColourRole::primary));
    text->setPalette(palette);
    text->setAlignment(Qt::AlignCenter);
    // A press on the text is one on the bar.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->addWidget(text, 1);
    // 34 is the two 14-point buttons and the 6 between them (14 + 6 + 14); it has to follow a
    // change of either.
    bar->addSpacing(34);  // keeps the title centred against the buttons
}

QVBoxLayout* WindowTitleBar::dress(QWidget& window, const QString& title, const QString& objectPrefix,
                                   std::function<void()> close) {
    window.setWindowTitle(title);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, colour(ColourRole::windowBackground));
    window.setPalette(palette);
    // The window must have no layout yet: Qt does not replace a layout already set on a widget.
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new WindowTitleBar(title, objectPrefix, std::move(close), &window));
    return column;
}

}  // namespace zorlan::ui
