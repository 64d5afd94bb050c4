#include "ZorlanUI/Kit/Icons.hpp"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace zorlan::ui {

namespace {

QIcon drawnLetter(const std::string& name, const QColor& tint) {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = tint.isValid() ? tint : QColor(60, 60, 67);
    painter.setPen(QPen(ink, 2));
    painter.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    QFont font;
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    const QString letter = name.empty() ? QStringLiteral("?") : QString::fromStdString(name.substr(0, 1)).toUpper();
    painter.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, letter);
    return QIcon(picture);
}

}  // namespace

QIcon symbolIcon(const std::string& symbolName, const QColor& tint) { return drawnLetter(symbolName, tint); }

}  // namespace zorlan::ui
