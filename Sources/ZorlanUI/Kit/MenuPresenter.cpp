#include "ZorlanUI/Kit/MenuPresenter.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsProxyWidget>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QWidget>

#include <algorithm>
#include <optional>

#include "Zorlan/Panel/WorkspacePanel.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/MenuPlacement.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"
#include "ZorlanUI/Kit/QtWindowAccess.hpp"
#include "ZorlanUI/Kit/ToolTips.hpp"

namespace zorlan::ui {

namespace {

constexpr const char* destructiveProperty = "zorlanDestructive";
constexpr const char* keyEquivalentProperty = "zorlanKeyEquivalent";

// A menu drawn inside a scene goes where `opening` says, on the simulated screen holding `anchor`, as a Mac places
// its menus: Qt places it on the host's screen, which the scene's screens do not match, and through the window's
// offsets unscaled. The scene's points are the window server's.
void placeInScene(QMenu& menu, const MenuOpening& opening, QPointF anchor) {
    QGraphicsProxyWidget* proxy = menu.graphicsProxyWidget();
    if (!proxy) return;
    const QRectF shown = proxy->sceneBoundingRect();
    const QPointF by = menuPosition(opening, shown.size(), usableAreaAt(anchor)) - shown.topLeft();
    if (by.isNull()) return;
    const QGraphicsItem* parent = proxy->parentItem();
    proxy->setPos(proxy->pos() + (parent ? parent->mapFromScene(by) - parent->mapFromScene(QPointF()) : by));
}

// Menus as a Mac draws them: a light panel with rounded corners, through which what lies under the menu shows, a
// little room above the first item and below the last, and the item under the pointer on a rounded accent bar inset
// from the edges, its text white. The panel's shadow is the picture's to draw (ModelMenu::showEvent).
class MenuStyle final : public QProxyStyle {
public:
    static constexpr double cornerRadius = 6;
    static constexpr int verticalPadding = 4;
    static constexpr double highlightInset = 5;
    static constexpr double highlightRadius = 4;

    MenuStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // The bar under the highlighted item of `row`, across the menu `menuWidth` wide; whatever of it lies outside the
    // painter's clip is drawn by whoever draws there.
    static void drawHighlight(QPainter& painter, const QRect& row, int menuWidth) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour(ColourRole::accent));
        painter.drawRoundedRect(QRectF(highlightInset, row.top(), menuWidth - 2 * highlightInset, row.height()),
                                highlightRadius, highlightRadius);
        painter.restore();
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_MenuVMargin) return verticalPadding;
        if (metric == PM_MenuPanelWidth) return 1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_PanelMenu) {
            const bool dark = darkAppearance();
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(dark ? QColor(255, 255, 255, 38) : QColor(0, 0, 0, 40), 1));
            painter->setBrush(dark ? QColor(44, 44, 46) : QColor(246, 246, 246));
            painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
            painter->restore();
            return;
        }
        // The panel draws its own edge.
        if (element == PE_FrameMenu) return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The panel is all the background a menu has: its corners stay clear.
        if (element == CE_MenuEmptyArea) return;
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        const bool highlighted = element == CE_MenuItem && item &&
                                 item->menuItemType != QStyleOptionMenuItem::Separator &&
                                 (item->state & State_Selected) && (item->state & State_Enabled);
        if (!highlighted) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        drawHighlight(*painter, item->rect, widget ? widget->width() : item->rect.right() + 1 + highlightInset);
        QStyleOptionMenuItem plain = *item;
        plain.state &= ~State_Selected;
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText})
                plain.palette.setColor(group, role, Qt::white);
        QProxyStyle::drawControl(element, &plain, painter, widget);
    }
};

QStyle& menuStyle() {
    // Made once and kept for the process's life: widgets only borrow a style.
    static QStyle* const style = new MenuStyle;
    return *style;
}

constexpr const char* toolTipProperty = "zorlanToolTip";

// A menu drawn as the platform draws one (MenuStyle): the titles of destructive actions in red, and a check mark in a
// column of its own before the pictures (the style would put a box in place of the picture, or frame the picture
// instead).
class ModelMenu final : public QMenu {
public:
    explicit ModelMenu(QWidget* parent = nullptr) : QMenu(parent) { dress(); }
    ModelMenu(const QString& title, QWidget* parent) : QMenu(title, parent) { dress(); }

    static constexpr int checkColumn = 18;

    static constexpr double shadowBlur = 18;
    static constexpr double shadowDrop = 5;

    // Makes room for the check marks, once some item of this menu carries one.
    void reserveCheckColumn() {
        QMargins margins = contentsMargins();
        margins.setLeft(checkColumn);
        setContentsMargins(margins);
    }

protected:
    // Drawn inside a scene, the menu casts a soft shadow there, mostly below it; the shadow lies outside the menu's
    // frame, which keeps its place. A submenu adjoins the item it hangs from: its first item level with that item,
    // its edge touching the parent menu's.
    void showEvent(QShowEvent* event) override {
        QMenu::showEvent(event);
        QGraphicsProxyWidget* proxy = graphicsProxyWidget();
        if (proxy && !proxy->graphicsEffect()) {
            auto* shadow = new QGraphicsDropShadowEffect;
            shadow->setBlurRadius(shadowBlur);
            shadow->setOffset(0, shadowDrop);
            shadow->setColor(QColor(0, 0, 0, 75));
            proxy->setGraphicsEffect(shadow);
        }
        auto* parent = qobject_cast<QMenu*>(parentWidget());
        const QGraphicsProxyWidget* parentProxy = parent ? parent->graphicsProxyWidget() : nullptr;
        if (!parentProxy || !proxy) return;
        MenuOpening opening{.kind = MenuOpening::Kind::submenu,
                            .from = parentProxy->mapRectToScene(QRectF(parent->actionGeometry(menuAction()))),
                            .parentMenu = parentProxy->sceneBoundingRect(),
                            .firstItemInset = 0};
        for (QAction* action : actions())
            if (action->isVisible() && !action->isSeparator()) {
                opening.firstItemInset =
                    proxy->mapRectToScene(QRectF(actionGeometry(action))).top() - proxy->sceneBoundingRect().top();
                break;
            }
        placeInScene(*this, opening, opening.from.center());
    }

    // Drawn inside a scene, an item's tooltip is drawn there too, as a Mac shows it.
    bool event(QEvent* event) override {
        if (event->type() != QEvent::ToolTip || !graphicsProxyWidget()) {
            const QPointer<ModelMenu> self(this);  // an event may be the menu's own deletion
            const bool handled = QMenu::event(event);
            if (self) followHighlight();
            return handled;
        }
        const auto* help = static_cast<QHelpEvent*>(event);
        QAction* action = actionAt(help->pos());
        const QString text = action && toolTipsVisible() ? action->property(toolTipProperty).toString() : QString();
        showToolTip(*this, help->pos(), text, action ? actionGeometry(action) : QRect());
        return true;
    }

    // Escape closes the whole menu, as a Mac's does, where Qt would close only the submenu it was typed in.
    void keyPressEvent(QKeyEvent* event) override {
        QMenu* root = this;
        while (auto* parent = qobject_cast<QMenu*>(root->parentWidget())) root = parent;
        if (root == this || !event->matches(QKeySequence::Cancel)) {
            QMenu::keyPressEvent(event);
            return;
        }
        event->accept();
        root->close();
    }

    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenu::initStyleOption(option, action);
        if (!action) return;
        if (const QString shown = action->property(keyEquivalentProperty).toString(); !shown.isEmpty()) {
            const qsizetype tab = option->text.indexOf(QLatin1Char('\t'));
            option->text = (tab < 0 ? option->text : option->text.left(tab)) + QLatin1Char('\t') + shown;
        }
        if (action->isChecked()) {
            option->checkType = QStyleOptionMenuItem::NotCheckable;
            option->checked = false;
            option->state &= ~QStyle::State_On;
        }
        if (!action->isEnabled() || !action->property(destructiveProperty).toBool()) return;
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            option->palette.setColor(group, QPalette::Text, destructiveRed());
            option->palette.setColor(group, QPalette::WindowText, destructiveRed());
            option->palette.setColor(group, QPalette::ButtonText, destructiveRed());
        }
    }

    void paintEvent(QPaintEvent* event) override {
        followHighlight();
        QMenu::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The highlight bar reaches across the check mark column too, which Qt leaves outside the item.
        QAction* active = activeAction();
        const bool highlighted = active && active->isEnabled() && !active->isSeparator();
        if (highlighted) {
            const QRect row = actionGeometry(active);
            painter.save();
            painter.setClipRect(QRect(0, row.top(), row.left(), row.height()));
            MenuStyle::drawHighlight(painter, row, width());
            painter.restore();
        }
        for (QAction* action : actions()) {
            if (action->isSeparator() || !action->isChecked() || !action->isVisible()) continue;
            const QRect row = actionGeometry(action);
            const QRectF mark(row.left() - checkColumn + 5, row.center().y() - 4, 8, 8);
            const QPalette::ColorGroup group = action->isEnabled() ? QPalette::Active : QPalette::Disabled;
            // White on the highlight bar, as its title is.
            const QColor ink = highlighted && action == active ? QColor(Qt::white) : palette().color(group, QPalette::Text);
            painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            tick.moveTo(mark.left(), mark.top() + mark.height() * 0.55);
            tick.lineTo(mark.left() + mark.width() * 0.38, mark.bottom());
            tick.lineTo(mark.right(), mark.top());
            painter.drawPath(tick);
        }
    }

private:
    void dress() {
        setStyle(&menuStyle());
        // The rounded corners show what lies under the menu.
        setAttribute(Qt::WA_TranslucentBackground);
    }

    // Qt repaints only the items when the highlight moves; the bar's part in the check mark column is repainted here.
    void followHighlight() {
        QAction* now = activeAction();
        if (now == highlighted_) return;
        for (QAction* action : {highlighted_.data(), now})
            if (action && actions().contains(action)) {
                const QRect row = actionGeometry(action);
                update(QRect(0, row.top(), width(), row.height()));
            }
        highlighted_ = now;
    }

    QPointer<QAction> highlighted_;
};

QIcon iconOf(const MenuItem& item) {
    if (!item.image.symbol.empty()) return symbolIcon(item.image.symbol, item.destructive ? destructiveRed() : QColor());
    const auto& picture = item.image.picture;
    // A theme icon or a picture file (what the simulated Mac hands out) is drawn by the icon kit at the menu's size.
    if (picture && (!picture->iconName.empty() || !picture->iconFile.empty())) return imageIcon(*picture);
    if (!picture || picture->width <= 0 || picture->height <= 0 ||
        picture->rgba.size() < static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height) * 4)
        return {};
    const QImage image(picture->rgba.data(), picture->width, picture->height, picture->width * 4,
                       QImage::Format_RGBA8888);
    const QSize size(qRound(item.image.width), qRound(item.image.height));
    return QIcon(QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void fill(ModelMenu& menu, const std::shared_ptr<const MenuModel>& model, const std::vector<MenuItem>& items,
          const MenuPath& above) {
    menu.setToolTipsVisible(true);
    for (const MenuItem& item : items)
        if (item.checked && !item.separator) {
            menu.reserveCheckColumn();
            break;
        }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        MenuPath path = above;
        path.push_back(i);
        QAction* action = nullptr;
        if (item.opensSubmenu()) {
            auto* submenu = new ModelMenu(QString::fromStdString(item.title), &menu);
            if (!item.identifier.empty()) submenu->setObjectName(QString::fromStdString(item.identifier) + "-menu");
            fill(*submenu, model, item.submenu, path);
            action = submenu->menuAction();
            menu.addAction(action);
        } else {
            action = menu.addAction(QString::fromStdString(item.title));
        }
        action->setObjectName(QString::fromStdString(item.identifier));
        action->setIcon(iconOf(item));
        action->setIconVisibleInMenu(true);
        if (!item.toolTip.empty()) {
            action->setToolTip(QString::fromStdString(item.toolTip));
            // Qt answers an action's title for a tooltip it was not given; a menu shows only the given ones.
            action->setProperty(toolTipProperty, action->toolTip());
        }
        action->setEnabled(item.enabled);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (item.destructive) action->setProperty(destructiveProperty, true);
        if (!item.keyEquivalent.empty()) {
            // Command is the Super key here (Qt's Meta); the menu shows it as a Mac does, "⌘F". While the menu is
            // open it takes the key itself; otherwise the application's own key equivalents act.
            const QString key = QString::fromStdString(item.keyEquivalent);
            action->setShortcut(QKeySequence(QStringLiteral("Meta+") + key));
            action->setShortcutContext(Qt::WidgetShortcut);
            action->setShortcutVisibleInContextMenu(true);
            action->setProperty(keyEquivalentProperty, QStringLiteral("⌘") + key.toUpper());
        }
        if (item.opensSubmenu()) continue;
        QObject::connect(action, &QAction::triggered, &menu, [model, path = std::move(path)] {
            // The choice runs on the next turn of the event loop, once the menu has closed and its own handling of
            // the click or key has returned: an action may run a modal loop (an alert, the About box) in which the
            // menu is deleted, which must not happen under its event handler. The model goes with the call.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [model, path] { model->perform(path); }, Qt::QueuedConnection);
        });
    }
}

// The source view of one widget: a child object of it keeps the shared object, so both go together.
class WidgetSourceView final : public MenuSourceView {
public:
    explicit WidgetSourceView(QWidget& widget) : widget_(&widget) {}

    std::optional<mac::Rect> frameIn(WorkspacePanel& panel) const override {
        auto* access = dynamic_cast<QtWindowAccess*>(&panel);
        QWidget* widget = widget_.data();
        if (!access || !widget) return std::nullopt;
        QWidget* window = access->qtWindow();
        if (!window || widget->window() != window) return std::nullopt;
        const QPoint origin = widget->mapTo(window, QPoint(0, 0));
        return mac::Rect{double(origin.x()), double(origin.y()), double(widget->width()), double(widget->height())};
    }

private:
    QPointer<QWidget> widget_;
};

class SourceViewHolder final : public QObject {
public:
    SourceViewHolder(QWidget& widget) : QObject(&widget), view(std::make_shared<WidgetSourceView>(widget)) {
        setObjectName(QStringLiteral("zorlan-menu-source"));
    }
    std::shared_ptr<WidgetSourceView> view;
};

}  // namespace

QMenu* MenuPresenter::build(MenuModel model, QWidget* parent) {
    auto shared = std::make_shared<const MenuModel>(std::move(model));
    auto* menu = new ModelMenu(parent);
    fill(*menu, shared, shared->items, {});
    return menu;
}

namespace {

QMenu* popUpMenu(MenuModel model, QWidget& source, QPoint point, MenuOpening::Kind kind) {
    model.setSourceView(menuSourceView(source));
    // A window drawn inside a graphics scene (the stand-in desktop's) opens its menus inside the same scene, at its
    // scale and where the window is; a menu of its own would open on the host screen at full size.
    QWidget* window = source.window();
    QMenu* menu = MenuPresenter::build(std::move(model), window && window->graphicsProxyWidget() ? window : nullptr);
    // A menu closes before its chosen action is queued; its deletion is queued one turn later, so it goes after
    // that action has run (a picker learns the choice before the closing) and never under its own event handler.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        QMetaObject::invokeMethod(menu, &QObject::deleteLater, Qt::QueuedConnection);
    });
    menu->popup(source.mapToGlobal(point));
    if (QGraphicsProxyWidget* host = window ? window->graphicsProxyWidget() : nullptr) {
        const QPointF anchor = host->mapToScene(QPointF(source.mapTo(window, point)));
        MenuOpening opening{.kind = kind, .from = QRectF(anchor, QSizeF()), .parentMenu = {}, .firstItemInset = 0};
        if (kind == MenuOpening::Kind::pullDown)
            opening.from = host->mapRectToScene(QRectF(QRect(source.mapTo(window, QPoint(0, 0)), source.size())));
        placeInScene(*menu, opening, anchor);
    }
    return menu;
}

}  // namespace

QMenu* MenuPresenter::popUp(MenuModel model, QWidget& source, QPoint point) {
    return popUpMenu(std::move(model), source, point, MenuOpening::Kind::atPoint);
}

QMenu* MenuPresenter::pullDown(MenuModel model, QWidget& button) {
    return popUpMenu(std::move(model), button, QPoint(0, button.height()), MenuOpening::Kind::pullDown);
}

std::shared_ptr<MenuSourceView> menuSourceView(QWidget& widget) {
    for (QObject* child : widget.children())
        if (auto* holder = dynamic_cast<SourceViewHolder*>(child)) return holder->view;
    return (new SourceViewHolder(widget))->view;
}

}  // namespace zorlan::ui
