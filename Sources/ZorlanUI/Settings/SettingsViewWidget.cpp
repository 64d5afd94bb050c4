/*
 * Shows the settings of one workspace controller as a segmented picker over a scroll area, and the
 * window that holds them. A pick is only handed to SettingsModel; the page is replaced by show(),
 * which runs from the settingsSection subscription and once from the constructor. Other published
 * changes ask for a refresh, which redraws the present page from the controller's state. The
 * controller is held weakly, so a pick or a section change does nothing once it is gone, while the
 * account is a plain reference that must outlive the view.
 */
#include "ZorlanUI/Settings/SettingsViewWidget.hpp"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "MacPlatform/System.hpp"
#include "Zorlan/Account/AccountController.hpp"
#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Account/AccountWidget.hpp"
#include "ZorlanUI/Kit/ConfirmationWindow.hpp"
#include "ZorlanUI/Kit/ApplicationActivity.hpp"
#include "ZorlanUI/Settings/ApplicationGroupSettingsView.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/OverlayScrollBars.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"
#include "ZorlanUI/Kit/WindowTitleBar.hpp"
#include "ZorlanUI/Settings/ExtensionSettingsWidget.hpp"
#include "ZorlanUI/Settings/GeneralSettingsView.hpp"
#include "ZorlanUI/Settings/OpeningSettingsView.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"

namespace zorlan::ui {

namespace {

// Gives the section's position in SettingsModel::sections(), the list the picker's segments are
// made from, so the result is also a segment index. A section that is not in the list falls back
// to 0, the first segment.
int sectionIndex(SettingsSection section) {
    const auto sections = SettingsModel::sections();
    for (std::size_t index = 0; index < sections.size(); ++index)
        if (sections[index].section == section) return static_cast<int>(index);
    return 0;
}

}  // namespace

// The controller must not be null, since its signals are connected here without a check. The
// picker and the scroll area are made before any subscription, because show() uses both.
SettingsViewWidget::SettingsViewWidget(const std::shared_ptr<WorkspaceController>& controller,
                                       AccountController& account, QWidget* parent)
    : QWidget(parent), controller_(controller), account_(account) {
    setObjectName(QStringLiteral("settings-view"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colour(ColourRole::windowBackground));
    setPalette(palette);
    const int height = static_cast<int>(SettingsModel::contentHeight(SettingsModel::mainScreenVisibleHeight()));
    // The height is worked out once, from the screen as it is now; nothing here recomputes it
    // later.
    setFixedSize(static_cast<int>(SettingsModel::width), height);

    auto* layout = new QVBoxLayout(this);
    const int margin = static_cast<int>(SettingsModel::margin);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(static_cast<int>(SettingsModel::spacing));

    std::vector<SegmentedControl::Segment> segments;
    for (const auto& item : SettingsModel::sections()) segments.push_back({QString::fromStdString(item.label), {}});
    picker_ = new SegmentedControl(QStringLiteral("settings-section"), QString::fromStdString(L("Раздел настроек")),
                                   segments, this);
    // The index is checked for being negative before the cast, as -1 would turn into a huge
    // unsigned number. The section list is read again here, so the upper bound belongs to the list
    // that is indexed.
    picker_->chosen = [this](int index) {
        const auto panel = controller_.lock();
        const auto sections = SettingsModel::sections();
        if (panel && index >= 0 && static_cast<std::size_t>(index) < sections.size())
            SettingsModel{*panel}.choose(sections[static_cast<std::size_t>(index)].section);
    };
    layout->addWidget(picker_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("settings-scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setBackgroundRole(QPalette::Window);
    useOverlayScrollBars(*scroll_);
    layout->addWidget(scroll_, 1);

    // Takes a published value of whatever type and ignores it: a refresh reads the state afresh,
    // so one handler serves all these signals.
    const auto later = [this](const auto&) { scheduleRefresh(); };
    subscriptions_.push_back(controller->objectWillChange.connect([this] { scheduleRefresh(); }));
    subscriptions_.push_back(controller->preferences.onChange(later));
    subscriptions_.push_back(controller->remoteConnectionStatus.onChange(later));
    subscriptions_.push_back(controller->hostSettingsHeader.onChange(later));
    for (const Published<bool>* flag :
         {&controller->collectingWindows, &controller->closingDocuments, &controller->requestingDocumentClose,
          &controller->openingSavedSet, &controller->preparingSelectedFiles, &controller->resizingPanel,
          &controller->workspaceAvailable})
        subscriptions_.push_back(flag->onChange(later));
    subscriptions_.push_back(controller->applicationGroups.error.onChange(later));
    subscriptions_.push_back(controller->savedSets.library.onChange(later));
    // The new page stands before the model is told of the change, so whatever sectionChanged()
    // publishes reaches the new section and not the old one.
    subscriptions_.push_back(controller->settingsSection.onChange([this](const SettingsSection& section) {
        show(section);
        if (const auto panel = controller_.lock()) SettingsModel{*panel}.sectionChanged(section);
    }));
    subscriptions_.push_back(observeResignActive([this] { applicationResignedActive(); }));
    // Shows the section the controller holds at this moment, so that the view has a page from the
    // start.
    show(*controller->settingsSection);
}

SettingsViewWidget::~SettingsViewWidget() = default;

// Returns the page made by show(), which wraps the section's view together with the stretch below
// it. Callers therefore search it with findChild() instead of casting it.
QWidget* SettingsViewWidget::section() const {
    return scroll_->widget();
}

// Builds the section anew even if it is the one already shown, so whatever the old widgets alone
// held is lost. With the controller gone it returns early and the earlier page stays.
void SettingsViewWidget::show(SettingsSection section) {
    const auto panel = controller_.lock();
    if (!panel) return;
    shown_ = section;
    picker_->setCurrent(sectionIndex(section));
    // The sections get a callback holding a weak pointer, so a page that is still alive does not
    // keep the controller alive.
    const std::weak_ptr<WorkspaceController> weak = panel;
    const auto done = [weak] {
        if (const auto owner = weak.lock()) owner->closeSettings();
    };
    // There is no default case: a section added to the enum needs its own line here, or a null
    // content would reach addWidget() below.
    QWidget* content = nullptr;
    switch (section) {
        case SettingsSection::general: content = new GeneralSettingsView(panel); break;
        case SettingsSection::documentTypes: content = new ApplicationGroupSettingsView(panel); break;
        case SettingsSection::opening: content = new OpeningSettingsView(panel); break;
        case SettingsSection::extensions: content = new ExtensionSettingsWidget(panel->extensionSettings, done); break;
        case SettingsSection::account: content = new AccountWidget(account_, done); break;
    }
    // A section is wrapped so that it keeps its height and the space below it stays empty.
    auto* page = newScrollPage();
    page->setObjectName(QStringLiteral("settings-page"));
    page->setBackgroundRole(QPalette::Window);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(content);
    pageLayout->addStretch(1);
    showScrollPage(*scroll_, page);
}

void SettingsViewWidget::scheduleRefresh() {
    redraw_.request();
}

// Finds out which section is shown by looking for each view type in the page, so no separate
// pointer has to be kept in step with show(). The account section has no branch and is left as it
// stands.
void SettingsViewWidget::refresh() {
    // Comes before the page is looked up, so the request is marked as handled even when there is
    // no page to draw.
    redraw_.drawn();
    QWidget* page = section();
    if (!page) return;
    if (auto* general = page->findChild<GeneralSettingsView*>()) general->refresh();
    if (auto* opening = page->findChild<OpeningSettingsView*>()) opening->refresh();
    if (auto* groups = page->findChild<ApplicationGroupSettingsView*>()) groups->refresh();
    if (auto* extensions = page->findChild<ExtensionSettingsWidget*>()) extensions->refresh();
}

void SettingsViewWidget::applicationResignedActive() {
    if (const auto panel = controller_.lock()) SettingsModel{*panel}.applicationResignedActive();
}

// ---- The window ----

QtSettingsWindow::QtSettingsWindow(const std::shared_ptr<WorkspaceController>& controller,
                                   AccountController& account, const SettingsWindowConfiguration& configuration)
    : OwnSettingsWindow() {
    setObjectName(QStringLiteral("settings-window"));
    const QString title = QString::fromStdString(L(configuration.title));
    auto* layout = WindowTitleBar::dress(*this, title, QStringLiteral("settings"), [this] { close(); });
    // The layout keeps the window at its size hint, so the window follows the fixed size of the
    // content and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    content_ = new SettingsViewWidget(controller, account, this);
    layout->addWidget(content_);
    // Made at the configured size, then fitted to the content.
    resize(static_cast<int>(configuration.contentWidth), static_cast<int>(configuration.contentHeight));
    adjustSize();
    mac::OwnWindowStyle style;
    style.title = title.toStdString();
    style.level = configuration.level;
    // Read from size() after adjustSize(), so the native frame matches the fitted window and not
    // the configured size.
    style.frame = fromQt(QRectF(QPointF(0, 0), QSizeF(size())), primaryScreenTop());
    becomeOwnWindow(style);
}

QtSettingsWindow::~QtSettingsWindow() = default;

// Sees a key only when the focused child has left it unhandled. Return and Enter are accepted even
// if no button fits, so they go no further.
void QtSettingsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (QWidget* page = content_->section())
            for (auto* button : page->findChildren<QPushButton*>())
                if (button->isDefault() && button->isVisibleTo(this) && button->isEnabled()) {
                    // Returning after the first match means one key press clicks one button, even
                    // if the page holds several default buttons.
                    button->click();
                    return;
                }
        return;
    }
    QWidget::keyPressEvent(event);
}

std::function<std::shared_ptr<SettingsWindow>(WorkspaceController&, const SettingsWindowConfiguration&)>
QtSettingsWindow::factory(AccountController& account) {
    // The returned function and the windows it makes keep a reference to the account, which must
    // outlive them. The controller must already be owned by a shared_ptr, or shared_from_this()
    // throws.
    return [&account](WorkspaceController& controller, const SettingsWindowConfiguration& configuration)
               -> std::shared_ptr<SettingsWindow> {
        return std::make_shared<QtSettingsWindow>(controller.shared_from_this(), account, configuration);
    };
}

}  // namespace zorlan::ui
