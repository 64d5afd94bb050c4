/*
 * Shows the floating windows and the per-application rules as cards, with buttons, pickers and an
 * add menu to change them. The coordinator's signals lead to `rebuild()`, and `present()` turns
 * facts and a target into `section_`, then replaces the whole content widget instead of updating
 * it. The controls carry copies of the callbacks found in `section_`, while the add menu is built
 * on demand from the latest `section_` and `target_`. Pointers to widgets inside the content are
 * therefore valid only until the next `present()`.
 */
#include "ZorlanUI/Settings/StripRuleView.hpp"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/MenuPresenter.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"

namespace zorlan::ui {

namespace {

namespace Rules = StripRuleControls;

// A floating window's or a rule's card: the quaternary fill in a rounded rectangle of radius 8.
class StripRuleCardFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The appearance is read at each paint, so a switch between light and dark shows at the next
    // repaint without rebuilding the card: white at 7% on dark, black at 5% on light.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        QColor fill = darkAppearance() ? QColor(255, 255, 255) : QColor(0, 0, 0);
        fill.setAlphaF(darkAppearance() ? 0.07f : 0.05f);
        painter.fillPath(path, fill);
    }
};

QLabel* ruleLabel(const std::string& text, const QFont& font, ColourRole role, QWidget* parent) {
    return wrappingLabel(QString::fromStdString(text), font, role, parent);
}

QVBoxLayout* ruleCardLayout(QWidget* card, int spacing) {
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

// Leaves the layout empty; there is nothing to see until `present()` is called.
StripRuleView::StripRuleView(ApplicationName applicationName, QWidget* parent)
    : QWidget(parent), applicationName_(std::move(applicationName)) {
    setObjectName(QStringLiteral("strip-rules"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
}

StripRuleView::StripRuleView(std::shared_ptr<ModeCoordinator> coordinator, ApplicationName applicationName,
                             QWidget* parent)
    : StripRuleView(std::move(applicationName), parent) {
    // Stored before the subscription and the first `rebuild()`, because `rebuild()` reads it. A
    // null coordinator leaves the view empty, as the other constructor does.
    coordinator_ = coordinator;
    if (!coordinator) return;
    subscriptions_ = Rules::observe(*coordinator, [this] { rebuild(); });
    rebuild();
}

void StripRuleView::rebuild() { presentControls<Rules::Facts, Rules::Target>(coordinator_, *this); }

// Builds the menu at the moment of the press, so it reflects the latest target and enabled state.
// The offset of the button's height places it directly below the button.
QMenu* StripRuleView::openAddMenu() {
    if (!addButton_) return nullptr;
    menu_ = MenuPresenter::popUp(Rules::addMenu(Rules::choices(), target_, section_.addEnabled), *addButton_,
                                 QPoint(0, addButton_->height()));
    return menu_;
}

QMenu* StripRuleView::addMenu() const { return menu_; }

void StripRuleView::present(const Rules::Facts& facts, Rules::Target target) {
    // Has to come before the next line, which moves `target` away.
    section_ = Rules::build(facts, target, applicationName_);
    target_ = std::move(target);
    // The old content may hold the button whose press led here: it leaves at once and goes once the press is over.
    if (content_) {
        content_->hide();
        // Losing its parent also takes the old content out of `layout_`, so the new one is the
        // only item there.
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    // Disabling the content disables everything in it, whatever the single controls are set to
    // below; a card's button marked enabled stays inactive while the section is off.
    content_->setEnabled(section_.enabled);
    layout_->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QFont headline = systemFont(13, QFont::Bold);
    const QFont caption = systemFont(10);

    column->addWidget(ruleLabel(section_.floatingTitle, headline, ColourRole::primary, content_));
    column->addWidget(ruleLabel(section_.floatingCaption, caption, ColourRole::secondary, content_));
    auto* floatButton = new QPushButton(QString::fromStdString(section_.floatTitle), content_);
    floatButton->setObjectName(QString::fromStdString(section_.floatIdentifier));
    floatButton->setEnabled(section_.floatEnabled);
    // The callback is captured by value because running it can lead to `present()`, which
    // overwrites `section_` during the call. An empty callback makes the press do nothing. The
    // button is the connection's context, so the connection ends with it.
    connect(floatButton, &QPushButton::clicked, floatButton, [press = section_.floatSelected] {
        if (press) press();
    });
    column->addWidget(floatButton, 0, Qt::AlignLeft);

    if (section_.noFloating) column->addWidget(ruleLabel(*section_.noFloating, caption, ColourRole::secondary, content_));
    for (const Rules::FloatingCard& floating : section_.floating) {
        auto* card = new StripRuleCardFrame(content_);
        auto* parts = ruleCardLayout(card, 6);
        auto* title = new TextBlock(card);
        title->setText(QString::fromStdString(floating.title));
        // The limit of three lines keeps one long title from stretching its card.
        title->setMaxLines(3);
        title->setColour(colour(ColourRole::primary));
        parts->addWidget(title);
        auto* rejoin = new QPushButton(QString::fromStdString(floating.buttonTitle), card);
        rejoin->setObjectName(QString::fromStdString(floating.identifier));
        rejoin->setEnabled(floating.enabled);
        connect(rejoin, &QPushButton::clicked, rejoin, [press = floating.rejoin] {
            if (press) press();
        });
        parts->addWidget(rejoin, 0, Qt::AlignLeft);
        column->addWidget(card);
    }

    auto* divider = new QFrame(content_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* header = new QHBoxLayout();
    // The stretch gives the title all the spare width, which pushes the add button to the far
    // edge.
    header->addWidget(ruleLabel(section_.rulesTitle, headline, ColourRole::primary, content_), 1);
    auto* add = new QToolButton(content_);
    add->setObjectName(QString::fromStdString(section_.addIdentifier));
    add->setText(QString::fromStdString(section_.addTitle));
    add->setIcon(symbolIcon(section_.addSymbol));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setEnabled(section_.addEnabled);
    connect(add, &QToolButton::clicked, this, [this] { openAddMenu(); });
    // Remembers the newest button, which `openAddMenu()` uses as its anchor; each `present()`
    // replaces it along with the content.
    addButton_ = add;
    header->addWidget(add);
    column->addLayout(header);
    column->addWidget(ruleLabel(section_.rulesCaption, caption, ColourRole::secondary, content_));

    if (section_.warning) {
        auto* warning = new QWidget(content_);
        warning->setObjectName(QStringLiteral("strip-rules-warning"));
        auto* row = new QHBoxLayout(warning);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* symbol = new QLabel(warning);
        symbol->setPixmap(symbolIcon(section_.warningSymbol, colour(ColourRole::secondary)).pixmap(14, 14));
        row->addWidget(symbol, 0, Qt::AlignTop);
        row->addWidget(ruleLabel(*section_.warning, caption, ColourRole::secondary, warning), 1);
        column->addWidget(warning);
    }
    if (section_.noRules) column->addWidget(ruleLabel(*section_.noRules, caption, ColourRole::secondary, content_));

    for (const Rules::RuleCard& rule : section_.rules) {
        auto* card = new StripRuleCardFrame(content_);
        // Covers the delete button and the picker together, so neither needs a state of its own.
        card->setEnabled(rule.enabled);
        auto* parts = ruleCardLayout(card, 8);
        auto* top = new QHBoxLayout();
        top->setSpacing(8);
        auto* name = new TextBlock(card);
        name->setText(QString::fromStdString(rule.name));
        name->setMaxLines(3);
        name->setFont(systemFont(12, QFont::Medium));
        name->setColour(colour(ColourRole::primary));
        top->addWidget(name, 1, Qt::AlignTop);
        auto* remove = new QToolButton(card);
        // The identifier keeps the names of several cards apart: a rule for `editor` gets
        // `strip-app-rule-delete-editor`.
        remove->setObjectName(QString::fromStdString("strip-app-rule-delete-" + rule.bundleIdentifier));
        remove->setIcon(symbolIcon(rule.deleteSymbol));
        remove->setAutoRaise(true);
        // The button shows only an icon, so its wording is given to screen readers here and to the
        // pointer as a tooltip.
        remove->setAccessibleName(QString::fromStdString(rule.deleteLabel));
        remove->setToolTip(QString::fromStdString(rule.deleteLabel));
        connect(remove, &QToolButton::clicked, remove, [press = rule.remove] {
            if (press) press();
        });
        top->addWidget(remove, 0, Qt::AlignTop);
        parts->addLayout(top);
        auto* picker = new QComboBox(card);
        picker->setObjectName(QString::fromStdString(rule.identifier));
        picker->setAccessibleName(QString::fromStdString(rule.pickerLabel));
        leaveScrollingToPage(*picker);  // a scroll over the menu moves the page, never the rule
        for (const auto& [title, disposition] : rule.options) {
            picker->addItem(QString::fromStdString(title));
            // The item just added is the last one, so if the third option matches, the count is 3
            // and index 2 is selected. With no match the combo box stays on its first item, which
            // Qt selects when it is added.
            if (disposition == rule.disposition) picker->setCurrentIndex(picker->count() - 1);
        }
        // `activated` fires only when the user picks an item, so selecting the current one in the
        // loop above sends nothing. The options are copied along with the callback, so the index
        // refers to the same list the picker was filled from, even after `section_` has been
        // replaced.
        connect(picker, &QComboBox::activated, picker, [choose = rule.choose, options = rule.options](int index) {
            if (choose && index >= 0 && static_cast<std::size_t>(index) < options.size())
                choose(options[static_cast<std::size_t>(index)].second);
        });
        parts->addWidget(picker);
        column->addWidget(card);
    }

    if (section_.busy) {
        auto* progress = new QProgressBar(content_);
        progress->setObjectName(QStringLiteral("strip-rules-busy"));
        // An equal minimum and maximum of 0 makes Qt show a moving busy indicator instead of a
        // percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(60, 8);
        // The busy text is not drawn anywhere; it serves only as the bar's name for screen
        // readers.
        progress->setAccessibleName(QString::fromStdString(*section_.busy));
        column->addWidget(progress, 0, Qt::AlignLeft);
    }
}

}  // namespace zorlan::ui
