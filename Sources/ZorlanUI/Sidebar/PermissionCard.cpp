/*
 * Builds the permission card once in the constructor and afterwards only changes it through
 * setModel, which passes each status line on to a PermissionStatusView and shows, hides or enables
 * the other parts. Clicks go the other way: each button calls a function from the actions, and
 * nothing on the card changes until a new model comes back through setModel. The fixed texts, such
 * as the title and the button captions, are read from a starting model during construction, so
 * later models do not change them.
 */
#include "ZorlanUI/Sidebar/PermissionCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"
#include "ZorlanUI/Sidebar/FooterParts.hpp"

namespace zorlan::ui {

namespace {

using PermissionModel = PermissionCardModel;

// Makes a button of the card, owned by the parent. The Maximum width policy caps it at its size
// hint, so the column layout does not stretch it across the card. The accessible name is copied
// from the title here, so a later setText would have to set it again.
QPushButton* permissionCardButton(const std::string& title, const char* identifier, QWidget* parent) {
    auto* button = new QPushButton(QString::fromStdString(title), parent);
    button->setObjectName(QString::fromLatin1(identifier));
    button->setFont(systemFont(PermissionModel::setupPoints));
    button->setAccessibleName(button->text());
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

}  // namespace

PermissionStatusView::PermissionStatusView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    symbol_ = new PictureView(this);
    symbol_->setSide(static_cast<int>(PermissionStatusLine::textPoints + 2));
    title_ = panelText("", PermissionStatusLine::textPoints, ColourRole::secondary, QFont::Normal, false, this);
    layout->addWidget(symbol_, 0, Qt::AlignVCenter);
    layout->addWidget(title_, 1, Qt::AlignVCenter);
}

// Keeps a copy of the line for line() and gives the symbol and the title one tint. The tint is
// worked out when this runs, so a changed colour shows only after the next call.
void PermissionStatusView::display(const PermissionStatusLine& line) {
    line_ = line;
    const QColor tint = colour(line.colour);
    symbol_->setIcon(symbolIcon(line.symbol, tint));
    title_->setText(QString::fromStdString(line.title));
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, tint);
    title_->setPalette(palette);
    setAccessibleName(QString::fromStdString(line.accessibilityLabel));
}

PermissionCard::PermissionCard(PermissionCardActions actions, QWidget* parent) : SidebarRow(parent) {
    setObjectName(QStringLiteral("permission-card"));
    // This model comes first because the captions below are read from it. Its statuses and flags
    // are only a starting point, applied by the setModel call at the end of the constructor.
    model_ = PermissionModel::make(false, false, false, std::nullopt, false);
    auto* layout = new QVBoxLayout(this);
    const int padding = static_cast<int>(PermissionModel::padding);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(static_cast<int>(PermissionModel::spacing));
    layout->addWidget(panelText(model_.title, PermissionModel::titlePoints, ColourRole::primary, QFont::DemiBold, false, this));
    // Both status rows are made up front, named permission-status-1 and permission-status-2, and
    // setModel hides those it has no line for.
    for (int index = 0; index < 2; ++index) {
        statuses_[index] = new PermissionStatusView(this);
        statuses_[index]->setObjectName(QStringLiteral("permission-status-%1").arg(index + 1));
        layout->addWidget(statuses_[index]);
    }
    explanation_ = panelText("", PermissionModel::explanationPoints, ColourRole::secondary, QFont::Normal, true, this);
    explanation_->setObjectName(QStringLiteral("permission-explanation"));
    layout->addWidget(explanation_);

    progress_ = new QWidget(this);
    progress_->setObjectName(QStringLiteral("permission-progress"));
    auto* progressRow = new QHBoxLayout(progress_);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(static_cast<int>(PermissionModel::progressSpacing));
    progressRow->addWidget(new BusyIndicator(progress_, 12), 0, Qt::AlignVCenter);
    progressText_ = panelText("", PermissionModel::progressPoints, ColourRole::primary, QFont::Normal, true, progress_);
    progressRow->addWidget(progressText_, 1, Qt::AlignVCenter);
    layout->addWidget(progress_);

    // The one prominent button: the accent colour while it may be pressed, the style's grey while a step runs.
    setup_ = permissionCardButton(model_.setupTitle, "permission-setup", this);
    QPalette prominent = setup_->palette();
    // Disabled is not among these groups. Adding it would keep the accent on the button after
    // setModel has turned it off.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        prominent.setColor(group, QPalette::Button, colour(ColourRole::accent));
        prominent.setColor(group, QPalette::ButtonText, Qt::white);
    }
    setup_->setPalette(prominent);
    layout->addWidget(setup_);
    // Wraps an action so that an empty function makes the click do nothing instead of throwing
    // std::bad_function_call. The wrapper holds its own copy, since the actions parameter is gone
    // once the constructor returns.
    const auto run = [](const std::function<void()>& action) {
        return [action] {
            if (action) action();
        };
    };
    QObject::connect(setup_, &QPushButton::clicked, this, run(actions.setUp));

    auto* settings = linkButton(QString::fromStdString(model_.settingsTitle), PermissionModel::linkPoints, this);
    settings->setObjectName(QStringLiteral("permission-open-settings"));
    layout->addWidget(settings);
    QObject::connect(settings, &QAbstractButton::clicked, this, run(actions.openSettings));
    auto* toggle = linkButton(QString::fromStdString(model_.helpToggleTitle), PermissionModel::linkPoints, this);
    toggle->setObjectName(QStringLiteral("permission-help-toggle"));
    layout->addWidget(toggle);
    // Without animation; the flag is the side panel's, so the help stays open while the panel lives.
    QObject::connect(toggle, &QAbstractButton::clicked, this, run(actions.toggleHelp));

    // The help's text and two buttons share this container, so setModel shows or hides them with
    // one call. The toggle does not touch it directly.
    help_ = new QWidget(this);
    help_->setObjectName(QStringLiteral("permission-help"));
    auto* helpLayout = new QVBoxLayout(help_);
    helpLayout->setContentsMargins(0, 0, 0, 0);
    helpLayout->setSpacing(static_cast<int>(PermissionModel::spacing));
    helpLayout->addWidget(
        panelText(model_.helpText, PermissionModel::helpPoints, ColourRole::secondary, QFont::Normal, true, help_));
    auto* showCopy = permissionCardButton(model_.showCopyTitle, "permission-show-application", help_);
    auto* check = permissionCardButton(model_.checkTitle, "permission-check", help_);
    helpLayout->addWidget(showCopy);
    helpLayout->addWidget(check);
    QObject::connect(showCopy, &QPushButton::clicked, this, run(actions.showApplication));
    QObject::connect(check, &QPushButton::clicked, this, run(actions.check));
    layout->addWidget(help_);
    // Runs last because setModel uses the status rows, explanation, progress row, setup button and
    // help, which must all exist by then. The parameter is taken by value, so passing model_
    // itself hands over a copy that is then moved back.
    setModel(model_);
}

void PermissionCard::setModel(PermissionCardModel model) {
    model_ = std::move(model);
    // There are two rows whatever the model holds: with one status, row 0 is filled and row 1
    // hidden, and a third status would not be drawn. The bounds check has to come before the
    // model's list is indexed.
    for (std::size_t index = 0; index < 2; ++index) {
        const bool shown = index < model_.statuses.size();
        if (shown) statuses_[index]->display(model_.statuses[index]);
        statuses_[index]->setVisible(shown);
    }
    explanation_->setText(QString::fromStdString(model_.explanation));
    // A model without progress hides the whole row, busy indicator included, and clears its text.
    progress_->setVisible(model_.progress.has_value());
    progressText_->setText(QString::fromStdString(model_.progress.value_or("")));
    setup_->setEnabled(model_.setupEnabled);
    help_->setVisible(model_.helpVisible);
}

void PermissionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), PermissionModel::cornerRadius, PermissionModel::cornerRadius);
    painter.fillPath(path, colour(Paint::of(ColourRole::primary, PermissionModel::fillOpacity)));
}

}  // namespace zorlan::ui
