/*
 * Shows the settings window: a section picker, one scroll page and a done button, with a new page
 * built for each section chosen. The general section is a list of items computed from the
 * coordinator's facts; its widgets are kept while the list keeps its shape and are remade when
 * that changes. A change in the coordinator requests a refresh, which hands fresh facts to the
 * general or help view on show. Item handlers look up their item by key at the click, so they act
 * on the latest list. The factory makes this window and the panels' mode builders.
 */
#include "ZorlanUI/Settings/ModeSettingsView.hpp"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "MacPlatform/System.hpp"
#include "Zorlan/Account/AccountController.hpp"
#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Account/AccountWidget.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/ConfirmationWindow.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/OverlayScrollBars.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"
#include "ZorlanUI/Kit/WindowTitleBar.hpp"
#include "ZorlanUI/Settings/ModePickerView.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"
#include "ZorlanUI/Settings/StripArrangementView.hpp"
#include "ZorlanUI/Settings/StripGlowView.hpp"
#include "ZorlanUI/Settings/StripHelpView.hpp"
#include "ZorlanUI/Settings/StripRuleView.hpp"
#include "ZorlanUI/Settings/StripShortcutEditor.hpp"
#include "ZorlanUI/Settings/StripWidthControlsView.hpp"

namespace zorlan::ui {

namespace {

using SettingsItem = ModeSettings::Item;
using SettingsKind = ModeSettings::Item::Kind;

double modeSettingsPoints(ModeSettings::Font font) {
    switch (font) {
        case ModeSettings::Font::headline:
        case ModeSettings::Font::body: return 13;
        case ModeSettings::Font::callout: return 12;
        case ModeSettings::Font::subheadline: return 11;
        case ModeSettings::Font::caption: return 10;
    }
    // Reached only by a value outside the enumeration, which gets the body size.
    return 13;
}

// Font, colour and wrapping are taken once, when the label is made. `update` changes only the
// text, so an item that is to look different under the same kind needs another key.
QLabel* modeSettingsText(const SettingsItem& item, QWidget* parent) {
    return settingsText(QString::fromStdString(item.text), modeSettingsPoints(item.font),
                        item.secondary ? ColourRole::secondary : ColourRole::primary,
                        item.font == ModeSettings::Font::headline ? QFont::Bold : QFont::Normal, item.wraps, parent);
}

// What decides whether the widgets can be kept: the keys and kinds in order, and each picker's rows.
std::vector<std::string> modeSettingsShape(const std::vector<SettingsItem>& items) {
    // An item with key 4, kind number 5 and the choices Left=0 and Right=1 gives the entry
    // 4/5|Left=0|Right=1. Texts, selections and enabled states are left out, so a change in them
    // keeps the widgets. The children of a button row are left out too: a row with other buttons
    // needs another key.
    std::vector<std::string> shape;
    shape.reserve(items.size());
    for (const auto& item : items) {
        std::string entry = item.key + "/" + std::to_string(static_cast<int>(item.kind));
        for (const auto& choice : item.choices) entry += "|" + choice.label + "=" + std::to_string(choice.value);
        shape.push_back(std::move(entry));
    }
    return shape;
}

}  // namespace

// ---- "Общие" ----

ModeSettingsGeneralView::ModeSettingsGeneralView(const std::shared_ptr<ModeCoordinator>& coordinator, QWidget* parent)
    : QWidget(parent), coordinator_(coordinator), target_(ModeSettings::Target::of(coordinator)) {
    setObjectName(QStringLiteral("strip-general"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(20);
}

// Finds top-level widgets and the buttons inside button rows, or null for an unknown key. The map
// owns nothing; the widgets belong to their Qt parents.
QWidget* ModeSettingsGeneralView::item(const std::string& key) const {
    const auto found = widgets_.find(key);
    return found == widgets_.end() ? nullptr : found->second;
}

// Top-level items come first, so one of them wins over a child with the same key. The pointer
// leads into `items_`, which the next `present` replaces, so handlers look it up for each use
// instead of keeping it.
const ModeSettings::Item* ModeSettingsGeneralView::current(const std::string& key) const {
    for (const auto& each : items_)
        if (each.key == key) return &each;
    for (const auto& each : items_)
        for (const auto& child : each.children)
            if (child.key == key) return &child;
    return nullptr;
}

void ModeSettingsGeneralView::present(const ModeSettings::Facts& facts,
                                      const std::optional<std::vector<StripMacSetup::Issue>>& issues) {
    // The list and the controls are stored before anything is built, because `make`, `update` and
    // the click handlers read them from the members.
    items_ = ModeSettings::general(facts, issues, target_);
    controls_ = facts.controls;
    auto shape = modeSettingsShape(items_);
    // On the first call `shape_` is empty, so a list with any items leads to a build. `rebuild`
    // also updates each widget it makes, hence the early return.
    if (shape != shape_) {
        shape_ = std::move(shape);
        rebuild();
        return;
    }
    // With the shape unchanged, the widgets made earlier still match the items by key and only
    // take on new values, so an open menu or the keyboard focus is not lost to a rebuild.
    for (const auto& each : items_)
        if (QWidget* widget = item(each.key)) update(each, *widget);
}

void ModeSettingsGeneralView::rebuild() {
    ++builds_;
    // takeAt hands over the layout item but leaves the widget with its parent, so the two are
    // disposed of separately.
    while (QLayoutItem* old = layout_->takeAt(0)) {
        if (QWidget* widget = old->widget()) {
            // deleteLater leaves the widget alive until the event loop gets to it. Hiding it now
            // keeps it from showing among the new widgets in the meantime.
            widget->hide();
            widget->deleteLater();
        }
        delete old;
    }
    // The old pointers have to go before the new list is walked, or `item` could return a widget
    // that is waiting for deletion.
    widgets_.clear();
    for (const auto& each : items_) {
        QWidget* widget = make(each);
        widgets_[each.key] = widget;
        // Buttons in a row are found by the name `make` gave them, "item-" and the child's key.
        // The search starts at the new widget, so an old button of the same name is not picked up.
        // Children without such a widget get no entry.
        for (const auto& child : each.children)
            if (auto* found = widget->findChild<QWidget*>(QString::fromStdString("item-" + child.key)))
                widgets_[child.key] = found;
        layout_->addWidget(widget);
        // `make` leaves out selections, check marks and enabled states, and this fills them in. It
        // comes after the map entries, because a button row's update finds its buttons through
        // `item`.
        update(each, *widget);
    }
}

// Builds the widget for one item and connects it. The handlers capture the key and not the item,
// which is gone once the next `present` replaces the list. Controls that hold a value first go
// back to the published one and report the user's choice to the item; the display changes when new
// facts arrive.
QWidget* ModeSettingsGeneralView::make(const ModeSettings::Item& item) {
    const QString title = QString::fromStdString(item.text);
    const QString identifier = QString::fromStdString(item.identifier);
    const std::string key = item.key;
    QWidget* widget = nullptr;
    switch (item.kind) {
        case SettingsKind::modePicker:
            widget = new ModePickerView(coordinator_.lock(), this);
            break;
        case SettingsKind::divider:
            widget = settingsDivider(this);
            break;
        case SettingsKind::heading:
        case SettingsKind::text:
        case SettingsKind::note:
            widget = modeSettingsText(item, this);
            break;
        case SettingsKind::label: {
            widget = new QWidget(this);
            auto* row = new QHBoxLayout(widget);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            auto* icon = new QLabel(widget);
            icon->setPixmap(symbolIcon(item.symbol, colour(item.symbol == "checkmark.circle" ? ColourRole::green
                                                                                             : ColourRole::orange))
                                .pixmap(14, 14));
            row->addWidget(icon, 0, Qt::AlignTop);
            auto* text = modeSettingsText(item, widget);
            // The icon is a QLabel as well, so `update` needs this name to find the one that
            // carries the text.
            text->setObjectName(QStringLiteral("text"));
            row->addWidget(text, 1);
            break;
        }
        case SettingsKind::button: {
            auto* button = new QPushButton(title, this);
            // A focused push button with autoDefault would take Return as a click. Without it the
            // key can travel on to the window, whose handler presses the done button.
            button->setAutoDefault(false);
            if (!item.symbol.empty()) button->setIcon(symbolIcon(item.symbol));
            connect(button, &QPushButton::clicked, this, [this, key] {
                // This button does not use its item's `press`: the check belongs to the
                // surrounding view, which sets `checkAgain`. With no callback set, the press does
                // nothing.
                if (key == "3c") {
                    if (checkAgain) checkAgain();
                    return;
                }
                // The item may be missing from the latest list, or have no action, so both are
                // tested.
                if (const auto* now = current(key); now && now->press) now->press();
            });
            widget = button;
            break;
        }
        case SettingsKind::buttonRow: {
            widget = new QWidget(this);
            auto* row = new QHBoxLayout(widget);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            for (const auto& child : item.children) {
                auto* button = new QPushButton(symbolIcon(child.symbol), QString::fromStdString(child.text), widget);
                button->setObjectName(QString::fromStdString("item-" + child.key));
                button->setAutoDefault(false);
                // The child's key is copied, since `child` refers into the item list and the
                // handler outlives the loop.
                connect(button, &QPushButton::clicked, this, [this, childKey = child.key] {
                    if (const auto* now = current(childKey); now && now->press) now->press();
                });
                row->addWidget(button, 0, Qt::AlignVCenter);
            }
            row->addStretch(1);
            break;
        }
        case SettingsKind::menuPicker: {
            widget = new QWidget(this);
            auto* row = new QHBoxLayout(widget);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            row->addWidget(settingsText(title, 13, ColourRole::primary, QFont::Normal, false, widget), 0,
                           Qt::AlignVCenter);
            auto* menu = new QComboBox(widget);
            menu->setObjectName(identifier);
            menu->setAccessibleName(title);
            leaveScrollingToPage(*menu);  // a scroll over the menu moves the page, never the choice
            // Each row carries its value as item data, so the handler and `update` work with
            // values and do not depend on the position in the menu.
            for (const auto& choice : item.choices) menu->addItem(QString::fromStdString(choice.label), choice.value);
            // `activated` comes only from a choice by the user, so setting the index back does not
            // count as another choice. The item is looked up a second time because the call to
            // `choose` may have replaced the list.
            connect(menu, &QComboBox::activated, this, [this, key, menu](int index) {
                if (const auto* now = current(key); now && now->choose) now->choose(menu->itemData(index).toInt());
                // The menu shows the published value again until the coordinator publishes a new one.
                if (const auto* now = current(key)) menu->setCurrentIndex(menu->findData(now->selected));
            });
            // The menu takes the rest of the row and shortens its longest choice rather than widening the page
            // past the window.
            menu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            menu->setMinimumContentsLength(8);
            menu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            row->addWidget(menu, 1, Qt::AlignVCenter);
            break;
        }
        case SettingsKind::segmentedPicker: {
            std::vector<SegmentedControl::Segment> segments;
            for (const auto& choice : item.choices) segments.push_back({QString::fromStdString(choice.label), {}});
            auto* picker = new SegmentedControl(identifier, title, segments, this);
            picker->chosen = [this, key, picker](int index) {
                const auto* now = current(key);
                // The control reports a position, which is checked against the latest list before
                // it is turned into a value.
                if (!now || index < 0 || static_cast<std::size_t>(index) >= now->choices.size()) return;
                const int value = now->choices[static_cast<std::size_t>(index)].value;
                // Puts the picker back to the published choice. With the values 10, 20 and 30 and
                // 10 selected, a press on the third segment gives the value 30, sets the picker to
                // 0 and then calls choose(30).
                for (std::size_t shown = 0; shown < now->choices.size(); ++shown)
                    if (now->choices[shown].value == now->selected) picker->setCurrent(static_cast<int>(shown));
                if (now->choose) now->choose(value);
            };
            // The holder fills the width of the page while the stretch keeps the picker at its own
            // size on the left.
            auto* holder = new QWidget(this);
            auto* row = new QHBoxLayout(holder);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(picker, 0, Qt::AlignLeft);
            row->addStretch(1);
            widget = holder;
            break;
        }
        case SettingsKind::radioPicker: {
            widget = new QWidget(this);
            widget->setObjectName(identifier);
            widget->setAccessibleName(title);
            auto* column = new QVBoxLayout(widget);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(4);
            auto* group = new QButtonGroup(widget);
            for (const auto& choice : item.choices) {
                auto* radio = new QRadioButton(QString::fromStdString(choice.label), widget);
                radio->setFont(systemFont(13));
                // The choice's value serves as the button's id, so the group reports values
                // directly. QButtonGroup takes -1 as a request to assign an id itself, so a choice
                // must not have that value.
                group->addButton(radio, choice.value);
                column->addWidget(radio);
            }
            // `idClicked` reports clicks only. The group is exclusive, so checking the published
            // button clears the one just clicked, and the restore sends nothing.
            connect(group, &QButtonGroup::idClicked, this, [this, key, group](int value) {
                if (const auto* now = current(key)) {
                    if (auto* shown = group->button(now->selected)) shown->setChecked(true);
                    if (now->choose) now->choose(value);
                }
            });
            break;
        }
        case SettingsKind::toggle: {
            auto* box = new QCheckBox(title, this);
            box->setFont(systemFont(13));
            connect(box, &QCheckBox::clicked, this, [this, key, box](bool on) {
                if (const auto* now = current(key)) {
                    // With the published state off, a click brings `on` as true: the box goes back
                    // to off, then toggle(true) is called. `on` is a copy, so the reset does not
                    // change it.
                    box->setChecked(now->on);
                    if (now->toggle) now->toggle(on);
                }
            });
            widget = box;
            break;
        }
        case SettingsKind::stepper: {
            widget = new QWidget(this);
            auto* row = new QHBoxLayout(widget);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            auto* text = settingsText(title, 13, ColourRole::primary, QFont::Normal, false, widget);
            text->setObjectName(QStringLiteral("text"));
            row->addWidget(text, 0, Qt::AlignVCenter);
            // One pass for each direction, -1 and 1. The suffix is added to the item's identifier,
            // and `update` finds the buttons by exactly these names to enable them separately, so
            // both places have to agree.
            for (const auto& [suffix, label, direction] :
                 {std::tuple{"-decrement", "−", -1}, std::tuple{"-increment", "+", 1}}) {
                auto* button = new QToolButton(widget);
                button->setText(QString::fromUtf8(label));
                button->setObjectName(identifier + QString::fromLatin1(suffix));
                button->setFixedSize(22, 20);
                connect(button, &QToolButton::clicked, this, [this, key, step = direction] {
                    if (const auto* now = current(key); now && now->step) now->step(step);
                });
                row->addWidget(button, 0, Qt::AlignVCenter);
            }
            row->addStretch(1);
            break;
        }
        case SettingsKind::widthControls:
            // `present` stores `controls_` before it rebuilds, so this view starts with the
            // current values.
            widget = new StripWidthControlsView(controls_, target_.setStripWidth, this);
            break;
        case SettingsKind::glowControls:
            widget = new StripGlowView(coordinator_.lock(), this);
            break;
    }
    // The menu and the segmented picker have already given the identifier to the inner control, so
    // their outer widget gets a name made from the key, and no name appears twice. Other kinds
    // carry the identifier on the outer widget; without one, a name the widget set for itself,
    // such as the mode picker's, is kept.
    if (item.kind != SettingsKind::menuPicker && item.kind != SettingsKind::segmentedPicker && !identifier.isEmpty())
        widget->setObjectName(identifier);
    else if (widget->objectName().isEmpty())
        widget->setObjectName(QString::fromStdString("item-" + item.key));
    return widget;
}

// Writes one item's state into the widget `make` built for it. The casts and searches depend on
// the widget types and names used there, and one that finds nothing leaves the widget as it was.
void ModeSettingsGeneralView::update(const ModeSettings::Item& item, QWidget& widget) {
    widget.setEnabled(item.enabled);
    const QString text = QString::fromStdString(item.text);
    switch (item.kind) {
        case SettingsKind::heading:
        case SettingsKind::text:
        case SettingsKind::note:
            if (auto* label = qobject_cast<QLabel*>(&widget); label && label->text() != text) label->setText(text);
            break;
        case SettingsKind::label:
            if (auto* label = widget.findChild<QLabel*>(QStringLiteral("text")); label && label->text() != text)
                label->setText(text);
            break;
        case SettingsKind::button:
            if (auto* button = qobject_cast<QPushButton*>(&widget)) button->setText(text);
            break;
        case SettingsKind::buttonRow:
            // Only the enabled state of these buttons is updated; their text and symbol date from
            // the build. A button enabled here still stays off while the row as a whole is
            // disabled.
            for (const auto& child : item.children)
                if (QWidget* button = this->item(child.key)) button->setEnabled(child.enabled);
            break;
        case SettingsKind::menuPicker:
            if (auto* menu = widget.findChild<QComboBox*>()) {
                const QSignalBlocker quiet(menu);
                // findData gives -1 for a value that is not among the rows, and the menu then
                // shows no choice.
                menu->setCurrentIndex(menu->findData(item.selected));
            }
            break;
        case SettingsKind::segmentedPicker:
            // When no choice has the selected value, the loop sets nothing and the picker keeps
            // what it showed.
            if (auto* picker = widget.findChild<SegmentedControl*>())
                for (std::size_t index = 0; index < item.choices.size(); ++index)
                    if (item.choices[index].value == item.selected) picker->setCurrent(static_cast<int>(index));
            break;
        case SettingsKind::radioPicker:
            if (auto* group = widget.findChild<QButtonGroup*>())
                if (auto* shown = group->button(item.selected)) {
                    // Holds back the group's signals only. Its exclusive rule still applies, so
                    // checking this button clears the others.
                    const QSignalBlocker quiet(group);
                    shown->setChecked(true);
                }
            break;
        case SettingsKind::toggle:
            if (auto* box = qobject_cast<QCheckBox*>(&widget)) {
                const QSignalBlocker quiet(box);
                box->setChecked(item.on);
            }
            break;
        case SettingsKind::stepper:
            if (auto* label = widget.findChild<QLabel*>(QStringLiteral("text"))) label->setText(text);
            if (auto* down = widget.findChild<QToolButton*>(QString::fromStdString(item.identifier + "-decrement")))
                down->setEnabled(item.canStepDown);
            if (auto* up = widget.findChild<QToolButton*>(QString::fromStdString(item.identifier + "-increment")))
                up->setEnabled(item.canStepUp);
            break;
        case SettingsKind::widthControls:
            // The values come from `controls_`, set by the same `present` call, and not from the
            // item.
            if (auto* widths = qobject_cast<StripWidthControlsView*>(&widget)) widths->present(controls_);
            break;
        case SettingsKind::modePicker:
        case SettingsKind::divider:
        case SettingsKind::glowControls:
            break;  // they follow the coordinator themselves
    }
}

// ---- The content ----

ModeSettingsView::ModeSettingsView(const std::shared_ptr<ModeCoordinator>& coordinator, AccountController* account,
                                   ModeSettings::SectionFlags flags, QWidget* parent)
    : QWidget(parent), coordinator_(coordinator), account_(account), flags_(flags) {
    setObjectName(QStringLiteral("mode-settings"));
    // With this on, Qt fills the view with the palette's Window colour set below. The scroll area
    // and its pages use the same role, so the background is continuous.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colour(ColourRole::windowBackground));
    setPalette(palette);
    setFixedSize(contentWidth, contentHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(18);

    std::vector<SegmentedControl::Segment> segments;
    for (const auto& choice : ModeSettings::sectionPicker())
        segments.push_back({QString::fromStdString(choice.label), {}});
    // The picker carries no identifier of its own.
    picker_ = new SegmentedControl(QString(), QString::fromStdString(ModeSettings::sectionPickerTitle()), segments, this);
    // The picker reports a position, while `chooseSection` takes the section's number, so the
    // choice's value is looked up. A position outside the list is ignored.
    picker_->chosen = [this](int index) {
        const auto choices = ModeSettings::sectionPicker();
        if (index >= 0 && static_cast<std::size_t>(index) < choices.size())
            chooseSection(choices[static_cast<std::size_t>(index)].value);
    };
    layout->addWidget(picker_, 0, Qt::AlignLeft);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setBackgroundRole(QPalette::Window);
    useOverlayScrollBars(*scroll_);
    layout->addWidget(scroll_, 1);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    done_ = ui::doneButton([this] { closeWindow(); }, this);
    bottom->addWidget(done_);
    layout->addLayout(bottom);

    // Only changes arrive through the observer, so the first page is built directly below. Without
    // a coordinator nothing is observed and the view stays as built.
    if (coordinator) subscriptions_ = ModeSettings::observe(*coordinator, [this] { scheduleRefresh(); });
    showSection();
}

ModeSettingsView::~ModeSettingsView() = default;

void ModeSettingsView::chooseSection(int number) {
    flags_.choose(number);
    showSection();
}

// Builds the page for the section in `flags_` from scratch and puts it into the scroll area. What
// a view keeps only in its own widgets is therefore gone after a change of section.
void ModeSettingsView::showSection() {
    const auto coordinator = coordinator_.lock();
    const auto choices = ModeSettings::sectionPicker();
    // The picker follows the flags, so it is also right when the window opens on the account or
    // help section without a press.
    for (std::size_t index = 0; index < choices.size(); ++index)
        if (choices[index].value == flags_.number()) picker_->setCurrent(static_cast<int>(index));

    auto* page = newScrollPage();
    page->setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 14, 0);  // clear of the scroll bar
    column->setSpacing(20);
    // `refresh` uses these two pointers to tell which view is on show. Left set, they would still
    // lead to the views of the former page.
    general_ = nullptr;
    help_ = nullptr;
    const auto close = [this] { closeWindow(); };
    switch (flags_.shown()) {
        case ModeSettings::Section::account:
            // Without an account controller the section stays empty.
            if (account_) column->addWidget(new AccountWidget(*account_, close, page));
            break;
        case ModeSettings::Section::help:
            // The shortcut is read once for the start; `refresh` passes later values on. With the
            // coordinator gone, a fixed default takes its place.
            help_ = new StripHelpView(
                coordinator ? *coordinator->navigationShortcut : StripNavigationShortcut::controlOptionCommand, page);
            column->addWidget(help_);
            column->addWidget(settingsDivider(page));
            column->addWidget(new StripShortcutEditor(coordinator_, page));
            break;
        case ModeSettings::Section::arrangement:
            column->addWidget(new StripArrangementView(coordinator, page));
            break;
        case ModeSettings::Section::windows:
            column->addWidget(new ModePickerView(coordinator, page));
            column->addWidget(settingsDivider(page));
            column->addWidget(new StripRuleView(coordinator, {}, page));
            break;
        case ModeSettings::Section::general: {
            auto* general = new ModeSettingsGeneralView(coordinator, page);
            // The general view only reports the press. The check and its result stay in this view,
            // so the issues found are still there after a visit to another section.
            general->checkAgain = [this] { checkMac(); };
            general_ = general;
            column->addWidget(general);
            // The view has no items until its first `present`, so without a coordinator the page
            // remains blank.
            if (coordinator) general->present(ModeSettings::Facts::of(*coordinator), setupIssues_);
            break;
        }
    }
    column->addStretch(1);
    showScrollPage(*scroll_, page);
}

void ModeSettingsView::closeWindow() {
    // Closing lets go of this window and the pressed button with it, so it waits for the next turn: Qt goes on
    // working on the button and the window after the click's handler returns (it leaked what it kept of the button
    // for it). Gone with the view, the call is dropped.
    QMetaObject::invokeMethod(
        this,
        [weak = coordinator_] {
            // The queued call holds a weak reference, so a pending close does not keep the
            // coordinator alive.
            if (const auto live = weak.lock()) live->closeSettings();
        },
        Qt::QueuedConnection);
}

// Updates the view on show in place. At most one of the two pointers is set, and for the remaining
// sections nothing is passed on from here.
void ModeSettingsView::refresh() {
    redraw_.drawn();
    const auto coordinator = coordinator_.lock();
    if (!coordinator) return;
    if (general_) general_->present(ModeSettings::Facts::of(*coordinator), setupIssues_);
    // The help lists the chords of the desktop shown now: another desktop may start them with other keys.
    if (help_) help_->present(*coordinator->navigationShortcut);
}

void ModeSettingsView::scheduleRefresh() {
    redraw_.request();
}

// A finished check hands over a list even when it found nothing, and an empty list is not the same
// as no value. The result is kept for later pages and shown at once if the general section is
// open.
void ModeSettingsView::setSetupIssues(std::optional<std::vector<StripMacSetup::Issue>> issues) {
    setupIssues_ = std::move(issues);
    refresh();
}

namespace {

// The view may be destroyed while the check is awaited. The coroutine keeps its own copy of the
// QPointer, which turns null in that case, and the result is dropped.
Task<void> modeSettingsMacCheck(QPointer<ModeSettingsView> view) {
    Task<std::vector<StripMacSetup::Issue>> check = StripMacSetup::issues();
    std::vector<StripMacSetup::Issue> issues = co_await std::move(check);
    if (view) view->setSetupIssues(std::move(issues));
}

}  // namespace

// Returns without waiting for the result, which comes back through `setSetupIssues`. Called when
// the view is shown and by the general section's check button.
void ModeSettingsView::checkMac() {
    macCheck_ = spawn(modeSettingsMacCheck(QPointer<ModeSettingsView>(this)), "ModeSettingsView.macCheck");
}

// Also runs for show events from the window system, such as a return from the minimised state, so
// the issues are looked up anew then. In the panel mode no check is started here.
void ModeSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const auto coordinator = coordinator_.lock();
    if (coordinator && *coordinator->mode == WorkspaceMode::strip) checkMac();
}

// ---- The window ----

ModeSettingsWindow::ModeSettingsWindow(const std::shared_ptr<ModeCoordinator>& coordinator, AccountController* account,
                                       ModeSettings::SectionFlags flags)
    : OwnSettingsWindow() {
    setObjectName(QStringLiteral("mode-settings-window"));
    const QString title = QString::fromStdString(L("Настройки Zorlan"));
    auto* layout = WindowTitleBar::dress(*this, title, QStringLiteral("mode-settings"), [this] { close(); });
    content_ = new ModeSettingsView(coordinator, account, flags, this);
    layout->addWidget(content_);
    // The title bar is part of the window's own layout, so its height is added to that of the
    // content.
    setFixedSize(ModeSettingsView::contentWidth, ModeSettingsView::contentHeight + titleBarHeight);

    mac::OwnWindowStyle style;
    style.title = title.toStdString();
    style.level = mac::kNormalWindowLevel;
    // The window takes part in Spaces and Mission Control like an ordinary one and offers no full
    // screen.
    style.collectionBehavior = mac::kWindowCollectionManaged | mac::kWindowCollectionFullScreenNone;
    // Depends on the fixed size set above, since width() and height() are read here. Qt counts y
    // downwards from the top and macOS upwards from the bottom, so the conversion needs the top of
    // the primary screen.
    style.frame = fromQt(QRectF(0, 0, width(), height()), primaryScreenTop());
    becomeOwnWindow(style);
}

ModeSettingsWindow::~ModeSettingsWindow() = default;

// Gets the keys the focused widget did not take. Return and Enter end here in every case, even
// when the done button is disabled; other keys go on to Qt's own handling.
void ModeSettingsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // A text field's Return is its own (the width field applies its draft).
        if (qobject_cast<QLineEdit*>(focusWidget())) return;
        // click() runs the button's own handler, so the keyboard closes the window by the same
        // queued path as the mouse.
        if (QAbstractButton* done = content_->doneButton(); done && done->isEnabled()) done->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- The factory ----

std::shared_ptr<SettingsWindow> QtModeViewFactory::makeSettingsWindow(
    const std::shared_ptr<ModeCoordinator>& coordinator, bool accountSection, bool helpSection) {
    // At most one flag is set, and the account wins: with both arguments true, `account` is true
    // and `help` false.
    ModeSettings::SectionFlags flags;
    flags.account = accountSection;
    flags.help = !accountSection && helpSection;
    // The account controller is passed on as a plain pointer and used again whenever the account
    // section is built, so it has to outlive the window.
    return std::make_shared<ModeSettingsWindow>(coordinator, account_, flags);
}

// The builder holds the coordinator weakly, so a panel that keeps the builder does not keep the
// coordinator alive.
std::shared_ptr<const HostViewBuilder> QtModeViewFactory::makeModePicker(std::weak_ptr<ModeCoordinator> coordinator) {
    return std::make_shared<ModePickerBuilder>(std::move(coordinator));
}

std::shared_ptr<const HostViewBuilder> QtModeViewFactory::makeModeSwitch(
    std::weak_ptr<ModeCoordinator> coordinator, WorkspaceMode current,
    std::function<std::optional<std::uint64_t>()> spaceID) {
    return std::make_shared<ModeSwitchBuilder>(std::move(coordinator), current, std::move(spaceID));
}

}  // namespace zorlan::ui
