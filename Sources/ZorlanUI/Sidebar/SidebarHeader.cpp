/*
 * Builds the panel's top rows: the title row with its settings button and a slot for the host's
 * switch, and the action row with an optional progress part below it. The lasting widgets are made
 * in the constructors, and what varies comes in through setModel or setRow, which the rows'
 * constructors call once at their end and the owner may call again at each rendering. Presses run
 * the other way, through closures in the actions that are tested before they are called. The mode
 * switch and the progress view come and go during a row's life, so both are held by QPointer and
 * read as null once deleted.
 */
#include "ZorlanUI/Sidebar/SidebarHeader.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "ZorlanUI/Cards/SidebarRows.hpp"
#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/HostWidgetBuilder.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"

namespace zorlan::ui {

namespace {

// A thin line of the primary colour, letting the mouse through.
class HeaderDividerLine final : public QWidget {
public:
    explicit HeaderDividerLine(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // The painter is a temporary, so it has ended before paintEvent returns, as Qt requires. The
    // colour is looked up at each paint.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour(Paint::of(ColourRole::primary, 0.1))); }
};

// Changes WindowText alone, the role a QLabel draws plain text in, on a copy of the palette, so
// the label's other colours stay. The colour is resolved at the time of the call.
void setLabelColour(QLabel& label, ColourRole role) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour(role));
    label.setPalette(palette);
}

// The small control size of the platform: a 16-point spinner and an 11-point button.
constexpr int headerSpinnerSide = 16;
constexpr double headerStopPoints = 11;

}  // namespace

// ---- SidebarSymbolButton ----

SidebarSymbolButton::SidebarSymbolButton(const char* symbol, double symbolPoints, double side, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), symbolPoints_(symbolPoints), side_(side) {
    setAttribute(Qt::WA_Hover);
    // The conversion drops the fraction, so a side of 22.5 would give 22. sizeHint converts the
    // same way, which keeps hint and fixed size equal.
    setFixedSize(int(side), int(side));
    // Focus comes by the Tab key only: a mouse press leaves it where it was, for instance in a
    // text field.
    setFocusPolicy(Qt::TabFocus);
}

QSize SidebarSymbolButton::sizeHint() const {
    return {int(side_), int(side_)};
}

void SidebarSymbolButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
}

void SidebarSymbolButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    update();
}

void SidebarSymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Being enabled is tested at paint time and not stored in hovered_: a button disabled under
    // the pointer loses the fill and has it back when enabled, without the pointer moving.
    if (hovered_ && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour(Paint::of(ColourRole::primary, SidebarHeaderModel::settingsHoverOpacity)));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // Adding 0.5 before the cut rounds to the nearest pixel: 12.5 gives 13, 12.4 gives 12. In a
    // square of 24, a symbol of 13 then starts at (24 - 13) / 2 = 5, which leaves the odd pixel on
    // the right and at the bottom.
    const int symbol = int(symbolPoints_ + 0.5);
    symbolIcon(symbol_, colour(ColourRole::secondary))
        .paint(&painter, QRect((width() - symbol) / 2, (height() - symbol) / 2, symbol, symbol));
}

// ---- The header ----

SidebarHeaderRow::SidebarHeaderRow(SidebarHeaderActions actions, QWidget* parent)
    : SidebarRow(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("sidebar-header-row"));
    // The panel's width is the controller's: a row never holds it wider than it is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Made with the row as parent, this becomes the row's own layout, the one setModel reaches
    // through layout() to set the margins.
    auto* row = new QHBoxLayout(this);
    row->setSpacing(int(SidebarHeaderModel::spacing));

    auto* titles = new QWidget(this);
    auto* column = new QVBoxLayout(titles);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(SidebarHeaderModel::titleSpacing));
    title_ = new QLabel(titles);
    title_->setObjectName(QStringLiteral("sidebar-title"));
    setLabelColour(*title_, ColourRole::primary);
    subtitle_ = new TextBlock(titles);
    subtitle_->setObjectName(QStringLiteral("sidebar-subtitle"));
    subtitle_->setFont(systemFont(SidebarHeaderModel::subtitlePoints));
    subtitle_->setColour(colour(ColourRole::secondary));
    subtitle_->setMaxLines(1);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    // The titles give way first: the switch and the button keep their size.
    titles->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The stretch of 1, against 0 for the two widgets that follow, hands the titles all the width
    // left over.
    row->addWidget(titles, 1, Qt::AlignVCenter);

    // A lasting place between titles and button: the switch inside can be replaced without
    // touching the row's layout, and while hidden the slot takes no room.
    modeSlot_ = new QWidget(this);
    modeSlot_->setObjectName(QStringLiteral("panel-mode-switch"));
    auto* slotLayout = new QHBoxLayout(modeSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    modeSlot_->hide();
    row->addWidget(modeSlot_, 0, Qt::AlignVCenter);

    settings_ = new SidebarSymbolButton(SidebarHeaderModel::settingsSymbol, SidebarHeaderModel::settingsSymbolPoints,
                                        SidebarHeaderModel::settingsSide, this);
    settings_->setObjectName(QStringLiteral("panel-settings"));
    connect(settings_, &QAbstractButton::clicked, this, [this] {
        if (actions_.showSettings) actions_.showSettings();
    });
    row->addWidget(settings_, 0, Qt::AlignVCenter);
    // Gives margins, font and texts a first value before the owner hands over a model. It has to
    // stay last, since setModel uses the layout and the widgets made above.
    setModel(SidebarHeaderModel::make({}));
}

void SidebarHeaderRow::setModel(SidebarHeaderModel model) {
    model_ = std::move(model);
    layout()->setContentsMargins(int(model_.leading), int(SidebarHeaderModel::verticalPadding), int(model_.trailing),
                                 int(SidebarHeaderModel::verticalPadding));
    const QFont titleFont = systemFont(model_.titlePoints, QFont::DemiBold);
    // The font is set only when it differs, so a rendering with the same title size leaves the
    // label's font alone.
    if (title_->font() != titleFont) title_->setFont(titleFont);
    title_->setText(QString::fromStdString(model_.title));
    subtitle_->setText(QString::fromStdString(model_.subtitle));
    subtitle_->setToolTip(QString::fromStdString(model_.subtitleHelp));
    settings_->setToolTip(QString::fromStdString(model_.settingsLabel));
    // The button shows a symbol and no text, so assistive programs need the name spelled out.
    settings_->setAccessibleName(QString::fromStdString(model_.settingsLabel));

    // A new builder makes a new switch; none (or a compact panel) removes it.
    if (model_.modeSwitch != shownBuilder_) {
        // Builders are compared by address, not by content. Holding the shared pointer keeps the
        // address taken, so a later builder can't be mistaken for the one already shown.
        shownBuilder_ = model_.modeSwitch;
        // Deleting takes the old switch out of the slot's layout and turns modeSwitch_ null; with
        // no switch yet, deleting null does nothing.
        delete modeSwitch_.data();
        // The cast gives null both for no builder and for a builder of another kind, so either way
        // the slot is left without a switch.
        if (const auto* widgets = dynamic_cast<const HostWidgetBuilder*>(shownBuilder_.get())) {
            modeSwitch_ = widgets->makeWidget(modeSlot_);
            if (modeSwitch_) modeSlot_->layout()->addWidget(modeSwitch_);
        }
    }
    // Stands outside the branch above, so the slot also closes when the switch was deleted
    // elsewhere while the builder stayed the same.
    modeSlot_->setVisible(modeSwitch_ != nullptr);
}

// ---- The progress row ----

SidebarProgressView::SidebarProgressView(const SidebarProgressRow& row, QWidget* parent) : QWidget(parent) {
    // The kind is settled here for the life of the view: it picks the object names and the
    // arrangement, while setRow renews only the texts.
    const bool opening = row.kind == SidebarProgressKind::opening;
    setObjectName(opening ? QStringLiteral("opening-progress") : QStringLiteral("operation-progress"));
    const int padding = int(SidebarProgressRow::padding);
    const int spacing = int(SidebarProgressRow::spacing);
    auto* spinner = new BusyIndicator(this, headerSpinnerSide);
    spinner->setObjectName(QStringLiteral("operation-spinner"));
    text_ = new TextBlock(this);
    text_->setObjectName(QStringLiteral("operation-text"));
    text_->setFont(systemFont(SidebarProgressRow::textPoints));
    text_->setColour(colour(ColourRole::primary));
    text_->setMaxLines(1);
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stop_ = new QPushButton(this);
    stop_->setObjectName(opening ? QStringLiteral("opening-stop") : QStringLiteral("operation-stop"));
    stop_->setFont(systemFont(headerStopPoints));
    stop_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Made without a parent because its place depends on the kind: it is either the view's own
    // layout or the first entry of a column.
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    line->addWidget(spinner, 0, Qt::AlignVCenter);
    line->addWidget(text_, 1, Qt::AlignVCenter);
    if (opening) {
        // One line: the stop button at its end.
        line->setContentsMargins(padding, padding, padding, padding);
        line->addWidget(stop_, 0, Qt::AlignVCenter);
        setLayout(line);
    } else {
        // The column carries the padding here and the line keeps margins of 0; padding both would
        // indent the spinner twice.
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(padding, padding, padding, padding);
        column->setSpacing(spacing);
        column->addLayout(line);
        column->addWidget(stop_, 0, Qt::AlignLeft);
    }
    setRow(row);
}

void SidebarProgressView::setRow(const SidebarProgressRow& row) {
    text_->setText(QString::fromStdString(row.text));
    // Escape reaches the button through the panel (SidebarRow::cancelAction), so it never competes with the
    // panel's own Escape.
    stop_->setText(QString::fromStdString(row.stopTitle));
}

// ---- The action box ----

SidebarActionControls::SidebarActionControls(ActionControlsActions actions, bool compact, QWidget* parent)
    : SidebarRow(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("sidebar-action-controls"));
    // The panel's width is the controller's: a row never holds it wider than it is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Needed before the rows are made: the collect row takes its title from this model in its
    // constructor.
    model_ = ActionControlsModel::make({});
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    auto* actionRow = new QWidget(this);
    actionRow->setObjectName(QStringLiteral("sidebar-action-row"));
    auto* row = new QHBoxLayout(actionRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(ActionControlsModel::rowSpacing));
    // The guard turns null once this object is destroyed, so a closure called later than that does
    // nothing.
    const QPointer<SidebarActionControls> self(this);
    finder_ = new FinderRow(
        compact,
        [self] {
            if (self && self->actions_.openFinder) self->actions_.openFinder();
        },
        applicationIcon(ActionControlsModel::finderPath), actionRow);
    finder_->setObjectName(QStringLiteral("panel-finder"));
    auto* divider = new HeaderDividerLine(actionRow);
    divider->setObjectName(QStringLiteral("sidebar-action-divider"));
    divider->setFixedSize(1, int(ActionControlsModel::dividerHeight));
    collect_ = new SidebarActionRow(
        model_.collectTitle, ActionControlsModel::collectSymbol,
        [self] {
            if (self && self->actions_.collectAllWindows) self->actions_.collectAllWindows();
        },
        actionRow);
    collect_->setObjectName(QStringLiteral("panel-collect-windows"));
    row->addWidget(finder_, 0, Qt::AlignVCenter);
    row->addWidget(divider, 0, Qt::AlignVCenter);
    row->addWidget(collect_, 1, Qt::AlignVCenter);
    layout_->addWidget(actionRow);
    // The parameter is a copy, so handing over the member that setModel then assigns to is fine.
    setModel(model_);
}

void SidebarActionControls::setModel(ActionControlsModel model) {
    model_ = std::move(model);
    finder_->setEnabled(model_.finderEnabled);
    collect_->setEnabled(model_.collectEnabled);
    collect_->setToolTip(QString::fromStdString(model_.collectHelp));
    setAccessibleHint(*collect_, QString::fromStdString(model_.collectHint));

    // A row of another kind is made anew, so its layout and identifiers follow the kind.
    const SidebarProgressRow& row = model_.progress;
    // The kind on show is read back from the view's object name. Shown as an operation with
    // opening wanted gives false != true, so the view goes; opening for opening gives true !=
    // true, so it stays. Two kinds that are both not opening share one view.
    if (progress_ && (row.kind == SidebarProgressKind::none ||
                      (progress_->objectName() == QStringLiteral("opening-progress")) !=
                          (row.kind == SidebarProgressKind::opening))) {
        delete progress_.data();
    }
    if (row.kind == SidebarProgressKind::none) return;
    if (!progress_) {
        progress_ = new SidebarProgressView(row, this);
        const QPointer<SidebarActionControls> self(this);
        // Connected once, where the view is made. Outside this branch each rendering would add a
        // connection, and one press would call stop several times.
        connect(progress_->stopButton(), &QPushButton::clicked, this, [self] {
            if (self && self->actions_.stop) self->actions_.stop();
        });
        layout_->addWidget(progress_);
    }
    progress_->setRow(row);
}

// Answers false without a progress view or when the model keeps Escape from stopping, and the
// panel then goes on to its next taker. Otherwise the click runs the same closure as a mouse
// press, before click() returns, so progress_ isn't used after it.
bool SidebarActionControls::cancelAction() {
    if (!progress_ || !model_.progress.stopAnswersEscape) return false;
    progress_->stopButton()->click();
    return true;
}

}  // namespace zorlan::ui
