/*
 * Exercises the tab bar by itself, without a sidebar or library behind it. Tests hand it models
 * built by modelTab() and barModel(), and the bar reports clicks and drags to a recording set of
 * actions whose lines are then compared in order. The recorder changes no model, so a click alone
 * selects nothing here: a new look comes only from the next setModel(). Together the tests pin
 * down tab order, reuse of widgets by key, the routing of events and when a reveal request
 * scrolls.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Sidebar/FolderTabBar.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::accessibleSelected;
using zorlan::testing::accessibleValue;
using zorlan::testing::control;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

// Writes down what the bar asks of its actions, one line each; a drag over a tab is proposed `proposal`.
class RecordingFolderTabActions final : public FolderTabActions {
public:
    std::vector<std::string> calls;
    FolderTabDropProposal proposal = FolderTabDropProposal::copy;

    void select(const std::optional<Uuid>& id) override { calls.push_back("select " + folderTabKey(id)); }
    void addFolder() override { calls.push_back("add"); }
    // Returning no item means that there is nothing to drag, so only the request itself is
    // recorded.
    std::optional<DropItem> beginDrag(const Uuid& folderID) override {
        calls.push_back("drag " + folderTabKey(folderID));
        return std::nullopt;
    }
    MenuModel menu(const Uuid& folderID) override {
        calls.push_back("menu " + folderTabKey(folderID));
        return {};
    }
    FolderTabDropProposal dragEntered(const std::optional<Uuid>& target, const DropInfo&) override {
        calls.push_back("enter " + folderTabKey(target));
        return proposal;
    }
    FolderTabDropProposal dragMoved(const std::optional<Uuid>& target, const DropInfo&) override {
        calls.push_back("move " + folderTabKey(target));
        return proposal;
    }
    void dragExited(const std::optional<Uuid>& target) override { calls.push_back("exit " + folderTabKey(target)); }
    // Acceptance follows the same `proposal` as entering and moving, so a drop cannot be accepted
    // while hovering is refused.
    bool dropped(const std::optional<Uuid>& target, const DropInfo&) override {
        calls.push_back("drop " + folderTabKey(target));
        return proposal != FolderTabDropProposal::none;
    }
};

// A tab as the model hands it: the fields the widget draws and reads out.
FolderTab modelTab(const std::optional<Uuid>& id, const std::string& name, std::size_t count, bool selected = false) {
    const std::string key = folderTabKey(id);
    return FolderTab{.id = id,
                     .key = key,
                     .name = name,
                     .count = count,
                     .countText = count ? std::to_string(count) : "",
                     .selected = selected,
                     .identifier = "saved-set-" + key,
                     .help = "",
                     .accessibilityLabel = name,
                     .accessibilityValue = (selected ? "selected " : "") + std::to_string(count),
                     .dropHighlighted = false,
                     .insertionEdge = std::nullopt,
                     .isFolder = id.has_value(),
                     .acceptedTypes = {}};
}

// The reveal fields stay empty, so a model from here asks for no scrolling unless a test fills
// them in.
FolderTabBarModel barModel(std::vector<FolderTab> tabs, bool canEdit) {
    return FolderTabBarModel{.tabs = std::move(tabs), .canEdit = canEdit, .revealToken = {}, .revealKey = {}};
}

// Puts a bar into a small real window. Members are destroyed in reverse order, so the window goes
// before the simulated system it runs on. The bar is a child of the window, which deletes it, so
// the raw pointer needs no cleanup.
class FolderTabBarWidgetTest : public ::testing::Test {
public:
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    ManualExecutor executor;
    std::shared_ptr<RecordingFolderTabActions> actions = std::make_shared<RecordingFolderTabActions>();
    QWidget window;
    FolderTabBar* bar = new FolderTabBar(actions, &window);
    const Uuid reports = Uuid::random(), projects = Uuid::random(), letters = Uuid::random();

    FolderTabBarWidgetTest() {
        auto* layout = new QVBoxLayout(&window);
        // The side margins leave the bar 20 points less than the window: 280 of 300 here, and 160
        // in the test that narrows the window to 180.
        layout->setContentsMargins(10, 6, 10, 6);
        layout->addWidget(bar);
        window.resize(300, 40);
        window.show();
        settle();
    }

    FolderTabButton& tab(const std::optional<Uuid>& id) {
        return *control<FolderTabButton>(*bar, QString::fromStdString("saved-set-" + folderTabKey(id)));
    }
    // The tabs' keys in the order they stand, left to right.
    std::vector<std::string> shownKeys() {
        std::vector<std::pair<int, std::string>> placed;
        for (FolderTabButton* button : bar->findChildren<FolderTabButton*>())
            if (button->isVisible()) placed.emplace_back(button->x(), button->tab().key);
        std::sort(placed.begin(), placed.end());
        std::vector<std::string> keys;
        for (const auto& [x, key] : placed) keys.push_back(key);
        return keys;
    }
};

TEST_F(FolderTabBarWidgetTest, TheBarDrawsTheTabsItIsHandedInTheirOrder) {
    // All cases go to the same bar one after another, so the later ones also test the change from
    // the previous model: tabs added, then reordered with one removed.
    const struct {
        const char* name;
        FolderTabBarModel model;
        std::vector<std::string> keys;
        std::optional<Uuid> selected;
        bool addEnabled;
    } cases[] = {
        {"all alone", barModel({modelTab(std::nullopt, "Все", 3, true)}, true), {"all"}, std::nullopt, true},
        {"three folders, the second shown, folders locked",
         barModel({modelTab(std::nullopt, "Все", 3), modelTab(reports, "Отчёты", 0),
                   modelTab(projects, "Проекты", 2, true), modelTab(letters, "Письма", 1)}, false),
         {"all", folderTabKey(reports), folderTabKey(projects), folderTabKey(letters)},
         projects,
         false},
        {"the folders in another order, one gone",
         barModel({modelTab(std::nullopt, "Все", 3, true), modelTab(letters, "Письма", 1),
                   modelTab(reports, "Отчёты", 0)}, true),
         {"all", folderTabKey(letters), folderTabKey(reports)},
         std::nullopt,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bar->setModel(c.model);
        settle();
        EXPECT_EQ(shownKeys(), c.keys);
        EXPECT_EQ(bar->addButton()->isEnabled(), c.addEnabled);
        for (const auto& shown : c.model.tabs) {
            FolderTabButton& button = tab(shown.id);
            // The ids are optional on both sides, so a case whose `selected` is empty matches
            // exactly the «Все» tab, whose id is empty too.
            EXPECT_EQ(accessibleSelected(button), shown.id == c.selected);
            EXPECT_EQ(accessibleValue(button).toStdString(), shown.accessibilityValue);
        }
    }
}

TEST_F(FolderTabBarWidgetTest, ATabKeepsItsWidgetByKeyAndAGoneTabLosesIt) {
    bar->setModel(barModel({modelTab(std::nullopt, "Все", 0, true), modelTab(reports, "Отчёты", 0),
                            modelTab(projects, "Проекты", 0)}, true));
    settle();
    FolderTabButton* kept = &tab(projects);
    // The removed tab's widget may be deleted or only hidden by the time it is checked. A QPointer
    // covers both, while a plain pointer would be left dangling.
    QPointer<FolderTabButton> gone = &tab(reports);

    bar->setModel(barModel({modelTab(std::nullopt, "Все", 0), modelTab(projects, "Проекты", 4, true)}, true));
    settle();
    EXPECT_EQ(&tab(projects), kept) << "a drag or reveal running from the tab survives a rendering";
    // The same widget must carry the new data, so keeping it does not mean keeping its old count.
    EXPECT_EQ(kept->tab().countText, "4");
    EXPECT_TRUE(!gone || !gone->isVisible());
    // The bar's own lookup must already have forgotten the key, even if the widget is still
    // waiting to be deleted.
    EXPECT_EQ(bar->tab(folderTabKey(reports)), nullptr);
}

TEST_F(FolderTabBarWidgetTest, ClicksAndDragsOverATabReachTheActionsWithItsFolder) {
    bar->setModel(barModel({modelTab(std::nullopt, "Все", 0, true), modelTab(reports, "Отчёты", 0)}, true));
    settle();
    // click() emits its signal synchronously, so the three calls are recorded in this order with
    // no settling in between.
    tab(reports).click();
    tab(std::nullopt).click();
    bar->addButton()->click();
    EXPECT_EQ(actions->calls, (std::vector<std::string>{"select " + folderTabKey(reports), "select all", "add"}));

    // A drag of items over the tab: entering, moving, leaving, then entering again and dropping.
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile("/Users/me/Отчёт.docx")});
    const std::string key = folderTabKey(reports);
    const QPoint middle = tab(reports).rect().center();
    // Cleared so that the comparison below covers only the drag. Its five lines must match
    // exactly, so a repeated or missing notification fails the test.
    actions->calls.clear();
    QDragEnterEvent enter(middle, Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tab(reports), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(middle, Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tab(reports), &move);
    EXPECT_TRUE(move.isAccepted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(&tab(reports), &leave);
    QDragEnterEvent again(middle, Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tab(reports), &again);
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tab(reports), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(actions->calls,
              (std::vector<std::string>{"enter " + key, "move " + key, "exit " + key, "enter " + key, "drop " + key}));

    // A drag the actions refuse is refused by the tab.
    actions->proposal = FolderTabDropProposal::none;
    QDragEnterEvent refused(middle, Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tab(std::nullopt), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(actions->calls.back(), "enter all");
}

// A click with Control is the Mac's secondary click: a folder's tab opens its menu and is not chosen; «Все», which has
// no menu, is chosen as by a plain click.
TEST_F(FolderTabBarWidgetTest, AClickWithControlOpensAFoldersMenuInsteadOfChoosingIt) {
    bar->setModel(barModel({modelTab(std::nullopt, "Все", 0, true), modelTab(reports, "Отчёты", 0)}, true));
    settle();
    const std::string key = folderTabKey(reports);
    const struct {
        const char* name;
        std::optional<Uuid> tab;
        Qt::KeyboardModifiers modifiers;
        std::string call;
    } cases[] = {
        {"a folder", reports, Qt::NoModifier, "select " + key},
        {"a folder with ⌃", reports, Qt::ControlModifier, "menu " + key},
        {"«Все» with ⌃", std::nullopt, Qt::ControlModifier, "select all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        actions->calls.clear();
        FolderTabButton& button = tab(c.tab);
        QTest::mouseClick(&button, Qt::LeftButton, c.modifiers, button.rect().center());
        settle();
        // The list must hold exactly one line, so a secondary click that opened the menu and also
        // chose the folder would fail.
        EXPECT_EQ(actions->calls, std::vector<std::string>{c.call});
        // A menu left open is a popup that would take the mouse input meant for the next case, so
        // any visible one is closed before the loop goes on.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) menu->close();
        settle();
    }
}

TEST_F(FolderTabBarWidgetTest, OnlyARevealRequestNewerThanTheFirstModelScrollsToItsTab) {
    // Five folders and «Все» do not fit this width, so the strip has somewhere to scroll; the
    // ASSERT on its maximum below guards that assumption.
    window.resize(180, 40);
    sim.setReduceMotion(true);  // the scroll lands at once
    FolderTabBarModel model = barModel({modelTab(std::nullopt, "Все", 0)}, true);
    std::vector<Uuid> folders;
    for (const char* name : {"Отчёты", "Проекты", "Письма", "Счета", "Планы"}) {
        folders.push_back(Uuid::random());
        model.tabs.push_back(modelTab(folders.back(), name, 0));
    }
    model.tabs.back().selected = true;
    // The token identifies the request and the key names the tab. The first model already carries
    // both, and the bar takes that token as its starting point without scrolling.
    model.revealToken = Uuid::random();
    model.revealKey = folderTabKey(folders.back());
    bar->setModel(model);
    settle();
    QScrollBar* strip = bar->strip()->horizontalScrollBar();
    ASSERT_GT(strip->maximum(), 0);
    EXPECT_EQ(strip->value(), 0) << "a request made before the bar was there";

    bar->setModel(model);
    settle();
    EXPECT_EQ(strip->value(), 0) << "the same request again";

    // The token is new, but there is no key and so no tab to scroll to, and the position has to
    // stay as it is.
    model.revealToken = Uuid::random();
    model.revealKey = std::nullopt;  // a request for a tab not shown
    bar->setModel(model);
    settle();
    EXPECT_EQ(strip->value(), 0);

    // Only now are a token not seen before and the key of a tab in the row given together. As it
    // is the last tab, showing it fully means the strip's maximum.
    model.revealToken = Uuid::random();
    model.revealKey = folderTabKey(folders.back());
    bar->setModel(model);
    settle();
    EXPECT_EQ(strip->value(), strip->maximum());
    screenshot(window, "FolderTabBarWidget", "revealed-last-tab");
}

}  // namespace
}  // namespace zorlan::ui
