#include "ZorlanApp/StandInWindowHost.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "StandInDesktop/StandInDesktop.hpp"
#include "Support/QtPump.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Cards/CardControlButtons.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"
#include "ZorlanUI/Kit/CardIcons.hpp"
#include "ZorlanUI/Settings/ModePickerView.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"
#include "ZorlanUI/Sidebar/SidebarHeader.hpp"

namespace zorlan {
namespace {

// One display (1440 × 900, desktop 101) with the program active, drawn by a stand-in desktop with the host installed.
class StandInWindowHostTest : public ::testing::Test {
protected:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    // Declared after `sim` and so destroyed before it; the installed system does not outlast the
    // simulation behind it.
    mac::ScopedSystem installed{sim};
    std::unique_ptr<standin::StandInDesktop> desktop;
    std::unique_ptr<StandInWindowHost> host;

    void SetUp() override {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
        sim.addApplication(999, "com.zorlan.app", "Zorlan").setFrontmostApplication(999);
        desktop = std::make_unique<standin::StandInDesktop>(sim);
        desktop->resize(1000, 640);
        desktop->show();
        host = std::make_unique<StandInWindowHost>(*desktop);
    }

    // Resetting the host also uninstalls it, as the first test checks. Windows are locals of the
    // test bodies, so they are gone by now.
    void TearDown() override {
        host.reset();
        desktop.reset();
    }

    // The executor is drained before the frame is waited for, because its work may ask for a new
    // frame; waiting first could end with the old picture.
    void showChanges() {
        executor.runUntilIdle();
        EXPECT_TRUE(testing::pumpUntil(executor, [&] { return !desktop->framePending(); }));
        testing::settle();
    }

    // A click through the picture on the centre of `control`, a widget of hosted window `number`.
    void clickThroughPicture(std::uint32_t number, QWidget& control) {
        QGraphicsProxyWidget* proxy = desktop->scene().proxyOf(number);
        ASSERT_NE(proxy, nullptr);
        const QPointF inScene = proxy->mapToScene(QPointF(control.mapTo(proxy->widget(), control.rect().center())));
        // This rounds to a whole pixel; aiming at the centre leaves room for that even on a small
        // control.
        const QPoint at = desktop->view().mapFromScene(inScene);
        // The pointer comes there first, as a hand brings it: a card shows its «…» only under the pointer.
        QTest::mouseMove(desktop->view().viewport(), at);
        testing::settle();
        QTest::mouseClick(desktop->view().viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
};

TEST_F(StandInWindowHostTest, TheProgramsOwnWindowsAreDrawnInsideTheStandInWhileItIsInstalled) {
    auto panel = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(panel.get());
    layout->addWidget(new QLabel("Панель"));
    panel->setAutoFillBackground(true);
    mac::OwnWindowStyle style;
    style.title = "Zorlan";
    // The right edge is at 1100 + 340 = 1440, the display's width. As the frame fills the full
    // height from y 0, it reads the same whether y is counted upwards, as in platform frames, or
    // downwards, as in the scene.
    style.frame = {1100, 0, 340, 900};
    auto window = std::make_unique<ui::OwnWindow>(*panel, style);
    const std::uint32_t number = window->number();
    // Whether a window is hosted is settled when it is made, before it is shown; the proxy is
    // looked up after it has come to the front and been drawn.
    EXPECT_TRUE(window->isHosted());
    EXPECT_EQ(panel->property("zorlanWindowNumber").toUInt(), number) << "its input is known for the program's";

    window->makeKeyAndOrderFront();
    showChanges();
    ASSERT_NE(desktop->scene().proxyOf(number), nullptr);
    EXPECT_EQ(desktop->scene().shownWindowRect(number), QRectF(1100, 0, 340, 900)) << "at its platform frame";
    testing::screenshot(*desktop, "stand-in-host", "hosted-panel");

    // The panel widget stays alive here, so what leaves the picture is the window alone. `number`
    // was copied before and can still be looked up.
    window.reset();
    showChanges();
    EXPECT_EQ(desktop->scene().proxyOf(number), nullptr) << "a window that goes leaves the picture";

    host.reset();
    EXPECT_EQ(ui::OwnWindowHost::installed(), nullptr);
    auto later = std::make_unique<QWidget>();
    // The style is the one used above, so the missing host and not the style accounts for the
    // different outcome.
    const ui::OwnWindow alone(*later, style);
    EXPECT_FALSE(alone.isHosted()) << "without the host a window is a top-level window of its own";
}

// A window sized by its content keeps the platform frame in step when the content grows: the stand-in draws it whole,
// its top left where it was.
TEST_F(StandInWindowHostTest, AWindowSizedByItsContentTakesItsNewSizeToThePlatform) {
    QWidget sheet;
    auto* layout = new QVBoxLayout(&sheet);
    // This makes the layout itself resize the sheet to its size hint when a label is added, so the
    // test never resizes the sheet by hand once the window exists.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* note = new QLabel("Одна строка");
    note->setFixedSize(300, 100);
    layout->addWidget(note);
    // The sheet needs its content's size now, since the starting frame is read from its width and
    // height.
    sheet.adjustSize();
    mac::OwnWindowStyle style;
    style.frame = {200, 300, static_cast<double>(sheet.width()), static_cast<double>(sheet.height())};
    ui::OwnWindow window(sheet, style);
    window.makeKeyAndOrderFront();
    showChanges();
    // Platform frames count y upwards, so the top edge is maxY(). To keep it while the height
    // grows, y has to drop by the same amount.
    const mac::Rect before = sim.ownWindows().frame(window.number());

    auto* more = new QLabel("И ещё одна");
    more->setFixedSize(300, 120);
    layout->addWidget(more);
    showChanges();
    const mac::Rect after = sim.ownWindows().frame(window.number());
    // The new label is 120 high and the layout's spacing may come on top, so a bound of 100 holds
    // whatever spacing the style uses.
    EXPECT_GT(after.height, before.height + 100);
    EXPECT_EQ(after.height, sheet.height());
    EXPECT_EQ(after.maxY(), before.maxY()) << "its top stays";
    EXPECT_EQ(after.x, before.x);
}

// The card of a Word document, 7, in the panel's layout, with `actions`.
ui::DocumentCard* wordCard(QVBoxLayout& layout, ui::CardActions actions) {
    auto* card = new ui::DocumentCard;
    OfficeDocument document;
    document.id = 7;
    document.windowID = 107;
    document.kind = OfficeKind::word;
    document.title = "Отчёт";
    card->setInputs(DocumentCardInputs{.document = document, .displayMode = CardDisplayMode::icons, .columns = 1},
                    ui::CardPictures{.cardIcon = ui::kindIcon(document.kind), .thumbnail = {}}, std::move(actions));
    card->setFixedSize(240, 60);
    layout.addWidget(card);
    return card;
}

// What is key or in front when the person clicks a control of the side panel.
enum class FrontBefore { anotherApplication, anotherWindowOfTheProgramKey, keyWindowJustClosed, keyWindowOrderedOut };

// The panel's controls act on the first click whatever is key or in front, as its hosting view and controls accept
// the first mouse click on a Mac, and the click makes the panel key with the program active. The controls that
// take the keyboard focus on a click (push buttons, segmented controls) used to lose it: the picture handed the
// focus back to the window it last drew as key in the middle of the press.
TEST_F(StandInWindowHostTest, EveryKindOfControlActsOnTheFirstClickWhateverIsKeyOrInFront) {
    sim.addApplication(501, "com.microsoft.Word", "Microsoft Word");
    const struct {
        const char* name;
        FrontBefore front;
    } situations[] = {
        {"another application active", FrontBefore::anotherApplication},
        {"the settings window key", FrontBefore::anotherWindowOfTheProgramKey},
        {"just after the key window closed", FrontBefore::keyWindowJustClosed},
        {"just after the key window was ordered out", FrontBefore::keyWindowOrderedOut},
    };
    // Each kind puts its control into the panel and says whether its click did what it does.
    struct Kind {
        const char* name;
        // Adds the control to the layout and returns the widget to click, which may be just a part
        // of what was added. The callbacks count into `acted` by reference.
        std::function<QWidget*(QVBoxLayout&, int& acted)> make;
    };
    const Kind kinds[] = {
        {"push button",
         [](QVBoxLayout& layout, int& acted) -> QWidget* {
             // The two other actions are empty, so a click that landed on a neighbouring button
             // would leave `acted` at 0.
             auto* box = new ui::SidebarActionControls(
                 ActionControlsActions{.openFinder = {}, .collectAllWindows = [&acted] { ++acted; }, .stop = {}},
                 false);
             box->setModel(ActionControlsModel::make({.accessibilityAllowed = true, .anyKindEnabled = true}));
             layout.addWidget(box);
             return testing::control<QWidget>(*box, "panel-collect-windows");
         }},
        {"segment of the header's mode switch",
         [](QVBoxLayout& layout, int& acted) -> QWidget* {
             auto* segment = new ui::ModeSwitchSegment;
             QObject::connect(segment, &QAbstractButton::clicked, [&acted] { ++acted; });
             layout.addWidget(segment);
             return segment;
         }},
        {"segmented picker of the settings",
         [](QVBoxLayout& layout, int& acted) -> QWidget* {
             auto* segments = new ui::SegmentedControl("mode", "Режим", {{"Панель", {}}, {"Полоса", {}}});
             // With the first segment current, choosing index 1 is a real change. The comparison
             // in the callback adds 1 for that index and 0 for another.
             segments->setCurrent(0);
             segments->chosen = [&acted](int index) { acted += index == 1; };
             layout.addWidget(segments);
             return segments->segment(1);
         }},
        {"tool button",
         [](QVBoxLayout& layout, int& acted) -> QWidget* {
             auto* gear = new ui::SidebarSymbolButton("gearshape", 15, 28);
             QObject::connect(gear, &QAbstractButton::clicked, [&acted] { ++acted; });
             layout.addWidget(gear);
             return gear;
         }},
        {"card",
         [](QVBoxLayout& layout, int& acted) -> QWidget* {
             return wordCard(layout, ui::CardActions{.action = [&acted] { ++acted; }, .close = {}, .actions = {}});
         }},
        {"pop-up",
         [](QVBoxLayout& layout, int& acted) -> QWidget* {
             // What is counted is the request for the menu, not the choice of an entry. The menu
             // may therefore still be open after the click and is closed at the end of the round.
             ui::DocumentCard* card = wordCard(layout, ui::CardActions{.action = {}, .close = {}, .actions = [&acted] {
                                                                           ++acted;
                                                                           MenuModel menu;
                                                                           menu.items = {MenuItem{.title = "Закрепить",
                                                                                                  .identifier = "pin"}};
                                                                           return menu;
                                                                       }});
             return testing::control<QWidget>(*card, "document-actions-7");
         }},
    };

    // Four situations with six kinds of control make 24 rounds, each with widgets and windows of
    // its own on one shared simulation.
    for (const auto& situation : situations) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(situation.name) + ", " + kind.name);
            // The front application outlives a round, so it is set back here; a round that failed
            // to activate the program cannot decide the next one.
            sim.setFrontmostApplication(999);
            QWidget panel;
            auto* layout = new QVBoxLayout(&panel);
            int acted = 0;
            QWidget* control = kind.make(*layout, acted);
            ASSERT_NE(control, nullptr);
            layout->addStretch(1);
            mac::OwnWindowStyle panelStyle;
            // The top edge is at y 860, which leaves 40 of the display's 900 free above the panel.
            panelStyle.frame = {1000, 0, 440, 860};  // below the menu band
            ui::OwnWindow panelWindow(panel, panelStyle);
            QWidget settings;
            mac::OwnWindowStyle settingsStyle;
            // It spans x from 200 to 600 and the panel starts at 1000, so the settings window
            // never covers the control to be clicked.
            settingsStyle.frame = {200, 300, 400, 300};
            ui::OwnWindow settingsWindow(settings, settingsStyle);

            // The panel comes first and the settings window after it, which leaves the panel next
            // in line when the settings window goes.
            panelWindow.makeKeyAndOrderFront();
            if (situation.front != FrontBefore::anotherApplication) settingsWindow.makeKeyAndOrderFront();
            // Draws the picture with the settings window as key before the situation changes. That
            // is the state in which the focus could be handed back to the wrong window.
            showChanges();
            switch (situation.front) {
                case FrontBefore::anotherApplication: sim.setFrontmostApplication(501); break;
                case FrontBefore::anotherWindowOfTheProgramKey: break;
                case FrontBefore::keyWindowJustClosed: settingsWindow.close(); break;
                case FrontBefore::keyWindowOrderedOut: settingsWindow.orderOut(); break;
            }
            showChanges();
            if (situation.front == FrontBefore::keyWindowJustClosed || situation.front == FrontBefore::keyWindowOrderedOut) {
                EXPECT_TRUE(sim.ownWindows().isKey(panelWindow.number())) << "the next window in front became key";
            }

            clickThroughPicture(panelWindow.number(), *control);
            testing::settle();
            // Exactly one: a press that lost the focus halfway would leave 0, and a click
            // delivered twice would give 2.
            EXPECT_EQ(acted, 1) << "the first click acted";
            showChanges();
            // Checked after one more drawing, so a picture that gave key back to the other window
            // would be noticed.
            EXPECT_TRUE(sim.ownWindows().isKey(panelWindow.number()));
            EXPECT_EQ(sim.worldSnapshot().frontmostPID, 999) << "the program is active";
            // An open menu grabs the mouse and would swallow the next round's click. It may be a
            // child of the panel or just the application's active pop-up, so both are looked for.
            for (QMenu* menu : panel.findChildren<QMenu*>()) menu->close();
            if (QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) open->close();
            testing::settle();
        }
    }
}

}  // namespace
}  // namespace zorlan
