#pragma once

#include <QLineEdit>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <string>

#include "Zorlan/Controls/SearchFocusRequests.hpp"

namespace zorlan::ui {

// The search text control itself: a small line edit that refuses focus while it is hidden and, clicked while the
// program is not active, first brings the program and its panel forward. Drawn as a Mac's search field: a capsule
// with the magnifier at its start and, while it holds text, a round clear button at its end.
class CardSearchControl final : public QLineEdit {
    Q_OBJECT

public:
    explicit CardSearchControl(QWidget* parent = nullptr);

    // Escape and Enter, in that order of the field's commands; both are handled here and go no further.
    std::function<void()> escape;
    std::function<void()> enter;
    // Brings the program forward (ignoring other programs) and makes the panel key; run before a click in an
    // inactive program reaches the field.
    std::function<void()> bringForward;
    // Editing begins when the field takes focus and ends when it loses it to anything but another window.
    std::function<void(bool)> editingChanged;
    bool isEditing() const { return editing_; }
    // Ends editing: the window's focus goes nowhere.
    void endEditing();
    // The round clear button at the field's end, shown while there is text; a click on it empties the field.
    bool clearButtonShown() const;
    QRectF clearButtonRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void placeClearButton();

    bool editing_ = false;
};

// What the side panel gives the search field on every rendering.
struct DocumentSearchFieldInputs {
    std::string query;
    std::function<void(std::string)> setQuery;  // the query's binding
    int focusRequest = 0;
    bool presented = false;
    std::function<void()> submit;
    std::function<void(bool)> editingChanged;
    std::function<void()> dismiss;
    std::function<void()> bringForward;
};

// The search field above the card list: the panel's query flows in both ways (every keystroke is written at once;
// a query set from outside only changes the text), Enter submits, Escape dismisses, and each new positive focus
// request takes focus once, on a later turn, while the field is presented. Font 11, placeholder
// "Поиск документов", identifier "document-search".
class DocumentSearchField final : public QWidget {
    Q_OBJECT

public:
    static constexpr double fontPoints = 11;

    explicit DocumentSearchField(QWidget* parent = nullptr);

    CardSearchControl* control() const { return control_; }
    const DocumentSearchFieldInputs& inputs() const { return inputs_; }
    void update(DocumentSearchFieldInputs inputs);

private:
    void changed(const QString& text);

    CardSearchControl* control_ = nullptr;
    DocumentSearchFieldInputs inputs_;
    SearchFocusRequests focusRequests_;
};

}  // namespace zorlan::ui
