#include "ZorlanUI/Kit/AboutPanel.hpp"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "MacPlatform/System.hpp"
#include "Zorlan/Panel/OwnApplication.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/ConfirmationWindow.hpp"
#include "ZorlanUI/Kit/Modifiers.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"
#include "ZorlanUI/Kit/ProgramIcon.hpp"
#include "ZorlanUI/Kit/WindowTitleBar.hpp"

namespace zorlan::ui {

namespace {

constexpr int aboutIconSide = 64;

// The program's icon, as its Dock tile shows it.
class AboutIcon final : public QWidget {
public:
    explicit AboutIcon(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("about-icon"));
        setFixedSize(aboutIconSide, aboutIconSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The icon is fetched at paint time, so a repaint shows whatever programIcon() returns
        // then.
        programIcon().paint(&painter, rect());
    }
};

// Makes one centred line whose text can be selected and copied with the mouse. The parent owns the
// label; the identifier becomes its object name.
QLabel* aboutLine(const QString& text, const QString& identifier, const QFont& font, bool secondary,
                  QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(identifier);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (secondary) {
        // The label's palette is copied and only its text colour replaced, so its other colours
        // stay as they were.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour(ColourRole::secondary));
        label->setPalette(palette);
    }
    return label;
}

}  // namespace

AboutPanel::AboutPanel(const QString& name, const QString& version, const QString& copyright)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("about-panel"));
    setAccessibleName(QString::fromStdString(L("О программе %1$@", name.toStdString())));
    // The bar shows no title, as the standard panel's does.
    QVBoxLayout* column = WindowTitleBar::dress(*this, QString(), QStringLiteral("about"), [this] { ownWindow_->close(); });
    // The title bar was given an empty text, so the name the system knows the window by is set
    // separately.
    setWindowTitle(name);

    auto* content = new QVBoxLayout;
    // Side margins of 20 leave 280 - 40 = 240 for the lines. Spacing is zero because each gap is
    // added explicitly below.
    content->setContentsMargins(20, 12, 20, 20);
    content->setSpacing(0);
    content->addWidget(new AboutIcon(this), 0, Qt::AlignHCenter);
    content->addSpacing(12);
    content->addWidget(aboutLine(name, QStringLiteral("about-name"), systemFont(14, QFont::Bold), false, this));
    content->addSpacing(4);
    content->addWidget(aboutLine(QString::fromStdString(L("Версия %1$@", version.toStdString())),
                                 QStringLiteral("about-version"), systemFont(11), true, this));
    if (!copyright.isEmpty()) {
        content->addSpacing(10);
        content->addWidget(aboutLine(copyright, QStringLiteral("about-copyright"), systemFont(10), true, this));
    }
    column->addLayout(content);
    // As tall as the lines need, never taller: no empty space under them.
    setFixedWidth(panelWidth);
    // Measured after the contents have joined the column; earlier, the hint would leave them out
    // and the fixed height would cut them off.
    setFixedHeight(column->sizeHint().height());

    // Created last because the frame is taken from geometry(), which has its final size only now.
    // The title bar's close callback uses ownWindow_, but runs only on a later click.
    mac::OwnWindowStyle style;
    style.title = name.toStdString();
    style.frame = fromQt(QRectF(geometry()), primaryScreenTop());
    ownWindow_ = std::make_unique<OwnWindow>(*this, style);
}

// Defined here, where OwnWindow is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
AboutPanel::~AboutPanel() = default;

void AboutPanel::present() {
    const auto screens = mac::System::current().screens().screens();
    // With no screen reported, the panel keeps the frame it already has and is still shown.
    if (!screens.empty())
        ownWindow_->setFrame(ConfirmationWindow::centredFrame(width(), height(), screens.front()->visibleFrame));
    // Asked first: the program comes forward, and the panel with it, in front of the active application's windows.
    OwnApplication().activate();
    ownWindow_->makeKeyAndOrderFront();
}

void AboutPanel::keyPressEvent(QKeyEvent* event) {
    // The modifier is tested through commandHeld(), so the shortcut follows the same rule as
    // Command-clicks on cards.
    const bool commandW = event->key() == Qt::Key_W && commandHeld(event->modifiers());
    if (event->key() == Qt::Key_Escape || commandW) {
        ownWindow_->close();
        event->accept();
        return;
    }
    // Other keys go to the base class, which ignores those it does not use so that they can travel
    // on.
    QWidget::keyPressEvent(event);
}

}  // namespace zorlan::ui
