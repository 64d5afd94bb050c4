/*
 * Checks the rows above the card list: header, action buttons, progress row and display controls.
 * A test starts a panel with startOn, writes state straight into the controller (instance), calls
 * pump so the widgets catch up, then finds them by identifier and reads text, geometry, enabled
 * state or pixels. Input travels the other way: a click or Escape goes to a widget or the window,
 * and the test reads the controller's fields and stored tasks. Reading before pump would see the
 * state from before the change. Long operations are played by flags and a sleeping task, so no
 * real collecting, closing or opening of documents is needed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "SidebarTestWorld.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanUITests/Cards/CardTestSupport.hpp"
#include "ZorlanUI/Cards/SidebarRows.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/HostWidgetBuilder.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"
#include "ZorlanUI/Sidebar/DisplayControls.hpp"
#include "ZorlanUI/Sidebar/SidebarHeader.hpp"

namespace zorlan::ui {
namespace {

using testing::sidebarCard;
using testing::SidebarWorld;
using zorlan::testing::control;
using zorlan::testing::screenshot;

// A mode switch as the host would hand it over: a new label each time one is asked for.
class TopRowsModeSwitch final : public HostWidgetBuilder {
public:
    // The label gets the given parent, which then owns and deletes it. Its object name is how the
    // tests find it and tell whether a switch was built at all.
    QWidget* makeWidget(QWidget* parent) const override {
        auto* label = new QLabel(QStringLiteral("Панель | Лента"), parent);
        label->setObjectName(QStringLiteral("mode-switch-label"));
        return label;
    }
};

// The text block of that identifier (it has no meta-object of its own to cast with).
TextBlock* topRowsText(QWidget& root, const char* identifier) {
    // The failure is only recorded, since a function that returns a value cannot use ASSERT_NE.
    // The null is still returned, so a caller that dereferences it at once crashes after the
    // message with the identifier.
    auto* text = dynamic_cast<TextBlock*>(control(root, identifier));
    EXPECT_NE(text, nullptr) << identifier;
    return text;
}

// Sleeps for an hour, so the task is still running when a stop button or Escape reaches it. The
// tests then look at isCancelled, not at what the sleep returned.
Task<void> topRowsLongWait() {
    const bool slept = co_await sleepFor(3600);
    (void)slept;
}

// The accessors look their widget up on each call, so they stay right after the panel is replaced
// by another startOn. Those returning a reference need the row to exist; a panel must have been
// started first.
class SidebarTopRowsTest : public SidebarWorld {
public:
    SidebarHeaderRow& header() { return *control<SidebarHeaderRow>(sidebar(), "sidebar-header-row"); }
    SidebarActionControls& actions() { return *control<SidebarActionControls>(sidebar(), "sidebar-action-controls"); }
    DisplayControlsRow& display() { return *control<DisplayControlsRow>(sidebar(), "display-controls"); }
    // Null means that no operation row is shown, which the tests use as a result of its own. Ask
    // again after each pump instead of keeping the pointer, because the row comes and goes with
    // the operation.
    QWidget* progressRow() { return sidebar().findChild<SidebarProgressView*>(); }
    // Two cards of different kinds give the list presented groups, which the display controls need
    // in order to appear, and give the selection something to hold.
    void showCards() {
        instance->documents = std::vector<OfficeDocument>{sidebarCard(1, OfficeKind::word, "Отчёт"),
                                                          sidebarCard(2, OfficeKind::pdf, "Счёт")};
        pump();
    }
    // Key presses are sent to the window, so it has to be the active one. activateWindow is only a
    // request to the window system; setActiveWindow makes Qt itself regard the window as active.
    void activate() {
        qtWindow().activateWindow();
        QApplication::setActiveWindow(&qtWindow());
        pump();
    }
};

// Runs the same checks on two displays in turn, with a host switch set in both, so its absence in
// the second case comes from the width alone.
TEST_F(SidebarTopRowsTest, TheHeaderIsTighterWhenCompactAndShowsTheHostsSwitchOnlyAtRegularWidth) {
    // The index is 0-based: 2 is the 2000 point display with a 300 point panel, 3 is the 1200
    // point display with a 180 point panel, which counts as compact.
    const struct {
        std::size_t display;
        int titlePixels, leading, trailing;
        bool switchShown;
    } cases[] = {{2, 13, 52, 12, true}, {3, 12, 50, 10, false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.display);
        startOn(each.display);
        instance->hostModeSwitch = std::make_shared<TopRowsModeSwitch>();
        pump();
        const QMargins margins = header().layout()->contentsMargins();
        EXPECT_EQ(margins.left(), each.leading);
        EXPECT_EQ(margins.right(), each.trailing);
        EXPECT_EQ(margins.top(), 8);
        EXPECT_EQ(margins.bottom(), 8);
        auto* title = control<QLabel>(header(), "sidebar-title");
        EXPECT_EQ(title->text(), "Zorlan");
        EXPECT_EQ(title->font().pixelSize(), each.titlePixels);
        EXPECT_EQ(title->font().weight(), QFont::DemiBold);
        // Clear of the window's own buttons in the title bar.
        EXPECT_EQ(title->mapTo(&qtWindow(), QPoint(0, 0)).x(), each.leading);
        // Two separate checks: whether the builder was asked for a label, and whether the slot for
        // it is shown. In the compact case the label must not exist, not merely be hidden.
        EXPECT_EQ(header().findChild<QLabel*>("mode-switch-label") != nullptr, each.switchShown);
        EXPECT_EQ(!control(header(), "panel-mode-switch")->isHidden(), each.switchShown);
        screenshot(qtWindow(), "SidebarRows", each.display == 2 ? "header-regular" : "header-compact");
        // Stop comes before the release, and the pump lets work posted by the shutdown run before
        // the next startOn. The old window stays in `windows`, but window() takes the last one, so
        // the next round reads the new panel.
        instance->stop();
        instance.reset();
        pump();
    }
}

// Both halves change one field of a running instance and expect the header to follow without being
// rebuilt by the test.
TEST_F(SidebarTopRowsTest, TheSubtitleNamesTheInstanceWhenSeveralRunAndTheSwitchFollowsItsBuilder) {
    startOn(2);
    auto* subtitle = topRowsText(header(), "sidebar-subtitle");
    // Copied for the comparisons below. It must not be empty, or a subtitle showing nothing would
    // pass as the screen's name.
    const std::string screen = *instance->screenName;
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(subtitle->text().toStdString(), screen);
    EXPECT_EQ(subtitle->toolTip().toStdString(), screen);
    // The number is the 2 that startOn passes to WorkspaceController::make, so a screen called "A"
    // would read "2 · A".
    instance->showsInstanceNumber = true;
    pump();
    EXPECT_EQ(subtitle->text().toStdString(), "2 · " + screen);

    // None, then one builder, then another (a new switch), then none again.
    EXPECT_TRUE(control(header(), "panel-mode-switch")->isHidden());
    instance->hostModeSwitch = std::make_shared<TopRowsModeSwitch>();
    pump();
    // A QPointer turns null when its object is destroyed. That is how the check after the second
    // builder proves that the first label was deleted and not just covered or hidden.
    QPointer<QLabel> first = header().findChild<QLabel*>("mode-switch-label");
    ASSERT_TRUE(first);
    EXPECT_FALSE(control(header(), "panel-mode-switch")->isHidden());
    // Same class, same text and same object name as before; only the builder object differs. The
    // header must therefore compare builders by identity to know that it needs a new label.
    instance->hostModeSwitch = std::make_shared<TopRowsModeSwitch>();
    pump();
    EXPECT_FALSE(first);
    EXPECT_NE(header().findChild<QLabel*>("mode-switch-label"), nullptr);
    instance->hostModeSwitch = nullptr;
    pump();
    EXPECT_EQ(header().findChild<QLabel*>("mode-switch-label"), nullptr);
    EXPECT_TRUE(control(header(), "panel-mode-switch")->isHidden());

    // The gear opens this instance's settings.
    auto* settings = control<QAbstractButton>(header(), "panel-settings");
    EXPECT_EQ(settings->size(), QSize(26, 26));
    EXPECT_EQ(zorlan::testing::accessibleName(*settings), "Настройки Zorlan");
    // Shows that the window counted below comes from the click and was not there from the start.
    EXPECT_TRUE(settingsWindows.empty());
    settings->click();
    pump();
    EXPECT_EQ(settingsWindows.size(), 1u);
}

// Each condition is taken away alone and given back before the next, so a disabled button can have
// just one cause. The Finder button depends on the busy panel only, which is why it stays enabled
// in the first step.
TEST_F(SidebarTopRowsTest, CollectingNeedsAccessibilityAKindAndAFreePanel) {
    startOn(2);
    auto* finder = control<FinderRow>(actions(), "panel-finder");
    auto* collect = control<SidebarActionRow>(actions(), "panel-collect-windows");
    EXPECT_TRUE(finder->isEnabled());
    EXPECT_TRUE(collect->isEnabled());
    EXPECT_EQ(zorlan::testing::accessibleName(*collect), "Собрать все окна");
    EXPECT_EQ(zorlan::testing::accessibleHint(*collect).toStdString(),
              "Переносит открытые документы с других рабочих столов и мониторов к этой панели");
    EXPECT_EQ(control(actions(), "sidebar-action-divider")->size(), QSize(1, 26));

    instance->accessibilityAllowed = false;
    pump();
    EXPECT_TRUE(finder->isEnabled());
    EXPECT_FALSE(collect->isEnabled());
    instance->accessibilityAllowed = true;
    for (const auto& group : instance->configurableGroups()) instance->setGroupEnabled(group, false);
    pump();
    // Makes sure that switching off the groups really left no kind enabled; otherwise the next
    // line would be testing some other cause.
    ASSERT_TRUE(instance->enabledKinds().empty());
    EXPECT_FALSE(collect->isEnabled());
    // With the kinds back, the preparing flag is the one thing left that can disable the two
    // buttons.
    for (const auto& group : instance->configurableGroups()) instance->setGroupEnabled(group, true);
    instance->preparingSelectedFiles = true;
    pump();
    EXPECT_FALSE(finder->isEnabled());
    EXPECT_FALSE(collect->isEnabled());
}

// Walks one panel from idle through collecting and closing back to idle. The flags choose which
// row is shown, the progress strings fill its text, and the stored tasks are what a stop acts on.
TEST_F(SidebarTopRowsTest, TheCollectionRowWinsItsStopAnswersEscapeAndCancelsOnlyTheStoredTask) {
    startOn(2);
    showCards();
    activate();
    EXPECT_EQ(progressRow(), nullptr);

    // A card is selected before the panel gets busy.
    instance->toggleCardSelection(sidebarCard(1, OfficeKind::word, "Отчёт"));
    pump();
    ASSERT_FALSE(instance->selectedCardKeys->empty());
    // Collecting and opening at once: only the collection's row, even before it says anything.
    instance->collectingWindows = true;
    instance->openingSavedSet = true;
    // The stored handle is what the stop cancels. Since the task sleeps for an hour, a cancelled
    // state seen later can only come from Escape.
    instance->collectionTask = spawn(topRowsLongWait(), "collection stand-in");
    pump();
    ASSERT_NE(progressRow(), nullptr);
    // The object name tells the two rows apart: operation-progress for collecting and closing,
    // opening-progress for a folder being opened. With both flags set, collecting wins.
    EXPECT_EQ(progressRow()->objectName(), "operation-progress");
    EXPECT_FALSE(control(*progressRow(), "operation-spinner")->isHidden());
    EXPECT_EQ(control<QPushButton>(*progressRow(), "operation-stop")->text(), "Остановить");
    instance->collectionProgress = std::string("Сбор окон: 1 из 4");
    pump();
    EXPECT_EQ(topRowsText(*progressRow(), "operation-text")->text(), "Сбор окон: 1 из 4");
    screenshot(qtWindow(), "SidebarRows", "collecting");

    // Escape stops the collection and leaves the selection alone.
    QTest::keyClick(&qtWindow(), Qt::Key_Escape);
    pump();
    EXPECT_TRUE(instance->collectionTask.task().isCancelled());
    EXPECT_FALSE(instance->selectedCardKeys->empty());

    // Closing: the batch's text, and its stop cancels the close task.
    instance->collectingWindows = false;
    instance->openingSavedSet = false;
    instance->closingDocuments = true;
    instance->saveCloseProgress = std::string("Закрываем документы: 2 из 3");
    instance->saveCloseTask = spawn(topRowsLongWait(), "close stand-in");
    pump();
    ASSERT_NE(progressRow(), nullptr);
    EXPECT_EQ(topRowsText(*progressRow(), "operation-text")->text(), "Закрываем документы: 2 из 3");
    control<QPushButton>(*progressRow(), "operation-stop")->click();
    pump();
    EXPECT_TRUE(instance->saveCloseTask.task().isCancelled());
    // A stop with no task stored does nothing.
    instance->saveCloseTask = ScopedTask();
    control<QPushButton>(*progressRow(), "operation-stop")->click();
    pump();
    // The stop only asks a task to cancel and leaves the flag alone. The operation ends when the
    // flag is cleared, as the next lines do by hand.
    EXPECT_TRUE(*instance->closingDocuments);

    instance->closingDocuments = false;
    pump();
    EXPECT_EQ(progressRow(), nullptr);
}

// Opening differs from the other operations: its stop has its own identifier, cancels no stored
// task here, and instead clears the flag and returns to the tab with all cards.
TEST_F(SidebarTopRowsTest, TheOpeningRowsStopShowsAllAndEscapeIsNotItsToTake) {
    startOn(2);
    showCards();
    activate();
    const Uuid folder = folderOf({}, {}, "Отчёты");
    // A folder has to be the active tab first, or the later check that activeSavedSetID is empty
    // would hold without the stop doing anything.
    instance->selectSavedSet(folder, false);
    instance->openingSavedSet = true;
    pump();
    ASSERT_NE(progressRow(), nullptr);
    EXPECT_EQ(progressRow()->objectName(), "opening-progress");
    EXPECT_EQ(topRowsText(*progressRow(), "operation-text")->text(), "Открываем…");
    screenshot(qtWindow(), "SidebarRows", "opening");

    QTest::keyClick(&qtWindow(), Qt::Key_Escape);
    pump();
    EXPECT_TRUE(*instance->openingSavedSet);

    control<QPushButton>(*progressRow(), "opening-stop")->click();
    pump();
    EXPECT_FALSE(*instance->openingSavedSet);
    EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);
    EXPECT_EQ(progressRow(), nullptr);
}

TEST_F(SidebarTopRowsTest, TheDisplayControlsMarkTheCurrentValuesAndHoldTheWindowsDuringAnOperation) {
    startOn(2);
    showCards();
    // Set explicitly, so the marked window button does not depend on the count an instance starts
    // with. The card count is left as it is, and the checks expect it to be 1.
    instance->setWindowColumnCount(2);
    pump();
    auto* twoWindows = control<DisplayColumnButtonView>(display(), "window-columns-2");
    auto* oneWindow = control<DisplayColumnButtonView>(display(), "window-columns-1");
    auto* oneCard = control<DisplayColumnButtonView>(display(), "card-columns-1");
    auto* twoCards = control<DisplayColumnButtonView>(display(), "card-columns-2");
    EXPECT_EQ(twoWindows->size(), QSize(22, 22));
    EXPECT_TRUE(zorlan::testing::accessibleSelected(*twoWindows));
    EXPECT_FALSE(zorlan::testing::accessibleSelected(*oneWindow));
    EXPECT_EQ(zorlan::testing::accessibleName(*twoWindows), "Два окна рядом");
    EXPECT_EQ(twoWindows->toolTip(), "Два окна рядом");

    // Blue on a blue tint; the other window buttons faintly grey; unselected card buttons on the box's own fill.
    const QImage picture = screenshot(qtWindow(), "SidebarRows", "display-controls-two-windows");
    // Reads 2 points in from the button's leading edge at half of its 22 point height, to get its
    // fill. The picture has one pixel per point, so widget coordinates can be used directly.
    const auto pixel = [&](QWidget* button) {
        return picture.pixelColor(button->mapTo(&qtWindow(), QPoint(2, 11)));
    };
    // The box keeps 4 points free above its 22 point buttons, so a point 2 below its top edge
    // shows the box's own fill.
    const QColor box = picture.pixelColor(display().mapTo(&qtWindow(), QPoint(display().width() / 2, 2)));
    const QColor tint = pixel(twoWindows);
    // A neutral grey has equal red and blue, a difference of 0; more than 15 means a visibly blue
    // tint without fixing the exact accent colour.
    EXPECT_GT(tint.blue() - tint.red(), 15);
    const QColor grey = pixel(oneWindow);
    EXPECT_LT(grey.lightness(), box.lightness());
    EXPECT_LE(std::abs(grey.red() - grey.blue()), 3);
    EXPECT_EQ(pixel(twoCards), box);
    EXPECT_GT(pixel(oneCard).blue() - pixel(oneCard).red(), 15);

    // While windows are collected the card columns still change; the window columns do not.
    instance->collectingWindows = true;
    pump();
    EXPECT_FALSE(control(display(), "window-columns-3")->isEnabled());
    // Both buttons are clicked in the same state: the card count goes to 3 while the window count
    // stays at 2. Once the flag is cleared, a window button works again, which ties the block to
    // the operation.
    zorlan::testing::click(*control(display(), "card-columns-3"));
    zorlan::testing::click(*control(display(), "window-columns-3"));
    pump();
    EXPECT_EQ(*instance->columnCount, 3);
    EXPECT_EQ(*instance->windowColumnCount, 2);
    EXPECT_TRUE(zorlan::testing::accessibleSelected(*control(display(), "card-columns-3")));
    instance->collectingWindows = false;
    pump();
    zorlan::testing::click(*control(display(), "window-columns-1"));
    pump();
    EXPECT_EQ(*instance->windowColumnCount, 1);
}

TEST_F(SidebarTopRowsTest, TheDisplayControlsStackTheirTitlesThenTakeTwoLinesAsThePanelNarrows) {
    startOn(2);
    showCards();
    // A second view on the same controller, outside the panel's window, can take any width without
    // a new display. As a local it is destroyed before the fixture stops the instance.
    SidebarView view(instance, std::nullopt);
    view.show();
    using Arrangement = DisplayControlsModel::Arrangement;
    const struct {
        int width;
        Arrangement arrangement;
    } cases[] = {{300, Arrangement::oneLine}, {220, Arrangement::stackedTitles}, {180, Arrangement::twoLines}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.width);
        view.resize(each.width, 700);
        pump();
        auto& box = *control<DisplayControlsRow>(view, "display-controls");
        EXPECT_EQ(box.arrangement(), each.arrangement);
        QWidget& windows = *control(box, "display-controls-windows");
        QWidget& cards = *control(box, "display-controls-cards");
        const QWidget& firstWindow = *control(box, "window-columns-1");
        const QWidget& lastCard = *control(box, "card-columns-3");
        // Windows hug the leading side, cards the trailing one, 6 points in.
        EXPECT_EQ(windows.x(), 6);
        // QRect::right() is the last column inside, left + width - 1, so an inset of 6 reads as
        // width - 7. The next check uses the plain edge, x + 22, and therefore width - 6.
        EXPECT_EQ(cards.geometry().right(), box.width() - 7);
        EXPECT_EQ(lastCard.mapTo(&box, QPoint(0, 0)).x() + 22, box.width() - 6);
        switch (each.arrangement) {
            case Arrangement::oneLine:
                EXPECT_EQ(windows.y(), cards.y());
                // At 0 the title stands beside the buttons; in the stacked case the title is above
                // them and pushes them down, so the value is greater than 0.
                EXPECT_EQ(firstWindow.y(), 0);
                EXPECT_EQ(box.height(), 30);
                break;
            case Arrangement::stackedTitles:
                EXPECT_EQ(windows.y(), cards.y());
                EXPECT_GT(firstWindow.y(), 0);
                break;
            case Arrangement::twoLines:
                // The second line starts one button height and a 3 point gap below the first. With
                // 4 points above and below, the box is 4 + 22 + 3 + 22 + 4 = 55 high, against 30
                // on one line.
                EXPECT_EQ(cards.y(), windows.y() + 22 + 3);
                EXPECT_EQ(box.height(), 4 + 22 + 3 + 22 + 4);
                break;
        }
        // Nothing of the box is cut: it fits inside the panel's insets.
        EXPECT_GE(windows.mapTo(&view, QPoint(0, 0)).x(), 0);
        EXPECT_LE(box.mapTo(&view, QPoint(box.width(), 0)).x(), each.width);
        screenshot(view, "SidebarRows", "display-controls-" + std::to_string(each.width));
    }
}

// Brings all the optional rows up together, the case with the least room, and checks that they
// still stack inside 760 points at both widths.
TEST_F(SidebarTopRowsTest, ThePanelShowsEveryRowFilledAtRegularAndCompactWidth) {
    startOn(2);
    std::vector<OfficeDocument> cards;
    for (std::uint64_t id = 1; id <= 4; ++id)
        cards.push_back(sidebarCard(id, OfficeKind::word, "Письмо " + std::to_string(id)));
    cards.push_back(sidebarCard(5, OfficeKind::pdf, "Счёт за март"));
    cards.push_back(sidebarCard(6, OfficeKind::text, "Отчёт за март"));
    instance->documents = cards;
    instance->setShowsGroupNavigation(true);
    instance->showsInstanceNumber = true;
    instance->hostModeSwitch = std::make_shared<TopRowsModeSwitch>();
    pump();
    // The cards must have reached the panel before one is selected, since a selection holds only
    // cards that can be selected.
    instance->toggleCardSelection(cards[0]);
    pump();
    ASSERT_EQ(instance->selectedCards().size(), 1u);
    instance->setWindowColumnCount(2);
    instance->collectingWindows = true;
    instance->collectionProgress = std::string("Сбор окон: 2 из 5");
    pump();
    // Starting to collect must leave the selection in place; without it the selection bar expected
    // below would have no reason to show.
    ASSERT_EQ(instance->selectedCards().size(), 1u);
    SidebarView view(instance, std::nullopt);
    view.show();
    const struct {
        int width;
        int leading;
    } cases[] = {{320, 52}, {180, 50}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.width);
        view.resize(each.width, 760);
        pump();
        for (const char* identifier : {"sidebar-header-row", "sidebar-action-controls", "operation-progress",
                                       "display-controls", "group-jump-bar", "selection-bar"})
            EXPECT_TRUE(control(view, identifier)->isVisible()) << identifier;
        EXPECT_EQ(control(view, "sidebar-title")->mapTo(&view, QPoint(0, 0)).x(), each.leading);
        // The rows stand one below the other without overlapping.
        int bottom = 0;
        // `bottom` carries the lower edge of the row before. A row may touch it or leave a gap,
        // but a smaller top means an overlap or a wrong order.
        for (const char* identifier : {"sidebar-header-row", "sidebar-action-controls", "display-controls",
                                       "group-jump-bar", "sidebar-list", "selection-bar"}) {
            QWidget& row = *control(view, identifier);
            const int top = row.mapTo(&view, QPoint(0, 0)).y();
            EXPECT_GE(top, bottom) << identifier;
            bottom = top + row.height();
        }
        EXPECT_LE(bottom, 760);
        const QImage picture = screenshot(view, "SidebarRows", "panel-" + std::to_string(each.width) + "x760");
        // The selected window button is blue on its tint.
        QWidget& two = *control(view, "window-columns-2");
        const QColor tint = picture.pixelColor(two.mapTo(&view, QPoint(2, 11)));
        EXPECT_GT(tint.blue() - tint.red(), 15);
    }
}

}  // namespace
}  // namespace zorlan::ui
