/*
 * Checks a sheet as the simulated platform sees it: its level, frame, visibility and hold on the
 * keyboard, next to the window it hangs from. The fixture puts a floating window in front and
 * begins a sheet on it, so a test starts with the sheet already up. Tests then move, minimise or
 * press the window, or answer the sheet, and call settle() before they compare the platform's
 * records with the widgets.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

#include "OwnWindowWorld.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/PanelAlertSheet.hpp"

namespace zorlan::ui {
namespace {

// A floating window of the program with a button on it, key and in front, and a sheet asked for on it.
class PanelSheetTest : public OwnWindowWorld {
public:
    QWidget window;
    QPushButton* button = nullptr;
    // Counts the clicks that reach the window's button, which shows whether input got past the
    // sheet.
    int pressed = 0;
    // Declared after window, so the wrapper is destroyed before the widget it refers to.
    std::unique_ptr<OwnWindow> own;
    // Empty until a completion runs; a later sheet's answer replaces an earlier one.
    std::optional<PanelAlertAnswer> answer;
    QPointer<QDialog> sheet;

    PanelSheetTest() {
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        button = new QPushButton("Кнопка", &window);
        button->setGeometry(10, 100, 100, 24);
        QObject::connect(button, &QPushButton::clicked, [this] { ++pressed; });
        mac::OwnWindowStyle style;
        style.level = mac::kFloatingWindowLevel;
        style.frame = {100, 100, 320, 600};
        own = std::make_unique<OwnWindow>(window, style);
        own->makeKeyAndOrderFront();
        PanelAlert alert;
        alert.messageText = "Закрыть группу «Word» без сохранения?";
        alert.buttons = {"Отмена", "Закрыть без сохранения"};
        // Escape answers the first button, so a test can dismiss this sheet with one key and
        // expect 1000.
        alert.buttonKeys = {PanelAlert::Key::escape, PanelAlert::Key::none};
        sheet = PanelAlertSheet::begin(&window, alert, [this](PanelAlertAnswer given) { answer = given; });
        settle();
    }

    ~PanelSheetTest() override {
        // Once a test has dismissed the sheet the pointer is null, and deleting null does nothing.
        // The settle() then lets a delayed answer arrive before the members it writes to are
        // destroyed.
        delete sheet.data();  // a sheet still up answers now, while the fixture is there to hear it
        settle();
    }

    mac::OwnWindows& platform() { return sim.ownWindows(); }
    // Gives 0 when the sheet is gone and also when the property was never set, so a test that
    // needs a real window checks for 0 first.
    std::uint32_t sheetNumber() { return sheet ? sheet->property("zorlanWindowNumber").toUInt() : 0; }
    // Platform frames have y growing upward, so equal maxY means a shared top edge. Half a point
    // is allowed between the middles for widths that do not divide evenly.
    void expectHanging() {
        const mac::Rect frame = platform().frame(sheetNumber());
        const mac::Rect under = platform().frame(own->number());
        EXPECT_EQ(frame.maxY(), under.maxY()) << frame << " on " << under;
        EXPECT_NEAR(frame.midX(), under.midX(), 0.5) << frame << " on " << under;
    }
};

TEST_F(PanelSheetTest, TheSheetIsAKeyWindowHangingFromItsWindowAndFollowingIt) {
    ASSERT_NE(sheetNumber(), 0u);
    expectHanging();
    EXPECT_EQ(sim.window(sheetNumber()).layer, mac::kFloatingWindowLevel) << "at its window's level";
    EXPECT_TRUE(platform().isKey(sheetNumber()));
    const mac::Rect listed = listedFrame(sheetNumber());
    EXPECT_EQ(sheet->geometry(), QRect(int(listed.x), int(listed.y), int(listed.width), int(listed.height)))
        << "the widget stands where the window list has it";

    // The top stays at 200 + 500 = 700, as it was at 100 + 600, while the middle moves from 260 to
    // 580. The sheet has to follow sideways and keep its height.
    own->setFrame({400, 200, 360, 500});
    settle();
    expectHanging();

    // It goes with its window into the Dock and comes back with it, taking the keyboard again.
    own->miniaturize();
    settle();
    EXPECT_FALSE(platform().isVisible(sheetNumber()));
    own->deminiaturize();
    settle();
    EXPECT_TRUE(platform().isVisible(sheetNumber()));
    EXPECT_TRUE(platform().isKey(sheetNumber()));
    expectHanging();
}

TEST_F(PanelSheetTest, ItsWindowTakesNoPressWhileTheSheetIsUpAndHasTheKeyboardAgainAfterIt) {
    // Asks for the keyboard on behalf of the window below, which must pass it on while the sheet
    // is up.
    own->makeKeyAndOrderFront();
    settle();
    EXPECT_TRUE(platform().isKey(sheetNumber())) << "the window hands the keyboard to its sheet";

    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    settle();
    EXPECT_EQ(pressed, 0);
    EXPECT_TRUE(platform().isKey(sheetNumber()));

    // Saved now because sheetNumber() gives 0 after the sheet is deleted, and the platform is
    // still to be asked about the old number.
    const std::uint32_t number = sheetNumber();
    QTest::keyClick(sheet, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_EQ(answer, (PanelAlertAnswer{1000, ""}));
    EXPECT_FALSE(sheet);
    EXPECT_FALSE(platform().exists(number));
    EXPECT_TRUE(platform().isKey(own->number()));
    // The same click now counts, so the zero above was the sheet's doing and not a click that
    // missed.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

TEST_F(PanelSheetTest, OnANarrowWindowTheSheetIsMadeNoWiderThanIt) {
    QTest::keyClick(sheet, Qt::Key_Escape);  // the first sheet answered
    settle();
    // Only 200 wide from x = 100, so the sheet must lie between 100 and 300, the limits checked
    // below.
    own->setFrame({100, 100, 200, 600});
    PanelAlert alert;
    alert.style = PanelAlert::Style::informational;
    alert.messageText = "Новая группа";
    alert.informativeText = "Группы объединяют карточки внутри всех папок Zorlan.";
    alert.buttons = {"Сохранить", "Отмена"};
    alert.textField = PanelAlert::TextField{"", "Например, Браузеры"};
    // Stored in the same member, so the fixture's destructor takes down this sheet too.
    sheet = PanelAlertSheet::begin(&window, alert, [this](PanelAlertAnswer given) { answer = given; });
    settle();
    const mac::Rect frame = platform().frame(sheetNumber());
    EXPECT_GE(frame.x, 100);
    EXPECT_LE(frame.maxX(), 300);
    expectHanging();
    auto* field = zorlan::testing::control<QLineEdit>(*sheet, "alert-text-field");
    // The field's right edge in the sheet's coordinates; a field that kept a width meant for wider
    // windows would stick out.
    EXPECT_LE(field->mapTo(sheet, QPoint(field->width(), 0)).x(), sheet->width()) << "the field stands inside";
    zorlan::testing::screenshot(*sheet, "PanelSheet", "narrow-window");
}

}  // namespace
}  // namespace zorlan::ui
