#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QString>

#include <string>

#include "Zorlan/Controls/ColourRole.hpp"

namespace zorlan::ui {

// A button in the plain style: it draws only its content (children laid out inside it, which let the mouse through),
// and its whole rectangle takes clicks.
class PlainButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit PlainButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A plain button showing one system symbol at `points` in the secondary style (the footer's close buttons).
PlainButton* symbolButton(const std::string& symbol, double points, const std::string& help, QWidget* parent);

// A text of the side panel in the system font, in a colour role, shown as given; wrapping ones grow in height with
// their text and let the layout choose their width.
QLabel* panelText(const std::string& text, double points, ColourRole role, QFont::Weight weight, bool wraps,
                  QWidget* parent);

}  // namespace zorlan::ui
