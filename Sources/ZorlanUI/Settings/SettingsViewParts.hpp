#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "Zorlan/Controls/ColourRole.hpp"

class QButtonGroup;
class QHBoxLayout;
class QScrollArea;

namespace zorlan::ui {

// A text of the settings in the system font at `points`, in a colour role, wrapping when asked (fixed vertically,
// free horizontally).
QLabel* settingsText(const QString& text, double points, ColourRole role = ColourRole::primary,
                     QFont::Weight weight = QFont::Normal, bool wraps = false, QWidget* parent = nullptr);
// A wrapping text of the settings that is as tall as the tallest of the texts it may show, at whatever width it
// has, with its text at the top: what stands under it stays where it is when its text changes, so a second click
// lands where the first did.
class SteadyHeightLabel final : public QLabel {
public:
    SteadyHeightLabel(double points, ColourRole role, QWidget* parent = nullptr);
    // The texts it may show; its own text is always counted too.
    void setReservedTexts(QStringList texts);
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QStringList reserved_;
    // Measures the other texts as this label would lay them out; never shown.
    mutable QLabel probe_;
};
// A wrapping label in `font` and a colour role.
QLabel* wrappingLabel(const QString& text, const QFont& font, ColourRole role, QWidget* parent);
// The "Готово" button: the default button of its window (Return presses it).
QAbstractButton* doneButton(std::function<void()> action, QWidget* parent = nullptr);
// Shows on `view` the facts and the target of a section's controls for the coordinator held weakly, while it is
// still there.
template <typename Facts, typename Target, typename Coordinator, typename View>
void presentControls(const std::weak_ptr<Coordinator>& weak, View& view) {
    const auto coordinator = weak.lock();
    if (coordinator) view.present(Facts::of(*coordinator), Target::of(coordinator));
}
// A new page for a section in a scroll area: as tall as its wrapped texts need at the width it is shown at.
QWidget* newScrollPage();
// Shows `page` in the scroll area in place of the section shown before, which goes at the next turn: the click that
// changed the section may still be on its stack.
void showScrollPage(QScrollArea& scroll, QWidget* page);
// A thin horizontal line.
QWidget* settingsDivider(QWidget* parent = nullptr);
// Leaves the wheel and trackpad scrolling over `control` (a slider, a pop-up menu) to the page holding it, as a
// Mac's controls do: a scroll passing over one moves the page and never changes the control's value.
void leaveScrollingToPage(QWidget& control);

// A borderless button showing its title in the accent colour at `points`, as a link does.
QAbstractButton* linkButton(const QString& title, double points, QWidget* parent = nullptr);

// A small indeterminate progress indicator: an arc that turns while it is shown.
class BusyIndicator final : public QWidget {
public:
    explicit BusyIndicator(QWidget* parent = nullptr, int side = 16);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int angle_ = 0;
    int timer_ = 0;
};

// A box drawing a rounded rectangle in a paint behind its children.
class RoundedBox final : public QWidget {
public:
    RoundedBox(Paint fill, double radius, QWidget* parent = nullptr);
    void setFill(Paint fill);
    const Paint& fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Paint fill_;
    double radius_;
};

// A segmented picker: one checkable segment per item, exactly one chosen. The control carries the accessibility
// identifier and the (hidden) label; `chosen` runs when the user picks another segment. Drawn as a Mac draws one:
// the chosen segment a white raised piece on a grey track, the others plain text on the track.
class SegmentedControl final : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        QString title;
        QIcon icon;
    };
    SegmentedControl(const QString& identifier, const QString& label, const std::vector<Segment>& segments,
                     QWidget* parent = nullptr);

    std::function<void(int index)> chosen;
    // Shows `index` as chosen without running `chosen`.
    void setCurrent(int index);
    int current() const;
    QAbstractButton* segment(int index) const;
    int count() const;

protected:
    // The grey track with hairlines between the segments not chosen; the chosen one draws itself raised on it.
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* group_ = nullptr;
    int current_ = -1;
};

}  // namespace zorlan::ui
