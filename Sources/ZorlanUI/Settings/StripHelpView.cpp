/*
 * Turns the block list that `StripHelpViewModel` gives for a shortcut into a column of labels,
 * dividers and groups of chord lines. The constructor makes the outer layout once and fills it
 * through `build()`. A different shortcut makes `present()` empty that layout and call `build()`
 * again, which only appends and so relies on finding it empty.
 */
#include "ZorlanUI/Settings/StripHelpView.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include "Zorlan/Modes/StripHelpViewModel.hpp"
#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/Colours.hpp"

namespace zorlan::ui {

namespace {

namespace stripHelp = StripHelpViewModel;

QLabel* helpViewLabel(const stripHelp::Text& text, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text.text), parent);
    label->setFont(systemFont(text.points, text.semibold ? QFont::DemiBold : QFont::Normal));
    label->setWordWrap(text.wraps);
    // Plain text keeps Qt from guessing at markup, so a character such as `<` appears as written.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour(text.colour));
    label->setPalette(palette);
    return label;
}

// One line of the chord table: its keys in a column of their own, what they do beside them; a screen reader meets
// the two as one element.
QWidget* helpViewLine(const stripHelp::Line& line, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(stripHelp::lineSpacing));
    auto* keys = helpViewLabel({line.keys, stripHelp::calloutPoints, false, ColourRole::primary, false}, row);
    // The same fixed width in every line makes the actions start at one common edge, although each
    // line has its own layout.
    keys->setFixedWidth(int(stripHelp::keysWidth));
    auto* action = helpViewLabel({line.action, stripHelp::calloutPoints, false, ColourRole::primary, true}, row);
    layout->addWidget(keys, 0, Qt::AlignTop);
    layout->addWidget(action, 1, Qt::AlignTop);
    // Both labels are hidden from assistive tools because the row carries their joined text; keys
    // `A` and action `B` are read as `A, B`. Leaving them visible would have each line read twice.
    for (QLabel* label : {keys, action}) setAccessibleHidden(*label, true);
    setAccessibleRole(*row, QAccessible::StaticText);
    row->setAccessibleName(QString::fromStdString(line.keys + ", " + line.action));
    return row;
}

QWidget* helpViewDivider(QWidget* parent) {
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette palette = divider->palette();
    // A plain `QFrame` line is drawn in the `WindowText` colour, so this entry sets the divider's
    // colour.
    palette.setColor(QPalette::WindowText, colour(ColourRole::tertiary));
    divider->setPalette(palette);
    return divider;
}

}  // namespace

StripHelpView::StripHelpView(StripNavigationShortcut shortcut, QWidget* parent) : QWidget(parent), shortcut_(shortcut) {
    setObjectName(QStringLiteral("strip-help"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(int(stripHelp::spacing));
    build();
}

void StripHelpView::present(StripNavigationShortcut shortcut) {
    if (shortcut == shortcut_) return;
    shortcut_ = shortcut;
    // `takeAt()` only detaches an item and leaves its widget a child of this view, still on
    // screen, so both are deleted. The widget goes first because it is reached through the item;
    // deleting a group also deletes its lines.
    while (QLayoutItem* old = layout_->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    build();
}

// Each block becomes exactly one item of the outer layout, in list order. A group with three lines
// is a single item there, whose inner layout holds four widgets: the heading and the lines.
void StripHelpView::build() {
    QVBoxLayout* layout = layout_;
    for (const stripHelp::Block& block : stripHelp::blocks(shortcut_)) {
        switch (block.kind) {
            case stripHelp::Block::Kind::text:
                layout->addWidget(helpViewLabel(block.text, this));
                break;
            case stripHelp::Block::Kind::divider:
                layout->addWidget(helpViewDivider(this));
                break;
            case stripHelp::Block::Kind::group: {
                auto* group = new QWidget(this);
                auto* lines = new QVBoxLayout(group);
                lines->setContentsMargins(0, 0, 0, 0);
                // Inside a group the lines keep their own spacing, separate from the distance
                // between blocks.
                lines->setSpacing(int(stripHelp::groupSpacing));
                lines->addWidget(helpViewLabel(block.text, group));
                for (const stripHelp::Line& line : block.lines) lines->addWidget(helpViewLine(line, group));
                layout->addWidget(group);
                break;
            }
        }
    }
}

}  // namespace zorlan::ui
