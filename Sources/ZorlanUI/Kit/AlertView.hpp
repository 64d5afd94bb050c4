#pragma once

#include <QString>
#include <QWidget>

#include <cstddef>
#include <vector>

#include "Zorlan/Panel/WorkspaceSeams.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

class QKeyEvent;

namespace zorlan::ui {

// The inside of an alert as the platform draws it, for a sheet or for a window of its own: the icon of its style,
// the message in bold, the informative text, then the text field and custom content, then the buttons — two side by
// side when both titles fit (the first on the right), otherwise stacked (the first on top). The button Return
// answers is drawn as the default one, a destructive button's title is red. Its window routes Return and Escape to
// answerKeyPress().
class AlertView final : public QWidget {
    Q_OBJECT
public:
    // Fixed points of the layout.
    static constexpr int standardWidth = 260;
    static constexpr int margin = 16;
    static constexpr int iconSize = 64;
    static constexpr int buttonHeight = 28;

    // `content` (owned by the view from then on) stands under the texts and the text field. A `maxWidth` above 0
    // narrows the texts and the text field to fit it (a sheet on a narrow window).
    explicit AlertView(const PanelAlert& alert, QWidget* content = nullptr, QWidget* parent = nullptr,
                       int maxWidth = 0);

    const PanelAlert& alert() const { return alert_; }
    // The text field's text; empty without one.
    QString text() const;
    QLineEdit* textField() const { return textField_; }
    QPushButton* button(std::size_t index) const;
    // Presses the button `key` answers; false when no button has that key.
    bool answerKey(PanelAlert::Key key);
    // Return, Enter and Escape pressed in the alert's window go to answerKey(); true when the press was one of
    // them (taken whether or not a button has the key), false for any other key.
    bool answerKeyPress(const QKeyEvent& event);
    // Puts the keyboard focus where the alert starts: in the text field when it has one.
    void focusFirstResponder();

Q_SIGNALS:
    // A button was pressed, by the mouse or by its key.
    void answered(std::size_t button);

private:
    PanelAlert alert_;
    QLineEdit* textField_ = nullptr;
    std::vector<QPushButton*> buttons_;
};

}  // namespace zorlan::ui
