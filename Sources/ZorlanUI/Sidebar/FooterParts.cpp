/*
 * Supplies small pieces for a panel: buttons that show nothing but their contents, and plain text
 * labels. PlainButton takes its size from its layout and paints nothing itself, so its children
 * provide the picture; symbolButton fills one with an icon. The icon and the labels let the mouse
 * through, which leaves clicks to the button around them.
 */
#include "ZorlanUI/Sidebar/FooterParts.hpp"

#include <QHBoxLayout>
#include <QLayout>

#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"

namespace zorlan::ui {

PlainButton::PlainButton(QWidget* parent) : QAbstractButton(parent) {
    // Reached with Tab but not focused by a click, so pressing it leaves the keyboard focus where
    // it was.
    setFocusPolicy(Qt::TabFocus);
}

QSize PlainButton::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize();
}

QSize PlainButton::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize();
}

bool PlainButton::hasHeightForWidth() const {
    return layout() && layout()->hasHeightForWidth();
}

int PlainButton::heightForWidth(int width) const {
    // Without a layout the answer is -1, Qt's value for a height that does not depend on the
    // width.
    return layout() ? layout()->totalHeightForWidth(width) : -1;
}

void PlainButton::paintEvent(QPaintEvent*) {}

PlainButton* symbolButton(const std::string& symbol, double points, const std::string& help, QWidget* parent) {
    auto* button = new PlainButton(parent);
    button->setToolTip(QString::fromStdString(help));
    button->setAccessibleName(QString::fromStdString(help));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* picture = new PictureView(button);
    picture->setSide(static_cast<int>(points + 1));
    picture->setIcon(symbolIcon(symbol, colour(ColourRole::secondary)));
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(picture);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QLabel* panelText(const std::string& text, double points, ColourRole role, QFont::Weight weight, bool wraps,
                  QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(points, weight));
    label->setWordWrap(wraps);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QPalette palette = label->palette();
    // Inside a button a label would take the button's text colour.
    palette.setColor(QPalette::WindowText, colour(role));
    palette.setColor(QPalette::ButtonText, colour(role));
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (wraps) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        // Wrapped text gets taller as it gets narrower; the flag makes layouts ask for the height
        // at the width they give.
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
    }
    return label;
}

}  // namespace zorlan::ui
