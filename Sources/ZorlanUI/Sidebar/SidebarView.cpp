/*
 * Draws the side panel as a stack of rows and keeps it in step with a WorkspaceController it holds
 * weakly. buildRows makes the lasting containers once, rebuildRowContents fills them with widgets
 * for the compact or regular width, and render hands each row a model built from the controller.
 * Contents must exist before models are handed over, and the rows are drawn before the reactions,
 * because scrolling to a group needs its section in place. User actions go back through closures
 * that look the controller up again when called and do nothing once it is gone.
 */
#include "ZorlanUI/Sidebar/SidebarView.hpp"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"
#include "Zorlan/Controls/WorkspaceObservation.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanUI/Cards/SelectionControls.hpp"
#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/AnimationClock.hpp"
#include "ZorlanUI/Kit/ApplicationActivity.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/DragAndDrop.hpp"
#include "ZorlanUI/Kit/OverlayScrollBars.hpp"
#include "ZorlanUI/Kit/PanelWindow.hpp"
#include "ZorlanUI/Sidebar/CardListView.hpp"
#include "ZorlanUI/Sidebar/DisplayControls.hpp"
#include "ZorlanUI/Sidebar/DocumentSearchField.hpp"
#include "ZorlanUI/Sidebar/FolderTabBar.hpp"
#include "ZorlanUI/Sidebar/GroupJumpBarRow.hpp"
#include "ZorlanUI/Sidebar/PanelResizeGrip.hpp"
#include "ZorlanUI/Sidebar/PermissionCard.hpp"
#include "ZorlanUI/Sidebar/ScrollSearchObserver.hpp"
#include "ZorlanUI/Sidebar/SelectionBar.hpp"
#include "ZorlanUI/Sidebar/SidebarFooter.hpp"
#include "ZorlanUI/Sidebar/SidebarHeader.hpp"

namespace zorlan::ui {

namespace {

// A plain view painting one paint over its bounds, letting the mouse through.
class SidebarFill final : public QWidget {
public:
    SidebarFill(Paint paint, QWidget* parent) : QWidget(parent), paint_(paint) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setPaint(Paint paint) {
        // An equal paint ends here, so render can pass the current one on every pass without
        // causing a repaint.
        if (paint == paint_) return;
        paint_ = paint;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour(paint_)); }

private:
    Paint paint_;
};

// The action box behind the header's action controls: a faint rounded rectangle with a faint border, drawn only
// while the box holds something.
class SidebarActionBox final : public QWidget {
public:
    using QWidget::QWidget;
    // Written by rebuildRowContents, together with the box's visibility, each time the rows are
    // filled.
    bool hasContent = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!hasContent) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen draws centred on its path. Moving the path in by half the width keeps the whole
        // line inside the widget: a border of 1 moves it by 0.5.
        const double half = sidebarActionBox::borderWidth / 2;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), sidebarActionBox::cornerRadius,
                            sidebarActionBox::cornerRadius);
        painter.fillPath(path, colour(Paint::of(ColourRole::primary, sidebarActionBox::fillOpacity)));
        painter.setPen(QPen(colour(Paint::of(ColourRole::primary, sidebarActionBox::borderOpacity)),
                            sidebarActionBox::borderWidth));
        painter.drawPath(path);
    }
};

// The border over the scrolling list while an accepted drag hovers it; it never takes clicks.
class CardListDropHighlight final : public QWidget {
public:
    explicit CardListDropHighlight(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("card-list-drop-highlight"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Follows the layout's horizontal inset, written by rebuildRowContents, so the border's sides
    // line up with the rows' padding.
    double inset = SidebarLayout::regularInset;
    bool active = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!active) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double half = cardListDropHighlight::lineWidth / 2;
        QPainterPath path;
        // Only left and right take the inset; top and bottom move by half a line. With an inset of
        // 10 and a line of 2, the path runs from x = 11 and y = 1, so the line's outer edge lies
        // at 10 and 0.
        path.addRoundedRect(QRectF(rect()).adjusted(inset + half, half, -inset - half, -half),
                            cardListDropHighlight::cornerRadius, cardListDropHighlight::cornerRadius);
        painter.setPen(QPen(colour(Paint::of(ColourRole::accent, cardListDropHighlight::opacity)),
                            cardListDropHighlight::lineWidth));
        painter.drawPath(path);
    }
};

// Brings the grip up to date with the panel: its fraction, edge and whether it may resize, and the three closures,
// each holding the panel weakly.
void bindResizeGrip(PanelResizeGrip& grip, const std::shared_ptr<WorkspaceController>& controller) {
    grip.setState(controller->preferences->panelFraction(), controller->preferences->panelEdge,
                  !controller->mutatingDocuments());
    // render calls this function on every pass and replaces the closures each time. They share
    // this weak pointer, so the grip doesn't keep the controller alive.
    const std::weak_ptr<WorkspaceController> weak = controller;
    grip.onBegin = [weak] {
        const auto panel = weak.lock();
        // With the controller gone the answer is false, which tells the grip that no resize began.
        return panel && panel->beginPanelResize();
    };
    grip.onChange = [weak](double fraction) {
        if (const auto panel = weak.lock()) panel->setPanelFraction(fraction);
    };
    grip.onEnd = [weak] {
        if (const auto panel = weak.lock()) panel->endPanelResize();
    };
    // The panel's platform frame turns a point of the grip into screen x; the window is frameless, so its content
    // starts at the frame's left edge (also when the window is drawn inside another picture).
    grip.screenX = [weak, &grip](QPoint point) -> std::optional<double> {
        const auto panel = weak.lock();
        if (!panel || !panel->panel || !grip.window()) return std::nullopt;
        // Goes from the grip's own coordinates to the window's, then adds the frame's left edge: a
        // point 3 pixels into a window whose frame starts at 1200 gives 1203.
        const QPoint inWindow = grip.mapTo(grip.window(), point);
        return panel->panel->frame().x + inWindow.x();
    };
    grip.screenWidth = [weak]() -> std::optional<double> {
        const auto panel = weak.lock();
        // A missing controller, platform panel or screen answers no value instead of 0, which
        // would read as a real width.
        if (!panel || !panel->panel) return std::nullopt;
        const auto screen = panel->panel->screen();
        if (!screen) return std::nullopt;
        return screen->visibleFrame.width;
    };
}

// Asked afresh at each use, so a change of the system setting counts from the next animation on.
bool reduceMotion() {
    return mac::System::current().workspace().accessibilityDisplayShouldReduceMotion();
}

}  // namespace

// One row slot of the panel: its container in the stack, the padding around its content, and the content made by
// the row's member (none while the row is empty).
struct SidebarView::Row {
    // Lives as long as the view; rows are shown, hidden and padded through it while the content
    // inside is replaced.
    QWidget* container = nullptr;
    // Where new content is added. For the action row this is the layout of the box, not that of
    // the container.
    QVBoxLayout* layout = nullptr;
    QPointer<SidebarRow> content;
    // Makes content without a parent; adding it to the layout gives it one. The widget must be of
    // the class that render casts to.
    std::function<SidebarRow*(bool compact)> make;
    // The content is made for the compact layout or the regular one, so crossing the compact width makes it again.
    // A row whose model carries what the width changes keeps its content, and with it what it shows on screen.
    bool madeForWidth = true;
    // Hands the row its model.
    std::function<void(SidebarRow&, const WorkspaceController&)> render;
};

SidebarView::SidebarView(std::shared_ptr<WorkspaceController> controller,
                         std::optional<std::uint64_t> previewHoveredDocument, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    state.previewHoveredDocument = previewHoveredDocument;
    setObjectName(QStringLiteral("sidebar"));
    installAnimationClock();
    setAutoFillBackground(true);
    QPalette shade = palette();
    shade.setColor(QPalette::Window, colour(ColourRole::windowBackground));
    setPalette(shade);
    // The first layout comes from whatever width the widget has now. buildRows needs it, since
    // rows are made for compact or regular; resizeEvent corrects it once the real width is known.
    layout_ = SidebarLayout::make(width(), controller->preferences->panelEdge);
    buildRows();

    // Made after the rows, because its callback draws them.
    observation_ = std::make_unique<WorkspaceObservation>(*controller, [this] { render(); });
    resignActive_ = observeResignActive([this] { resignedActive(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The window context makes Escape work wherever the keyboard focus lies in the panel's window.
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, this, [this] {
        // Rows are asked in the order their slots were made, from the header to the footer. The
        // first visible one to answer true ends the search; only when none does is the card
        // selection cleared.
        for (const auto& row : rowSlots_)
            if (row->content && row->content->isVisible() && row->content->cancelAction()) return;
        if (const auto panel = controller_.lock()) panel->clearCardSelection();
    });
    render();
}

// Both callbacks capture this view, so they are dropped before anything else. The animations write
// to the search row and the scroll bar, and are stopped while those still exist.
SidebarView::~SidebarView() {
    observation_.reset();
    resignActive_.reset();
    if (scrollAnimation_) scrollAnimation_->stop();
    if (searchAnimation_) searchAnimation_->stop();
}

// Runs once, from the constructor. The stack in rows_ reads from top to bottom: header, actions,
// display controls, folder tabs, jump bar, list area, selection bar, divider and footer. Slots
// hold only empty containers until the last line fills them.
void SidebarView::buildRows() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    background_ = new CardSelectionBackground(this);
    background_->setObjectName(QStringLiteral("sidebar-background"));
    setAccessibleHidden(*background_, false);
    background_->clear = [this] {
        if (const auto panel = controller_.lock()) panel->clearCardSelection();
    };
    outer->addWidget(background_);
    rows_ = new QVBoxLayout(background_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);

    // Makes an empty container and records its Row in rowSlots_, which the loops over all rows go
    // through. Placing the container in the stack is left to the caller.
    const auto slot = [this](const char* identifier, std::function<SidebarRow*(bool)> make) {
        auto row = std::make_unique<Row>();
        row->container = new QWidget(background_);
        row->container->setObjectName(QString::fromLatin1(identifier));
        row->layout = new QVBoxLayout(row->container);
        row->layout->setContentsMargins(0, 0, 0, 0);
        row->layout->setSpacing(0);
        row->make = std::move(make);
        // The Row lives on the heap, so this pointer, kept in headerRow_ and its like, stays good
        // when rowSlots_ grows and moves its unique pointers.
        Row* raw = row.get();
        rowSlots_.push_back(std::move(row));
        return raw;
    };
    headerRow_ = slot("sidebar-header", [this](bool compact) { return header(compact); });
    headerRow_->render = [this](SidebarRow& row, const WorkspaceController& panel) {
        // The cast isn't checked at run time: it holds because this slot's make answers a
        // SidebarHeaderRow. The same bond ties make and render in each slot below, so the two have
        // to change together.
        static_cast<SidebarHeaderRow&>(row).setModel(
            SidebarHeaderModel::make(SidebarHeaderModel::Inputs::of(panel, layout_.compact)));
    };
    rows_->addWidget(headerRow_->container);

    actionRow_ = slot("sidebar-actions", [this](bool compact) { return actionControls(compact); });
    actionRow_->render = [](SidebarRow& row, const WorkspaceController& panel) {
        static_cast<SidebarActionControls&>(row).setModel(
            ActionControlsModel::make(ActionControlsModel::Inputs::of(panel)));
    };
    // The box stands between the container and the content, so its rectangle is drawn behind
    // whatever the row's member makes.
    auto* box = new SidebarActionBox(actionRow_->container);
    box->setObjectName(QStringLiteral("sidebar-action-box"));
    actionBox_ = box;
    auto* boxLayout = new QVBoxLayout(box);
    const int boxPadding = static_cast<int>(sidebarActionBox::padding);
    boxLayout->setContentsMargins(boxPadding, boxPadding, boxPadding, boxPadding);
    boxLayout->setSpacing(0);
    actionRow_->layout->addWidget(box);
    actionRow_->layout = boxLayout;  // the content goes inside the box
    rows_->addWidget(actionRow_->container);

    displayRow_ = slot("sidebar-display-controls", [this](bool) { return displayControls(); });
    // displayControls takes no compact flag, so one widget serves both widths and survives the
    // crossing.
    displayRow_->madeForWidth = false;
    displayRow_->render = [](SidebarRow& row, const WorkspaceController& panel) {
        static_cast<DisplayControlsRow&>(row).setModel(
            DisplayControlsModel::make(DisplayControlsModel::Inputs::of(panel)));
    };
    rows_->addWidget(displayRow_->container);
    folderRow_ = slot("sidebar-folder-tabs", [this](bool compact) { return folderNavigation(compact); });
    folderRow_->render = [this](SidebarRow& row, const WorkspaceController& panel) {
        static_cast<FolderTabBar&>(row).setModel(FolderTabBarModel::make(panel, *state.folderTabs));
    };
    rows_->addWidget(folderRow_->container);
    jumpRow_ = slot("sidebar-jump-bar", [this](bool compact) { return sourceNavigation(compact); });
    jumpRow_->render = [](SidebarRow& row, const WorkspaceController& panel) {
        static_cast<GroupJumpBarRow&>(row).setModel(GroupJumpBarModel::of(panel));
    };
    rows_->addWidget(jumpRow_->container);

    // The list area: the search field above the scrolling card list.
    listArea_ = new QWidget(background_);
    listArea_->setObjectName(QStringLiteral("sidebar-list"));
    auto* listLayout = new QVBoxLayout(listArea_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    searchRow_ = new QWidget(listArea_);
    searchRow_->setObjectName(QStringLiteral("document-search-row"));
    auto* searchLayout = new QVBoxLayout(searchRow_);
    searchLayout->setSpacing(0);
    search_ = new DocumentSearchField(searchRow_);
    searchLayout->addWidget(search_);
    // Keeps the field at the top of the row, so the room under it is the bottom padding that
    // presentSearch counts into the height.
    searchLayout->addStretch(1);
    // The search starts closed; from here on presentSearch alone sets this height.
    searchRow_->setFixedHeight(0);
    listLayout->addWidget(searchRow_);

    scroll_ = new QScrollArea(listArea_);
    scroll_->setObjectName(QStringLiteral("card-list-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The list takes the viewport's width, so it needs no horizontal scrolling, and it fills the
    // viewport's height when it is shorter.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    useOverlayScrollBars(*scroll_);
    scroll_->viewport()->setAutoFillBackground(false);
    // Made without a parent; setWidget below hands it to the scroll area, after its layout and
    // children are in place.
    listBackground_ = new CardSelectionBackground;
    listBackground_->setObjectName(QString::fromLatin1(cardListTopIdentity));
    setAccessibleHidden(*listBackground_, false);
    listBackground_->clear = [this] {
        if (const auto panel = controller_.lock()) panel->clearCardSelection();
    };
    // Drags over the list arrive at this widget and are answered in eventFilter, which watches it.
    listBackground_->setAcceptDrops(true);
    listBackground_->installEventFilter(this);
    auto* listBackgroundLayout = new QVBoxLayout(listBackground_);
    listBackgroundLayout->setContentsMargins(0, 0, 0, 0);
    listBackgroundLayout->setSpacing(0);
    list_ = new CardListView(*this, std::nullopt, listBackground_);
    listBackgroundLayout->addWidget(list_);
    // Takes up the height under a short list, so the background reaches the bottom of the viewport
    // and the cards stay at the top.
    listBackgroundLayout->addStretch(1);
    scroll_->setWidget(listBackground_);
    // The scroll area makes the list paint a background of its own, which at a fractional zoom leaves a hairline
    // along its top edge: the list shows the panel's background instead.
    listBackground_->setAutoFillBackground(false);
    // Behind the list: pull-to-search and the folder swipe.
    (new ScrollSearchObserver(*this, listBackground_))->lower();
    listLayout->addWidget(scroll_, 1);
    // A child of the scroll area and not of the list, so the border stays still while the cards
    // move. No layout places it: resizeEvent and eventFilter set its geometry.
    dropHighlight_ = new CardListDropHighlight(scroll_);
    dropHighlight_->hide();
    // The one entry of the stack with a stretch: the list area gets the height the other rows
    // leave.
    rows_->addWidget(listArea_, 1);

    selectionRow_ = slot("sidebar-selection-bar", [this](bool compact) { return selectionBar(compact); });
    selectionRow_->render = [this](SidebarRow& row, const WorkspaceController& panel) {
        static_cast<SelectionBarRow&>(row).setModel(
            SelectionBarModel::make(SelectionBarModel::Inputs::of(panel, layout_.compact)));
    };
    rows_->addWidget(selectionRow_->container);
    divider_ = new SidebarFill(Paint::of(ColourRole::primary, 0.1), background_);
    divider_->setObjectName(QStringLiteral("sidebar-divider"));
    divider_->setFixedHeight(1);
    rows_->addWidget(divider_);
    footerRow_ = slot("sidebar-footer", [this](bool compact) { return footer(compact); });
    footerRow_->madeForWidth = false;  // its model carries the padding
    footerRow_->render = [this](SidebarRow& row, const WorkspaceController& panel) {
        static_cast<SidebarFooter&>(row).setModel(FooterModel::make(
            panel, layout_.compact, QCoreApplication::applicationVersion().toStdString()));
    };
    rows_->addWidget(footerRow_->container);

    // The inner edge: the divider line and the width grip, above everything else.
    edge_ = new QWidget(this);
    edge_->setObjectName(QStringLiteral("sidebar-inner-edge"));
    edgeLine_ = new SidebarFill(SidebarLayout::edgeLine(darkAppearance()), edge_);
    edgeLine_->setObjectName(QStringLiteral("sidebar-edge-line"));
    grip_ = new PanelResizeGrip(edge_);
    // Until this is set render returns early, so no pass can meet members that don't exist yet.
    built_ = true;
    rebuildRowContents(true);
}

// Makes row contents for the current layout_ and sets the paddings that go with it. The new
// widgets hold no panel data yet, so a caller has to render the rows afterwards, as the
// constructor and resizeEvent do.
void SidebarView::rebuildRowContents(bool everyRow) {
    const double inset = layout_.horizontalInset;
    const int horizontal = static_cast<int>(inset);
    for (const auto& row : rowSlots_) {
        // When the width crosses the limit, the display controls and the footer are passed over
        // and keep their widgets; the others are made anew. A row without content is tried again
        // in either case.
        if (!everyRow && !row->madeForWidth && row->content) continue;
        // Deleting also takes the old widget out of the row's layout, so the new one doesn't end
        // up below it.
        if (row->content) delete row->content.data();
        row->content = row->make ? row->make(layout_.compact) : nullptr;
        if (row->content) row->layout->addWidget(row->content);
    }
    // The paddings around each row: inset on both sides; the action box 7 below, display controls 8, tabs 6. A row
    // without content takes no room, except the header's, which keeps the title bar's buttons clear of the rows.
    const auto pad = [horizontal](Row& row, QLayout& layout, int below) {
        if (row.content)
            layout.setContentsMargins(horizontal, 0, horizontal, below);
        else
            layout.setContentsMargins(0, 0, 0, 0);
    };
    // The action row is padded on its container's layout, outside the box. Its layout member
    // points inside the box by now, and padding there would widen the box instead of the gap
    // beneath it.
    pad(*actionRow_, *actionRow_->container->layout(), static_cast<int>(sidebarActionBox::bottomPadding));
    static_cast<SidebarActionBox*>(actionBox_)->hasContent = actionRow_->content != nullptr;
    actionBox_->setVisible(actionRow_->content != nullptr);
    pad(*displayRow_, *displayRow_->layout, 8);
    pad(*folderRow_, *folderRow_->layout, 6);
    // The 0 takes back the minimum set while the header was empty.
    headerRow_->container->setMinimumHeight(headerRow_->content ? 0 : PanelWindow::titleBarHeight);
    // The bottom margin is 0 here because presentSearch makes the row's height include the bottom
    // padding.
    searchRow_->layout()->setContentsMargins(horizontal, 0, horizontal, 0);
    static_cast<CardListDropHighlight*>(dropHighlight_)->inset = inset;
}

void SidebarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const auto panel = controller_.lock();
    // Without a controller the edge falls back to the right, so the view can still be laid out.
    const SidebarLayout next = SidebarLayout::make(width(), panel ? panel->preferences->panelEdge : PanelEdge::right);
    const bool compactChanged = next.compact != layout_.compact;
    layout_ = next;
    // Only crossing the compact limit makes rows anew; other resizes renew layout_ and the
    // overlay. The new contents get their models at once, without the reactions and the rendered
    // signal of a full render.
    if (compactChanged) {
        rebuildRowContents(false);
        renderRows();
    }
    placeEdgeOverlay();
    // The highlight is a child of the scroll area, so the area's own rect is the right geometry
    // for it.
    dropHighlight_->setGeometry(scroll_->rect());
}

// Puts the overlay on the panel's inner edge and the line on the overlay's outer side. With a
// panel 360 wide, an overlay of 8 and a line of 1, an inner edge on the left gives 0 for both; on
// the right the overlay starts at 352 and the line at 7 inside it, which is 359 in the panel.
void SidebarView::placeEdgeOverlay() {
    const int overlay = static_cast<int>(SidebarLayout::edgeOverlayWidth);
    const int x = layout_.innerEdgeOnLeft ? 0 : width() - overlay;
    edge_->setGeometry(x, 0, overlay, height());
    const int line = static_cast<int>(SidebarLayout::edgeLineWidth);
    edgeLine_->setGeometry(layout_.innerEdgeOnLeft ? 0 : overlay - line, 0, line, height());
    // The grip covers the whole overlay. The edge line lets the mouse through, so it takes nothing
    // from the grip.
    if (grip_) grip_->setGeometry(0, 0, overlay, height());
    edge_->raise();
}

void SidebarView::requestRender() {
    // render reports to the same object through drawn(), so asking and drawing are matched in one
    // place.
    state.pendingRender.request();
}

// One full pass: edge and grip, rows, reactions, then the signal. With the controller gone, or
// before the rows are built, it draws nothing and emits nothing.
void SidebarView::render() {
    // Reported before the drawing, so a request made while the rows are being drawn comes after it
    // and isn't counted as answered by this pass.
    state.pendingRender.drawn();
    const auto panel = controller_.lock();
    if (!panel || !built_) return;
    const SidebarLayout next = SidebarLayout::make(width(), panel->preferences->panelEdge);
    // Moving the panel to the other side of the screen need not change its width, so no resize
    // event would place the overlay again. A new width comes in through resizeEvent.
    if (next.innerEdgeOnLeft != layout_.innerEdgeOnLeft) {
        layout_ = next;
        placeEdgeOverlay();
    }
    // The appearance is read on each pass, so a switch between light and dark reaches the line
    // with the next rendering.
    static_cast<SidebarFill*>(edgeLine_)->setPaint(SidebarLayout::edgeLine(darkAppearance()));
    if (grip_) bindResizeGrip(*grip_, panel);
    renderRows();
    // Comes after the rows because a scroll to a group looks up its section in the list just
    // drawn; rendered follows once both are done.
    reactToChanges();
    rendered.emit();
}

// Hands current models to the rows, the search field and the card list. It is shared by render and
// by resizeEvent, so it holds nothing that should follow only from a change of the panel's state.
void SidebarView::renderRows() {
    const auto panel = controller_.lock();
    if (!panel) return;
    const bool groupsPresented = !panel->presentedGroups().empty();
    // Without groups neither the display controls nor the jump bar is shown; the bar also needs
    // its preference. The containers are hidden, so their paddings go with them.
    displayRow_->container->setVisible(groupsPresented);
    jumpRow_->container->setVisible(groupsPresented && panel->preferences->showsGroupNavigation);
    // Hidden rows get their model too, so they are up to date when they show again.
    for (const auto& row : rowSlots_) renderRow(*row, *panel);

    // The search field.
    const bool presented = panel->searchPresented();
    // The field may call these closures long after this pass, so each looks the controller up
    // anew.
    const std::weak_ptr<WorkspaceController> weak = panel;
    search_->update(DocumentSearchFieldInputs{
        .query = *panel->searchQuery,
        .setQuery =
            [weak](std::string text) {
                if (const auto owner = weak.lock()) owner->setSearchQuery(std::move(text));
            },
        .focusRequest = *panel->searchFocusRequest,
        .presented = presented,
        .submit =
            [weak] {
                if (const auto owner = weak.lock()) owner->activateFirstSearchResult();
            },
        .editingChanged =
            [weak](bool editing) {
                if (const auto owner = weak.lock()) owner->searchEditing = editing;
            },
        .dismiss =
            [weak] {
                const auto owner = weak.lock();
                if (!owner) return;
                // Ending the search takes the text and both flags together; hiding the field alone
                // would leave the query in force.
                owner->setSearchQuery("");
                owner->searchEditing = false;
                owner->searchVisible = false;
            },
        .bringForward =
            [weak] {
                if (const auto owner = weak.lock()) owner->bringPanelForward();
            },
    });
    // searchShown_ is empty before the first pass, and an empty optional differs from true and
    // false alike. The first pass therefore always sets the height, without animation because
    // has_value() is still false; later only a real change gets here, and it is animated.
    if (searchShown_ != presented) {
        presentSearch(presented, searchShown_.has_value());
        searchShown_ = presented;
    }

    // The card list of the tab shown.
    const auto tab = panel->activeSavedSetID();
    list_->render(CardListModel::make(
                      CardListInputs::of(*panel, tab, panel->documentsInSavedSet(tab), layout_.compact)),
                  layout_.compact);
}

// Passes over a row without content. The folder tabs also call it by itself to redraw one row
// without a full render.
void SidebarView::renderRow(Row& row, const WorkspaceController& panel) {
    if (row.content && row.render) row.render(*row.content, panel);
}

void SidebarView::presentSearch(bool presented, bool animated) {
    const SearchFieldRow row = SearchFieldRow::make(presented);
    // The row's height covers the field and the room under it: 28 with a padding of 6 would give
    // 34.
    const int target = static_cast<int>(row.height + row.bottomPadding);
    // Set at once and not when the animation ends, so a field that is closing is no longer offered
    // to assistive programs.
    setAccessibleHidden(*searchRow_, !row.accessible);
    // Two animations would both write the row's height, so the running one ends first.
    if (searchAnimation_) searchAnimation_->stop();
    if (!animated || reduceMotion()) {
        searchRow_->setFixedHeight(target);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    // Starts from the present height, not from an end point: a row caught at 17 on its way to 34
    // closes from 17 to 0 without a jump.
    animation->setStartValue(searchRow_->height());
    animation->setEndValue(target);
    animation->setDuration(animationMilliseconds(searchPresentationDuration));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QVariantAnimation::valueChanged, searchRow_,
                     [row = searchRow_](const QVariant& value) { row->setFixedHeight(value.toInt()); });
    searchAnimation_ = animation;
    // The animation deletes itself on finishing or on being stopped, so nothing else has to free
    // it.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Hands the current keys, query, tab and navigation request to reactions_ and carries out the
// follow-ups it names. Scrolling to the top comes after scrolling to a group, so it wins if both
// are due: it stops the animation just started.
void SidebarView::reactToChanges() {
    const auto panel = controller_.lock();
    if (!panel) return;
    const SidebarReactions reactions = reactions_.react({.selectableKeys = panel->selectableCardKeys(),
                                                         .query = *panel->searchQuery,
                                                         .tab = panel->activeSavedSetID(),
                                                         .navigationRequest = state.navigationRequest});
    if (reactions.reconcileSelection) panel->reconcileCardSelection();
    if (reactions.scrollToGroup) scrollToGroup(*reactions.scrollToGroup);
    if (reactions.scrollToTop) scrollToTop();
    if (reactions.clearCardDrag) state.cardDrag->clear();
}

void SidebarView::jump(const DocumentGroup& group) {
    const auto panel = controller_.lock();
    if (!panel) return;
    // Expanded before the request, so the group's section is open when the scroll looks for its
    // place.
    panel->setGroupCollapsed(group, false);
    // The scroll itself waits for a rendering, where reactToChanges passes this request on. The
    // random token makes a second jump to the same group a new request, even though the group is
    // unchanged.
    state.navigationRequest = GroupNavigationRequest{.source = group, .token = Uuid::random()};
    requestRender();
}

PanelResizeGrip* SidebarView::resizeGrip() const {
    return grip_.data();
}

// True only while the animation of scrollToGroup runs; scrollToTop moves at once and never counts
// as navigating.
bool SidebarView::navigating() const {
    return scrollAnimation_ && scrollAnimation_->state() == QAbstractAnimation::Running;
}

void SidebarView::scrollToTop() {
    // A running animation would otherwise write its next value over the 0 set here.
    if (scrollAnimation_) scrollAnimation_->stop();
    scroll_->verticalScrollBar()->setValue(0);
}

void SidebarView::scrollToGroup(const DocumentGroup& group) {
    // The layout settles first, so a section just made or expanded has its place, and the scroll area takes the
    // list's new height (it hears of it through a posted layout request) before its range is read.
    listBackground_->layout()->activate();
    list_->layout()->activate();
    // With no receiver named, the waiting layout requests of all objects are delivered, the scroll
    // area's among them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    GroupSectionView* section = list_->section(group);
    // A group may have no section in the list shown; the scroll position then stays as it is.
    if (!section) return;
    QScrollBar* bar = scroll_->verticalScrollBar();
    // Mapped to the list's background, the y doesn't depend on how far the list is scrolled. The
    // clamp matters for the last groups: a section at 900 with a maximum of 640 gives 640, so it
    // shows further down instead of at the top.
    const int target = std::clamp(section->mapTo(listBackground_, QPoint(0, 0)).y(), bar->minimum(), bar->maximum());
    if (scrollAnimation_) scrollAnimation_->stop();
    // Also with reduce motion on: the move is short and tells where the group is.
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->setDuration(animationMilliseconds(groupNavigationDuration));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QVariantAnimation::valueChanged, bar,
                     [bar](const QVariant& value) { bar->setValue(value.toInt()); });
    scrollAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Drops the passing marks of a drag and the search's editing flag when the program stops being the
// active one. The card drag belongs to this view's state, so it is cleared even without a
// controller.
void SidebarView::resignedActive() {
    state.cardDrag->clear();
    if (const auto panel = controller_.lock()) {
        panel->draggedGroup = std::nullopt;
        panel->groupDropTarget = std::nullopt;
        panel->searchEditing = false;
    }
    requestRender();
}

// Answers the drags over the list's background. The drag and drop events handled here return true
// even when refused, so they don't reach the widget itself; everything else takes the usual way.
bool SidebarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != listBackground_) return QWidget::eventFilter(watched, event);
    // Keeps the state's flag, the painted border and its visibility together. It also renews the
    // geometry and raises the border, so it lies above the list.
    const auto highlight = [this](bool active) {
        state.contentDropTarget = active;
        auto* view = static_cast<CardListDropHighlight*>(dropHighlight_);
        view->active = active;
        view->setGeometry(scroll_->rect());
        view->setVisible(active);
        view->raise();
        view->update();
    };
    const auto panel = controller_.lock();
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Serves both events, since Qt derives QDragEnterEvent from QDragMoveEvent. Acceptance
            // is worked out at every move, so it follows a change of the tab shown.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            const bool accepted = panel && cardListAcceptsDrop(dropInfoFrom(*drag), panel->activeSavedSetID());
            // What is dropped on the list is added to a folder: a copy.
            answerDrag(*drag, accepted ? Qt::CopyAction : Qt::IgnoreAction);
            highlight(accepted);
            return true;
        }
        case QEvent::DragLeave:
            highlight(false);
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Qt sends no leave event after a drop, so the border is taken away here, whether or
            // not the items are accepted.
            highlight(false);
            const auto folder = panel ? panel->activeSavedSetID() : std::nullopt;
            const DropInfo info = dropInfoFrom(*drop);
            // Tested again instead of relying on the last move. The order counts: the items are
            // handed to the controller only after the check, and its answer decides what the
            // source of the drag is told.
            const bool taken = panel && cardListAcceptsDrop(info, folder) &&
                               panel->acceptSavedSetDrop(cardListDropItems(info, folder), folder);
            answerDrag(*drop, taken ? Qt::CopyAction : Qt::IgnoreAction);
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

// Makes a separate list for one folder, without a parent, so the caller takes it over. It is
// filled once here and isn't among what render renews; without a controller it comes back
// unfilled.
CardListView* SidebarView::cardList(const std::optional<Uuid>& folderID, std::vector<OfficeDocument> documents,
                                    bool compact) {
    auto* view = new CardListView(*this, folderID);
    if (const auto panel = controller_.lock())
        view->render(CardListModel::make(CardListInputs::of(*panel, folderID, std::move(documents), compact)),
                     compact);
    return view;
}

CardListView* SidebarView::folderSwipePreview(const std::optional<Uuid>& folderID, double width) {
    // The given width decides whether the preview is compact, not this view's own layout. Without
    // a controller the documents are empty and cardList leaves the list unfilled.
    const auto panel = controller_.lock();
    return cardList(folderID, panel ? panel->documentsInSavedSet(folderID) : std::vector<OfficeDocument>{},
                    width < SidebarLayout::compactWidth);
}

// ---- The rows that draw a model they are handed ----

SidebarRow* SidebarView::header(bool) {
    // The compact flag isn't used here: the header learns of it through its model, whose inputs
    // carry layout_.compact.
    return new SidebarHeaderRow(panelHeaderActions(controller_));
}

SidebarRow* SidebarView::actionControls(bool compact) {
    // The width form goes into the constructor, where the Finder row is made with it, so this row
    // has to be made anew when the width crosses the limit.
    return new SidebarActionControls(panelActionControlsActions(controller_), compact);
}

SidebarRow* SidebarView::footer(bool) {
    // The attention object comes from state, which outlives a footer that is made again.
    return new SidebarFooter(panelFooterActions(controller_), state.noticeAttention);
}

SidebarRow* SidebarView::permissionCard() {
    const QPointer<SidebarView> self(this);
    const std::weak_ptr<WorkspaceController> weak = controller_;
    // The help closure needs the card, which exists only after its closures do. This shared holder
    // is empty while they are made and filled right afterwards, and its QPointer turns null when
    // the card is deleted.
    const auto card = std::make_shared<QPointer<PermissionCard>>();
    auto* made = new PermissionCard(PermissionCardActions{
        .setUp =
            [weak] {
                if (const auto panel = weak.lock()) panel->requestPermissions();
            },
        .openSettings =
            [weak] {
                if (const auto panel = weak.lock()) panel->openPrivacy(panel->permissionSettingsSection());
            },
        .toggleHelp =
            [self, card] {
                if (!self) return;
                self->state.permissionHelpVisible = !self->state.permissionHelpVisible;
                // Draws the card at once with the flipped flag; the request below then brings the
                // rest of the panel along.
                if (*card) self->renderPermissionCard(**card);
                self->requestRender();
            },
        .showApplication =
            [weak] {
                if (const auto panel = weak.lock()) panel->showApplication();
            },
        .check =
            [weak] {
                if (const auto panel = weak.lock()) panel->refresh();
            },
    });
    *card = made;
    return made;
}

// Needs a PermissionCard, as the cast isn't checked. Whether the help is open comes from state and
// not from the card, so a card made again shows it the same way.
void SidebarView::renderPermissionCard(SidebarRow& card) {
    const auto panel = controller_.lock();
    if (!panel) return;
    static_cast<PermissionCard&>(card).setModel(
        PermissionCardModel::make(*panel->accessibilityAllowed, *panel->captureAllowed, panel->showsThumbnails(),
                                  *panel->permissionRequestDescription, state.permissionHelpVisible));
}

SidebarRow* SidebarView::sourceNavigation(bool compact) {
    // The bar reads the panel's width itself on every rendering and resize.
    const QPointer<SidebarView> self(this);
    // The closures hold the view through a QPointer; once it is gone a jump does nothing and the
    // width reads as 0.
    return new GroupJumpBarRow(GroupJumpBarActions{.jump =
                                                       [self](const DocumentGroup& group) {
                                                           if (self) self->jump(group);
                                                       },
                                                   .panelWidth = [self] { return self ? double(self->width()) : 0.0; }},
                               compact);
}

SidebarRow* SidebarView::displayControls() {
    const std::weak_ptr<WorkspaceController> weak = controller_;
    return new DisplayControlsRow([weak](bool windows, int count) {
        if (const auto panel = weak.lock()) chooseDisplayColumns(*panel, windows, count);
    });
}

SidebarRow* SidebarView::selectionBar(bool compact) {
    const std::weak_ptr<WorkspaceController> weak = controller_;
    return new SelectionBarRow(SelectionBarActions{.clear =
                                                       [weak] {
                                                           if (const auto panel = weak.lock())
                                                               panel->clearCardSelection();
                                                       },
                                                   .menu = [weak]() -> std::optional<MenuModel> {
                                                       // The menu is built when it is asked for, so it fits
                                                       // the cards selected at that moment and not those of
                                                       // the last rendering.
                                                       const auto panel = weak.lock();
                                                       if (!panel) return std::nullopt;
                                                       return panel->selectedCardsMenu();
                                                   }},
                               compact);
}

SidebarRow* SidebarView::folderNavigation(bool) {
    // A drag entering, leaving or dropped on a tab draws the marks at once, not a turn later.
    const QPointer<SidebarView> self(this);
    return new FolderTabBar(panelFolderTabActions(controller_, state.folderTabs, [self] {
        if (!self) return;
        // Goes through folderRow_, which outlasts its contents, so the redraw reaches the bar now
        // in the slot even if the one that called has been replaced.
        if (const auto panel = self->controller_.lock()) self->renderRow(*self->folderRow_, *panel);
    }));
}

}  // namespace zorlan::ui
