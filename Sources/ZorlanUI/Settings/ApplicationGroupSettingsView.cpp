/*
 * Builds the settings page of groups and their programs and keeps it in step with its model.
 * Changes of the model and of the controller's published values all request a redraw from one
 * coalescer. A refresh takes a new snapshot, replaces the list's widgets only when it differs from
 * the one last built, and then updates the drop highlight and the headers' drag state in place.
 * Checkboxes, menus and drops do not alter the widgets' structure themselves: they call the model,
 * and its change signal leads back to a refresh.
 */
#include "ZorlanUI/Settings/ApplicationGroupSettingsView.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/AnimationClock.hpp"
#include "ZorlanUI/Kit/CardIcons.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/MenuPresenter.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"
#include "ZorlanUI/Settings/ApplicationGroupDragView.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"
#include "ZorlanUI/Sidebar/GroupReorder.hpp"

namespace zorlan::ui {

namespace {

using Page = ApplicationGroupSettings;

QString groupsText(std::string_view value) {
    return QString::fromStdString(L(value));
}

// The chevron of a header: pointing right, or down while its group is open.
QLabel* groupChevron(bool expanded, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedWidth(8);
    QPixmap picture = symbolIcon("chevron.right", colour(ColourRole::secondary)).pixmap(8, 8);
    // Qt's y axis points down, so a positive quarter turn is clockwise and the chevron that
    // pointed right points down.
    if (expanded) picture = picture.transformed(QTransform().rotate(90));
    label->setPixmap(picture);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The button shows only an icon, so its tooltip also serves as its name for assistive tools.
QToolButton* groupMenuButton(const char* symbol, int side, const QString& toolTip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, colour(ColourRole::secondary)));
    button->setIconSize(QSize(side, side));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    return button;
}

}  // namespace

// `controller` must not be null: the body follows its published values directly. The model and the
// reorder actions are ready before the body runs, as the first build of the headers uses both.
ApplicationGroupSettingsView::ApplicationGroupSettingsView(const std::shared_ptr<WorkspaceController>& controller,
                                                           QWidget* parent)
    : QWidget(parent),
      model_(ApplicationGroupSettings::make(controller)),
      reorder_(panelGroupReorderActions(
          controller, [](double seconds, const std::function<void()>& change) { animateChanges(seconds, change); })) {
    setObjectName(QStringLiteral("settings-groups"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(static_cast<int>(Page::spacing));

    // 1. The title and the button that adds a group.
    auto* titleRow = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(settingsText(groupsText("Группы и программы"), 13, ColourRole::primary, QFont::DemiBold));
    titles->addWidget(
        settingsText(groupsText("Какие окна показывать и собирать в этой панели"), 11, ColourRole::secondary));
    titleRow->addLayout(titles);
    titleRow->addStretch(1);
    QToolButton* add = groupMenuButton("plus", 14, groupsText("Добавить группу"), this);
    add->setObjectName(QStringLiteral("application-group-add"));
    // Passing this view as the context ends the connection with it, so the captured pointer is not
    // used after it is gone.
    connect(add, &QToolButton::clicked, this, [this] { model_->addGroup(); });
    titleRow->addWidget(add);
    layout->addLayout(titleRow);

    // 2. The groups.
    list_ = new RoundedBox(Paint::of(ColourRole::primary, Page::listFillOpacity), Page::listCornerRadius, this);
    list_->setObjectName(QStringLiteral("application-groups"));
    // Holds one box for each group. The layout and its list stay for the life of the page; a
    // rebuild empties and refills them.
    blocks_ = new QVBoxLayout(list_);
    blocks_->setContentsMargins(0, 4, 0, 4);
    blocks_->setSpacing(0);
    layout->addWidget(list_);

    // 3. – 5. The explanation, the store's error and the footer.
    layout->addWidget(settingsText(
        groupsText("Перетаскивайте заголовки для изменения порядка. Раскройте группу, чтобы перенести программу в "
                   "другую группу или выбрать её в меню. Назначения программ общие для всех панелей и папок."),
        10, ColourRole::secondary, QFont::Normal, true, this));
    // Made without text; each rebuild sets the text and hides the label when there is no error.
    error_ = settingsText({}, 11, ColourRole::orange, QFont::Normal, true, this);
    error_->setObjectName(QStringLiteral("application-groups-error"));
    layout->addWidget(error_);
    auto* footer = new QHBoxLayout;
    footer->addWidget(settingsText(groupsText("Изменения сохраняются сразу.\nОтключённые окна остаются открытыми."), 10,
                                   ColourRole::secondary, QFont::Normal, false, this));
    footer->addStretch(1);
    footer->addWidget(doneButton([this] { model_->done(); }, this));
    layout->addLayout(footer);

    // The model's signal goes through the same coalescer as the values followed below, so several
    // changes in one turn cost one redraw.
    changed_ = model_->changed.connect([this] { scheduleRefresh(); });
    // Everything the headers' dimming, insertion bar and drag gate read.
    redraw_.follow(controller->draggedGroup);
    // A reorder drag changes no header's place until it is dropped, so these values mostly lead to
    // the in-place update of the headers and not to a rebuild.
    redraw_.follow(controller->groupDropTarget);
    redraw_.follow(controller->preferences);
    redraw_.follow(controller->resizingPanel);
    redraw_.follow(controller->workspaceAvailable);
    // The list holds pointers because a braced list copies its elements, and following a copy
    // would miss the controller's changes.
    for (const Published<bool>* busy :
         {&controller->collectingWindows, &controller->closingDocuments, &controller->requestingDocumentClose,
          &controller->openingSavedSet, &controller->preparingSelectedFiles})
        redraw_.follow(*busy);
    // The first build runs at once, so the page has its groups when the constructor returns and
    // does not wait for a turn.
    rebuild(snapshot());
}

ApplicationGroupSettingsView::~ApplicationGroupSettingsView() = default;

// Null for a group that the last build did not show. The box belongs to the list and lives only
// until the next rebuild, so callers should look it up again rather than keep it.
RoundedBox* ApplicationGroupSettingsView::block(const DocumentGroup& group) const {
    const auto found = blockOf_.find(group.rawValue());
    return found == blockOf_.end() ? nullptr : found->second;
}

QWidget* ApplicationGroupSettingsView::header(const DocumentGroup& group) const {
    const auto found = headerOf_.find(group.rawValue());
    return found == headerOf_.end() ? nullptr : found->second;
}

// Collects what a rebuild draws, so that comparing two snapshots tells whether the widgets are out
// of date. Anything new that the widgets show has to be added here, or its change would not reach
// the screen.
ApplicationGroupSettingsView::Snapshot ApplicationGroupSettingsView::snapshot() const {
    Snapshot snapshot;
    snapshot.headers = model_->headers();
    for (auto& header : snapshot.headers) {
        // The highlight is drawn in place, never by a rebuild.
        header.highlighted = false;
        // Rows are read for open groups only, so a change inside a closed group does not cause a
        // rebuild.
        if (header.expanded) snapshot.rows[header.group.rawValue()] = model_->rows(header.group);
    }
    snapshot.enabled = model_->listEnabled();
    snapshot.error = model_->error();
    return snapshot;
}

void ApplicationGroupSettingsView::scheduleRefresh() {
    redraw_.request();
}

void ApplicationGroupSettingsView::refresh() {
    // Comes first: it settles the queued request, so that a change reported during the steps below
    // can queue a new one.
    redraw_.drawn();
    Snapshot now = snapshot();
    // A rebuild replaces every row and header, and hiding the old rows ends an application drag
    // under way. Hence it runs only when something shown has changed, while a moving highlight
    // leaves the widgets alone.
    if (now != built_) rebuild(now);
    highlightBlocks();
    renderHeaderDrag();
}

// Gives each header its present drag state without replacing it. It walks the headers last built,
// not the model's, because only those have widgets.
void ApplicationGroupSettingsView::renderHeaderDrag() {
    const auto panel = model_->controller().lock();
    for (const auto& header : built_.headers)
        if (QWidget* widget = this->header(header.group))
            static_cast<GroupReorderModifier*>(widget)->setModel(GroupReorderModel::make(panel.get(), header.group));
}

// There is one drop target at most, so one pass lights its box and clears all the others,
// including the one lit before.
void ApplicationGroupSettingsView::highlightBlocks() {
    for (const auto& [key, box] : blockOf_) {
        const bool lit = model_->dropTarget && model_->dropTarget->rawValue() == key;
        box->setFill(lit ? Paint::of(ColourRole::accent, Page::highlightOpacity) : Paint::none());
    }
}

void ApplicationGroupSettingsView::rebuild(const Snapshot& snapshot) {
    built_ = snapshot;
    // Both maps hold plain pointers, so they are emptied before the widgets go and no lookup can
    // return an old one.
    blockOf_.clear();
    headerOf_.clear();
    // takeAt returns null once the layout is empty, which ends the loop. It also hands over the
    // item, deleted below; deleting the item does not delete its widget.
    while (QLayoutItem* item = blocks_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once because deleteLater leaves the widget in the list until the event
            // loop runs, where it would show behind the new boxes. The delay keeps a widget alive
            // while one of its own handlers may still be running.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const auto& header : snapshot.headers) {
        auto* box = new RoundedBox(Paint::none(), Page::blockCornerRadius, list_);
        box->setObjectName(QString::fromStdString("application-group-" + header.group.rawValue()));
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(0);
        QWidget* line = makeHeader(header, box);
        boxLayout->addWidget(line);
        if (header.expanded) {
            const auto rows = snapshot.rows.find(header.group.rawValue());
            // A group without an entry gets no rows, but the button that adds a program still
            // appears.
            if (rows != snapshot.rows.end())
                for (const auto& row : rows->second) boxLayout->addWidget(makeRow(row, box));
            QAbstractButton* addApplication = linkButton(groupsText("Добавить программу…"), 10, box);
            addApplication->setObjectName(QString::fromStdString("group-add-application-" + header.group.rawValue()));
            // Copied for the handler: the snapshot may be a local of refresh and is gone by the
            // time of a click.
            const DocumentGroup group = header.group;
            connect(addApplication, &QAbstractButton::clicked, this, [this, group] { model_->addApplication(group); });
            auto* addRow = new QHBoxLayout;
            addRow->setContentsMargins(static_cast<int>(Page::addIndent), 8, 10, 8);
            addRow->addWidget(addApplication);
            addRow->addStretch(1);
            boxLayout->addLayout(addRow);
        }
        blocks_->addWidget(box);
        blockOf_[header.group.rawValue()] = box;
    }
    // Disabling the list disables every checkbox and button inside it; the add button in the title
    // row and the footer are outside and stay usable.
    list_->setEnabled(snapshot.enabled);
    error_->setText(QString::fromStdString(snapshot.error.value_or("")));
    error_->setVisible(snapshot.error.has_value());
    // The new boxes start without a fill, so a highlight that was on before the rebuild has to be
    // drawn again.
    highlightBlocks();
}

// Builds a header line of up to three parts: the checkbox, the title area wrapped for dragging and
// clicking, and the menu button of a custom group. It also records the wrapped area as the group's
// header, which the in-place updates need.
QWidget* ApplicationGroupSettingsView::makeHeader(const ApplicationGroupSettings::Header& header, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(static_cast<int>(Page::headerHeight));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(8);
    const DocumentGroup group = header.group;

    auto* enabled = new QCheckBox(line);
    enabled->setFixedWidth(18);
    // Set before the handler is connected, so that filling in the stored state is not passed to
    // the model as a choice of the user.
    enabled->setChecked(header.enabled);
    enabled->setObjectName(QString::fromStdString(header.checkboxIdentifier));
    enabled->setAccessibleName(QString::fromStdString(header.title));
    connect(enabled, &QCheckBox::toggled, this, [this, group](bool on) { model_->setGroupEnabled(group, on); });
    layout->addWidget(enabled);

    // The title area: opens the group on a click, reorders the groups when dragged, takes applications dropped on it.
    auto* area = new QWidget;
    area->setMinimumHeight(static_cast<int>(Page::titleMinimumHeight));
    auto* areaLayout = new QHBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(8);
    areaLayout->addWidget(groupChevron(header.expanded, area));
    auto* icon = new PictureView(area);
    icon->setSide(18);
    icon->setIcon(groupIcon(group));
    areaLayout->addWidget(icon);
    areaLayout->addWidget(
        settingsText(QString::fromStdString(header.title), 12, ColourRole::primary, QFont::Medium, false, area));
    areaLayout->addStretch(1);
    auto* handle = new QLabel(area);
    handle->setPixmap(symbolIcon("line.3.horizontal", colour(ColourRole::tertiary)).pixmap(10, 10));
    areaLayout->addWidget(handle);

    // The callbacks hold the model weakly, so a header waiting for deletion does not keep it
    // alive. Each locks it for the call; once the model is gone a click does nothing and a drop
    // answers false.
    const std::weak_ptr<ApplicationGroupSettings> page = model_;
    GroupReorderSurface surface{
        .source = group,
        .actions = reorder_,
        .click = [page, group] {
            if (const auto self = page.lock()) self->toggle(group);
        },
        .applicationDrop = [page, group](const std::string& bundleID) {
            const auto self = page.lock();
            return self && self->drop(bundleID, group);
        },
        .applicationDropHighlight = [page, group](bool on) {
            if (const auto self = page.lock()) self->highlight(group, on);
        },
    };
    auto* reorder = new GroupReorderModifier(area, std::move(surface), line);
    // Set here too, so that a header is right from its first paint and does not depend on a later
    // refresh.
    reorder->setModel(GroupReorderModel::make(model_->controller().lock().get(), group));
    reorder->setObjectName(QString::fromStdString(header.headerIdentifier));
    reorder->setAccessibleName(QString::fromStdString(header.headerLabel));
    setAccessibleRole(*reorder, QAccessible::Button);
    // The stretch gives the title area all the width left over, so that the whole middle of the
    // line takes clicks, drags and drops.
    layout->addWidget(reorder, 1);
    headerOf_[group.rawValue()] = reorder;

    if (header.custom) {
        QToolButton* more =
            groupMenuButton("ellipsis", 12, groupsText("Удаление группы возвращает программы к автоматической группировке"),
                            line);
        more->setObjectName(QString::fromStdString("application-group-menu-" + group.rawValue()));
        more->setFixedWidth(16);
        connect(more, &QToolButton::clicked, this, [this, more, group] {
            // The menu is asked for at the click and so reflects the model at that moment; the
            // point is the button's lower left corner.
            MenuPresenter::popUp(model_->groupMenu(group), *more, QPoint(0, more->height()));
        });
        layout->addWidget(more);
    }
    return line;
}

// Builds the line of one program: the checkbox, the icon if it has one, the name with the drag
// surface over it, and the button that opens its menu.
QWidget* ApplicationGroupSettingsView::makeRow(const ApplicationGroupSettings::Row& row, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(static_cast<int>(Page::rowHeight));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(static_cast<int>(Page::rowIndent), 0, 10, 0);
    layout->setSpacing(7);
    // The handlers capture this copy, as the row they are built from does not outlive the
    // snapshot.
    const std::string bundle = row.application.id;

    auto* included = new QCheckBox(line);
    included->setFixedWidth(18);
    // Here too the state is set before the connection, so a rebuild does not write it back to the
    // model.
    included->setChecked(row.included);
    included->setAccessibleName(QString::fromStdString(row.checkboxLabel));
    included->setObjectName(QString::fromStdString("group-application-include-" + bundle));
    connect(included, &QCheckBox::toggled, this, [this, bundle](bool on) { model_->setIncluded(bundle, on); });
    layout->addWidget(included);

    // Without an icon no space is kept, so the name begins further to the left.
    if (row.application.icon) {
        auto* icon = new PictureView(line);
        icon->setSide(16);
        icon->setIcon(imageIcon(*row.application.icon));
        layout->addWidget(icon);
    }
    // The name, with the surface that drags the application onto a header lying over it.
    auto* name = new QWidget(line);
    auto* nameLayout = new QGridLayout(name);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* title = settingsText(QString::fromStdString(row.application.name), 11, ColourRole::primary,
                                 QFont::Normal, false, name);
    title->setObjectName(QString::fromStdString(row.identifier));
    nameLayout->addWidget(title, 0, 0);
    auto* drag = new ApplicationGroupDragView(name);
    // A temporary is enough, as update copies both values into the view. They are not refreshed
    // later: a changed row gets new widgets.
    ApplicationGroupDragSurface{bundle, model_->controller()}.update(*drag);
    // Shares the grid cell of the title, so both get the same area.
    nameLayout->addWidget(drag, 0, 0);
    // The surface must lie on top, or the title would be the widget under the pointer when a press
    // comes.
    drag->raise();
    layout->addWidget(name, 1);

    QToolButton* move = groupMenuButton("arrow.right.arrow.left", 10, QString::fromStdString(row.menuToolTip), line);
    move->setObjectName(QString::fromStdString("group-application-menu-" + bundle));
    // The button is the sender, so the captured pointer is valid whenever the handler starts.
    connect(move, &QToolButton::clicked, this, [this, move, bundle] {
        MenuPresenter::popUp(model_->applicationMenu(bundle), *move, QPoint(0, move->height()));
    });
    layout->addWidget(move);
    return line;
}

}  // namespace zorlan::ui
