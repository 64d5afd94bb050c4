/*
 * Builds one settings section of two toggles, a colour well, two sliders and a reset button, and
 * keeps it matched to `controls_`, which holds the local glow values. Edits travel from a widget's
 * signal into `controls_`, and `refresh()` copies the values back to the widgets without
 * triggering those signals' handlers. Styles from the coordinator come in through `present()`
 * while subscribed, and through `syncFromCoordinator()` at construction and whenever the view is
 * shown. `build()` has to run once before any of these, because they use the widget pointers it
 * fills in.
 */
#include "ZorlanUI/Settings/StripGlowView.hpp"

#include <QCheckBox>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"
#include "ZorlanUI/Strip/OverlayColours.hpp"

namespace zorlan::ui {

namespace {

// The continuous brightness slider in thousandths.
constexpr int glowOpacityScale = 1000;
constexpr int glowTitleWidth = 80;
constexpr int glowValueWidth = 44;

// Text here goes through `wrappingLabel`, so a label that must stay on one line, such as a
// slider's value, has to turn word wrap off itself.
QLabel* glowLabel(const QString& text, const QFont& font, ColourRole role, QWidget* parent) {
    return wrappingLabel(text, font, role, parent);
}

// The value texts keep their width as the digits change.
QFont glowDigitsFont() {
    QFont font = systemFont(12);
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    // The hint lets Qt pick another typewriter face where the named family is not installed.
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// Converts what the colour panel reports. An invalid `QColor` gives a fixed value instead of
// having its channels read, and a colour held in another model, such as HSV, is turned into RGB
// first.
Colour glowColourOf(const QColor& colour) {
    if (!colour.isValid()) return Colour{0, 0, 0, 1, false};
    const QColor rgb = colour.toRgb();
    return Colour::sRGB(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

// Draws the well's picture at 36 by 18, the same size as the icon size set in `build()`, so it is
// not scaled there.
QIcon glowSwatch(const Colour& colour, bool enabled) {
    QPixmap picture(36, 18);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = toQColor(colour);
    // This replaces the colour's own alpha rather than multiplying it, so every disabled swatch is
    // equally faint.
    if (!enabled) fill.setAlphaF(0.4f);
    painter.setBrush(fill);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    // The half-pixel inset puts the 1-pixel outline exactly on the outer pixels: centred on 0.5 it
    // covers 0 to 1, and centred on 35.5 it covers 35 to 36, the last column.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 35, 17), 4, 4);
    return QIcon(picture);
}

}  // namespace

// No coordinator is kept here, so showing the view changes nothing and later styles have to come
// through `present()`.
StripGlowView::StripGlowView(StripGlowControls::Commit commit, QWidget* parent)
    : QWidget(parent), controls_(std::move(commit)) {
    build();
    refresh();
}

StripGlowView::StripGlowView(std::shared_ptr<ModeCoordinator> coordinator, QWidget* parent)
    : QWidget(parent), coordinator_(coordinator), controls_(StripGlowControls::commitTo(coordinator)) {
    // The widgets must exist before the subscription is made, since its callback runs `present()`,
    // which writes to them.
    build();
    if (coordinator)
        subscription_ = StripGlowControls::observe(*coordinator, [this](const StripGlowStyle& style) { present(style); });
    syncFromCoordinator();
}

void StripGlowView::build() {
    setObjectName(QStringLiteral("strip-glow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Only the fixed texts are used from this copy; the changing state is filled in by
    // `refresh()`.
    const StripGlowControls::View texts = controls_.view();

    column->addWidget(glowLabel(QString::fromStdString(texts.title), systemFont(13, QFont::Bold), ColourRole::primary,
                                this));
    enabled_ = new QCheckBox(QString::fromStdString(texts.enabledTitle), this);
    enabled_->setObjectName(QStringLiteral("strip-glow-enabled"));
    // `clicked` fires for the user's press but not for `setChecked()`, so `refresh()` can set the
    // box without starting another change. The box has already flipped itself by now, and the
    // `refresh()` after the change puts it back to what `controls_` holds.
    connect(enabled_, &QCheckBox::clicked, this, [this](bool on) {
        controls_.setEnabled(on);
        refresh();
    });
    column->addWidget(enabled_);

    // Holds everything that depends on the main switch, so `refresh()` can enable or disable it
    // with one call. The switch and the caption stay outside and remain usable when the glow is
    // off.
    group_ = new QWidget(this);
    auto* rows = new QVBoxLayout(group_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);

    auto* colourRow = new QHBoxLayout();
    accent_ = new QCheckBox(QString::fromStdString(texts.accentTitle), group_);
    accent_->setObjectName(QStringLiteral("strip-glow-accent"));
    connect(accent_, &QCheckBox::clicked, this, [this](bool on) {
        controls_.setAccent(on);
        refresh();
    });
    colourRow->addWidget(accent_, 0, Qt::AlignVCenter);
    colourRow->addStretch(1);
    colourRow->addWidget(glowLabel(QString::fromStdString(texts.colourTitle), systemFont(12), ColourRole::primary,
                                   group_),
                         0, Qt::AlignVCenter);
    well_ = new QPushButton(group_);
    well_->setObjectName(QStringLiteral("strip-glow-color"));
    well_->setAccessibleName(QString::fromStdString(texts.colourTitle));
    well_->setIconSize(QSize(36, 18));
    connect(well_, &QPushButton::clicked, this, [this] { openColourPanel(); });
    colourRow->addWidget(well_, 0, Qt::AlignVCenter);
    rows->addLayout(colourRow);

    // A slider row: its title, the slider and the value text.
    const auto sliderRow = [this, rows](const QString& identifier, const std::string& title, QSlider*& slider,
                                        QLabel*& value) {
        // `slider` and `value` are references to the member pointers, so a row has to be made
        // before its slider is given a range or connected. The identifier names the parts too:
        // `strip-glow-opacity` yields `strip-glow-opacity-slider` and `strip-glow-opacity-value`.
        auto* row = new QWidget(group_);
        row->setObjectName(identifier);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* name = glowLabel(QString::fromStdString(title), systemFont(12), ColourRole::primary, row);
        name->setFixedWidth(glowTitleWidth);
        layout->addWidget(name, 0, Qt::AlignVCenter);
        slider = new QSlider(Qt::Horizontal, row);
        slider->setObjectName(identifier + QStringLiteral("-slider"));
        slider->setAccessibleName(QString::fromStdString(title));
        // A scroll passing over the slider moves the settings page; it neither changes nor commits the glow.
        leaveScrollingToPage(*slider);
        layout->addWidget(slider, 1, Qt::AlignVCenter);
        value = glowLabel(QString(), glowDigitsFont(), ColourRole::primary, row);
        value->setObjectName(identifier + QStringLiteral("-value"));
        value->setWordWrap(false);
        value->setFixedWidth(glowValueWidth);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(value, 0, Qt::AlignVCenter);
        rows->addWidget(row);
    };
    sliderRow(QStringLiteral("strip-glow-opacity"), texts.opacityTitle, opacity_, opacityText_);
    // The range is 100 to 1000, a brightness of 0.1 to 1.0. It is set before `valueChanged` is
    // connected because raising the minimum moves the slider from 0 to 100, which would otherwise
    // be handled as an edit and committed.
    opacity_->setRange(glowOpacityScale / 10, glowOpacityScale);
    sliderRow(QStringLiteral("strip-glow-thickness"), texts.thicknessTitle, thickness_, thicknessText_);
    thickness_->setRange(2, 24);
    thickness_->setSingleStep(1);
    thickness_->setPageStep(1);

    // A drag changes only the local value and its text; its end commits. A change by the keyboard commits at once.
    connect(opacity_, &QSlider::valueChanged, this, [this](int value) {
        // Position 755 becomes 0.755. The text is then taken from `controls_`, not from the
        // position, so it shows the value actually held.
        controls_.dragOpacity(static_cast<double>(value) / glowOpacityScale);
        opacityText_->setText(QString::fromStdString(StripGlowControls::opacityText(controls_.opacity())));
        if (!opacity_->isSliderDown()) controls_.endOpacityDrag();
    });
    // `valueChanged` skips the commit while the handle is held, so this is where a mouse drag is
    // committed, once, with the last value it reached.
    connect(opacity_, &QSlider::sliderReleased, this, [this] { controls_.endOpacityDrag(); });
    connect(thickness_, &QSlider::valueChanged, this, [this](int value) {
        controls_.dragThickness(value);
        thicknessText_->setText(QString::fromStdString(StripGlowControls::thicknessText(controls_.thickness())));
        if (!thickness_->isSliderDown()) controls_.endThicknessDrag();
    });
    connect(thickness_, &QSlider::sliderReleased, this, [this] { controls_.endThicknessDrag(); });

    reset_ = new QPushButton(QString::fromStdString(texts.resetTitle), group_);
    reset_->setObjectName(QStringLiteral("strip-glow-reset"));
    // Unlike the toggles, this handler leaves the widgets alone; they take the reset values at the
    // next `refresh()`, as when `present()` receives a style.
    connect(reset_, &QPushButton::clicked, this, [this] { controls_.reset(); });
    rows->addWidget(reset_, 0, Qt::AlignLeft);
    column->addWidget(group_);

    column->addWidget(glowLabel(QString::fromStdString(texts.caption), systemFont(10), ColourRole::secondary, this));
}

// Copies `controls_` to the widgets, one way only. It commits nothing, so it may be called after
// any change, including one that was refused.
void StripGlowView::refresh() {
    const StripGlowControls::View view = controls_.view();
    enabled_->setChecked(view.glowOn);
    group_->setEnabled(view.groupEnabled);
    accent_->setChecked(view.accentOn);
    well_->setEnabled(view.colourEnabled);
    well_->setIcon(glowSwatch(controls_.colour(), view.colourEnabled));
    {
        // `setValue()` emits `valueChanged`, and with the handle not held that handler would
        // commit. Blocking it keeps a style that came from the coordinator from being sent back as
        // an edit.
        const QSignalBlocker quiet(opacity_);
        // Rounds to the nearest step, so 0.755 returns to 755 even if the product lands slightly
        // below it.
        opacity_->setValue(static_cast<int>(std::lround(controls_.opacity() * glowOpacityScale)));
    }
    {
        const QSignalBlocker quiet(thickness_);
        // A fraction is cut off, so 7.9 would put the handle at 7. The slider also clamps to its
        // range of 2 to 24.
        thickness_->setValue(static_cast<int>(std::trunc(controls_.thickness())));
    }
    // Set here because the blocked `valueChanged` handlers, which otherwise write these texts, did
    // not run.
    opacityText_->setText(QString::fromStdString(view.opacityText));
    thicknessText_->setText(QString::fromStdString(view.thicknessText));
    reset_->setEnabled(view.resetEnabled);
}

void StripGlowView::present(const StripGlowStyle& style) {
    if (style == controls_.style()) {
        refresh();  // a refused change: the toggles show the style again
        return;
    }
    controls_.sync(style, StripGlowControls::accentColour());
    refresh();
}

// Hands over the accent colour even when the style is unchanged, which `present()` does not do, so
// an accent that changed while the view was hidden reaches `controls_` on the next show. Without a
// living coordinator it returns before touching any widget.
void StripGlowView::syncFromCoordinator() {
    const auto coordinator = coordinator_.lock();
    if (!coordinator) return;
    controls_.sync(*coordinator->glowStyle, StripGlowControls::accentColour());
    refresh();
}

void StripGlowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncFromCoordinator();
}

// Runs for each colour the panel reports, so one visit to the panel can pass many colours through
// here.
void StripGlowView::pickColour(const QColor& colour) {
    controls_.pickColour(glowColourOf(colour));
    refresh();
}

QColorDialog* StripGlowView::openColourPanel() {
    // The panel is made once and reused. `QPointer` becomes null if the dialog is destroyed, and
    // the next call then makes a new one.
    if (!panel_) {
        panel_ = new QColorDialog(this);
        panel_->setObjectName(QStringLiteral("strip-glow-color-panel"));
        panel_->setOption(QColorDialog::ShowAlphaChannel, false);
        // Without buttons there is no accept or cancel step: each colour applies as it is chosen.
        panel_->setOption(QColorDialog::NoButtons, true);
        connect(panel_, &QColorDialog::currentColorChanged, this, [this](const QColor& colour) { pickColour(colour); });
    }
    {
        // Setting the start colour emits `currentColorChanged`, which would count as a pick, so
        // merely opening the panel would change the glow.
        const QSignalBlocker quiet(panel_.data());
        panel_->setCurrentColor(toQColor(controls_.colour()));
    }
    panel_->show();
    return panel_;
}

}  // namespace zorlan::ui
