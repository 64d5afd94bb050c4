#pragma once

#include <QGraphicsObject>
#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QString>

class QWidget;

namespace zorlan::ui {

// A tooltip as a Mac draws one: small dark text on a light, rounded box with a thin edge and a soft shadow. An item of
// the picture it is shown in, above everything there; it takes neither clicks nor the pointer. Its object name is
// "tooltip".
class PictureToolTip final : public QGraphicsObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)
public:
    static constexpr double textPoints = 11;
    static constexpr double cornerRadius = 5;

    explicit PictureToolTip(const QString& text);

    const QString& text() const { return text_; }
    QSizeF size() const { return size_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QString text_;
    QSizeF size_;
    QRectF textRect_;
};

// Shows `text` as the tooltip of `owner` with the pointer at `at` (in the owner's coordinates); it goes when the
// pointer leaves `area` (in the owner's coordinates; the whole owner when empty) or the owner, at a press, a key or
// the wheel, or when the owner hides or goes. An empty text takes the tooltip shown away. For a window drawn inside a
// picture (as the stand-in desktop draws the program's windows) the tooltip is drawn in that picture, under the
// pointer; elsewhere Qt shows its own.
void showToolTip(QWidget& owner, QPoint at, const QString& text, QRect area = {});
void hideToolTip();
// The tooltip shown in a picture now, if any.
const PictureToolTip* shownPictureToolTip();

// Makes every widget of a window drawn inside a picture show its tooltip there, through showToolTip, instead of in
// Qt's own window outside the picture. Once for the application (asking again changes nothing); the program's own
// windows ask for it when a host draws them. Main thread.
void showToolTipsInPictures();

}  // namespace zorlan::ui
