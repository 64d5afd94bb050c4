/*
 * Two display widgets that let mouse events pass through: one paints wrapped, elided text, the
 * other an icon or an image. The text's height and its painting both come from the same line
 * breaking, so the space asked for at a width matches the lines drawn there. Setters that affect
 * the size tell the layout, and those that affect only the look ask for a repaint.
 */
#include "ZorlanUI/Kit/TextBlock.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zorlan::ui {

TextBlock::TextBlock(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth, and wrapped text would get the
    // height of a single line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TextBlock::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void TextBlock::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

void TextBlock::setMaxLines(int lines) {
    maxLines_ = std::max(1, lines);
    updateGeometry();
}

void TextBlock::setElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    update();
}

void TextBlock::setMinimumTextHeight(int height) {
    minimumTextHeight_ = height;
    updateGeometry();
}

QStringList TextBlock::lines(int width) const {
    return breakLines(text_, font(), width, maxLines_, elide_);
}

// Lays the text out a line at a time until it runs out or the limit is reached. With a limit of 2,
// the first line is added as it wraps, and the second gets all the remaining text, elided if it
// does not fit. Empty text or a width of zero or less gives no lines.
QStringList TextBlock::breakLines(const QString& text, const QFont& font, int width, int maxLines,
                                  Qt::TextElideMode elide) {
    QStringList result;
    if (text.isEmpty() || width <= 0) return result;
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    // Lines break between words only; a word is never split over two lines.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    // A limit below 1 counts as 1, here and in the last-line test, since callers can pass any
    // number to this function directly.
    while (result.size() < std::max(1, maxLines)) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const int start = line.textStart();
        const QString piece = text.mid(start, line.textLength()).trimmed();
        // The last line that may show takes the rest of the text, and so does a line whose word is wider than the
        // line: the rest is cut to fit there, rather than a word broken in two.
        if (result.size() == std::max(1, maxLines) - 1 || metrics.horizontalAdvance(piece) > width) {
            // Simplifying turns line breaks and runs of spaces in the rest into single spaces, so
            // it can be drawn as one line. Text that already fits comes back without an ellipsis.
            result.append(metrics.elidedText(text.mid(start).simplified(), elide, width));
            break;
        }
        result.append(piece);
    }
    layout.endLayout();
    return result;
}

int TextBlock::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    // Empty text still takes the height of one line, so a block does not collapse while it has
    // nothing to show. Three lines with a spacing of 16 give 48, unless the minimum height is
    // larger.
    const int count = std::max<int>(1, int(lines(width).size()));
    return std::max(minimumTextHeight_, count * metrics.lineSpacing());
}

QSize TextBlock::sizeHint() const {
    // The width is the layout's to give (the text wraps or is cut to fit); only the height follows the text.
    const QFontMetrics metrics(font());
    return {0, std::max(minimumTextHeight_, metrics.lineSpacing())};
}

QSize TextBlock::minimumSizeHint() const {
    return {0, std::max(minimumTextHeight_, QFontMetrics(font()).lineSpacing())};
}

void TextBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(colour_.isValid() ? colour_ : palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    int y = 0;
    for (const QString& line : lines(width())) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

void TextBlock::changeEvent(QEvent* event) {
    // A new font changes both the line height and where lines break, so the layout has to ask
    // again.
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PictureView::setIcon(const QIcon& icon) {
    icon_ = icon;
    // Icon and image replace each other: painting prefers an image, so one left here would hide
    // the new icon.
    image_ = QImage();
    update();
}

void PictureView::setImage(const QImage& image) {
    image_ = image;
    icon_ = QIcon();
    update();
}

void PictureView::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void PictureView::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) return;
    QPainter painter(this);
    painter.setOpacity(opacity_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!image_.isNull()) {
        // The image keeps its proportions and is centred: 200 × 100 in a 64 × 64 view becomes 64 ×
        // 32, starting at y 16.
        const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, image_);
        return;
    }
    icon_.paint(&painter, rect());
}

}  // namespace zorlan::ui
