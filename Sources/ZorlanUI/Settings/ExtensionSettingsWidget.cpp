/*
 * Builds the extensions section with one card per entry of view_.cards() and keeps its switches,
 * error text and busy note in step with the stored settings. The constructor lays out the widgets
 * and fills toggles_ and icons_ in card order; refresh and icon later read them by that same
 * index. A click goes through view_.setEnabled and then refresh, and the subscriptions made near
 * the end of the constructor lead to refresh as well. While refresh writes to the switches,
 * updating_ keeps their toggled signals from being taken for clicks.
 */
#include "ZorlanUI/Settings/ExtensionSettingsWidget.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Zorlan/Automation/ExtensionSettings.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/CardIcons.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"

namespace zorlan::ui {

namespace {

// Looks the value up through L before converting it, so this is for fixed interface text; card
// titles and the error are converted directly, without a lookup.
QString extensionText(std::string_view value) {
    return QString::fromStdString(L(value));
}

// A switch drawn as a small rounded track with a knob; it is a check box to the rest of the program.
class ExtensionSwitch final : public QCheckBox {
public:
    explicit ExtensionSwitch(QWidget* parent) : QCheckBox(parent) { setFixedSize(32, 18); }

protected:
    // Replaces the check box's own painting completely, so the style draws no indicator, label or
    // focus frame. The colours are looked up again on every paint.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor track = isChecked() ? colour(ColourRole::accent) : colour(Paint::of(ColourRole::primary, 0.15));
        // Scales the alpha instead of setting it, so a disabled switch still shows its state: an
        // opaque track drops to 0.45, one at 0.15 to about 0.07.
        if (!isEnabled()) track.setAlphaF(track.alphaF() * 0.45f);
        painter.setBrush(track);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setBrush(Qt::white);
        const double knob = height() - 4;
        // With the fixed size of 32 by 18 the knob is 14 wide: off puts it at x = 2, on at 32 - 14
        // - 2 = 16, which leaves a gap of 2 at either end.
        const double x = isChecked() ? width() - knob - 2 : 2;
        painter.drawEllipse(QRectF(x, 2, knob, knob));
    }
    // The base class takes clicks where the style would place its indicator and label, which does
    // not match what is painted here; the whole track has to respond.
    bool hitButton(const QPoint& point) const override { return rect().contains(point); }
};

}  // namespace

ExtensionSettingsWidget::ExtensionSettingsWidget(ExtensionSettings& settings, std::function<void()> done,
                                                 QWidget* parent)
    : QWidget(parent), view_{settings, std::move(done)} {
    setObjectName(QStringLiteral("settings-extensions"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(
        settingsText(extensionText("Расширения приложений"), 13, ColourRole::primary, QFont::DemiBold, false, this));
    layout->addWidget(settingsText(
        extensionText("Дополнительные возможности для отдельных программ. Общие для всех панелей Zorlan."), 11,
        ColourRole::secondary, QFont::Normal, true, this));

    for (const auto& card : view_.cards()) {
        auto* box = new RoundedBox(Paint::of(ColourRole::primary, 0.035), 10, this);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(12, 12, 12, 12);
        boxLayout->setSpacing(8);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* icon = new PictureView(box);
        icon->setSide(26);
        icon->setIcon(bundleIcon(card.bundleID));
        // One entry per card, in the order of cards(), as with toggles_ below: no card may be
        // skipped between the two, or the indexes used later would point at the wrong card.
        icons_.push_back(icon);
        row->addWidget(icon);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(3);
        titles->addWidget(settingsText(QString::fromStdString(card.title), 12, ColourRole::primary, QFont::DemiBold,
                                       false, box));
        titles->addWidget(settingsText(extensionText("Отдельная карточка каждой вкладки"), 10, ColourRole::secondary,
                                       QFont::Normal, false, box));
        row->addLayout(titles);
        row->addSpacing(8);
        row->addStretch(1);
        auto* toggle = new ExtensionSwitch(box);
        // toggle() finds the switch by this name, so the identifier has to be "extension-"
        // followed by toString of the extension.
        toggle->setObjectName(QString::fromStdString(card.identifier));
        toggle->setAccessibleName(QString::fromStdString(card.title));
        // Copied out of the card because the handler runs long after the loop variable is gone.
        const ZorlanExtension extension = card.extension;
        connect(toggle, &QCheckBox::toggled, this, [this, extension](bool on) {
            // setChecked emits toggled whenever it changes the state; without this test a refresh
            // would store the value it has just read and start another refresh.
            if (updating_) return;
            view_.setEnabled(extension, on);
            // A refusal publishes nothing: the switch goes back to the stored value here.
            refresh();
        });
        toggles_.push_back(toggle);
        row->addWidget(toggle);
        boxLayout->addLayout(row);
        boxLayout->addWidget(settingsText(
            extensionText("Без расширения — один значок для одного окна, карточки с заголовками для нескольких окон. "
                          "С расширением — все открытые вкладки в группе «Текст», если не выбрана другая группа."),
            10, ColourRole::secondary, QFont::Normal, true, box));
        boxLayout->addWidget(
            settingsText(extensionText("При включении Zorlan подключит своё расширение к Sublime Text. Окна и файлы "
                                       "останутся открытыми."),
                         10, ColourRole::secondary, QFont::Normal, true, box));
        layout->addWidget(box);
    }

    error_ = settingsText({}, 11, ColourRole::orange, QFont::Normal, true, this);
    error_->setObjectName(QStringLiteral("extension-error"));
    layout->addWidget(error_);
    busy_ = settingsText(extensionText("Переключение доступно после завершения операции с документами."), 10,
                         ColourRole::secondary, QFont::Normal, true, this);
    busy_->setObjectName(QStringLiteral("extension-busy-note"));
    layout->addWidget(busy_);
    auto* footer = new QHBoxLayout;
    footer->addWidget(settingsText(extensionText("Изменения сохраняются сразу."), 10, ColourRole::secondary,
                                   QFont::Normal, false, this));
    footer->addStretch(1);
    footer->addWidget(doneButton(
        [this] {
            // Calling an empty std::function throws, so without a done action the button does
            // nothing.
            if (view_.done) view_.done();
        },
        this));
    layout->addLayout(footer);

    // Subscribed only after error_ and busy_ exist, since refresh dereferences both without a
    // check.
    subscriptions_.push_back(settings.preferences.onChange([this](const ExtensionPreferences&) { refresh(); }));
    subscriptions_.push_back(settings.error.onChange([this](const std::optional<std::string>&) { refresh(); }));
    // Any panel's busy state, this window's own or another's, blocks or frees the switches.
    subscriptions_.push_back(settings.objectWillChange.connect([this] { refresh(); }));
    refresh();
}

// Returns null when no card was built for the extension, so callers have to test the result.
QCheckBox* ExtensionSettingsWidget::toggle(ZorlanExtension extension) const {
    for (QCheckBox* each : toggles_)
        if (each->objectName() == QString::fromStdString("extension-" + std::string(toString(extension)))) return each;
    return nullptr;
}

// The pictures carry no name, so the card's position is looked up and the picture at the same
// position returned; null when there is no such card.
PictureView* ExtensionSettingsWidget::icon(ZorlanExtension extension) const {
    const auto cards = view_.cards();
    for (std::size_t index = 0; index < cards.size() && index < icons_.size(); ++index)
        if (cards[index].extension == extension) return icons_[index];
    return nullptr;
}

void ExtensionSettingsWidget::refresh() {
    updating_ = true;
    const auto cards = view_.cards();
    // Stops at the shorter of the two lists: with two cards and one switch, only index 0 is
    // updated.
    for (std::size_t index = 0; index < cards.size() && index < toggles_.size(); ++index) {
        toggles_[index]->setChecked(cards[index].on);
        toggles_[index]->setEnabled(cards[index].enabled);
    }
    const auto error = view_.error();
    error_->setText(QString::fromStdString(error.value_or("")));
    error_->setVisible(error.has_value());
    busy_->setVisible(view_.showsBusyNote());
    // Has to be reached on every path: an early return above would leave the flag up and the
    // switches would ignore clicks.
    updating_ = false;
}

}  // namespace zorlan::ui
