#include "ZorlanUI/Kit/ToolTips.hpp"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

#include <cmath>
#include <limits>

#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/MenuPlacement.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"

namespace zorlan::ui {

namespace {

constexpr double toolTipPaddingX = 7;
constexpr double toolTipPaddingY = 4;
// Longer texts wrap between words.
constexpr double toolTipTextWidth = 300;

// The item drawing `widget`'s window inside a picture; none for a window of its own on the screen.
QGraphicsProxyWidget* pictureOf(const QWidget& widget) {
    const QWidget* window = widget.window();
    return window ? window->graphicsProxyWidget() : nullptr;
}

// The one tooltip of the application and what takes it away; with widgets routed, the tooltips of every widget of a
// window drawn in a picture.
class ToolTipKeeper final : public QObject {
public:
    static ToolTipKeeper& instance() {
        // Made once and kept for the process's life, watching every event from then on.
        static ToolTipKeeper* const keeper = new ToolTipKeeper;
        return *keeper;
    }

    void routeWidgets() { routesWidgets_ = true; }

    void show(QWidget& owner, QPoint at, const QString& text, QRect area) {
        QGraphicsProxyWidget* proxy = text.isEmpty() ? nullptr : pictureOf(owner);
        if (!proxy || !proxy->scene()) {
            hide();
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(owner.mapToGlobal(at), text, &owner, area);
            return;
        }
        QToolTip::hideText();
        area_ = area;
        // The same tooltip again for the same control stays where it is.
        if (shown_ && owner_ == &owner && shown_->text() == text && shown_->scene() == proxy->scene()) return;
        hide();
        const QPointF pointer = proxy->mapToScene(QPointF(owner.mapTo(owner.window(), at)));
        auto* item = new PictureToolTip(text);
        item->setZValue(std::numeric_limits<double>::max());
        proxy->scene()->addItem(item);
        item->setPos(toolTipPosition(pointer, item->size(), usableAreaAt(pointer)));
        shown_ = item;
        owner_ = &owner;
        ownerGone_ = connect(&owner, &QObject::destroyed, this, [this] { hide(); });
    }

    void hide() {
        disconnect(ownerGone_);
        owner_ = nullptr;
        delete shown_.data();
    }

    const PictureToolTip* shown() const { return shown_.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ToolTip:
                return routesWidgets_ && askedFor(watched, static_cast<QHelpEvent&>(*event));
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::Wheel:
                if (shown_) hide();
                break;
            case QEvent::Leave:
            case QEvent::Hide:
                if (shown_ && watched == owner_) hide();
                break;
            case QEvent::MouseMove:
                if (shown_ && watched == owner_ && !area_.isEmpty() &&
                    !area_.contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
                    hide();
                break;
            default:
                break;
        }
        return false;
    }

private:
    ToolTipKeeper() { qApp->installEventFilter(this); }

    // Qt asks each widget from the one under the pointer up to its window until one shows a tooltip: the first with
    // a text shows it in the picture; when none has one, what was shown goes. Menus show their items' own.
    bool askedFor(QObject* watched, QHelpEvent& help) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->inherits("QMenu") || !pictureOf(*widget)) return false;
        if (const QString text = widget->toolTip(); !text.isEmpty()) {
            show(*widget, help.pos(), text, {});
            help.accept();
            return true;
        }
        if (widget->isWindow()) hide();
        return false;
    }

    bool routesWidgets_ = false;
    QPointer<PictureToolTip> shown_;
    QPointer<QWidget> owner_;
    QRect area_;
    QMetaObject::Connection ownerGone_;
};

}  // namespace

PictureToolTip::PictureToolTip(const QString& text) : text_(text) {
    setObjectName(QStringLiteral("tooltip"));
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    const QFontMetricsF metrics(systemFont(textPoints));
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, toolTipTextWidth, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text_);
    textRect_ = QRectF(toolTipPaddingX, toolTipPaddingY, std::ceil(bounds.width()), std::ceil(bounds.height()));
    size_ = QSizeF(textRect_.width() + 2 * toolTipPaddingX, textRect_.height() + 2 * toolTipPaddingY);
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
}

QRectF PictureToolTip::boundingRect() const {
    return QRectF(QPointF(0, 0), size_);
}

void PictureToolTip::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const bool dark = darkAppearance();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 45), 1));
    painter->setBrush(dark ? QColor(48, 48, 48) : QColor(246, 246, 246));
    painter->drawRoundedRect(boundingRect().adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter->setFont(systemFont(textPoints));
    painter->setPen(colour(ColourRole::primary, dark));
    painter->drawText(textRect_, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
    painter->restore();
}

void showToolTip(QWidget& owner, QPoint at, const QString& text, QRect area) {
    ToolTipKeeper::instance().show(owner, at, text, area);
}

void hideToolTip() {
    ToolTipKeeper::instance().hide();
    QToolTip::hideText();
}

const PictureToolTip* shownPictureToolTip() {
    return ToolTipKeeper::instance().shown();
}

void showToolTipsInPictures() {
    ToolTipKeeper::instance().routeWidgets();
}

}  // namespace zorlan::ui
