/*
 * Keeps the source of the side panels' account and draws the badge for it. The badge holds the
 * account weakly, subscribes to its e-mail and offline state, and turns their changes into a
 * requested redraw, while the constructor renders directly. Each render makes a fresh model from
 * the account and compares it with the one on screen; a difference fills, builds or removes the
 * button. The button and the pictures and text inside it exist together or not at all.
 */
#include "ZorlanUI/Sidebar/AccountBadge.hpp"

#include <QHBoxLayout>
#include <QPaintEvent>

#include "Zorlan/Account/AccountController.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"

namespace zorlan::ui {

namespace {

// A static inside a function is made at the first call, so the source can be set or read however
// early, and setter and getter share the one object through the reference.
std::function<std::shared_ptr<AccountController>()>& sidebarAccountSource() {
    static std::function<std::shared_ptr<AccountController>()> source;
    return source;
}

// A plain button: its label is all it draws, and its whole rectangle takes clicks.
class AccountBadgeButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override {}
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
};

}  // namespace

void setSidebarAccount(std::function<std::shared_ptr<AccountController>()> source) {
    sidebarAccountSource() = std::move(source);
}

// Asks the source anew at each call, and gives null when none was set or an empty function was
// handed in.
std::shared_ptr<AccountController> sidebarAccount() {
    const auto& source = sidebarAccountSource();
    return source ? source() : nullptr;
}

AccountBadge::AccountBadge(std::weak_ptr<AccountController> account, std::function<void()> open, QWidget* parent)
    : QWidget(parent), account_(std::move(account)), open_(std::move(open)) {
    setObjectName(QStringLiteral("panel-account-badge"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With the account already gone nothing is subscribed, and the render below works from an
    // empty model.
    if (const auto owner = account_.lock()) {
        const auto later = [this](const auto&) { scheduleRender(); };
        subscriptions_.push_back(owner->email.onChange(later));
        subscriptions_.push_back(owner->offline.onChange(later));
    }
    render();
}

QWidget* AccountBadge::offlineMark() const {
    return offline_;
}

void AccountBadge::scheduleRender() {
    redraw_.request();
}

void AccountBadge::render() {
    // Comes before the early return, so a render that finds nothing to change is reported as drawn
    // too.
    redraw_.drawn();
    const auto owner = account_.lock();
    const AccountBadgeModel next = owner ? AccountBadgeModel::make(owner->email.get(), owner->offline.get(), owner->host())
                                         : AccountBadgeModel{};
    // An equal model is not enough: the button must also be there exactly when the model is
    // visible. button_ is a QPointer and turns null if the button is destroyed elsewhere, and then
    // the same model builds it again.
    if (next == model_ && (button_ != nullptr) == next.visible) return;
    model_ = next;
    if (!model_.visible) {
        if (button_) {
            button_->hide();
            // Deletion waits for the event loop, as the render may be running inside the button's
            // own click. The pointers are cleared at once, since the mark and the text are the
            // button's children and go with it.
            button_->deleteLater();
            button_ = nullptr;
            offline_ = nullptr;
            email_ = nullptr;
        }
        setVisible(false);
        return;
    }
    if (!button_) {
        auto* button = new AccountBadgeButton(this);
        button->setObjectName(QString::fromLatin1(AccountBadgeModel::identifier));
        button->setCursor(Qt::ArrowCursor);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(static_cast<int>(AccountBadgeModel::spacing));
        const QColor secondary = colour(ColourRole::secondary);
        auto* person = new PictureView(button);
        person->setSide(static_cast<int>(AccountBadgeModel::textPoints + 2));
        person->setIcon(symbolIcon("person.crop.circle", secondary));
        // Clicks and hovering pass through to the button. The offline mark does without this
        // attribute, because it could not show its own tooltip with it.
        person->setAttribute(Qt::WA_TransparentForMouseEvents);
        email_ = new TextBlock(button);
        email_->setFont(systemFont(AccountBadgeModel::textPoints));
        email_->setColour(secondary);
        email_->setMaxLines(1);
        email_->setElideMode(Qt::ElideMiddle);
        email_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        email_->setAttribute(Qt::WA_TransparentForMouseEvents);
        offline_ = new PictureView(button);
        offline_->setObjectName(QStringLiteral("panel-account-offline"));
        offline_->setSide(static_cast<int>(AccountBadgeModel::offlinePoints + 2));
        offline_->setIcon(symbolIcon("wifi.slash", secondary));
        row->addWidget(person, 0, Qt::AlignVCenter);
        row->addWidget(email_, 1, Qt::AlignVCenter);
        row->addWidget(offline_, 0, Qt::AlignVCenter);
        row->addStretch(0);
        QObject::connect(button, &QAbstractButton::clicked, this, [this] {
            // Calling an empty std::function throws, so a badge made without an action ignores the
            // click.
            if (open_) open_();
        });
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout()->addWidget(button);
        button_ = button;
    }
    email_->setText(QString::fromStdString(model_.email));
    // As wide as the address at most, so the offline mark follows it; narrower panels cut it in the middle.
    email_->setMaximumWidth(email_->fontMetrics().horizontalAdvance(email_->text()) + 1);
    offline_->setVisible(model_.offline);
    offline_->setToolTip(QString::fromStdString(model_.offlineHelp));
    button_->setToolTip(QString::fromStdString(model_.help));
    // The button has no text of its own, so a screen reader gets its name from the model.
    button_->setAccessibleName(QString::fromStdString(model_.label));
    setVisible(true);
}

}  // namespace zorlan::ui
