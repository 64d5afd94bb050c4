#include "ZorlanUI/Kit/WindowTitleBar.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <utility>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"

namespace zorlan::ui {

namespace {

// A title-bar button drawn as a Mac draws the close button; disabled, it is the grey of an unavailable one.
class TrafficLightButton final : public QAbstractButton {
public:
    TrafficLightButton(bool enabled, QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(14, 14);
        setFocusPolicy(Qt::NoFocus);
        setEnabled(enabled);
        setProperty(OwnWindow::actsWithoutActivating, true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setPen(QPen(isEnabled() ? QColor(0xE0, 0x44, 0x3E) : QColor(0xC4, 0xC4, 0xC4), 0.75));
        painter.setBrush(isEnabled() ? QColor(0xFF, 0x5F, 0x57) : QColor(0xDD, 0xDD, 0xDD));
        painter.drawEllipse(circle);
    }
};

}  // namespace

WindowTitleBar::WindowTitleBar(const QString& title, const QString& objectPrefix, std::function<void()> close,
                               QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectPrefix + QStringLiteral("-title-bar"));
    setFixedHeight(height);
    setProperty(titleBarProperty, true);
    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(8, 0, 8, 0);
    bar->setSpacing(6);
    auto* closeButton = new TrafficLightButton(true, this);
    closeButton->setObjectName(objectPrefix + QStringLiteral("-close"));
    closeButton->setAccessibleName(QString::fromStdString(L("Закрыть")));
    connect(closeButton, &QAbstractButton::clicked, this, [close = std::move(close)] { close(); });
    bar->addWidget(closeButton, 0, Qt::AlignVCenter);
    bar->addWidget(new TrafficLightButton(false, this), 0, Qt::AlignVCenter);  // no minimising
    auto* text = new QLabel(title, this);
    text->setFont(systemFont(13, QFont::Bold));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, colour(ColourRole::primary));
    text->setPalette(palette);
    text->setAlignment(Qt::AlignCenter);
    // A press on the text is one on the bar.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->addWidget(text, 1);
    bar->addSpacing(34);  // keeps the title centred against the buttons
}

}  // namespace zorlan::ui
