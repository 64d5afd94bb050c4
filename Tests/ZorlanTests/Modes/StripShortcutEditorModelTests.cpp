/*
 * Checks the editor for the strip's key bindings in two layers. The sheet tests turn a modifier
 * set, bindings, the row being recorded and a message into display rows, with no editor involved.
 * The model tests put an editor over a running coordinator: pressing a row's button installs an
 * input monitor, and the next key ends as a stored override, a removed one, a message or nothing,
 * after which the monitor is gone. The bindings live in the coordinator, so the tests read them
 * there and compare monitor counts with the one taken when the editor was made.
 */
#include "Zorlan/Modes/StripShortcutEditorModel.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "MacPlatform/InputMonitors.hpp"
#include "MacPlatform/KeyCodes.hpp"
#include "MacPlatform/KeyboardLayout.hpp"
#include "MacPlatform/System.hpp"
#include "ModeCoordinatorWorld.hpp"
#include "Zorlan/Modes/StripKeyLabels.hpp"

namespace zorlan {
namespace {

using ShortcutEditorModel = StripShortcutEditorModel;

// Follows the key's text directly, hence the leading space: a refused plain T reads "T уже
// занято…" and with Shift "⇧ T уже занято…".
const std::string shortcutEditorTakenSuffix = " уже занято другой командой. Выберите другую клавишу.";

// Keeps the order of the rows, so comparing the result with the bindable commands checks their
// sequence as well as their presence.
std::vector<std::string> shortcutEditorRowIds(const ShortcutEditorModel::Sheet& sheet) {
    std::vector<std::string> ids;
    for (const auto& row : sheet.rows) ids.push_back(row.command.id());
    return ids;
}

// The returned reference points into the sheet, which must therefore outlive it. A missing row
// throws, and gtest reports that as a failure of the running test with the command's id in it.
const ShortcutEditorModel::Row& shortcutEditorRow(const ShortcutEditorModel::Sheet& sheet,
                                                  const StripKeyCommand& command) {
    for (const auto& row : sheet.rows)
        if (row.command == command) return row;
    throw std::logic_error("no row for " + command.id());
}

TEST(StripShortcutEditorSheet, EveryBindableCommandInOrderWithTheDesktopsModifiers) {
    const auto sheet =
        ShortcutEditorModel::sheet(StripNavigationShortcut::controlCommand, StripKeyBindings(), std::nullopt, "");
    std::vector<std::string> bindable;
    for (const auto& command : StripKeyCommand::bindable()) bindable.push_back(command.id());
    // A fixed number, because the comparison below would also pass if both lists had lost the same
    // commands or were empty.
    ASSERT_EQ(sheet.rows.size(), 36u);
    EXPECT_EQ(shortcutEditorRowIds(sheet), bindable);
    EXPECT_EQ(sheet.heading, "Свои сочетания");
    EXPECT_EQ(sheet.hint,
              "Нажмите «Изменить» и затем клавишу (можно с ⇧). Она будет работать вместе с ⌃⌘. Esc — отмена.");
    // The desktop's modifiers come first, followed by a space and the key. The second check
    // catches a chord that repeats Control after that prefix.
    for (const auto& row : sheet.rows) {
        EXPECT_TRUE(row.chord.starts_with("⌃⌘ ")) << row.chord;
        EXPECT_FALSE(row.chord.starts_with("⌃⌘ ⌃")) << row.chord;
        EXPECT_FALSE(row.overridden);
        EXPECT_EQ(row.button, "Изменить");
        EXPECT_EQ(row.identifier, "strip-shortcut-" + row.command.id());
    }
    EXPECT_EQ(sheet.resetTitle, "Вернуть стандартные");
    EXPECT_FALSE(sheet.resetEnabled) << "nothing to reset without an override";

    // Jump positions count from zero while titles and keys count from one, so jump(8) is "Окно 9"
    // on key 9. For focus and moveColumn the sign gives the direction: -1 is left and 1 is right.
    const struct {
        StripKeyCommand command;
        const char* title;
        const char* chord;
    } cases[] = {
        {StripKeyCommand::focus(-1), "Окно слева", "⌃⌘ ←"},
        {StripKeyCommand::moveColumn(1), "Колонку вправо", "⌃⌘ ⇧ →"},
        {StripKeyCommand::jump(8), "Окно 9", "⌃⌘ 9"},
        {StripKeyCommand::toggleTabs(), "Стек ↔ вкладки", "⌃⌘ ⇧ T"},
        {StripKeyCommand::fullWidth(), "Весь экран / прежняя ширина", "⌃⌘ Return"},
        {StripKeyCommand::first(), "Первое окно", "⌃⌘ fn ←"},
    };
    for (const auto& c : cases) {
        const auto& row = shortcutEditorRow(sheet, c.command);
        EXPECT_EQ(row.title, c.title);
        EXPECT_EQ(row.chord, c.chord);
    }
}

TEST(StripShortcutEditorSheet, AnOverrideARecordingRowAndTheMessageShowAsTheyAre) {
    // Overrides are keyed by command id. The flag beside the key code is Shift, the one modifier a
    // chord stores itself; Control, Option and Command come from the desktop's set, which is how G
    // with true turns into "⌃⌥⌘ ⇧ G".
    const StripKeyBindings bindings({{StripKeyCommand::centre().id(), StripKeyChord{mac::kVK_ANSI_G, true}}});
    const auto sheet = ShortcutEditorModel::sheet(StripNavigationShortcut::controlOptionCommand, bindings,
                                                  StripKeyCommand::last(), "Сообщение");
    const auto& centre = shortcutEditorRow(sheet, StripKeyCommand::centre());
    EXPECT_TRUE(centre.overridden);
    EXPECT_EQ(centre.chord, "⌃⌥⌘ ⇧ G");
    // While a row records, its chord gives way to the prompt and its button turns into the way to
    // cancel.
    const auto& recording = shortcutEditorRow(sheet, StripKeyCommand::last());
    EXPECT_TRUE(recording.recording);
    EXPECT_EQ(recording.chord, "Нажмите клавишу…");
    EXPECT_EQ(recording.button, "Отмена");
    // Checks the flag on all rows, so an override that also marked a neighbouring command would
    // fail here.
    for (const auto& row : sheet.rows) EXPECT_EQ(row.overridden, row.command == StripKeyCommand::centre());
    EXPECT_EQ(sheet.message, "Сообщение");
    EXPECT_TRUE(sheet.resetEnabled);
}

TEST(StripShortcutEditorSheet, ChordAndKeyTexts) {
    mac::SimulatedMac sim;
    // The test switches the keyboard layout of the current system further down, so a simulated one
    // stands in for it. It is declared before this guard and thus outlives the installation.
    mac::ScopedSystem installed{sim};
    // A command without a key shows a dash after the modifiers. A key that has no label shows its
    // code instead, so F13 with code 105 becomes "#105".
    const struct {
        StripNavigationShortcut shortcut;
        std::optional<StripKeyChord> chord;
        const char* text;
    } cases[] = {
        {StripNavigationShortcut::controlOptionCommand, std::nullopt, "⌃⌥⌘ —"},
        {StripNavigationShortcut::controlCommand, std::nullopt, "⌃⌘ —"},
        {StripNavigationShortcut::controlCommand, StripKeyChord{mac::kVK_Space, false}, "⌃⌘ Пробел"},
        {StripNavigationShortcut::controlCommand, StripKeyChord{mac::kVK_ANSI_LeftBracket, true}, "⌃⌘ ⇧ ["},
        {StripNavigationShortcut::controlCommand, StripKeyChord{mac::kVK_F13, false}, "⌃⌘ #105"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortcutEditorModel::chordText(c.shortcut, c.chord), c.text);
    EXPECT_EQ(ShortcutEditorModel::keyText({mac::kVK_ANSI_T, true}), "⇧ T");
    // The same physical key now gives another letter: the expected "Е" is the Cyrillic one, not
    // the Latin E that looks like it.
    mac::System::current().keyboardLayout().select(mac::KeyboardLayout::Kind::russian);
    EXPECT_EQ(ShortcutEditorModel::keyText({mac::kVK_ANSI_T, false}), "Е") << "keys follow the current layout";
}

// A strip on desktop 101 and an editor over its coordinator; keys go to the program's own windows as the kit's
// input filter hands them over.
class StripShortcutEditorModelTest : public ModeCoordinatorWorld {
public:
    // Held by pointer because it can only be made once the coordinator runs, and because one test
    // destroys it in the middle of a recording.
    std::unique_ptr<ShortcutEditorModel> editor;
    std::size_t baseMonitors = 0;

    // The window and the stored home have to be there before started() runs, which is left to
    // begin().
    void SetUp() override {
        addWindow(7, {100, 100, 500, 500}, 101);
        storeHomes({key(1, 101)});
    }
    // Starts the strip and makes the editor; a test may lay out its files first.
    void begin() {
        started();
        // Gives the simulated clock time to bring the strip up before the next line requires it to
        // be running.
        settle(0.5);
        ASSERT_TRUE(*coordinator->stripRunning);
        editor = std::make_unique<ShortcutEditorModel>(coordinator);
        // Taken after start-up, so monitors that the rest of the program may have installed do not
        // count. The tests then expect this number, or one more while a key is being recorded.
        baseMonitors = sim.inputMonitorCount();
    }
    // Drops the editor while the coordinator and the simulated system it works with still exist.
    // Resetting an empty pointer does nothing, so a test that has already destroyed the editor can
    // end here too.
    void TearDown() override { editor.reset(); }

    // Whether the key reached the window (not swallowed).
    bool press(std::uint16_t keyCode, std::uint64_t flags = 0) {
        mac::InputEvent event;
        event.type = mac::InputEventType::keyDown;
        event.keyCode = keyCode;
        event.modifierFlags = flags;
        // A monitor may take the event away, in which case nothing comes back and the result is
        // false.
        return sim.inputMonitors().dispatchToOwnWindow(event).has_value();
    }
    // Refers to the coordinator's live map; a test that wants to compare it with a later state
    // must take a copy.
    const StripKeyBindings::Overrides& overrides() { return coordinator->keyBindings->overrides(); }
};

TEST_F(StripShortcutEditorModelTest, RecordingTakesTheNextKeyWithShiftOnlyOrRefusesAnotherCommandsKey) {
    begin();
    const auto focusLeft = StripKeyCommand::focus(-1);
    constexpr auto shift = mac::NSEventModifierFlagShift;
    // An empty stored value means that the command must have no override afterwards. T is taken
    // both with and without Shift, by two commands, so the refusals also show that Shift counts
    // when keys are compared.
    const struct {
        const char* name;
        std::uint16_t keyCode;
        std::uint64_t flags;
        std::optional<StripKeyChord> stored;
        std::string message;
    } cases[] = {
        {"Command and Option are dropped", mac::kVK_ANSI_G,
         mac::NSEventModifierFlagCommand | mac::NSEventModifierFlagOption, StripKeyChord{mac::kVK_ANSI_G, false}, ""},
        {"Shift is kept, Control dropped", mac::kVK_ANSI_G, shift | mac::NSEventModifierFlagControl,
         StripKeyChord{mac::kVK_ANSI_G, true}, ""},
        {"another command's key", mac::kVK_ANSI_T, 0, std::nullopt, "T" + shortcutEditorTakenSuffix},
        {"another command's Shift key", mac::kVK_ANSI_T, shift, std::nullopt, "⇧ T" + shortcutEditorTakenSuffix},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Overrides outlast a pass, so without this the ⇧ G stored by the second case would still
        // be found in the two refused ones.
        coordinator->resetBindings();
        editor->pressButton(focusLeft);
        ASSERT_EQ(sim.inputMonitorCount(), baseMonitors + 1);
        ASSERT_EQ(editor->capturing(), focusLeft);

        EXPECT_FALSE(press(c.keyCode, c.flags)) << "the key is swallowed";
        EXPECT_FALSE(editor->capturing().has_value());
        // Zero stands for no monitor, so the editor's own record has to agree with the system's
        // count on the next line.
        EXPECT_EQ(editor->monitor(), 0u);
        EXPECT_EQ(sim.inputMonitorCount(), baseMonitors);
        const auto found = overrides().find(focusLeft.id());
        // Turns a failed lookup into an empty optional, so that one comparison covers both the
        // stored and the refused cases.
        EXPECT_EQ(found == overrides().end() ? std::nullopt : std::optional(found->second), c.stored);
        EXPECT_EQ(editor->message(), c.message);
        EXPECT_EQ(editor->sheet().message, c.message);
        EXPECT_TRUE(press(c.keyCode, c.flags)) << "the next key is the window's again";
    }
}

TEST_F(StripShortcutEditorModelTest, EscapeRecordsNothingAndClearsNoBindings) {
    begin();
    ASSERT_TRUE(coordinator->setBinding(StripKeyCommand::centre(), {mac::kVK_ANSI_G, false}));
    // The auto makes a copy here. With a reference the later check would compare the live map with
    // itself and could not fail.
    const auto before = overrides();
    editor->pressButton(StripKeyCommand::last());
    EXPECT_FALSE(press(mac::kVK_Escape));
    EXPECT_FALSE(editor->capturing().has_value());
    EXPECT_EQ(sim.inputMonitorCount(), baseMonitors);
    EXPECT_EQ(overrides(), before);
    EXPECT_TRUE(editor->message().empty());
}

TEST_F(StripShortcutEditorModelTest, TheOwnDefaultKeyRemovesTheOverrideAndResetIsOffAgain) {
    begin();
    const auto centre = StripKeyCommand::centre();
    editor->pressButton(centre);
    press(mac::kVK_ANSI_G);
    // A sheet is a snapshot of the moment it was asked for, which is why it is fetched again after
    // the second recording.
    auto sheet = editor->sheet();
    EXPECT_TRUE(sheet.resetEnabled);
    EXPECT_TRUE(shortcutEditorRow(sheet, centre).overridden);
    EXPECT_EQ(shortcutEditorRow(sheet, centre).chord, "⌃⌥⌘ G");

    // Recording the default key erases the entry instead of storing an equal one. The row then
    // counts as not overridden, and the reset button, which needs at least one override, is off
    // again.
    editor->pressButton(centre);
    press(mac::kVK_ANSI_C);  // its built-in key
    sheet = editor->sheet();
    EXPECT_FALSE(sheet.resetEnabled);
    EXPECT_FALSE(shortcutEditorRow(sheet, centre).overridden);
    EXPECT_TRUE(overrides().empty());
}

TEST_F(StripShortcutEditorModelTest, OneMonitorAtATimeAndEveryWayOutRemovesIt) {
    begin();
    const auto monitors = [&] { return sim.inputMonitorCount(); };
    editor->pressButton(StripKeyCommand::first());
    // Kept to show that the second recording runs on a monitor of its own; the count alone would
    // look the same if the first had simply stayed.
    const auto firstMonitor = editor->monitor();
    editor->pressButton(StripKeyCommand::last());  // another row's "Изменить" ends the first recording
    EXPECT_EQ(monitors(), baseMonitors + 1);
    EXPECT_NE(editor->monitor(), firstMonitor);
    EXPECT_EQ(editor->capturing(), StripKeyCommand::last());

    editor->pressButton(StripKeyCommand::last());  // its own "Отмена"
    EXPECT_EQ(monitors(), baseMonitors);
    EXPECT_FALSE(editor->capturing().has_value());

    // "Вернуть стандартные" stops recording, drops the overrides and the message.
    ASSERT_TRUE(coordinator->setBinding(StripKeyCommand::centre(), {mac::kVK_ANSI_G, false}));
    // Recording T, which another command holds, leaves a message behind, so the reset has one to
    // clear beside the override.
    editor->pressButton(StripKeyCommand::first());
    press(mac::kVK_ANSI_T);
    ASSERT_FALSE(editor->message().empty());
    // Starts recording once more, so that resetToDefaults is called with a monitor still
    // installed.
    editor->pressButton(StripKeyCommand::first());
    editor->resetToDefaults();
    EXPECT_EQ(monitors(), baseMonitors);
    EXPECT_TRUE(overrides().empty());
    EXPECT_TRUE(editor->message().empty());

    // The editor going while it records takes its monitor along: later keys reach the window.
    editor->pressButton(StripKeyCommand::first());
    // No key has been pressed yet, so the destructor is what has to remove the monitor. The G that
    // follows must reach the window and must not be recorded.
    editor.reset();
    EXPECT_EQ(monitors(), baseMonitors);
    EXPECT_TRUE(press(mac::kVK_ANSI_G));
    EXPECT_TRUE(overrides().empty());
}

TEST_F(StripShortcutEditorModelTest, AFreeKeyTheDesktopCannotStoreSaysSoInsteadOfClaimingItIsTaken) {
    // An unreadable desktops file: the store will not write over it.
    write(modes() / "StripDesktops.json", "{not json");
    // Comes after the broken file is written, because a file laid down after the start would not
    // be the one the coordinator starts from.
    begin();
    editor->pressButton(StripKeyCommand::centre());
    // The key is swallowed although nothing can be stored: it belonged to the recording, whatever
    // came of it.
    EXPECT_FALSE(press(mac::kVK_ANSI_G));
    EXPECT_TRUE(overrides().empty());
    EXPECT_EQ(editor->message(), "Не удалось сохранить настройку этого рабочего стола. Прежнее значение сохранено.");
}

TEST_F(StripShortcutEditorModelTest, TheCoordinatorsModifierSetAndBindingsRedrawTheSheet) {
    begin();
    int changes = 0;
    // The callback writes to changes, which is declared first and so outlives the subscription.
    const auto subscription = editor->changed.connect([&] { ++changes; });
    coordinator->setNavigationShortcut(StripNavigationShortcut::controlCommand);
    // Asks for at least one signal and leaves their number open, since one action may announce
    // itself more than once.
    EXPECT_GT(changes, 0);
    // The temporary sheet lives until the whole comparison is done, so the row reference into it
    // is still valid here.
    EXPECT_EQ(shortcutEditorRow(editor->sheet(), StripKeyCommand::focus(-1)).chord, "⌃⌘ ←");
    // Back to zero, so that the binding has to bring its own signal and cannot pass on those of
    // the modifier change.
    changes = 0;
    ASSERT_TRUE(coordinator->setBinding(StripKeyCommand::centre(), {mac::kVK_ANSI_G, false}));
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(editor->sheet().resetEnabled);
}

}  // namespace
}  // namespace zorlan
