#include "ZorlanUI/Sidebar/DocumentSearchField.hpp"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Kit/Colours.hpp"

namespace zorlan::ui {

namespace {

bool searchFieldCommandKey(const QKeyEvent& event) {
    return event.key() == Qt::Key_Escape || event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

bool ownProgramActive() {
    auto& workspace = mac::System::current().workspace();
    const auto front = workspace.frontmostApplication();
    return front && front->processIdentifier() == workspace.ownProcessIdentifier();
}

// The clear button: a grey disc with a white cross, at the field's end.
constexpr double searchClearSide = 14;
constexpr double searchClearInset = 5;  // from the field's end

}  // namespace

CardSearchControl::CardSearchControl(QWidget* parent) : QLineEdit(parent) {
    // The capsule, the magnifier, the clear button and the focus ring are drawn here; the line edit draws only the
    // text. Qt's own clear button fades in over a moment after the text appears, and a Mac's is there at once.
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setMouseTracking(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    placeClearButton();
    QObject::connect(this, &QLineEdit::textChanged, this, [this] { placeClearButton(); });
}

bool CardSearchControl::clearButtonShown() const {
    return !text().isEmpty();
}

QRectF CardSearchControl::clearButtonRect() const {
    return {width() - searchClearInset - searchClearSide, (height() - searchClearSide) / 2, searchClearSide,
            searchClearSide};
}

void CardSearchControl::placeClearButton() {
    // The text stops before the button while it shows.
    const int end = clearButtonShown() ? static_cast<int>(searchClearInset + searchClearSide + 3) : 2;
    if (textMargins().right() != end) setTextMargins(18, 0, end, 0);
    update();
}

void CardSearchControl::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = darkAppearance();
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = capsule.height() / 2;
        painter.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30), 1));
        painter.setBrush(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 12));
        painter.drawRoundedRect(capsule, radius, radius);
        if (hasFocus()) {
            QColor ring = colour(ColourRole::accent, dark);
            ring.setAlphaF(0.5);
            painter.setPen(QPen(ring, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        }
        // The magnifier: a ring and its handle, in the placeholder's grey.
        const double middle = height() / 2.0;
        const QPointF lens(11.5, middle - 1);
        painter.setPen(QPen(colour(ColourRole::secondary, dark), 1.4, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(lens, 3.6, 3.6);
        painter.drawLine(lens + QPointF(2.6, 2.6), lens + QPointF(5.2, 5.2));
        if (clearButtonShown()) {
            const QRectF disc = clearButtonRect();
            painter.setPen(Qt::NoPen);
            painter.setBrush(dark ? QColor(255, 255, 255, 120) : QColor(0, 0, 0, 110));
            painter.drawEllipse(disc);
            painter.setPen(QPen(dark ? QColor(30, 30, 30) : Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
            const double inset = searchClearSide * 0.32;
            const QRectF cross = disc.adjusted(inset, inset, -inset, -inset);
            painter.drawLine(cross.topLeft(), cross.bottomRight());
            painter.drawLine(cross.topRight(), cross.bottomLeft());
        }
    }
    QLineEdit::paintEvent(event);
}

bool CardSearchControl::event(QEvent* event) {
    // The field's own Escape and Enter come before the panel's shortcuts.
    if (event->type() == QEvent::ShortcutOverride && searchFieldCommandKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void CardSearchControl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (const auto run = escape) run();
        setText(QString());
        endEditing();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (const auto run = enter) run();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CardSearchControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && clearButtonShown() &&
        clearButtonRect().adjusted(-2, -2, 2, 2).contains(event->position())) {
        // The button empties the field as typing would, so the query's binding hears it.
        clear();
        Q_EMIT textEdited(QString());
        event->accept();
        return;
    }
    if (!ownProgramActive())
        if (const auto run = bringForward) run();
    // The panel forgets the editing when the program goes to the background while the field keeps its focus; a click
    // into a field still editing says so again.
    if (editing_)
        if (const auto report = editingChanged) report(true);
    QLineEdit::mousePressEvent(event);
}

void CardSearchControl::mouseMoveEvent(QMouseEvent* event) {
    // An arrow over the button, the text cursor elsewhere.
    const bool overButton = clearButtonShown() && clearButtonRect().adjusted(-2, -2, 2, 2).contains(event->position());
    setCursor(overButton ? Qt::ArrowCursor : Qt::IBeamCursor);
    QLineEdit::mouseMoveEvent(event);
}

void CardSearchControl::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Coming back with its window, a field still editing says so again (the panel forgot it meanwhile).
    if (editing_ && event->reason() != Qt::ActiveWindowFocusReason) return;
    editing_ = true;
    if (const auto report = editingChanged) report(true);
}

void CardSearchControl::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Another window taking the focus (or a menu) leaves the field editing, as a field editor stays with its window.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    if (!editing_) return;
    editing_ = false;
    if (const auto report = editingChanged) report(false);
}

void CardSearchControl::endEditing() {
    if (hasFocus()) clearFocus();
    if (!editing_) return;
    editing_ = false;
    if (const auto report = editingChanged) report(false);
}

DocumentSearchField::DocumentSearchField(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    control_ = new CardSearchControl(this);
    control_->setObjectName(QStringLiteral("document-search"));
    control_->setFont(systemFont(fontPoints));
    control_->setFixedHeight(24);
    control_->setPlaceholderText(QString::fromStdString(L("Поиск документов")));
    control_->setAccessibleName(QString::fromStdString(L("Поиск по названиям открытых документов")));
    control_->setToolTip(QString::fromStdString(
        L("Поиск по названиям в этой панели · ⌘F. Enter — открыть первый результат; Esc — закрыть поиск.")));
    control_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    control_->setVisible(false);
    control_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(control_);
    QObject::connect(control_, &QLineEdit::textEdited, this, &DocumentSearchField::changed);
    control_->escape = [this] {
        if (const auto dismiss = inputs_.dismiss) dismiss();
    };
    control_->enter = [this] {
        if (const auto submit = inputs_.submit) submit();
    };
    control_->bringForward = [this] {
        if (const auto bring = inputs_.bringForward) bring();
    };
    control_->editingChanged = [this](bool editing) {
        if (const auto report = inputs_.editingChanged) report(editing);
    };
}

void DocumentSearchField::changed(const QString& text) {
    const std::string typed = text.toStdString();
    if (typed == inputs_.query) return;
    inputs_.query = typed;
    if (const auto write = inputs_.setQuery) write(typed);
}

void DocumentSearchField::update(DocumentSearchFieldInputs inputs) {
    inputs_ = std::move(inputs);

    if (!inputs_.presented) {
        // Hiding the field ends its editing first; a hidden field takes no focus (Tab skips it).
        control_->endEditing();
        control_->setFocusPolicy(Qt::NoFocus);
        control_->setVisible(false);
    } else {
        control_->setFocusPolicy(Qt::StrongFocus);
        control_->setVisible(true);
    }

    const QString query = QString::fromStdString(inputs_.query);
    if (control_->text() != query) control_->setText(query);

    if (focusRequests_.update(inputs_.focusRequest, inputs_.presented)) {
        const int request = inputs_.focusRequest;
        MainExecutor::current().post([field = QPointer<DocumentSearchField>(this), request] {
            if (!field || !field->focusRequests_.isCurrent(request)) return;
            field->control_->setFocus(Qt::OtherFocusReason);
            field->control_->selectAll();
        });
    }
}

}  // namespace zorlan::ui
