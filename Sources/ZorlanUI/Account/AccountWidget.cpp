/*
 * Turns a list of account rows into widgets and keeps them in step with the account controller. A
 * change published by one of the controller's signals asks for a redraw; the redraw runs
 * rebuild(), which fetches fresh rows, throws out the old widgets and calls make() until the rows
 * are used up. make() takes the index by reference and moves it past the rows it drew, because
 * neighbouring rows can end up in one widget. The base constructor builds nothing, so a subclass
 * must call rebuild() once its own view exists.
 */
#include "ZorlanUI/Account/AccountWidget.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/DefaultButton.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/ProgramIcon.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"

namespace zorlan::ui {

namespace {

using Kind = AccountViewRow::Kind;

QString rowText(const AccountViewRow& row) {
    return QString::fromStdString(row.text);
}

// The action is copied into the handler, so the button works from its own copy after shown_ is
// replaced. The button is also the connection's context, which ends the connection with it. An
// empty action makes the click do nothing, and an empty identifier leaves the object name unset.
void connectAction(QAbstractButton* button, const AccountViewRow& row) {
    button->setEnabled(row.enabled);
    if (!row.identifier.empty()) button->setObjectName(QString::fromStdString(row.identifier));
    QObject::connect(button, &QAbstractButton::clicked, button, [action = row.action] {
        if (action) action();
    });
}

QLabel* accountLabel(const QString& text, double points, ColourRole role, QFont::Weight weight, bool centred,
                     QWidget* parent) {
    QLabel* label = settingsText(text, points, role, weight, true, parent);
    // Without centring the label keeps the alignment settingsText() gave it.
    if (centred) label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

}  // namespace

// The rows function is stored here but not called: the subclasses pass one that reads their view_,
// a member constructed after this base.
AccountRowsView::AccountRowsView(AccountController& account, Look look,
                                 std::function<std::vector<AccountViewRow>()> rows, QWidget* parent)
    : QWidget(parent), account_(account), look_(look), rows_(std::move(rows)) {
    layout_ = new QVBoxLayout(this);
    if (look_ == Look::signIn) {
        layout_->setContentsMargins(28, 28, 28, 28);
        layout_->setSpacing(16);
    } else {
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(14);
    }
    // The parameter is generic so that one handler fits signals of different types. Its value is
    // ignored, since rebuild() reads the state afresh through rows_.
    const auto later = [this](const auto&) { scheduleRebuild(); };
    subscriptions_.push_back(account.phase.onChange(later));
    subscriptions_.push_back(account.busy.onChange(later));
    subscriptions_.push_back(account.message.onChange(later));
    subscriptions_.push_back(account.email.onChange(later));
    subscriptions_.push_back(account.checkedAt.onChange(later));
    subscriptions_.push_back(account.offline.onChange(later));
    subscriptions_.push_back(account.serverError.onChange(later));
}

void AccountRowsView::scheduleRebuild() {
    redraw_.request();
}

void AccountRowsView::rebuild() {
    redraw_.drawn();
    // make() keeps references into shown_, so the list must stay unchanged until the loop below
    // has ended. Without a rows function the view is simply empty.
    shown_ = rows_ ? rows_() : std::vector<AccountViewRow>{};
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately. The widget may hold the button whose click led here, hence deleteLater(); hiding
    // it at once keeps it from showing beside its replacement until then.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // An empty alignment lets a widget fill the layout's width, while Qt::AlignHCenter holds it at
    // its own size in the middle. In the section both choices below come out empty, so the
    // full-width mark makes a difference here in the sign-in look.
    const Qt::Alignment centre = look_ == Look::signIn ? Qt::AlignHCenter : Qt::Alignment();
    for (std::size_t index = 0; index < shown_.size();) {
        QWidget* widget = make(index);
        // Null means the row had nothing to draw. make() has already moved the index, so the loop
        // still advances.
        if (!widget) continue;
        const bool stretches = widget->property("zorlanFullWidth").toBool();
        layout_->addWidget(widget, 0, stretches ? Qt::Alignment() : centre);
    }
    updateGeometry();
}

// Makes the widget of the row at `index` (and of the rows drawn with it) and moves past them.
QWidget* AccountRowsView::make(std::size_t& index) {
    // The index must be below shown_.size() on entry. Each path below moves it by at least one,
    // which is what ends the loop in rebuild().
    const bool signIn = look_ == Look::signIn;
    const AccountViewRow& row = shown_[index];
    // The index is read at the time of the call, so after ++index next(0) is the row that follows,
    // while `row` still refers to the one the call began with. With 5 rows and the index at 5, 5 +
    // 0 < 5 fails and the answer is null.
    const auto next = [&](std::size_t offset) -> const AccountViewRow* {
        return index + offset < shown_.size() ? &shown_[index + offset] : nullptr;
    };
    // Leaves a mark for rebuild(), which then gives the widget the whole width instead of centring
    // it.
    const auto fullWidth = [](QWidget* widget) {
        widget->setProperty("zorlanFullWidth", true);
        return widget;
    };
    switch (row.kind) {
        case Kind::icon: {
            ++index;
            auto* icon = new PictureView(this);
            icon->setObjectName(QStringLiteral("gate-icon"));
            icon->setSide(72);
            icon->setIcon(programIcon());
            return icon;
        }
        case Kind::title: {
            ++index;
            if (!signIn) return settingsText(rowText(row), 13, ColourRole::primary, QFont::DemiBold, false, this);
            // The welcome and its text stand together, 6 points apart.
            auto* block = new QWidget(this);
            auto* blockLayout = new QVBoxLayout(block);
            blockLayout->setContentsMargins(0, 0, 0, 0);
            blockLayout->setSpacing(6);
            auto* title = accountLabel(rowText(row), 20, ColourRole::primary, QFont::DemiBold, true, block);
            blockLayout->addWidget(title);
            // A text row right after the title is used up here. For the rows icon, title, text the
            // title starts at index 1 and leaves the index at 3; without a text the block holds
            // the title alone.
            if (const AccountViewRow* text = next(0); text && text->kind == Kind::text) {
                blockLayout->addWidget(accountLabel(rowText(*text), 12, ColourRole::secondary, QFont::Normal, true,
                                                    block));
                ++index;
            }
            return fullWidth(block);
        }
        case Kind::text:
            ++index;
            return fullWidth(accountLabel(rowText(row), 12, ColourRole::secondary, QFont::Normal, signIn, this));
        case Kind::note: {
            ++index;
            // The signed-out explanation stands at 11 points above its button; the closing notes at 10.
            const AccountViewRow* following = next(0);
            // The size depends on the row after the note. In the section a plain button next gives
            // 11; a default button next, or no row at all, gives 10, as does the sign-in look.
            const double points = !signIn && following && following->kind == Kind::button && !following->isDefault
                                      ? 11
                                      : 10;
            return fullWidth(accountLabel(rowText(row), points, ColourRole::secondary, QFont::Normal, signIn, this));
        }
        case Kind::progress: {
            ++index;
            auto* line = new QWidget(this);
            auto* lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 0, 0, 0);
            lineLayout->setSpacing(8);
            lineLayout->addWidget(new BusyIndicator(line));
            if (!row.text.empty()) {
                QLabel* text = accountLabel(rowText(row), signIn ? 12 : 11, ColourRole::primary, QFont::Normal, false,
                                            line);
                text->setObjectName(QStringLiteral("progress-text"));
                lineLayout->addWidget(text, signIn ? 1 : 0);
            }
            // In the sign-in look a link after the progress is not used up here, so it becomes a
            // row of its own on the next call.
            if (signIn) {
                line->setMinimumHeight(30);
            } else if (const AccountViewRow* link = next(0); link && link->kind == Kind::link) {
                // The section's cancel link stands in the progress row.
                QAbstractButton* button = linkButton(QString::fromStdString(link->text), 11, line);
                connectAction(button, *link);
                lineLayout->addWidget(button);
                ++index;
            }
            // The stretch takes the spare width and keeps the spinner, text and link together at
            // the leading edge. The sign-in line goes back unmarked, so rebuild() centres it.
            if (!signIn) lineLayout->addStretch(1);
            return signIn ? line : fullWidth(line);
        }
        case Kind::link: {
            ++index;
            QAbstractButton* button = linkButton(rowText(row), 11, this);
            connectAction(button, row);
            return button;
        }
        case Kind::button: {
            ++index;
            if (row.isDefault && !signIn) {
                // "Готово" closes the section at the trailing edge.
                auto* footer = new QWidget(this);
                auto* footerLayout = new QHBoxLayout(footer);
                footerLayout->setContentsMargins(0, 0, 0, 0);
                footerLayout->addStretch(1);
                auto* done = new QPushButton(rowText(row), footer);
                done->setFont(systemFont(12));
                done->setDefault(true);
                useDefaultButtonLook(*done);
                connectAction(done, row);
                footerLayout->addWidget(done);
                return fullWidth(footer);
            }
            auto* button = new QPushButton(rowText(row), this);
            button->setFont(systemFont(signIn ? 13 : 12));
            connectAction(button, row);
            // The section's default button has already returned above, so this is the sign-in
            // look's main button, at least 244 by 32.
            if (row.isDefault) {
                button->setDefault(true);
                useDefaultButtonLook(*button);
                button->setMinimumWidth(220 + 24);
                button->setMinimumHeight(32);
            }
            // The signed-in actions share one row: refresh, the spinner while busy, then sign-out at the end.
            const AccountViewRow* following = next(0);
            // A button with neither a plain button nor a progress row after it is returned by
            // itself, as is a button in the sign-in look.
            if (!signIn && following &&
                ((following->kind == Kind::button && !following->isDefault) || following->kind == Kind::progress)) {
                auto* line = new QWidget(this);
                auto* lineLayout = new QHBoxLayout(line);
                lineLayout->setContentsMargins(0, 0, 0, 0);
                // The button was made as a child of the view. Under the line it is hidden and
                // deleted together with it in rebuild().
                button->setParent(line);
                lineLayout->addWidget(button);
                // Takes rows until the list ends or another kind comes. For button, progress,
                // button, note the index goes 1, 2, 3 and stops, leaving the note to rebuild(). A
                // progress row gives just its spinner here, and its text is not shown.
                while (const AccountViewRow* more = next(0)) {
                    if (more->kind == Kind::progress) {
                        lineLayout->addWidget(new BusyIndicator(line));
                    } else if (more->kind == Kind::button && !more->isDefault) {
                        lineLayout->addStretch(1);
                        // Position decides the look: the first button of the run stays plain and
                        // those after it turn red at the trailing side. The rows must therefore
                        // put the destructive action after the harmless one.
                        auto* last = new QPushButton(QString::fromStdString(more->text), line);
                        last->setFont(systemFont(12));
                        connectAction(last, *more);
                        // The destructive action reads as such.
                        QPalette palette = last->palette();
                        palette.setColor(QPalette::ButtonText, systemColour(SystemColor::red));
                        last->setPalette(palette);
                        lineLayout->addWidget(last);
                    } else {
                        break;
                    }
                    ++index;
                }
                return fullWidth(line);
            }
            return button;
        }
        case Kind::message: {
            ++index;
            // The tint follows the look, not the message: orange in the sign-in window, accent in
            // the section.
            auto* box = new RoundedBox(signIn ? Paint::of(ColourRole::orange, 0.1) : Paint::of(ColourRole::accent, 0.08),
                                       8, this);
            if (!row.identifier.empty()) box->setObjectName(QString::fromStdString(row.identifier));
            auto* boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(10, 10, 10, 10);
            boxLayout->addWidget(accountLabel(rowText(row), 11, ColourRole::primary, QFont::Normal, signIn, box));
            return fullWidth(box);
        }
        case Kind::divider:
            ++index;
            return fullWidth(settingsDivider(this));
        case Kind::card:
        case Kind::email:
        case Kind::connection: {
            // The signed-in part: the account card, and 12 points under it the actions.
            if (row.kind == Kind::card) ++index;
            auto* part = new QWidget(this);
            auto* partLayout = new QVBoxLayout(part);
            partLayout->setContentsMargins(0, 0, 0, 0);
            partLayout->setSpacing(12);
            // The card: the e-mail and the connection line, 6 points apart; before either is known it stands empty.
            auto* card = new RoundedBox(Paint::of(ColourRole::primary, 0.035), 9, part);
            card->setObjectName(QStringLiteral("account-card"));
            auto* cardLayout = new QVBoxLayout(card);
            cardLayout->setContentsMargins(12, 12, 12, 12);
            cardLayout->setSpacing(6);
            // For card, email, connection, button the index goes from 1 to 3 here and the button
            // is left for the actions under the card.
            for (const AccountViewRow* each = next(0); each && (each->kind == Kind::email || each->kind == Kind::connection);
                 each = next(0)) {
                if (each->kind == Kind::email) {
                    auto* line = new QWidget(card);
                    auto* lineLayout = new QHBoxLayout(line);
                    lineLayout->setContentsMargins(0, 0, 0, 0);
                    lineLayout->setSpacing(6);
                    auto* person = new QLabel(line);
                    person->setPixmap(symbolIcon("person.crop.circle", colour(ColourRole::primary)).pixmap(14, 14));
                    lineLayout->addWidget(person);
                    QLabel* email = settingsText(QString::fromStdString(each->text), 12, ColourRole::primary,
                                                 QFont::Medium, false, line);
                    email->setObjectName(QString::fromStdString(each->identifier));
                    lineLayout->addWidget(email, 1);
                    cardLayout->addWidget(line);
                } else {
                    QLabel* connection = settingsText(QString::fromStdString(each->text), 10, ColourRole::secondary,
                                                      QFont::Normal, true, card);
                    connection->setObjectName(QStringLiteral("account-connection"));
                    cardLayout->addWidget(connection);
                }
                ++index;
            }
            partLayout->addWidget(card);
            // The nested call draws the whole run of action buttons and moves the same index past
            // them. It goes one level deep, because the button case does not call make() again.
            // Its widget starts as a child of the view and moves under `part` when added. A
            // default button is left out, so it gets its own footer from rebuild().
            if (const AccountViewRow* actions = next(0);
                actions && actions->kind == Kind::button && !actions->isDefault)
                if (QWidget* line = make(index)) partLayout->addWidget(line);
            return fullWidth(part);
        }
    }
    // A kind without a case above is skipped; without this step rebuild() would meet the same row
    // for ever.
    ++index;
    return nullptr;
}

// The function given to the base reads view_, which is initialised after the base. The first
// rebuild() therefore stands in the body, where view_ is ready.
AccountWidget::AccountWidget(AccountController& account, std::function<void()> done, QWidget* parent)
    : AccountRowsView(account, Look::section, [this] { return view_.rows(); }, parent),
      view_{account, std::move(done)} {
    setObjectName(QStringLiteral("settings-account"));
    rebuild();
}

// A spontaneous show comes from the window system, for example when a minimised window is
// restored. It does not count as appearing, so view_ is told just about shows the program makes.
void AccountWidget::showEvent(QShowEvent* event) {
    AccountRowsView::showEvent(event);
    if (!event->spontaneous()) view_.appeared();
}

}  // namespace zorlan::ui
