/*
 * Shows a strip's tab bar in one panel that is created on the first header and then moved and
 * refilled for each changed one. An absent header or an empty screen list takes the bar down.
 * Clicks and drops inside the content can lead back here, so replaced widgets are hidden at once
 * and deleted later.
 */
#include "ZorlanUI/Strip/StripTabHeaderController.hpp"

#include <QVBoxLayout>

#include "MacPlatform/System.hpp"
#include "Zorlan/Modes/StripOverlayGeometry.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Strip/StripTabHeaderView.hpp"

namespace zorlan::ui {

namespace {

// The header's window: never key, never main; it holds one content view at a time.
class HeaderPanel final : public QWidget {
public:
    HeaderPanel() {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setObjectName(QStringLiteral("strip-tab-header-panel"));
        setAccessibleName(QString::fromStdString(L("Вкладки Ленты")));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    // Leaving the layout and hiding come at once, so the old and new views never share the panel's
    // space while the old one waits for deletion.
    void setContent(StripTabHeaderView* view) {
        if (content) {
            layout()->removeWidget(content);
            content->hide();
            content->deleteLater();  // a tab's click or drop may be what led here
        }
        content = view;
        layout()->addWidget(view);
        view->show();
    }

    StripTabHeaderView* content = nullptr;
};

}  // namespace

StripTabHeaderController::StripTabHeaderController() = default;

StripTabHeaderController::~StripTabHeaderController() {
    hideBar();
}

StripTabHeaderView* StripTabHeaderController::view() const {
    return panel_ ? static_cast<HeaderPanel*>(panel_.get())->content : nullptr;
}

void StripTabHeaderController::update(const std::optional<StripTabHeader>& header, Select select, Move move) {
    if (!header) {
        hideBar();
        return;
    }
    const std::vector<mac::ScreenRef> screens = mac::System::current().screens().screens();
    // The frame conversion below needs the first screen, so an empty list must not get past this
    // point.
    if (screens.empty()) {
        hideBar();
        return;
    }
    // On this return the new select and move are dropped and the tabs keep the callbacks they were
    // built with. The visibility test makes an equal header bring back a bar that is no longer on
    // screen.
    if (header == previous_ && own_ && own_->platform().isVisible(own_->number())) return;
    const Rect frame = platformRect(header->frame, screens.front()->frame.maxY());
    if (!own_) {
        auto panel = std::make_unique<HeaderPanel>();
        mac::OwnWindowStyle style;
        style.title = L("Вкладки Ленты");
        style.level = mac::kFloatingWindowLevel;
        style.collectionBehavior =
            mac::kWindowCollectionTransient | mac::kWindowCollectionIgnoresCycle | mac::kWindowCollectionFullScreenNone;
        style.frame = frame;
        style.activatesOnClick = false;
        own_ = std::make_unique<OwnWindow>(*panel, style);
        panel_ = std::move(panel);
    }
    // The view takes copies of the header and the callbacks, and the panel's layout makes it a
    // child of the panel.
    static_cast<HeaderPanel*>(panel_.get())
        ->setContent(new StripTabHeaderView(*header, std::move(select), std::move(move)));
    own_->setFrame(frame);
    own_->orderFrontRegardless();
    previous_ = header;
}

// Does nothing harmful when no bar is up, so the destructor and update() call it unconditionally.
// own_ goes before the panel it was built over, and clearing previous_ lets the same header build
// a bar again.
void StripTabHeaderController::hideBar() {
    if (own_) {
        own_->orderOut();
        own_->close();
    }
    own_.reset();
    if (panel_) {
        // A tab's click may be what hides the bar: the window goes once that event is over.
        panel_->hide();
        panel_.release()->deleteLater();
    }
    previous_.reset();
}

}  // namespace zorlan::ui
