#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QWidget>

namespace zorlan::ui {

// Text on at most `maxLines` lines, wrapped between words, leading-aligned; what does not fit is cut on the last line
// at the head, in the middle or at the tail. A word wider than a line is never split: the text from it on is cut on
// that line. Its height follows its text for the width it is given.
class TextBlock final : public QWidget {
public:
    explicit TextBlock(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setColour(const QColor& colour);
    void setMaxLines(int lines);
    void setElideMode(Qt::TextElideMode mode);
    void setMinimumTextHeight(int height);

    // The lines `text` shows in `font` at `width`, as above.
    static QStringList breakLines(const QString& text, const QFont& font, int width, int maxLines,
                                  Qt::TextElideMode elide);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The lines shown at `width`, the last one cut when the text goes on.
    QStringList lines(int width) const;

    QString text_;
    QColor colour_;
    int maxLines_ = 1;
    int minimumTextHeight_ = 0;
    Qt::TextElideMode elide_ = Qt::ElideRight;
};

// A picture in a fixed frame at an opacity: an icon stretched to the frame, or an image scaled to fit inside it.
class PictureView final : public QWidget {
public:
    explicit PictureView(QWidget* parent = nullptr);

    void setIcon(const QIcon& icon);
    void setImage(const QImage& image);
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }
    void setSide(int side) { setFixedSize(side, side); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon_;
    QImage image_;
    double opacity_ = 1;
};

}  // namespace zorlan::ui
