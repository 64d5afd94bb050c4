/*
 * Builds a frameless panel with its own painted title and two buttons, and ties it to a platform
 * window. Frame does the Qt side, painting and layout, while OwnWindow carries changes to the
 * platform; frame, visibility, opacity and screen are read back from the platform by window
 * number, not from the widget. Closing by the button or through Qt first passes shouldClose, and
 * minimising by the button or through Qt goes through miniaturize. Platform events travel the
 * other way, through the subscription to the delegate, which is held weakly and locked for each
 * use.
 */
#include "ZorlanUI/Kit/PanelWindow.hpp"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QPainter>
#include <QPainterPath>

#include <functional>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/TitleBarButton.hpp"

namespace zorlan::ui {

namespace {

constexpr int buttonSize = TitleBarButton::side;
constexpr int buttonInset = 7;    // from the window's left edge
constexpr int buttonSpacing = 6;  // between two buttons' hit areas

}  // namespace

// The top-level widget: the window's background and content, with the title bar's buttons above the content.
class PanelWindow::Frame final : public QWidget {
public:
    Frame() {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_StyledBackground, false);
        content = new QWidget(this);
        content->setObjectName("panel-content");
        closeButton = new TitleBarButton(TitleBarButton::Kind::close, this);
        closeButton->setObjectName("window-close");
        closeButton->setAccessibleName(QString::fromStdString(L("Закрыть")));
        minimizeButton = new TitleBarButton(TitleBarButton::Kind::minimize, this);
        minimizeButton->setObjectName("window-minimize");
        minimizeButton->setAccessibleName(QString::fromStdString(L("Свернуть")));
        // Centres the buttons vertically in the 28-pixel bar. The minimise button then starts 13
        // pixels (7 + 6) plus one button width from the left edge.
        const int top = (titleBarHeight - buttonSize) / 2;
        closeButton->move(buttonInset, top);
        minimizeButton->move(buttonInset + buttonSize + buttonSpacing, top);
    }

    QWidget* content = nullptr;
    TitleBarButton* closeButton = nullptr;
    TitleBarButton* minimizeButton = nullptr;
    // Asked on each close of the Qt window; when empty, the close is accepted.
    std::function<bool()> shouldClose;
    QString shownTitle;  // empty while the title is hidden

protected:
    // The content also covers the title bar strip, so the buttons are raised again to stay above
    // it and keep receiving clicks.
    void resizeEvent(QResizeEvent*) override {
        content->setGeometry(rect());
        closeButton->raise();
        minimizeButton->raise();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        if (shownTitle.isEmpty()) return;
        painter.setPen(palette().windowText().color());
        painter.drawText(QRect(0, 0, width(), titleBarHeight), Qt::AlignCenter, shownTitle);
    }
    // Ignoring the event is what makes Qt keep the window open when the delegate refuses.
    void closeEvent(QCloseEvent* event) override {
        if (shouldClose && !shouldClose())
            event->ignore();
        else
            event->accept();
    }
};

namespace {

// Stands in until configure() runs, which replaces the title, level and collection behaviour but
// leaves the frame alone.
mac::OwnWindowStyle initialStyle() {
    const WorkspacePanelConfiguration defaults;
    mac::OwnWindowStyle style;
    style.title = defaults.title;
    style.level = defaults.level;
    style.collectionBehavior = defaults.collectionBehavior;
    style.frame = {0, 0, 300, 600};  // placed by its owner before it is shown
    return style;
}

}  // namespace

PanelWindow::PanelWindow() : window_(std::make_unique<Frame>()) {
    window_->setObjectName("workspace-panel");
    closeButton_ = window_->closeButton;
    minimizeButton_ = window_->minimizeButton;
    window_->shouldClose = [this] { return shouldClose(); };
    // Closing may let go of the panel, this window and the button with it, and quit the program: that happens on the
    // next turn, once Qt has finished delivering the button's release, which it does not expect to outlive the
    // button (it leaked what it kept of the button for it). Gone with the window, the call is dropped.
    QObject::connect(
        closeButton_, &QAbstractButton::clicked, window_.get(),
        [this] {
            // The delegate is asked on the later turn as well, so its answer fits the state at the
            // moment of closing.
            if (shouldClose()) close();
        },
        Qt::QueuedConnection);
    QObject::connect(minimizeButton_, &QAbstractButton::clicked, [this] { miniaturize(); });
    own_ = std::make_unique<OwnWindow>(*window_, initialStyle());
    // Without a handler the platform would minimise the window directly, going round the owner's
    // chance to refuse.
    own_->minimizeRequested = [this] { miniaturize(); };
    events_ = own_->observe([this](mac::OwnWindowEvent event) {
        // The lock keeps the delegate alive for the length of the call; with no delegate the event
        // is dropped.
        if (const auto owner = delegate_.lock()) tellPanelDelegate(*owner, event);
    });
}

PanelWindow::~PanelWindow() {
    // The subscription goes first, so nothing reported during teardown reaches the delegate. own_
    // goes next, while the widget it refers to still exists. Left to the members' own order,
    // delegate_ would be destroyed before the subscription whose handler reads it.
    events_.reset();
    own_.reset();
}

QWidget& PanelWindow::contentArea() {
    return *window_->content;
}

QWidget* PanelWindow::qtWindow() {
    return window_.get();
}

bool PanelWindow::shouldClose() {
    const auto owner = delegate_.lock();
    // With no delegate, or one already gone, nothing objects and the window may close.
    return !owner || owner->windowShouldClose();
}

void PanelWindow::configure(const WorkspacePanelConfiguration& configuration) {
    configuration_ = configuration;
    own_->setTitle(configuration.title);
    own_->setLevel(configuration.level);
    own_->setCollectionBehavior(configuration.collectionBehavior);
    // Hiding affects only what Frame paints; the platform window has the real title either way.
    window_->shownTitle = configuration.titleHidden ? QString() : QString::fromStdString(configuration.title);
    window_->update();
}

void PanelWindow::setTitle(const std::string& title) {
    own_->setTitle(title);
    // Keeps configuration() in line with the title now in use; before the first configure() there
    // is nothing to update.
    if (configuration_) configuration_->title = title;
    // An empty shownTitle means the title is hidden, so a new title must not be stored there, or
    // it would start to be painted.
    if (!window_->shownTitle.isEmpty()) window_->shownTitle = QString::fromStdString(title);
    window_->update();
}

mac::Rect PanelWindow::frame() const {
    return own_->platform().frame(own_->number());
}

void PanelWindow::setFrame(const mac::Rect& frame) {
    own_->setFrame(frame);
}

mac::ScreenRef PanelWindow::screen() const {
    return own_->platform().screen(own_->number());
}

bool PanelWindow::isOnActiveSpace() const {
    return own_->platform().isOnActiveSpace(own_->number());
}

bool PanelWindow::isMiniaturized() const {
    return own_->platform().isMiniaturized(own_->number());
}

bool PanelWindow::isVisible() const {
    return own_->platform().isVisible(own_->number());
}

double PanelWindow::alphaValue() const {
    return own_->platform().alpha(own_->number());
}

void PanelWindow::setAlphaValue(double alpha) {
    own_->setAlpha(alpha);
}

// The enabled state lives in the Qt buttons alone. A disabled button gives no clicked signal, but
// a close or minimise arriving by another road does not consult it.
void PanelWindow::setButtonEnabled(Button button, bool enabled) {
    (button == Button::close ? closeButton_ : minimizeButton_)->setEnabled(enabled);
}

bool PanelWindow::isButtonEnabled(Button button) const {
    return (button == Button::close ? closeButton_ : minimizeButton_)->isEnabled();
}

}  // namespace zorlan::ui
