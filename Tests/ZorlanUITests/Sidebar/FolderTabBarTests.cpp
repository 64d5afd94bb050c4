/*
 * Drives the folder tab row and the card list's swipe preview inside a full simulated sidebar,
 * checking widgets against the panel state behind them. A test usually builds folders, changes
 * state or sends mouse, drag or wheel events, calls pump(), and then reads tabs, pixels, log lines
 * or the selected folder. FolderTabBarTest supplies lookups and event senders. FolderSwipeTest
 * builds on it with two folders and three documents, so its tests begin on «Все» with neighbours
 * only to the right. Animations are stepped through the test executor, so time must be advanced by
 * hand before an end state is read.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SidebarTestWorld.hpp"
#include "Support/ViewTestKit.hpp"
#include "Zorlan/SavedSets/SavedCardDrag.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/DragAndDrop.hpp"
#include "ZorlanUI/Sidebar/FolderSwipePreview.hpp"
#include "ZorlanUI/Sidebar/FolderTabBar.hpp"
#include "ZorlanUI/Sidebar/HorizontalMouseWheelObserver.hpp"
#include "ZorlanUI/Sidebar/ScrollSearchObserver.hpp"
#include "ZorlanUITests/Cards/CardTestSupport.hpp"

namespace zorlan::ui {
namespace {

using testing::sidebarCard;
using testing::SidebarWorld;
using zorlan::testing::control;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

// The pixel colour of `paint` laid over the window background.
QColor folderTabBlend(ColourRole role, double opacity) {
    // The role's own alpha is multiplied by the extra opacity, and adding 0.5 before the cast
    // rounds to the nearest integer. With an opaque role at 0.09, a channel of 0 over 255 gives
    // 232.05 + 0.5, cut to 232.
    const QColor top = colour(role);
    const QColor under = colour(ColourRole::windowBackground);
    const double alpha = top.alphaF() * opacity;
    const auto mix = [&](int a, int b) { return static_cast<int>(a * alpha + b * (1 - alpha) + 0.5); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

// Builds one mouse event in the widget's own coordinates and delivers it synchronously, so
// whatever the handler did is visible as soon as this returns. `button` is the one that caused the
// event and `buttons` are those held down. A move therefore passes NoButton with LeftButton held.
void folderTabMouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Fixture for tests that look at the tab row through the sidebar. Tabs are found by object name at
// each call, so a test that calls tab() again after a rendering gets the widget that carries the
// name now. The log capture is a member, so it is in place before the body of a test runs.
class FolderTabBarTest : public SidebarWorld {
public:
    LogCapture log;

    FolderTabBar& bar() { return *control<FolderTabBar>(sidebar(), "saved-set-tabs"); }
    // The key is the part after "saved-set-": a folder's UUID string, or "all" for the tab that
    // stands for no folder. The result of the lookup is dereferenced unchecked, so the tab must
    // exist.
    FolderTabButton& tab(const std::string& key) {
        return *control<FolderTabButton>(sidebar(), QString::fromStdString("saved-set-" + key));
    }
    FolderTabButton& tab(const Uuid& id) { return tab(id.uuidString()); }
    // Reads the order from the library in the store, not from the widgets, so a reorder can be
    // checked where it is kept.
    std::vector<Uuid> folderIDs() const {
        std::vector<Uuid> ids;
        for (const auto& folder : store->library->folders) ids.push_back(folder.id);
        return ids;
    }
    // Creates empty folders in the order given and returns their ids in that order. Because «Все»
    // comes first in the row, ids[n] is shown by model tab n + 1.
    std::vector<Uuid> makeFolders(std::initializer_list<const char*> names) {
        std::vector<Uuid> ids;
        for (const char* name : names) ids.push_back(folderOf({}, {}, name));
        pump();
        return ids;
    }
    // A press on the tab moved far enough to start a drag.
    static void pressAndDrag(QWidget& button) {
        // The move goes 2 points beyond Qt's drag distance, since a shorter one would still count
        // as a click. No release is sent: the scripted drag session takes over from here and the
        // test ends the drag through it.
        const QPointF middle = QRectF(button.rect()).center();
        folderTabMouse(button, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
        folderTabMouse(button, QEvent::MouseMove, middle + QPointF(QApplication::startDragDistance() + 2, 0),
                       Qt::NoButton, Qt::LeftButton);
    }
    // A wheel event through the panel's window at `at` in `widget`'s coordinates.
    void wheel(QWidget& widget, QPoint at, QPoint pixels, QPoint angle, Qt::ScrollPhase phase = Qt::NoScrollPhase,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The event goes to the native window instead of the widget, so Qt finds the receiver from
        // the position as it does for real input. That is why the point is first mapped into the
        // top window's coordinates.
        QWidget& top = qtWindow();
        const QPointF inTop = widget.mapTo(&top, at);
        QWheelEvent event(inTop, top.mapToGlobal(inTop), pixels, angle, Qt::NoButton, modifiers, phase, false);
        QCoreApplication::sendEvent(top.windowHandle(), &event);
        settle();
    }
};

TEST_F(FolderTabBarTest, AnEmptyLibraryShowsAllAloneWithItsCount) {
    startOn(2);
    instance->documents = {sidebarCard(1, OfficeKind::word, "Отчёт"), sidebarCard(2, OfficeKind::pdf, "Счёт")};
    pump();
    // With no folders the model still holds one tab, so «Все» does not depend on the library
    // having content.
    EXPECT_EQ(bar().model().tabs.size(), 1u);
    FolderTabButton& all = tab("all");
    EXPECT_EQ(zorlan::testing::accessibleName(all), "Папка Все");
    EXPECT_EQ(zorlan::testing::accessibleValue(all), "Выбрана, файлов: 2");
    EXPECT_EQ(all.toolTip(), "Все открытые документы этой панели");
    EXPECT_EQ(all.height(), 27);
    EXPECT_TRUE(bar().addButton()->isEnabled());
    EXPECT_EQ(bar().addButton()->objectName(), "saved-set-add");
    EXPECT_EQ(bar().addButton()->size(), QSize(24, 27));
}

TEST_F(FolderTabBarTest, TheBarDrawsTheSelectedTabADropLitTabAndAnInsertionMark) {
    startOn(2);
    const auto ids = makeFolders({"Отчёты", "Проекты", "Письма"});
    instance->selectSavedSet(ids[0], false);
    // The drag state is written directly, with no drag running, to get all three looks into one
    // picture. The drop target is a string key because it can also be "all", while the dragged
    // folder and the reorder target are ids.
    sidebar().state.folderTabs->folderDropTarget = ids[1].uuidString();
    sidebar().state.folderTabs->draggedSavedSetID = ids[0];
    sidebar().state.folderTabs->folderReorderTarget = ids[2];
    pump();

    QWidget& row = *control(sidebar(), "sidebar-folder-tabs");
    const QImage picture = screenshot(row, "Sidebar", "folder-tabs");
    // Tab positions are relative to their parent, so they are mapped into the row whose picture is
    // examined.
    const auto inRow = [&](QWidget& widget) { return QRect(widget.mapTo(&row, QPoint(0, 0)), widget.size()); };
    const QRect selected = inRow(tab(ids[0]));
    const QRect lit = inRow(tab(ids[1]));
    const QRect marked = inRow(tab(ids[2]));
    EXPECT_EQ(selected.height(), 27);
    EXPECT_EQ(zorlan::testing::accessibleValue(tab(ids[0])), "Выбрана, файлов: 0");
    EXPECT_EQ(zorlan::testing::accessibleValue(tab("all")), "Файлов: 0");
    // The selected tab's fill: the accent at 0.09.
    EXPECT_TRUE(testing::hasColour(picture, QRect(selected.x() + 3, selected.bottom() - 2, 1, 1),
                                   folderTabBlend(ColourRole::accent, 0.09), 4));
    // The drop-lit tab's 1-point border: the accent at 0.7, along its left side.
    EXPECT_TRUE(testing::hasColour(picture, QRect(lit.x(), lit.center().y(), 2, 1),
                                   folderTabBlend(ColourRole::accent, 0.7), 30));
    // The mark: 3 × 22 in the accent colour, on the third tab's trailing edge, 2 points beyond it.
    EXPECT_EQ(bar().model().tabs[3].insertionEdge, FolderTabEdge::trailing);
    // QRect::right() is x + width - 1, so right() + 1 is the first pixel outside the tab, where
    // the mark is drawn. The source stands before the target here, which is why the mark is on the
    // trailing edge.
    EXPECT_TRUE(testing::hasColour(picture, QRect(marked.right() + 1, marked.center().y(), 2, 1),
                                   colour(ColourRole::accent), 8));
    // A mark 22 high centred in 27 leaves 2.5 points free above and below, so one point under the
    // tab's top there must be no accent.
    EXPECT_FALSE(testing::hasColour(picture, QRect(marked.right() + 1, marked.top() + 1, 2, 1),
                                    colour(ColourRole::accent), 8));  // 22 high within 27
    // The neighbouring gap stays clear: being lit as a drop target does not bring an insertion
    // mark with it.
    EXPECT_FALSE(testing::hasColour(picture, QRect(lit.right() + 1, lit.center().y(), 1, 1),
                                    colour(ColourRole::accent), 8));
}

// Drawn inside a scaled scene (the stand-in desktop draws the panel at its zoom), the tab row shows no lines: no
// frame around the tab strip and no hairline where the hidden search field is. What the panel leaves unpainted shows
// the scene's red behind it.
TEST_F(FolderTabBarTest, DrawnAtAFractionalZoomTheTabRowShowsNoFrameAndNoHairline) {
    startOn(2);
    instance->documents = {sidebarCard(1, OfficeKind::word, "Отчёт")};
    makeFolders({"Отчёты", "Проекты"});
    QWidget& panel = qtWindow();
    // The strip and the list top are measured while the panel is still unscaled. Inside the scene
    // the same numbers are offsets from the proxy's position, and the view's transform applies the
    // zoom.
    const QRect strip(bar().mapTo(&panel, QPoint(0, 0)), bar().size());
    const QWidget& list = *control<QWidget>(sidebar(), "sidebar-list");
    const int listTop = list.mapTo(&panel, QPoint(0, 0)).y();
    for (const double zoom : {0.87, 0.9, 0.93, 0.955}) {
        SCOPED_TRACE(zoom);
        QGraphicsScene scene;
        scene.setBackgroundBrush(Qt::red);
        QGraphicsProxyWidget* proxy = scene.addWidget(&panel);
        // The fractional offset, together with the fractional zoom, makes widget edges fall
        // between device pixels, where antialiasing can let the background through a seam.
        proxy->setPos(100.37, 60.61);  // a window's frame lands on the screen between pixels
        QGraphicsView view(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        view.setTransform(QTransform::fromScale(zoom, zoom));
        view.resize(static_cast<int>(panel.width() * zoom) + 20, static_cast<int>(panel.height() * zoom) + 20);
        view.setSceneRect(proxy->sceneBoundingRect());
        view.show();
        settle();
        // std::to_string gives six decimals, so the first five characters keep the names distinct:
        // 0.87 becomes "0.870" and 0.955 stays "0.955".
        const QImage picture = screenshot(view, "Sidebar", "folder-tabs-at-zoom-" + std::to_string(zoom).substr(0, 5));
        // Every pixel from just above the tab row to just below the top of the card list, across the panel.
        const QRect band = QRectF(view.mapFromScene(proxy->pos() + QPointF(2, strip.top() - 4)),
                                  view.mapFromScene(proxy->pos() + QPointF(panel.width() - 3, listTop + 6)))
                               .toRect()
                               .normalized();
        std::vector<QPoint> reddish;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                // Greys and whites have nearly equal channels and score about 0, while pure red
                // scores 255. A seam letting 20% red through white reads 255, 204, 204 and scores
                // 51, so it is caught; faint tints up to 40 are tolerated.
                if (pixel.red() - std::max(pixel.green(), pixel.blue()) > 40) reddish.push_back({x, y});
            }
        EXPECT_TRUE(reddish.empty()) << reddish.size() << " pixels show the scene through the panel, the first at "
                                     << (reddish.empty() ? 0 : reddish.front().x()) << ", "
                                     << (reddish.empty() ? 0 : reddish.front().y());
        // A proxy deletes the widget it holds when it is destroyed, and the scene goes away at the
        // end of each pass. Taking the panel out first keeps it alive for the next zoom and for
        // the fixture.
        proxy->setWidget(nullptr);
    }
    panel.show();
}

TEST_F(FolderTabBarTest, ALongNameIsCutAtTheTail) {
    startOn(2);
    const auto ids = makeFolders({"Очень длинное название папки с документами за прошлый год"});
    // The name is far wider than a tab may be, so the width stops at 140 and the rest is elided.
    // «Все» is checked beside it to show that a short name is left whole.
    EXPECT_EQ(tab(ids[0]).width(), 140);
    EXPECT_TRUE(tab(ids[0]).nameElided());
    EXPECT_FALSE(tab("all").nameElided());
    screenshot(*control(sidebar(), "sidebar-folder-tabs"), "Sidebar", "folder-tab-long-name");
}

TEST_F(FolderTabBarTest, ClicksSelectTabsAndTheAddButtonOpensTheEditor) {
    startOn(2);
    const auto ids = makeFolders({"Отчёты", "Проекты"});
    testing::clickThroughWindow(tab(ids[1]), tab(ids[1]).rect().center());
    pump();
    // Both the panel's selection and the value read out by the tab are checked, so a click that
    // changed only one of them would fail.
    EXPECT_EQ(instance->activeSavedSetID(), ids[1]);
    EXPECT_EQ(zorlan::testing::accessibleValue(tab(ids[1])), "Выбрана, файлов: 0");
    testing::clickThroughWindow(tab("all"), tab("all").rect().center());
    pump();
    EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);

    testing::clickThroughWindow(*bar().addButton(), bar().addButton()->rect().center());
    pump();
    // The check is an ASSERT because the next line dereferences the editor's value. An editor
    // without a folder id is one for a new folder, not for an existing one.
    ASSERT_TRUE(instance->savedSetEditor->has_value());
    EXPECT_FALSE((*instance->savedSetEditor)->folderID.has_value());
}

TEST_F(FolderTabBarTest, WhileFoldersCannotBeEditedTheAddButtonIsOffAndADragCarriesNothing) {
    startOn(2);
    const auto ids = makeFolders({"Отчёты", "Проекты"});
    // The session is declared before the guard that installs it, so the guard is destroyed first
    // and never outlives the session it refers to.
    ScriptedDragSession session;
    const ScopedDragSession installed(session);
    instance->resizingPanel = true;
    pump();
    EXPECT_FALSE(bar().addButton()->isEnabled());
    pressAndDrag(tab(ids[0]));
    // The gesture still starts a session while editing is locked, but its payload is empty: no
    // formats, no representations and no dragged folder in the state. With nothing to identify a
    // folder, the other tab refuses the move and no reorder line is logged.
    ASSERT_TRUE(session.inProgress());
    EXPECT_TRUE(session.data()->formats().isEmpty());
    ASSERT_NE(session.ownDrag(session.data()), nullptr);
    EXPECT_TRUE(session.ownDrag(session.data())->representations().empty());
    EXPECT_FALSE(sidebar().state.folderTabs->draggedSavedSetID.has_value());
    EXPECT_FALSE(session.moveTo(tab(ids[1]), tab(ids[1]).rect().center()));
    session.end();
    EXPECT_TRUE(log.messages("SavedSetReorder").empty());
    // A click still reaches the panel, which keeps the tab while the width is dragged.
    testing::clickThroughWindow(tab(ids[1]), tab(ids[1]).rect().center());
    EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);
}

TEST_F(FolderTabBarTest, DraggingTheSecondFolderOntoTheFourthMarksItsTrailingEdgeAndMovesItThere) {
    startOn(2);
    const auto ids = makeFolders({"А", "Б", "В", "Г"});
    ScriptedDragSession session;
    const ScopedDragSession installed(session);
    pressAndDrag(tab(ids[1]));
    ASSERT_TRUE(session.inProgress());
    EXPECT_EQ(sidebar().state.folderTabs->draggedSavedSetID, ids[1]);
    EXPECT_EQ(log.messages("SavedSetReorder"), std::vector<std::string>{"Begin source=" + ids[1].uuidString()});

    // Neither «Все» nor the dragged tab itself is a place to reorder to, so both refuse the move.
    EXPECT_FALSE(session.moveTo(tab("all"), tab("all").rect().center()));
    EXPECT_FALSE(session.moveTo(tab(ids[1]), tab(ids[1]).rect().center()));
    EXPECT_TRUE(session.moveTo(tab(ids[3]), tab(ids[3]).rect().center()));
    EXPECT_EQ(session.lastAction(), Qt::MoveAction);  // a reorder moves the tab, it copies nothing
    EXPECT_EQ(sidebar().state.folderTabs->folderReorderTarget, ids[3]);
    // Index 4 is the fourth folder, counting «Все» as 0. The dragged folder comes from the left,
    // so landing on this tab means landing after it and the trailing edge is marked.
    EXPECT_EQ(bar().model().tabs[4].insertionEdge, FolderTabEdge::trailing);
    screenshot(*control(sidebar(), "sidebar-folder-tabs"), "Sidebar", "folder-tab-reorder-mark");
    EXPECT_TRUE(session.moveTo(tab(ids[2]), tab(ids[2]).rect().center()));
    EXPECT_EQ(sidebar().state.folderTabs->folderReorderTarget, ids[2]);  // the fourth's mark went with the move
    EXPECT_FALSE(bar().model().tabs[4].insertionEdge.has_value());
    // The last move was over the third folder, yet the drop names the fourth, and the result
    // follows the tab dropped on. Taking Б out of А Б В Г and putting it after Г gives А В Г Б.
    EXPECT_TRUE(session.drop(tab(ids[3]), tab(ids[3]).rect().center()));
    EXPECT_EQ(session.lastAction(), Qt::MoveAction);
    pump();
    EXPECT_EQ(folderIDs(), (std::vector<Uuid>{ids[0], ids[2], ids[3], ids[1]}));
    // The drop must clear both fields; a target left behind would keep its mark drawn after the
    // tabs had moved.
    EXPECT_FALSE(sidebar().state.folderTabs->draggedSavedSetID.has_value());
    EXPECT_FALSE(sidebar().state.folderTabs->folderReorderTarget.has_value());
    EXPECT_EQ(tab(ids[1]).x() > tab(ids[3]).x(), true);  // the tabs follow the new order
}

TEST_F(FolderTabBarTest, AFileOverAllLightsItAndItsReleaseProposesANewFolder) {
    startOn(2);
    makeFolders({"Отчёты"});
    FolderTabButton& all = tab("all");
    // The drag events are built by hand and sent straight to the tab, so no drag session is
    // needed. They refer to this mime data without owning it, so it has to outlive them.
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile("/Users/me/Отчёт.docx")});
    QDragEnterEvent enter(all.rect().center(), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&all, &enter);
    settle();
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(sidebar().state.folderTabs->folderDropTarget, "all");
    EXPECT_TRUE(tab("all").tab().dropHighlighted);
    // Leaving clears the drop target, so the second part has to begin with a new enter event
    // before its move and drop.
    QDragLeaveEvent leave;
    QApplication::sendEvent(&tab("all"), &leave);
    EXPECT_FALSE(sidebar().state.folderTabs->folderDropTarget.has_value());

    QDragEnterEvent again(all.rect().center(), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tab("all"), &again);
    QDragMoveEvent move(all.rect().center(), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tab("all"), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(all.rect().center()), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tab("all"), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    // Comparing the whole list shows that one release is handled once, and that the enter, move
    // and leave events before it logged nothing under this category.
    EXPECT_EQ(log.messages("SavedSetDrop"), std::vector<std::string>{"Drop received items=1"});
    EXPECT_FALSE(sidebar().state.folderTabs->folderDropTarget.has_value());
}

TEST_F(FolderTabBarTest, ARevealRequestForTheTabShownScrollsItIntoViewEachTime) {
    startOn(3);  // 180 points wide: the tabs overflow
    const auto ids = makeFolders({"Отчёты", "Проекты", "Письма", "Счета", "Планы"});
    QScrollBar* strip = bar().strip()->horizontalScrollBar();
    ASSERT_GT(strip->maximum(), 0);
    EXPECT_EQ(strip->value(), 0);

    // A request for another tab is dropped.
    instance->savedSetTabRevealRequest = SavedSetTabRevealRequest{.folderID = ids[4]};
    pump();
    EXPECT_EQ(strip->value(), 0);

    instance->selectSavedSet(ids[4], true);
    pump();
    // The scroll is animated, so it is still under way after the rendering and reaches its end
    // only once the executor's clock has moved on by 0.2 seconds.
    EXPECT_TRUE(bar().revealing());
    executor.advance(0.2);
    pump();
    EXPECT_FALSE(bar().revealing());
    // Computes the smallest offset at which the last tab is fully visible. A tab at x 300 and 70
    // wide in a viewport of 150 gives 300 + 70 - 150 = 220. It is a lambda because the geometry
    // must be read afresh after each rendering.
    const auto revealedAt = [&] {
        const QRect last = tab(ids[4]).geometry();
        return last.x() + last.width() - bar().strip()->viewport()->width();  // the last tab's right edge in view
    };
    EXPECT_EQ(strip->value(), revealedAt());

    // Scrolled away, the same folder asked again scrolls again; with reduce motion at once.
    strip->setValue(0);
    // With reduce motion on, no executor time is advanced: the strip must already be at its final
    // offset after one pump().
    sim.setReduceMotion(true);
    instance->savedSetTabRevealRequest = SavedSetTabRevealRequest{.folderID = ids[4]};
    pump();
    EXPECT_FALSE(bar().revealing());
    EXPECT_EQ(strip->value(), revealedAt());
}

TEST_F(FolderTabBarTest, APlainWheelOverTheTabsScrollsThemSidewaysAndStopsAtTheEnds) {
    startOn(3);  // 180 points wide: the tabs overflow
    makeFolders({"Отчёты", "Проекты", "Письма", "Счета", "Планы"});
    // What the tab row's monitor lets pass reaches a monitor added after it.
    std::size_t passed = 0;
    const auto token = sim.inputMonitors().addLocalMonitor(
        mac::eventMask(mac::InputEventType::scrollWheel), [&passed](const mac::InputEvent& event) {
            ++passed;
            return std::optional(event);
        });
    QScrollBar* strip = bar().strip()->horizontalScrollBar();
    // One wheel notch is 120 angle units, and here each counts as one point because of the
    // minimum. So -360 moves the strip by 3, +240 takes it back by 2 to 1, and 50 notches up stop
    // at 0 instead of going negative.
    strip->setSingleStep(0);  // a line step below one point counts one
    QWidget& viewport = *bar().strip()->viewport();
    const QPoint over = viewport.rect().center();

    wheel(viewport, over, {}, {0, -360});  // three lines down
    EXPECT_EQ(strip->value(), 3);
    wheel(viewport, over, {}, {0, 240});
    EXPECT_EQ(strip->value(), 1);
    wheel(viewport, over, {}, {0, 120 * 50});
    EXPECT_EQ(strip->value(), 0);
    strip->setSingleStep(20);
    wheel(viewport, over, {}, {0, -120 * 50});
    EXPECT_EQ(strip->value(), strip->maximum());
    // Consumed events do not reach the later monitor, so 0 shows that all four turns were taken by
    // the tab row, including the two that ran into an end.
    EXPECT_EQ(passed, 0u);

    strip->setValue(10);
    // Pixel deltas and a scroll phase mark a gesture, not a notched wheel. It is let through, and
    // Qt may then move the strip itself, which is why the value is set back to 10 before the check
    // over the list.
    wheel(viewport, over, {0, -6}, {0, -48}, Qt::ScrollUpdate);  // a trackpad gesture: the system's own scrolling
    EXPECT_EQ(passed, 1u);
    wheel(viewport, over, {}, {-240, 120});  // mostly horizontal
    EXPECT_EQ(passed, 2u);
    strip->setValue(10);
    wheel(sidebar(), QPoint(90, 600), {}, {0, -360});  // over the card list
    EXPECT_EQ(passed, 3u);
    EXPECT_EQ(strip->value(), 10);
    // The monitor's callback holds a reference to the local `passed`, so it must be removed before
    // this function returns.
    sim.inputMonitors().removeMonitor(token);
}

TEST_F(FolderTabBarTest, TabsThatFitLetTheWheelPassAndClosingTheWindowRemovesTheMonitor) {
    startOn(2);
    makeFolders({"А"});
    QScrollBar* strip = bar().strip()->horizontalScrollBar();
    EXPECT_EQ(strip->maximum(), 0);
    // Closing the window may delete the observer, and a QPointer then turns null instead of
    // dangling. The test accepts either outcome: gone, or still there but no longer monitoring.
    const QPointer<HorizontalMouseWheelObserver> observer = bar().wheelObserver();
    EXPECT_TRUE(observer->monitoring());
    wheel(*bar().strip()->viewport(), bar().strip()->viewport()->rect().center(), {}, {0, -360});
    EXPECT_EQ(strip->value(), 0);

    const std::size_t before = sim.inputMonitorCount();
    window().close();
    pump();
    if (observer) {
        EXPECT_FALSE(observer->monitoring());
    }
    EXPECT_LE(sim.inputMonitorCount(), before - 2);  // the tab row's and the card list's
}

// ---- Pull-to-search and the folder swipe over the card list ----

class FolderSwipeTest : public FolderTabBarTest {
public:
    std::vector<Uuid> ids;
    void SetUp() override {
        startOn(2);
        ids = makeFolders({"Отчёты", "Проекты"});
        instance->documents = {sidebarCard(1, OfficeKind::word, "Отчёт за май"),
                               sidebarCard(2, OfficeKind::excel, "Бюджет"),
                               sidebarCard(3, OfficeKind::pdf, "Договор")};
        pump();
    }
    QWidget& listViewport() { return *sidebar().scrollArea()->viewport(); }
    // A two-finger swipe over the list through the panel's window, in four steps, ended.
    void swipeOverList(int distance, bool end = true) {
        const QPoint at = listViewport().rect().center();
        wheel(listViewport(), at, {distance / 4, 0}, {distance * 2, 0}, Qt::ScrollBegin);
        for (int step = 0; step < 3; ++step)
            wheel(listViewport(), at, {distance / 4, 0}, {distance * 2, 0}, Qt::ScrollUpdate);
        if (end) wheel(listViewport(), at, {0, 0}, {0, 0}, Qt::ScrollEnd);
    }
    ScrollSearchObserver& observer() { return *control<ScrollSearchObserver>(sidebar(), "scroll-search-observer"); }
};

TEST_F(FolderSwipeTest, ATrackpadSwipeOverTheListSlidesToTheNextTab) {
    swipeOverList(-80, false);
    // The shared pointer keeps the presentation alive after the router has let go of it, so its
    // final state can still be read below.
    auto preview = std::dynamic_pointer_cast<FolderSwipePresentation>(observer().router().presentation());
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->overlay()->isVisible());
    wheel(listViewport(), listViewport().rect().center(), {0, 0}, {0, 0}, Qt::ScrollEnd);
    // Lifting the fingers only starts the closing slide. The folder is checked after 0.3 seconds
    // of executor time, and by then the presentation also reports cancelled, so that flag does not
    // by itself mean the swipe was abandoned.
    EXPECT_TRUE(preview->settling());
    executor.advance(0.3);
    pump();
    EXPECT_EQ(instance->activeSavedSetID(), ids[0]);
    EXPECT_TRUE(preview->cancelled());
    EXPECT_EQ(observer().router().presentation(), nullptr);
    ASSERT_TRUE(instance->savedSetTabRevealRequest->has_value());
    EXPECT_EQ((*instance->savedSetTabRevealRequest)->folderID, ids[0]);
}

TEST_F(FolderSwipeTest, WithReduceMotionTheTabChangesWhenTheFingersLift) {
    sim.setReduceMotion(true);
    swipeOverList(-80);
    // No preview is built in this mode, so the selection can be checked without advancing the
    // executor.
    EXPECT_EQ(observer().router().presentation(), nullptr);
    EXPECT_EQ(instance->activeSavedSetID(), ids[0]);
    // Option held: the list scrolls and nothing switches.
    const QPoint at = listViewport().rect().center();
    // These events add up to -120, more than the -80 that switched the tab above, so it is the
    // modifier and not a short distance that keeps the folder.
    for (const auto phase : {Qt::ScrollBegin, Qt::ScrollUpdate, Qt::ScrollUpdate, Qt::ScrollEnd})
        wheel(listViewport(), at, {-30, 0}, {-240, 0}, phase, Qt::AltModifier);
    EXPECT_EQ(instance->activeSavedSetID(), ids[0]);
}

TEST_F(FolderSwipeTest, PullingTheListDownAtItsTopRevealsTheSearch) {
    const QPoint at = listViewport().rect().center();
    wheel(listViewport(), at, {0, 20}, {0, 160}, Qt::ScrollBegin);
    // The first 20 points are not enough and the second 20 are, so the pull adds up over the
    // gesture and its threshold lies above 20 and at or below 40.
    EXPECT_FALSE(*instance->searchVisible);
    wheel(listViewport(), at, {0, 20}, {0, 160}, Qt::ScrollUpdate);
    EXPECT_TRUE(*instance->searchVisible);
    wheel(listViewport(), at, {0, 0}, {0, 0}, Qt::ScrollEnd);
    pump();
    // Scrolling up hides the empty field again.
    wheel(listViewport(), at, {}, {0, -120});
    EXPECT_FALSE(*instance->searchVisible);
}

TEST_F(FolderSwipeTest, AnEventWhileASheetIsOpenPassesAndEndsTheSwipe) {
    // The gesture is left open so that a preview exists when the sheet appears. The next wheel
    // event removes it, and the end event after the sheet has closed must not pick the old swipe
    // up again.
    swipeOverList(-40, false);
    ASSERT_NE(observer().router().presentation(), nullptr);
    instance->presentSavedSetEditor(std::nullopt, std::nullopt);
    pump();
    wheel(listViewport(), listViewport().rect().center(), {-10, 0}, {-80, 0}, Qt::ScrollUpdate);
    EXPECT_EQ(observer().router().presentation(), nullptr);
    instance->savedSetEditor = std::nullopt;
    pump();
    wheel(listViewport(), listViewport().rect().center(), {0, 0}, {0, 0}, Qt::ScrollEnd);
    EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);
}

// ---- The preview itself ----

TEST_F(FolderSwipeTest, MidSwipeBothListsShowSideBySide) {
    // From here on the presentation is made directly, without wheel events, so offsets can be set
    // exactly.
    auto preview = FolderSwipePresentation::make(*sidebar().scrollArea(), sidebar(), instance);
    ASSERT_NE(preview, nullptr);
    preview->update(-120);
    ASSERT_EQ(preview->neighbours().size(), 1u);
    // Neighbours are keyed by their distance from the current tab: 1 is the next one, whose list
    // starts where the moved current list ends.
    const QWidget& neighbour = *preview->neighbours().at(1);
    const int width = listViewport().width();
    EXPECT_EQ(preview->current()->x(), -120);
    EXPECT_EQ(neighbour.x(), width - 120);
    EXPECT_EQ(neighbour.size(), listViewport().size());
    screenshot(qtWindow(), "Sidebar", "folder-swipe-mid");

    // Clicks land on the overlay, not on the cards under it.
    testing::clickThroughWindow(*preview->overlay(), QPoint(30, 30));
    EXPECT_TRUE(instance->selectedCardKeys->empty());
    EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);

    // update() takes the whole offset since the start, not a step, and the list stops at one full
    // width however far the swipe goes. Returning to 0 keeps the neighbour that was already made.
    preview->update(-900);
    EXPECT_EQ(preview->current()->x(), -width);
    preview->update(0);  // rightwards from «Все»: damped, no neighbour before it
    EXPECT_EQ(preview->current()->x(), 0);
    EXPECT_EQ(preview->neighbours().size(), 1u);
}

TEST_F(FolderSwipeTest, OnTheFirstTabARightwardSwipeIsDampedAndSpringsBack) {
    auto preview = FolderSwipePresentation::make(*sidebar().scrollArea(), sidebar(), instance);
    ASSERT_NE(preview, nullptr);
    preview->update(50);
    // There is no tab to the left, so movement is damped and capped: 50 points move the list by 9.
    // At the same rate 500 would give 90, but it stops at 28.
    EXPECT_EQ(preview->current()->x(), 9);
    preview->update(500);
    EXPECT_EQ(preview->current()->x(), 28);
    EXPECT_TRUE(preview->neighbours().empty());
    bool completed = false;
    // The callback must run even though there is nothing to switch to, since it is how the caller
    // learns that the spring back has ended.
    preview->finish(FolderSwipeGesture::Direction::previous, [&] { completed = true; });
    settle();  // Qt starts its animation timer on a later turn of its own
    executor.advance(0.3);
    pump();
    EXPECT_TRUE(completed);
    EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);
    EXPECT_TRUE(preview->cancelled());
}

TEST_F(FolderSwipeTest, AChangeOfThePanelMidSwipeRemovesThePreviewAndSwitchesNothing) {
    // Each entry changes one thing a preview depends on. The entries run in order against the same
    // panel, and the folder made by the library case stays for those after it, while the other
    // changes are undone at the end of the loop.
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"typing", [&] { instance->setSearchQuery("Отч"); }},
        {"columns", [&] { instance->columnCount = 2; }},
        {"the library", [&] { folderOf({}, {}, "Новая"); }},
        {"an operation", [&] { instance->collectingWindows = true; }},
        {"hiding the panel", [&] { qtWindow().hide(); }},
        {"a width drag", [&] { instance->resizingPanel = true; }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto preview = FolderSwipePresentation::make(*sidebar().scrollArea(), sidebar(), instance);
        ASSERT_NE(preview, nullptr);
        const QPointer<QWidget> overlay = preview->overlay();
        preview->update(-30);
        each.change();
        pump();
        // The change has to take effect before this second update, which must leave the
        // presentation cancelled. Finishing it then calls back at once, before any executor time
        // passes, and selects nothing.
        preview->update(-70);
        EXPECT_TRUE(preview->cancelled());
        bool completed = false;
        preview->finish(FolderSwipeGesture::Direction::next, [&] { completed = true; });
        EXPECT_TRUE(completed);
        executor.advance(0.3);
        pump();
        EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);
        // A cancelled overlay may be deleted or only hidden, and the QPointer makes both cases
        // testable.
        EXPECT_TRUE(!overlay || overlay->isHidden());
        // Put the panel back for the next case.
        instance->setSearchQuery("");
        instance->columnCount = 1;
        instance->collectingWindows = false;
        instance->resizingPanel = false;
        qtWindow().show();
        pump();
    }
}

TEST_F(FolderSwipeTest, ReduceMotionAtTheEndMakesTheSlideInstantAndANewSwipeCompletesASlideAtOnce) {
    auto preview = FolderSwipePresentation::make(*sidebar().scrollArea(), sidebar(), instance);
    preview->update(-80);
    sim.setReduceMotion(true);
    preview->finish(FolderSwipeGesture::Direction::next, [] {});
    // Reduce motion was turned on after the preview had been made, so the setting is read again at
    // finish(): the list is at its end position immediately, while the selection follows once the
    // executor has run.
    EXPECT_EQ(preview->current()->x(), -listViewport().width());
    executor.runUntilIdle();
    pump();
    EXPECT_EQ(instance->activeSavedSetID(), ids[0]);

    sim.setReduceMotion(false);
    auto second = FolderSwipePresentation::make(*sidebar().scrollArea(), sidebar(), instance);
    second->update(-80);
    second->finish(FolderSwipeGesture::Direction::next, [] {});
    // The second swipe starts from ids[0], so its next tab is ids[1]. The folder changes inside
    // this call, with neither pump() nor executor time in between.
    second->completeImmediately();
    EXPECT_EQ(instance->activeSavedSetID(), ids[1]);
    EXPECT_TRUE(second->cancelled());
}

TEST_F(FolderSwipeTest, AnEmptyListAreaMakesNoPreview) {
    // With no height there is no list to picture, and make() answers with null, which callers have
    // to check for.
    sidebar().scrollArea()->setFixedHeight(0);
    pump();
    EXPECT_EQ(FolderSwipePresentation::make(*sidebar().scrollArea(), sidebar(), instance), nullptr);
}

}  // namespace
}  // namespace zorlan::ui
