/*
 * Lays out the general settings page as a column of sections and passes the user's changes to the
 * workspace controller, either directly or through a SettingsModel made afresh for each use. The
 * controller is held weakly, so the handlers first check that it is still alive and do nothing
 * once it is gone. refresh goes the other way: it reads one General value from the model and
 * writes it to the widgets, with updating_ raised so that the check box and the slider do not
 * report those writes as edits.
 */
#include "ZorlanUI/Settings/GeneralSettingsView.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/HostWidgetBuilder.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"

namespace zorlan::ui {

namespace {

// Converts without a lookup, for text that comes from the model or from title(); literals written
// in this code go through generalLooked.
QString generalText(const std::string& value) {
    return QString::fromStdString(value);
}
QString generalLooked(std::string_view value) {
    return QString::fromStdString(L(value));
}

// Constructing the layout with owner installs it there and gives owner its ownership. Call it once
// per widget, because Qt refuses a second layout on the same one. Margins are zero so that the
// spacing of the page alone separates the sections.
QVBoxLayout* generalBlock(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

GeneralSettingsView::GeneralSettingsView(std::shared_ptr<WorkspaceController> controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("settings-general"));
    auto* layout = generalBlock(this, static_cast<int>(SettingsModel::generalSpacing));

    // 1. The host's header and a divider under it.
    hostHeader_ = new QWidget(this);
    hostLayout_ = generalBlock(hostHeader_, static_cast<int>(SettingsModel::generalSpacing));
    // The divider goes in first and stays; showHostHeader later inserts the host's widget at index
    // 0, above it.
    hostLayout_->addWidget(settingsDivider(hostHeader_));
    hostHeader_->hide();  // until a host hands in its header
    layout->addWidget(hostHeader_);

    // 2. The companion link.
    auto* link = new QWidget(this);
    link->setObjectName(QStringLiteral("remote-workspace-status"));
    auto* linkLayout = generalBlock(link, 6);
    auto* linkRow = new QHBoxLayout;
    auto* phoneIcon = new QLabel(link);
    phoneIcon->setPixmap(symbolIcon("iphone", colour(ColourRole::primary)).pixmap(14, 14));
    linkRow->addWidget(phoneIcon);
    linkRow->addWidget(settingsText(generalLooked("iPhone и iPad"), 13, ColourRole::primary, QFont::DemiBold, false, link));
    linkRow->addStretch(1);
    statusTitle_ = settingsText({}, 11, ColourRole::secondary, QFont::Normal, false, link);
    linkRow->addWidget(statusTitle_);
    auto* retry = new QToolButton(link);
    retry->setAutoRaise(true);
    retry->setIcon(symbolIcon("arrow.clockwise", colour(ColourRole::secondary)));
    retry->setIconSize(QSize(12, 12));
    retry->setToolTip(generalLooked("Повторить подключение"));
    retry->setAccessibleName(retry->toolTip());
    retry_ = retry;
    connect(retry, &QToolButton::clicked, this, [this] {
        if (controller_.lock()) model().retryConnection();
    });
    linkRow->addWidget(retry);
    // The row keeps the retry button's height while the button is away (online), and the detail line the height of
    // its tallest text: the controls below stay put as the link's state and the card view change.
    linkRow->addStrut(retry->sizeHint().height());
    linkLayout->addLayout(linkRow);
    auto* detail = new SteadyHeightLabel(10, ColourRole::secondary, link);
    // The height is reserved from this list, so it needs to hold every text that statusDetail can
    // take; a taller one left out would move the controls below.
    QStringList details;
    for (const std::string& text : SettingsModel::statusDetailTexts()) details << generalText(text);
    detail->setReservedTexts(details);
    statusDetail_ = detail;
    linkLayout->addWidget(statusDetail_);
    layout->addWidget(link);
    link_ = link;

    // 3. How the cards look.
    auto* display = new QWidget(this);
    auto* displayLayout = generalBlock(display, 8);
    displayLayout->addWidget(
        settingsText(generalLooked("Вид карточек"), 13, ColourRole::primary, QFont::DemiBold, false, display));
    // The order of the segments is a contract: index 0 is thumbnails and 1 is icons, both in the
    // chosen handler below and in refresh. Reordering them means changing all three places.
    cardDisplay_ = new SegmentedControl(
        QStringLiteral("card-display-mode"), generalLooked("Вид карточек"),
        {{generalText(title(CardDisplayMode::thumbnails)), symbolIcon("photo")},
         {generalText(title(CardDisplayMode::icons)), symbolIcon("square.grid.2x2")}},
        display);
    cardDisplay_->chosen = [this](int index) {
        if (const auto panel = controller_.lock())
            panel->setCardDisplayMode(index == 0 ? CardDisplayMode::thumbnails : CardDisplayMode::icons);
    };
    displayLayout->addWidget(cardDisplay_);
    displayLayout->addWidget(settingsText(generalLooked("Для миниатюр нужен доступ к записи экрана."), 10,
                                          ColourRole::secondary, QFont::Normal, true, display));
    layout->addWidget(display);

    // 4. The group jump bar.
    auto* jump = new QWidget(this);
    auto* jumpLayout = generalBlock(jump, 6);
    groupNavigation_ = new QCheckBox(generalLooked("Показывать быстрый переход к группам"), jump);
    groupNavigation_->setObjectName(QStringLiteral("show-group-navigation"));
    groupNavigation_->setFont(systemFont(12));
    connect(groupNavigation_, &QCheckBox::toggled, this, [this](bool on) {
        // refresh calls setChecked, which emits toggled on a change; without this test the value
        // just read would be sent back to the controller as a user's choice.
        if (updating_) return;
        if (const auto panel = controller_.lock()) panel->setShowsGroupNavigation(on);
    });
    jumpLayout->addWidget(groupNavigation_);
    auto* jumpNote = settingsText(generalLooked("Строка значков для прокрутки к Word, таблицам и другим группам."), 10,
                                  ColourRole::secondary, QFont::Normal, true, jump);
    jumpNote->setContentsMargins(20, 0, 0, 0);
    jumpLayout->addWidget(jumpNote);
    layout->addWidget(jump);

    // 5. The panel's edge.
    edgeBlock_ = new QWidget(this);
    auto* edgeLayout = generalBlock(edgeBlock_, 8);
    edgeLayout->addWidget(
        settingsText(generalLooked("Край панели"), 13, ColourRole::primary, QFont::DemiBold, false, edgeBlock_));
    // Index 0 is the left edge and 1 the right; the chosen handler and refresh rely on the same
    // order.
    edge_ = new SegmentedControl(QString(), generalLooked("Край панели"),
                                 {{generalText(title(PanelEdge::left)), symbolIcon("sidebar.left")},
                                  {generalText(title(PanelEdge::right)), symbolIcon("sidebar.right")}},
                                 edgeBlock_);
    edge_->chosen = [this](int index) {
        if (const auto panel = controller_.lock()) panel->setPanelEdge(index == 0 ? PanelEdge::left : PanelEdge::right);
    };
    edgeLayout->addWidget(edge_);
    edgeLayout->addWidget(settingsText(generalLooked("Документы займут оставшуюся часть экрана."), 11, ColourRole::secondary,
                                       QFont::Normal, true, edgeBlock_));
    layout->addWidget(edgeBlock_);

    // 6. The panel's width.
    widthBlock_ = new QWidget(this);
    auto* widthLayout = generalBlock(widthBlock_, 6);
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(
        settingsText(generalLooked("Ширина панели"), 13, ColourRole::primary, QFont::DemiBold, false, widthBlock_));
    widthRow->addStretch(1);
    widthValue_ = settingsText({}, 12, ColourRole::primary, QFont::Medium, false, widthBlock_);
    widthValue_->setObjectName(QStringLiteral("panel-width-value"));
    // Digits of equal width keep the number from shifting while the slider is dragged.
    widthValue_->setFont(monospaced(widthValue_->font()));
    widthRow->addWidget(widthValue_);
    widthLayout->addLayout(widthRow);
    slider_ = new QSlider(Qt::Horizontal, widthBlock_);
    slider_->setObjectName(QStringLiteral("panel-width-slider"));
    // The range is set before valueChanged is connected: raising the slider's initial 0 to the
    // minimum emits that signal, and it must not count as an edit of the width.
    slider_->setRange(SettingsModel::General::minimumPercent, SettingsModel::General::maximumPercent);
    slider_->setSingleStep(1);
    // Qt's default page step is 10; with 1, a page key moves the width from 30 to 31 percent
    // instead of 40.
    slider_->setPageStep(1);
    slider_->setAccessibleName(generalLooked("Ширина панели"));
    leaveScrollingToPage(*slider_);  // a scroll over the slider moves the page, never the panel's width
    // A drag arrives as one press, a run of value changes and one release, so the model hears a
    // begin, the values and an end. Arrow keys change the value with no press or release, so
    // widthChanged can also come outside such a pair.
    connect(slider_, &QSlider::sliderPressed, this, [this] {
        if (controller_.lock()) model().beginWidthEditing();
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        // Leaves out the changes made by refresh itself: if the slider stands at 25 and refresh
        // sets 30, the signal arrives with 30 but is not passed on as an edit.
        if (updating_ || !controller_.lock()) return;
        model().widthChanged(value);
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        if (controller_.lock()) model().endWidthEditing();
    });
    widthLayout->addWidget(slider_);
    auto* ends = new QHBoxLayout;
    ends->addWidget(settingsText(generalLooked("15%"), 10, ColourRole::secondary, QFont::Normal, false, widthBlock_));
    ends->addStretch(1);
    ends->addWidget(settingsText(generalLooked("50%"), 10, ColourRole::secondary, QFont::Normal, false, widthBlock_));
    widthLayout->addLayout(ends);
    widthLayout->addWidget(settingsText(generalLooked("Можно также перетащить внутренний край панели."), 10,
                                        ColourRole::secondary, QFont::Normal, true, widthBlock_));
    layout->addWidget(widthBlock_);

    // 7. Why the edge and width cannot be changed now.
    busyNote_ = settingsText(generalLooked("Настройки можно изменить после завершения операции."), 11, ColourRole::secondary,
                             QFont::Normal, true, this);
    busyNote_->setObjectName(QStringLiteral("settings-busy-note"));
    layout->addWidget(busyNote_);

    // 8. The footer.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(12);
    footer->addWidget(
        settingsText(generalLooked("Изменения сохраняются сразу."), 10, ColourRole::secondary, QFont::Normal, false, this));
    footer->addStretch(1);
    // The controller is looked up at the moment of the click, so the button does nothing if it has
    // gone by then.
    footer->addWidget(doneButton(
        [this] {
            if (controller_.lock()) model().done();
        },
        this));
    layout->addLayout(footer);
    // Comes last because refresh writes to nearly every widget created above and checks none of
    // them for null.
    refresh();
}

// Dereferences the locked pointer without a test, so every caller must first make sure that the
// controller is alive.
SettingsModel GeneralSettingsView::model() const {
    return SettingsModel{*controller_.lock()};
}

// Swaps the host's widget when the controller offers a different builder. Without a controller the
// builder counts as null, which removes any widget shown before.
void GeneralSettingsView::showHostHeader() {
    const auto panel = controller_.lock();
    const auto builder = panel ? panel->hostSettingsHeader.get() : nullptr;
    // Builders are compared by address, so an ordinary refresh keeps the existing widget and
    // whatever state it holds; only a different builder leads to a new one.
    if (builder.get() == shownBuilder_) return;
    shownBuilder_ = builder.get();
    // Deleting a child widget also takes it out of its parent's layout, and deleting null does
    // nothing. The pointer is cleared next because the branch below may not assign it.
    delete hostContent_;
    hostContent_ = nullptr;
    // The cast gives null both for a null builder and for one that is not a HostWidgetBuilder; in
    // either case the page has no host content.
    if (const auto* widgets = dynamic_cast<const HostWidgetBuilder*>(builder.get())) {
        hostContent_ = widgets->makeWidget(hostHeader_);
        // makeWidget may return null, and then nothing is inserted and the header is hidden below.
        if (hostContent_) hostLayout_->insertWidget(0, hostContent_);
    }
    // A hidden widget takes no room in a box layout, so without host content the divider and its
    // spacing disappear too.
    hostHeader_->setVisible(hostContent_ != nullptr);
}

void GeneralSettingsView::refresh() {
    const auto panel = controller_.lock();
    // With the controller gone the page keeps the last values it showed. The local pointer also
    // keeps the controller alive until refresh ends, as the calls to model() need.
    if (!panel) return;
    showHostHeader();
    // Read once, so that all the widgets show the same moment's state.
    const SettingsModel::General general = model().generalSettings();
    // Raised before the first write and lowered after the last; a return in between would leave
    // the check box and the slider ignoring the user.
    updating_ = true;
    statusTitle_->setText(generalText(general.statusTitle));
    statusDetail_->setText(generalText(general.statusDetail));
    retry_->setVisible(general.showsRetry);
    cardDisplay_->setCurrent(general.cardDisplayMode == CardDisplayMode::thumbnails ? 0 : 1);
    groupNavigation_->setChecked(general.showsGroupNavigation);
    edge_->setCurrent(general.panelEdge == PanelEdge::left ? 0 : 1);
    // Updated during a drag as well, while the slider itself is left alone.
    widthValue_->setText(generalText(general.widthText));
    // A drag under way keeps its own position; the value shown follows it.
    if (!slider_->isSliderDown()) slider_->setValue(general.widthPercent);
    // Disabling a parent disables its children, so one call covers the title, the control and the
    // notes of the section.
    edgeBlock_->setEnabled(general.panelControlsEnabled);
    widthBlock_->setEnabled(general.panelControlsEnabled);
    busyNote_->setVisible(general.showsBusyNote);
    updating_ = false;
}

}  // namespace zorlan::ui
