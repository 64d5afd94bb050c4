#include "ZorlanUI/Kit/AboutPanel.hpp"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/ConfirmationWindow.hpp"
#include "ZorlanUI/Kit/Modifiers.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"
#include "ZorlanUI/Kit/TitleBarButton.hpp"

namespace zorlan::ui {

namespace {

constexpr int aboutWidth = 280;
constexpr int aboutHeight = 230;
constexpr int aboutIconSide = 64;

// The program's icon as its Dock tile shows it: a "Z" on an indigo rounded square.
class AboutIcon final : public QWidget {
public:
    explicit AboutIcon(QWidget* parent) : QWidget(parent) { setFixedSize(aboutIconSide, aboutIconSide); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile = QRectF(rect()).adjusted(3, 3, -3, -3);
        QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
        fill.setColorAt(0, QColor(0x5A, 0x5C, 0xD6));
        fill.setColorAt(1, QColor(0x2E, 0x2A, 0x8C));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(tile, tile.width() * 0.225, tile.width() * 0.225);
        QFont font = systemFont(tile.height() * 0.58, QFont::Bold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(tile, Qt::AlignCenter, QStringLiteral("Z"));
    }
};

}  // namespace

AboutPanel::AboutPanel(const QString& name, const QString& version)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("about-panel"));
    setWindowTitle(name);
    setAccessibleName(QString::fromStdString(L("О программе %1$@", name.toStdString())));
    setFixedSize(aboutWidth, aboutHeight);

    auto* close = new TitleBarButton(TitleBarButton::Kind::close, this);
    close->setObjectName(QStringLiteral("about-close"));
    close->setAccessibleName(QString::fromStdString(L("Закрыть")));
    close->move(9, 9);
    connect(close, &QAbstractButton::clicked, this, [this] { ownWindow_->close(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 30, 20, 22);
    layout->setSpacing(0);
    auto* icon = new AboutIcon(this);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    auto* title = new QLabel(name, this);
    title->setObjectName(QStringLiteral("about-name"));
    title->setFont(systemFont(14, QFont::Bold));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addSpacing(6);
    auto* line = new QLabel(QString::fromStdString(L("Версия %1$@", version.toStdString())), this);
    line->setObjectName(QStringLiteral("about-version"));
    line->setFont(systemFont(11));
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, colour(ColourRole::secondary));
    line->setPalette(palette);
    line->setAlignment(Qt::AlignHCenter);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(line);
    layout->addStretch(1);

    mac::OwnWindowStyle style;
    style.title = name.toStdString();
    style.frame = fromQt(QRectF(geometry()), primaryScreenTop());
    ownWindow_ = std::make_unique<OwnWindow>(*this, style);
}

AboutPanel::~AboutPanel() = default;

void AboutPanel::present() {
    const auto screens = mac::System::current().screens().screens();
    if (!screens.empty())
        ownWindow_->setFrame(ConfirmationWindow::centredFrame(aboutWidth, aboutHeight, screens.front()->visibleFrame));
    ownWindow_->makeKeyAndOrderFront();
}

void AboutPanel::paintEvent(QPaintEvent*) {
    // The window's own background with a hairline round it, as a titled window without a toolbar shows.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = darkAppearance();
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 45) : QColor(0, 0, 0, 45), 1));
    painter.setBrush(colour(ColourRole::windowBackground, dark));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void AboutPanel::keyPressEvent(QKeyEvent* event) {
    const bool commandW = event->key() == Qt::Key_W && commandHeld(event->modifiers());
    if (event->key() == Qt::Key_Escape || commandW) {
        ownWindow_->close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace zorlan::ui
