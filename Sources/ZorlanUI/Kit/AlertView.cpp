/*
 * Builds the view of an alert from a PanelAlert and reports the pressed button by its index. The
 * constructor settles one content width first, then stacks icon, texts, text field, custom content
 * and buttons within it. A mouse click and a key end in the same clicked signal, which is passed
 * on as answered(), so an owner has one signal to listen to. Nothing here closes a window: the
 * host forwards key presses, acts on the answer and asks for the initial focus.
 */
#include "ZorlanUI/Kit/AlertView.hpp"

#include <QBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <algorithm>

#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/DefaultButton.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/ProgramIcon.hpp"

namespace zorlan::ui {

namespace {

// The picture of an alert: the program's own icon, as the platform shows it, with a caution sign instead for a
// critical alert.
QIcon styleIcon(PanelAlert::Style style) {
    if (style == PanelAlert::Style::critical) return symbolIcon("exclamationmark.triangle.fill", QColor(255, 159, 10));
    return programIcon();
}

// Word wrap, width and font are set before the height is measured, because heightForWidth()
// depends on all three; measured earlier, the minimum height would belong to another font or
// width.
QLabel* textLabel(const std::string& text, int pixelSize, bool bold, const QString& identifier, int width,
                  QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setObjectName(identifier);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The mouse can select the text, while Tab still passes the label by.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFixedWidth(width);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    // The wrapped height at this width: at some widths a layout would otherwise take the label's own size hint, a
    // line short, and cut the last line off.
    label->setMinimumHeight(label->heightForWidth(width));
    label->setAccessibleName(label->text());
    return label;
}

}  // namespace

AlertView::AlertView(const PanelAlert& alert, QWidget* content, QWidget* parent, int maxWidth)
    : QWidget(parent), alert_(alert) {
    setObjectName(QStringLiteral("alert"));
    // Starts from 260 - 2 * 16 = 228. A text field 300 wide raises this to 300, and a maxWidth of
    // 280 then cuts it to 280 - 32 = 248. The limit is applied last so that it wins over the
    // wishes of the text field and the content.
    int contentWidth = standardWidth - 2 * margin;
    if (alert_.textField) contentWidth = std::max(contentWidth, int(alert_.textField->width));
    if (content) contentWidth = std::max({contentWidth, content->sizeHint().width(), content->minimumWidth()});
    if (maxWidth > 0) contentWidth = std::min(contentWidth, maxWidth - 2 * margin);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, 20, margin, margin);
    layout->setSpacing(10);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("alert-icon"));
    icon->setPixmap(styleIcon(alert_.style).pixmap(iconSize, iconSize));
    icon->setFixedSize(iconSize, iconSize);
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    layout->addWidget(textLabel(alert_.messageText, 13, true, QStringLiteral("alert-message"), contentWidth, this));
    if (!alert_.informativeText.empty())
        layout->addWidget(
            textLabel(alert_.informativeText, 11, false, QStringLiteral("alert-informative"), contentWidth, this));

    if (alert_.textField) {
        textField_ = new QLineEdit(QString::fromStdString(alert_.textField->text), this);
        textField_->setObjectName(QStringLiteral("alert-text-field"));
        textField_->setPlaceholderText(QString::fromStdString(alert_.textField->placeholder));
        textField_->setAccessibleName(textField_->placeholderText());
        // A field narrower than the content keeps its own width; a wider one is cut to the content
        // width, so it shrinks with a narrowed alert.
        textField_->setFixedSize(std::min(int(alert_.textField->width), contentWidth), int(alert_.textField->height));
        layout->addWidget(textField_, 0, Qt::AlignHCenter);
    }
    if (content) {
        content->setParent(this);
        layout->addWidget(content, 0, Qt::AlignHCenter);
    }

    layout->addSpacing(6);
    // Empty when no button answers Return. An empty optional equals no index, so the loop then
    // makes no button the default one.
    const std::optional<std::size_t> defaultButton = alert_.buttonFor(PanelAlert::Key::returnKey);
    for (std::size_t i = 0; i < alert_.buttons.size(); ++i) {
        auto* button = new QPushButton(QString::fromStdString(alert_.buttons[i]), this);
        button->setObjectName(QStringLiteral("alert-button-%1").arg(i));
        button->setAccessibleName(button->text());
        button->setMinimumHeight(buttonHeight);
        // Return and Escape reach the buttons only through answerKey(), whichever control has the focus.
        button->setAutoDefault(false);
        // The default look is tested first, so a destructive button that also answers Return does
        // not get the red title.
        if (defaultButton == i) {
            button->setDefault(true);
            useDefaultButtonLook(*button);
        } else if (alert_.destructiveButton == i) {
            QPalette palette = button->palette();
            palette.setColor(QPalette::ButtonText, destructiveRed());
            button->setPalette(palette);
        }
        // The index is captured by value and counts in the order of alert_.buttons, so the answer
        // does not depend on where the button ends up in the layout.
        connect(button, &QPushButton::clicked, this, [this, i] { Q_EMIT answered(i); });
        buttons_.push_back(button);
    }
    constexpr int buttonSpacing = 8;
    // Each of two buttons gets half the width left beside the gap: at 228 that is (228 - 8) / 2 =
    // 110. One title that needs 111 is enough to stack both, and so is any number of buttons other
    // than two.
    const bool sideBySide =
        buttons_.size() == 2 && std::all_of(buttons_.begin(), buttons_.end(), [&](QPushButton* button) {
            return button->sizeHint().width() <= (contentWidth - buttonSpacing) / 2;
        });
    if (sideBySide) {
        auto* row = new QHBoxLayout;
        row->setSpacing(buttonSpacing);
        // Added in reverse, since a left-to-right row puts the widget added last on the right. The
        // equal stretch shares the width between them.
        row->addWidget(buttons_[1], 1);
        row->addWidget(buttons_[0], 1);
        layout->addLayout(row);
    } else {
        for (QPushButton* button : buttons_) layout->addWidget(button);
    }
    // Puts the margins back around the content: 228 + 2 * 16 = 260.
    setFixedWidth(contentWidth + 2 * margin);
}

QString AlertView::text() const {
    return textField_ ? textField_->text() : QString();
}

QPushButton* AlertView::button(std::size_t index) const {
    return index < buttons_.size() ? buttons_[index] : nullptr;
}

bool AlertView::answerKey(PanelAlert::Key key) {
    const std::optional<std::size_t> index = alert_.buttonFor(key);
    if (!index || *index >= buttons_.size()) return false;
    buttons_[*index]->click();
    return true;
}

// The result of answerKey() is not passed on, so a Return or Escape without a button is still
// reported as handled and does nothing.
bool AlertView::answerKeyPress(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            answerKey(PanelAlert::Key::returnKey);
            return true;
        case Qt::Key_Escape:
            answerKey(PanelAlert::Key::escape);
            return true;
        default:
            return false;
    }
}

// Selecting the whole text lets the first typed character replace it. Without a text field the
// focus stays where it is.
void AlertView::focusFirstResponder() {
    if (textField_) {
        textField_->setFocus(Qt::OtherFocusReason);
        textField_->selectAll();
    }
}

}  // namespace zorlan::ui
