/*
 * Tests recording a key for a strip command, from the click on its button to the stored override.
 * The fixture starts a strip on a simulated Mac and puts the editor in a shown window, and type()
 * sends keys to that window. A recording adds one input monitor, so comparing the monitor count
 * with `baseMonitors` tells whether one is running. The tests follow each way a recording can end:
 * a key refused, a key taken, Escape, the window closed or destroyed.
 */
#include "ZorlanUI/Settings/StripShortcutEditor.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>
#include <string>

#include "Support/ViewTestKit.hpp"
#include "ZorlanTests/Modes/ModeCoordinatorWorld.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/InputEventFilter.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::accessibleName;
using zorlan::testing::click;
using zorlan::testing::control;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

// A strip on desktop 101 and the editor in one of the program's own windows, so keys typed into it reach the
// platform's local monitors through the kit's input filter as the Mac's key codes.
class StripShortcutEditorTest : public ModeCoordinatorWorld {
public:
    std::unique_ptr<QWidget> window;
    // Owned by `window` as its child, so it must not be used once `window` is reset.
    StripShortcutEditor* editor = nullptr;
    std::size_t baseMonitors = 0;

    StripShortcutEditorTest() {
        // The window and its home have to be in place before started(), so that the coordinator
        // finds a strip to run on desktop 101.
        addWindow(7, {100, 100, 500, 500}, 101);
        storeHomes({key(1, 101)});
        started();
        settle(0.5);
        EXPECT_TRUE(*coordinator->stripRunning);
        // Counted once the strip runs and before the editor exists: monitors of the running
        // program are part of the base, and one added by an idle editor would show as a
        // difference.
        baseMonitors = sim.inputMonitorCount();

        installInputEventFilter();
        window = std::make_unique<QWidget>();
        // Ties the Qt window to a window number that the simulated Mac knows as the program's own.
        window->setProperty(ownWindowNumberProperty, sim.ownWindows().create({}));
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(20, 20, 20, 20);
        editor = new StripShortcutEditor(coordinator, window.get());
        layout->addWidget(editor);
        window->setFixedWidth(520);
        window->show();
        // windowHandle(), which type() needs, exists once the window has been shown.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        zorlan::testing::settle();
    }
    // Takes the editor down while the coordinator and the simulated Mac of the base class still
    // exist.
    ~StripShortcutEditorTest() override { window.reset(); }

    QPushButton& button(const StripKeyCommand& command) {
        return *control<QPushButton>(*editor, QString::fromStdString("strip-shortcut-edit-" + command.id()));
    }
    QWidget& row(const StripKeyCommand& command) {
        return *control<QWidget>(*editor, QString::fromStdString("strip-shortcut-" + command.id()));
    }
    // The row's chord: its second label.
    QLabel& chord(const StripKeyCommand& command) { return *row(command).findChildren<QLabel*>().at(1); }
    QLabel& message() { return *control<QLabel>(*editor, "strip-shortcut-message"); }
    QPushButton& reset() { return *control<QPushButton>(*editor, "strip-shortcut-reset"); }
    // Sends the key to the native window's handle and not to the editor widget, so that it passes
    // through the input filter before a widget can have it.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), key, modifiers);
        zorlan::testing::settle();
    }
};

TEST_F(StripShortcutEditorTest, RecordingARefusedKeyAndAFreeOneAsTheUserSeesThem) {
    const auto focusLeft = StripKeyCommand::focus(-1);
    EXPECT_EQ(chord(focusLeft).text(), "⌃⌥⌘ ←");
    // The colour tells the two kinds of chord apart: secondary for a built-in one, primary once
    // the user has replaced it, as checked further down.
    EXPECT_EQ(chord(focusLeft).palette().color(QPalette::WindowText), colour(ColourRole::secondary));
    EXPECT_FALSE(reset().isEnabled());
    EXPECT_FALSE(message().isVisibleTo(editor));

    click(button(focusLeft));
    EXPECT_EQ(chord(focusLeft).text(), "Нажмите клавишу…");
    EXPECT_EQ(button(focusLeft).text(), "Отмена");
    EXPECT_EQ(sim.inputMonitorCount(), baseMonitors + 1);
    screenshot(*window, "StripShortcutEditor", "recording");

    // A refusal ends the recording as well: the old chord and the button's text return and the
    // monitor goes, so another try needs another click.
    type(Qt::Key_T, Qt::ShiftModifier);  // the key of "Стек ↔ вкладки"
    EXPECT_EQ(message().text(), "⇧ T уже занято другой командой. Выберите другую клавишу.");
    EXPECT_TRUE(message().isVisibleTo(editor));
    EXPECT_EQ(message().palette().color(QPalette::WindowText), systemColour(SystemColor::orange));
    EXPECT_EQ(chord(focusLeft).text(), "⌃⌥⌘ ←");
    EXPECT_EQ(button(focusLeft).text(), "Изменить");
    EXPECT_EQ(sim.inputMonitorCount(), baseMonitors);
    screenshot(*window, "StripShortcutEditor", "conflict");

    click(button(focusLeft));
    EXPECT_FALSE(message().isVisibleTo(editor)) << "a new recording clears the message";
    type(Qt::Key_G, Qt::MetaModifier | Qt::AltModifier);  // ⌘⌥G records plain G
    // The modifiers shown are those of the desktop's set and not the ones held while typing; what
    // is recorded is the key G.
    EXPECT_EQ(chord(focusLeft).text(), "⌃⌥⌘ G");
    EXPECT_EQ(chord(focusLeft).palette().color(QPalette::WindowText), colour(ColourRole::primary));
    EXPECT_EQ(accessibleName(row(focusLeft)), "Окно слева, ⌃⌥⌘ G");
    EXPECT_TRUE(reset().isEnabled());
    screenshot(*window, "StripShortcutEditor", "overridden");

    click(reset());
    EXPECT_EQ(chord(focusLeft).text(), "⌃⌥⌘ ←");
    EXPECT_FALSE(reset().isEnabled());
    // The reset removes the override itself and does not store the built-in key as a new one.
    EXPECT_TRUE(coordinator->keyBindings->overrides().empty());
}

TEST_F(StripShortcutEditorTest, EscapeEndsRecordingAndTheKeyNeverReachesTheWindow) {
    click(button(StripKeyCommand::last()));
    type(Qt::Key_Escape);
    // Escape is not recorded as a key: the command keeps its built-in chord and no message
    // appears.
    EXPECT_EQ(chord(StripKeyCommand::last()).text(), "⌃⌥⌘ fn →");
    EXPECT_FALSE(message().isVisibleTo(editor));
    EXPECT_EQ(sim.inputMonitorCount(), baseMonitors);
}

TEST_F(StripShortcutEditorTest, ClosingTheSettingsWhileRecordingRemovesTheMonitor) {
    click(button(StripKeyCommand::centre()));
    ASSERT_EQ(sim.inputMonitorCount(), baseMonitors + 1);
    // Closing hides the window but does not destroy it, so the editor has to end its recording
    // without being deleted.
    window->close();
    settle();
    EXPECT_EQ(sim.inputMonitorCount(), baseMonitors);
    mac::InputEvent key;
    key.type = mac::InputEventType::keyDown;
    key.keyCode = 5;  // G
    // The key goes straight to the monitors, since the window is closed. A returned event means
    // that no monitor kept it for itself.
    EXPECT_TRUE(sim.inputMonitors().dispatchToOwnWindow(key).has_value()) << "later keys are not taken";
    EXPECT_TRUE(coordinator->keyBindings->overrides().empty());

    // The same editor must be able to record again after being closed and shown, which also sets
    // up the second case, destruction during a recording.
    window->show();
    settle();
    click(button(StripKeyCommand::centre()));
    ASSERT_EQ(sim.inputMonitorCount(), baseMonitors + 1);
    window.reset();  // the editor goes with its window
    // No settle() comes before this check: the monitor has to be gone as soon as the editor is
    // destroyed.
    EXPECT_EQ(sim.inputMonitorCount(), baseMonitors);
}

TEST_F(StripShortcutEditorTest, AControlCommandDesktopAndACommandWithoutAChord) {
    // The modifier set is changed on the coordinator, and the editor is expected to follow without
    // being rebuilt by the test.
    coordinator->setNavigationShortcut(StripNavigationShortcut::controlCommand);
    settle();
    for (const auto& command : StripKeyCommand::bindable())
        EXPECT_TRUE(chord(command).text().startsWith("⌃⌘ ")) << command.id();
    // Every built-in command has a key; a sheet row without one shows the dash.
    auto sheet = editor->model().sheet();
    // Row 4 has to be the row of StripKeyCommand::first(), which is checked below; if the order of
    // the commands changes, this index changes with it.
    sheet.rows[4].chord = StripShortcutEditorModel::chordText(StripNavigationShortcut::controlCommand, std::nullopt);
    // Draws the altered copy directly, so the model and the stored bindings keep their keys.
    editor->render(sheet);
    EXPECT_EQ(chord(StripKeyCommand::first()).text(), "⌃⌘ —");
    screenshot(*window, "StripShortcutEditor", "no-chord");
}

}  // namespace
}  // namespace zorlan::ui
