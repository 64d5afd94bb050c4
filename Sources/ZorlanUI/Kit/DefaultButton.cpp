#include "ZorlanUI/Kit/DefaultButton.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include "ZorlanUI/Kit/Colours.hpp"

namespace zorlan::ui {

namespace {

constexpr double defaultBezelRadius = 6;

class DefaultButtonStyle final : public QProxyStyle {
public:
    // Fusion underneath, as the other buttons beside it are drawn, so the bezels line up.
    DefaultButtonStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element != CE_PushButton || !button) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        if (!(button->state & State_Enabled)) {
            // Disabled, it is a plain button: no outline that would still single it out.
            QStyleOptionButton plain = *button;
            plain.features &= ~(QStyleOptionButton::DefaultButton | QStyleOptionButton::AutoDefaultButton);
            QProxyStyle::drawControl(element, &plain, painter, widget);
            return;
        }
        const bool pressed = button->state & (State_Sunken | State_On);
        const QColor accent = colour(ColourRole::accent);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(pressed ? accent.darker(118) : accent);
        painter->drawRoundedRect(QRectF(button->rect).adjusted(0.5, 0.5, -0.5, -0.5), defaultBezelRadius,
                                 defaultBezelRadius);
        painter->restore();
        QStyleOptionButton label = *button;
        label.rect = subElementRect(SE_PushButtonContents, button, widget);
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            label.palette.setColor(group, QPalette::ButtonText, Qt::white);
        QProxyStyle::drawControl(CE_PushButtonLabel, &label, painter, widget);
    }
};

QStyle& defaultButtonStyle() {
    // Made once and kept for the process's life: widgets only borrow a style.
    static QStyle* const style = new DefaultButtonStyle;
    return *style;
}

}  // namespace

void useDefaultButtonLook(QPushButton& button) {
    button.setStyle(&defaultButtonStyle());
}

}  // namespace zorlan::ui
