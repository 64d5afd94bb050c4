#include "ZorlanApp/StandInShell.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <memory>
#include <optional>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "StandInDesktop/DesktopItems.hpp"
#include "StandInDesktop/DesktopScene.hpp"
#include "StandInDesktop/StandInDesktop.hpp"
#include "Support/QtPump.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanApp/StandInInput.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

// A signed-in program with one panel instance; it records the commands its menus carry out.
class KeyEquivalentMenuHost final : public ProgramMenuHost {
public:
    bool running = true;
    std::vector<ProgramMenuCommand> performed;

    bool workspaceRunning() const override { return running; }
    bool stripMode() const override { return false; }
    std::vector<ProgramMenuInstance> instances() const override { return {ProgramMenuInstance{.instanceID = 1}}; }
    std::optional<std::uint64_t> currentInstance() const override { return 1; }
    std::vector<mac::ScreenRef> screens() const override { return {}; }
    mac::ScreenRef panelScreen() const override { return nullptr; }
    std::string accountEmail() const override { return {}; }
    void perform(ProgramMenuCommand command) override { performed.push_back(command); }
    void selectInstance(std::uint64_t) override {}
    void selectDisplay(const mac::ScreenRef&) override {}
};

// The stand-in with the program (999) active and Word (2000) running, its shell's menus installed and the keys
// typed into the stand-in going to the shell's key equivalents, as the program wires them.
class StandInShellTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so `installed` goes before the `sim` it was built
    // on, and the executor outlives them all.
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    std::shared_ptr<KeyEquivalentMenuHost> host = std::make_shared<KeyEquivalentMenuHost>();
    ProgramMenus menus{host};
    std::unique_ptr<standin::StandInDesktop> desktop;
    std::unique_ptr<SimulatedMacInputSink> input;
    std::shared_ptr<StandInShell> shell;

    // The order follows the references: the display and applications exist before the desktop is
    // built from `sim`, the sink before the desktop gets its raw pointer, and the shell before the
    // key callback that reads it.
    void SetUp() override {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
        sim.addApplication(2000, "com.microsoft.Word", "Microsoft Word");
        sim.addApplication(999, "com.zorlan.app", "Zorlan").setFrontmostApplication(999);
        desktop = std::make_unique<standin::StandInDesktop>(sim);
        desktop->resize(1000, 640);
        desktop->show();
        input = std::make_unique<SimulatedMacInputSink>(sim);
        desktop->setInputSink(input.get());
        shell = std::make_shared<StandInShell>(*desktop);
        shell->installMenus(menus);
        input->setKeyEquivalents([this](const standin::KeyChord& chord) { return shell->performKeyEquivalent(chord); });
        showChanges();
    }

    // The desktop holds a raw pointer to the sink, so that is cleared first; the shell goes before
    // the desktop it was built on by reference.
    void TearDown() override {
        desktop->setInputSink(nullptr);
        shell.reset();
        desktop.reset();
    }

    void showChanges() {
        executor.runUntilIdle();
        EXPECT_TRUE(testing::pumpUntil(executor, [&] { return !desktop->framePending(); }));
        testing::settle();
    }

    // Types `key` with `modifiers` into the stand-in and answers the commands it carried out.
    std::vector<ProgramMenuCommand> type(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        // Without this a case could pass on the commands an earlier key left behind.
        host->performed.clear();
        QTest::keyClick(&desktop->view(), key, modifiers);
        testing::settle();
        return host->performed;
    }
};

TEST_F(StandInShellTest, CommandKeysChooseTheMenuItemsWithThatKeyEquivalentWhileTheProgramIsActive) {
    using Command = ProgramMenuCommand;
    // Command is Qt::MetaModifier here and Control is Qt::ControlModifier; the two F cases pin
    // that they are not swapped. An empty list demands that nothing is performed, so modifiers
    // have to match exactly.
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<Command> performed;
    } cases[] = {
        {"⌘F searches the documents", Qt::Key_F, Qt::MetaModifier, {Command::searchDocuments}},
        {"⌘, opens the settings", Qt::Key_Comma, Qt::MetaModifier, {Command::settings}},
        {"⌘H hides the program", Qt::Key_H, Qt::MetaModifier, {Command::hideApplication}},
        {"⌘Q quits", Qt::Key_Q, Qt::MetaModifier, {Command::quit}},
        {"⌘M minimises the panel (the window menu)", Qt::Key_M, Qt::MetaModifier, {Command::minimizePanel}},
        {"Ctrl is not Command", Qt::Key_F, Qt::ControlModifier, {}},
        {"⌘⇧F is no item's", Qt::Key_F, Qt::MetaModifier | Qt::ShiftModifier, {}},
        {"⌘Z is no item's", Qt::Key_Z, Qt::MetaModifier, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture. ⌘H and ⌘Q do not disturb the later ones, because the host
        // merely records the command and the program stays in front.
        EXPECT_EQ(type(c.key, c.modifiers), c.performed);
    }
}

TEST_F(StandInShellTest, CommandKeysFollowTheMenusShapeAndActOnlyWhileTheProgramIsInFront) {
    sim.setFrontmostApplication(2000);
    showChanges();
    EXPECT_EQ(type(Qt::Key_Q, Qt::MetaModifier), std::vector<ProgramMenuCommand>{}) << "Word's keys are Word's";

    sim.setFrontmostApplication(999);
    showChanges();
    host->running = false;
    menus.forgetStates();
    EXPECT_EQ(type(Qt::Key_F, Qt::MetaModifier), std::vector<ProgramMenuCommand>{}) << "signed out: no search";
    // Quit still works when signed out, which shows that the empty answer to ⌘F concerns that item
    // and not the whole route.
    EXPECT_EQ(type(Qt::Key_Q, Qt::MetaModifier), std::vector<ProgramMenuCommand>{ProgramMenuCommand::quit});
}

// The status item answers a hover as a Mac's does, with its tooltip, and is named "Zorlan"; the rest of the band has
// no tooltip.
TEST_F(StandInShellTest, TheStatusItemShowsItsTooltipOnHover) {
    const standin::MenuBandItem& band = desktop->scene().menuBand();
    // An empty rectangle would make the hover miss the item and fail for a misleading reason.
    ASSERT_FALSE(band.statusItemRect().isEmpty());
    // What the pointer resting at the middle of `rect` shows; a tooltip shown before fades out first.
    const auto hover = [&](const QRectF& rect) {
        QToolTip::hideText();
        EXPECT_TRUE(testing::pumpUntil(executor, [] { return !QToolTip::isVisible(); }));
        QWidget* viewport = desktop->view().viewport();
        const QPoint at = desktop->view().mapFromScene(rect.center());
        // Sending the event by hand skips Qt's hover delay. It goes to the viewport, the widget
        // through which a graphics view receives its input.
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        testing::settle();
        return (QToolTip::isVisible() ? QToolTip::text() : QString()).toStdString();
    };
    EXPECT_EQ(hover(band.statusItemRect()), "Zorlan — документы на этом рабочем столе");
    EXPECT_EQ(hover(band.applicationRect()), "");
    // QToolTip is shared by the whole application, so none is left up for a later test.
    QToolTip::hideText();
    ASSERT_TRUE(band.statusItem());
    EXPECT_EQ(band.statusItem()->accessibilityLabel, "Zorlan");
}

}  // namespace
}  // namespace zorlan
