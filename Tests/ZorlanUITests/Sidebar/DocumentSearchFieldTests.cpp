/*
 * Tests the side panel's search field by calling its update with fresh inputs, as a host would,
 * and recording the callbacks it makes. Typed text comes out through setQuery into the fixture's
 * query, and goes back in at the next update. A focus request is a counter whose new value is
 * acted on in a later turn, so a test calls update, then runTurn, and then looks at the focus.
 * Hiding, Escape and Enter are checked by the order of the recorded callbacks.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <vector>

#include "SidebarTestWorld.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Sidebar/DocumentSearchField.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::settle;

// A field in a window of its own, wired as the side panel wires it but to a record of what it was told.
class DocumentSearchFieldTest : public ::testing::Test {
public:
    // Holds the work put off to a later turn until runTurn runs it. Declared before the window, so
    // it is there before the field is built and still there when the window deletes it.
    ManualExecutor executor;
    QWidget window;
    // A second place for the focus, so that a test can start with it outside the field. The window
    // owns both children and deletes them.
    QLineEdit* before = new QLineEdit(&window);
    DocumentSearchField* field = new DocumentSearchField(&window);
    std::string query;
    // The texts passed to setQuery, in order. An update from outside must add nothing here.
    std::vector<std::string> writes;
    // The other callbacks by short names, in the order they came, so a test can check the order as
    // well as the calls.
    std::vector<std::string> heard;
    int focusIns = 0;

    DocumentSearchFieldTest() {
        before->setObjectName("before");
        before->setGeometry(0, 0, 200, 24);
        field->setGeometry(0, 30, 200, 24);
        window.resize(200, 60);
        window.show();
        window.activateWindow();
        // A widget has the focus just while its window is the active one, so without this the
        // hasFocus checks could not pass.
        QApplication::setActiveWindow(&window);
        settle();
    }

    // Stands for one pass of the host. The setQuery callback stores the text but does not call
    // update again, so a test that changes query itself has to call this for the field to see it.
    void update(int focusRequest, bool presented) {
        field->update(DocumentSearchFieldInputs{
            .query = query,
            .setQuery =
                [this](std::string text) {
                    writes.push_back(text);
                    query = text;
                },
            .focusRequest = focusRequest,
            .presented = presented,
            .submit = [this] { heard.push_back("submit"); },
            .editingChanged = [this](bool editing) { heard.push_back(editing ? "editing" : "ended"); },
            .dismiss = [this] { heard.push_back("dismiss"); },
            .bringForward = [this] { heard.push_back("forward"); },
        });
        zorlan::testing::settleEvents();  // the focus waits for a turn the test runs (runTurn)
    }
    CardSearchControl& control() { return *field->control(); }
    // Runs the waiting work first and then lets the events it caused, such as a change of focus,
    // be delivered.
    void runTurn() {
        executor.runUntilIdle();
        settle();
    }
};

TEST_F(DocumentSearchFieldTest, TheFieldIsACapsuleWithAMagnifierAndAClearButtonWhileItHoldsText) {
    update(0, true);
    const QImage empty = zorlan::testing::screenshot(*field, "sidebar", "search-field-empty");
    const int h = empty.height();
    const QColor outside = empty.pixelColor(0, 0);  // beyond the rounded end
    EXPECT_EQ(outside, window.palette().color(QPalette::Window));
    EXPECT_NE(empty.pixelColor(empty.width() / 2, 0), outside);  // the capsule's edge along its top
    // The magnifier's ring, left of the text.
    int darkest = 255;
    // Searches a box of 12 by 12 pixels, centred on the field's height, for its darkest pixel.
    // With a height of 24 that is rows 6 to 17.
    for (int x = 6; x < 18; ++x)
        for (int y = h / 2 - 6; y < h / 2 + 6; ++y) darkest = std::min(darkest, empty.pixelColor(x, y).lightness());
    EXPECT_LT(darkest, outside.lightness() - 60);
    EXPECT_FALSE(control().clearButtonShown());

    query = "отчёт";
    update(0, true);
    // The clear button is there as soon as the text is: a dark disc at the field's end, on the picture taken at once.
    const QImage typed = zorlan::testing::screenshot(*field, "sidebar", "search-field-with-text");
    ASSERT_TRUE(control().clearButtonShown());
    // The rectangle is in the control's coordinates; adding the control's position gives the
    // field's, which the picture uses.
    const QRectF button = control().clearButtonRect().translated(control().pos());
    EXPECT_GT(button.left(), control().width() / 2);
    // Pixels per point: a picture 400 wide of a field 200 wide gives 2.
    const double scale = typed.width() / static_cast<double>(field->width());
    // Samples near the lower rim of the disc and not at its centre: for a button 14 high, 5.6
    // below the middle.
    const QPointF ring = (button.center() + QPointF(0, button.height() * 0.4)) * scale;
    EXPECT_LT(typed.pixelColor(ring.toPoint()).lightness(), outside.lightness() - 60) << "the disc is drawn";
    // With a control 200 wide and a right margin of 20 the text ends at 180, so the button may
    // start no further left than that.
    EXPECT_LE(control().width() - control().textMargins().right(), control().clearButtonRect().left())
        << "the text stops before it";
    QTest::mouseClick(&control(), Qt::LeftButton, {}, control().clearButtonRect().center().toPoint());
    settle();
    EXPECT_EQ(query, "");
    EXPECT_TRUE(control().text().isEmpty());
    EXPECT_FALSE(control().clearButtonShown());
}

TEST_F(DocumentSearchFieldTest, EveryKeystrokeWritesTheQueryAndAQuerySetOutsideOnlyChangesTheText) {
    update(0, true);
    EXPECT_EQ(control().placeholderText().toStdString(), "Поиск документов");
    EXPECT_EQ(control().font().pixelSize(), 11);
    EXPECT_EQ(control().objectName(), "document-search");
    control().setFocus();
    QTest::keyClicks(&control(), "ab");
    EXPECT_EQ(writes, (std::vector<std::string>{"a", "ab"}));

    query = "";
    update(0, true);
    EXPECT_TRUE(control().text().isEmpty());
    // Still the two writes from typing: text that came in from outside is not reported back as if
    // the user had typed it.
    EXPECT_EQ(writes.size(), 2u);
}

TEST_F(DocumentSearchFieldTest, EachNewPositiveRequestTakesFocusOnceOnALaterTurnWhilePresented) {
    update(0, true);
    runTurn();
    EXPECT_FALSE(control().hasFocus());

    // The request counts as seen although the field is hidden, so showing it later with the same
    // value does not take the focus by surprise.
    update(1, false);  // hidden: consumed without focus
    runTurn();
    EXPECT_FALSE(control().hasFocus());
    update(1, true);  // the same value again: nothing
    runTurn();
    EXPECT_FALSE(control().hasFocus());

    query = "отчёт";
    update(2, true);
    EXPECT_FALSE(control().hasFocus());  // not in the same turn
    runTurn();
    EXPECT_TRUE(control().hasFocus());
    // Taking the focus selects the old query, so the next key typed replaces it.
    EXPECT_EQ(control().selectedText().toStdString(), "отчёт");
}

TEST_F(DocumentSearchFieldTest, OfTwoQuickRequestsOnlyTheLaterFocuses) {
    update(0, true);
    before->setFocus();
    settle();
    // Drops whatever moving the focus to the other field caused, so that what is left comes from
    // the two requests.
    heard.clear();
    update(1, true);
    update(2, true);
    runTurn();
    EXPECT_TRUE(control().hasFocus());
    EXPECT_EQ(heard, std::vector<std::string>{"editing"});
}

TEST_F(DocumentSearchFieldTest, AFieldMadeWithTheCounterAboveZeroFocusesAfterItsFirstUpdate) {
    // The first value is measured against zero, so 5 is a new request even though no smaller one
    // came before it.
    update(5, true);
    runTurn();
    EXPECT_TRUE(control().hasFocus());
}

TEST_F(DocumentSearchFieldTest, EscapeDismissesEmptiesAndEndsEditingWhileEnterOnlySubmits) {
    query = "отчёт";
    update(1, true);
    runTurn();
    heard.clear();

    QTest::keyClick(&control(), Qt::Key_Return);
    EXPECT_EQ(heard, std::vector<std::string>{"submit"});
    EXPECT_EQ(control().text().toStdString(), "отчёт");
    EXPECT_TRUE(control().hasFocus());

    heard.clear();
    QTest::keyClick(&control(), Qt::Key_Escape);
    // The text is empty even though the host has not cleared the query yet.
    EXPECT_EQ(heard, (std::vector<std::string>{"dismiss", "ended"}));
    EXPECT_TRUE(control().text().isEmpty());
    EXPECT_FALSE(control().hasFocus());
    // Escape empties the text without going through setQuery. The query here still holds the old
    // word; clearing it is left to the host's dismiss callback.
    EXPECT_TRUE(writes.empty());
}

TEST_F(DocumentSearchFieldTest, HidingTheFieldWhileEditingEndsEditingAndAHiddenFieldTakesNoFocus) {
    update(1, true);
    runTurn();
    ASSERT_TRUE(control().hasFocus());
    heard.clear();
    // The request number stays at 1, so hiding is the one change here, and "ended" is heard
    // without running a turn.
    update(1, false);
    EXPECT_EQ(heard, std::vector<std::string>{"ended"});
    EXPECT_FALSE(control().isVisible());

    before->setFocus();
    // Tab would move on from the other field to the search field, were it not hidden.
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_FALSE(control().hasFocus());
    control().setFocus();
    EXPECT_FALSE(control().hasFocus());
}

}  // namespace
}  // namespace zorlan::ui
