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
    QStringList result;
    if (text_.isEmpty() || width <= 0) return result;
    const QFontMetrics metrics(font());
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int start = 0;
    while (result.size() < maxLines_) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        start = line.textStart();
        if (result.size() == maxLines_ - 1) {
            // The last line that may show takes the rest of the text, cut to fit.
            result.append(metrics.elidedText(text_.mid(start).simplified(), elide_, width));
            break;
        }
        result.append(text_.mid(start, line.textLength()).trimmed());
    }
    layout.endLayout();
    return result;
}

int TextBlock::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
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
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PictureView::setIcon(const QIcon& icon) {
    icon_ = icon;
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
        const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, image_);
        return;
    }
    icon_.paint(&painter, rect());
}

}  // namespace zorlan::ui
