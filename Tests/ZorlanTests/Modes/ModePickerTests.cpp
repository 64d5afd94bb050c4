/*
 * Checks the mode picker and the header switch as plain values: facts go in, and a view with
 * texts, symbols and enabled states comes out. Choices and presses go to a target whose callbacks
 * append to vectors. Mode requests arrive only once the executor runs, while the launch-at-login
 * setting arrives at once, so the tests look at the vectors before and after running it.
 */
#include "Zorlan/Modes/ModePicker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

// One recorded request; the defaulted equality lets a test compare whole vectors of them.
struct ModePickerRequest {
    WorkspaceMode mode;
    std::optional<std::uint64_t> spaceID;
    bool openingSettings;
    friend bool operator==(const ModePickerRequest&, const ModePickerRequest&) = default;
};

class ModePickerTest : public ::testing::Test {
protected:
    // Not passed to the picker by the tests, yet running it is what delivers the deferred
    // requests.
    ManualExecutor executor;
    std::vector<ModePickerRequest> requests;
    std::vector<bool> launches;
    // The callbacks capture the fixture, so they append to the vectors declared above.
    ModePicker::Target target{
        .request = [this](WorkspaceMode mode, std::optional<std::uint64_t> space,
                          bool opening) { requests.push_back({mode, space, opening}); },
        .setLaunchAtLogin = [this](bool on) { launches.push_back(on); },
    };
};

TEST_F(ModePickerTest, ThePickerFollowsTheModeAndTheNotice) {
    // Untouched facts describe panel mode with no notice, which the expectations below rely on.
    ModePicker::Facts facts;
    auto view = ModePicker::view(facts);
    EXPECT_EQ(view.title, "Режим работы");
    EXPECT_EQ(view.options[0].label, "Панель");
    EXPECT_EQ(view.options[1].symbol, "rectangle.split.3x1");
    EXPECT_EQ(view.description, "Панель документов и наборов. Режим и настройки — свои у каждого рабочего стола; на "
                                "других столах может работать другой режим.");
    EXPECT_FALSE(view.notice) << "no fifth item without a notice";

    facts.mode = WorkspaceMode::strip;
    facts.notice = "Не удалось запустить ленту";
    facts.launchAtLogin = true;
    view = ModePicker::view(facts);
    EXPECT_EQ(view.selected, WorkspaceMode::strip);
    // Only the start is compared: the first sentence changes with the mode, and the text after it
    // is checked in full for the panel above.
    EXPECT_TRUE(view.description.starts_with("Окна в горизонтальной ленте, без панели документов. Режим"));
    EXPECT_EQ(view.notice, "Не удалось запустить ленту");
    EXPECT_TRUE(view.launchAtLogin);
    EXPECT_EQ(view.launchTitle, "Открывать Zorlan при входе в систему");
}

TEST_F(ModePickerTest, SwitchingDisablesBothQuittingOnlyTheSwitch) {
    struct Case {
        bool switching;
        bool terminating;
        bool picker;
        bool modeSwitch;
    };
    // The third row is where the two controls differ: with `terminating` set the picker stays
    // enabled but the header switch does not.
    for (const auto& [switching, terminating, picker, modeSwitch] :
         {Case{false, false, true, true}, Case{true, false, false, false}, Case{false, true, true, false}}) {
        ModePicker::Facts facts;
        facts.switching = switching;
        facts.terminating = terminating;
        EXPECT_EQ(ModePicker::view(facts).pickerEnabled, picker) << switching << terminating;
        EXPECT_EQ(ModePicker::modeSwitch(facts, WorkspaceMode::panel).enabled, modeSwitch) << switching << terminating;
    }
}

TEST_F(ModePickerTest, AChoiceSwitchesTheActiveDesktopOnTheNextTurn) {
    ModePicker::choose(WorkspaceMode::strip, target);
    EXPECT_TRUE(requests.empty()) << "never inside the control's own event handling";
    executor.runUntilIdle();
    // The picker names no desktop and sets the opening flag, unlike a press on the header switch,
    // which sends a desktop and false.
    EXPECT_EQ(requests, (std::vector<ModePickerRequest>{{WorkspaceMode::strip, std::nullopt, true}}));

    ModePicker::setLaunchAtLogin(true, target);
    // No executor run is needed here, because this callback is called directly.
    EXPECT_EQ(launches, std::vector<bool>{true});
}

TEST_F(ModePickerTest, TheSwitchSegmentsNameTheirModeAndTakeTheDesktopAtThePress) {
    const auto control = ModePicker::modeSwitch({}, WorkspaceMode::panel);
    EXPECT_EQ(control.label, "Режим работы");
    // The switch puts the strip first and the panel second, the reverse of the picker, whose
    // option 0 is the panel.
    const auto& strip = control.segments[0];
    const auto& panel = control.segments[1];
    EXPECT_EQ(strip.identifier, "header-mode-strip");
    EXPECT_EQ(panel.identifier, "header-mode-panel");
    EXPECT_EQ(panel.tooltip, "Режим «Панель»");
    EXPECT_EQ(strip.tooltip, "Переключить на «Лента»");
    EXPECT_TRUE(panel.selected);
    EXPECT_FALSE(strip.selected);

    // Counts the reads of the desktop, to show when and how often a press asks for it.
    int asked = 0;
    std::optional<std::uint64_t> space = 102;
    const auto spaceOf = [&]() -> std::optional<std::uint64_t> {
        ++asked;
        return space;
    };
    ModePicker::press(panel, spaceOf, target);
    executor.runUntilIdle();
    EXPECT_TRUE(requests.empty()) << "the selected segment sends nothing";
    EXPECT_EQ(asked, 0);

    ModePicker::press(strip, spaceOf, target);
    space = 999;  // the panel moved after the press
    // The press read 102 and `space` became 999 before delivery, yet the request carries 102. The
    // count of 1 shows that it was not read again on delivery.
    executor.runUntilIdle();
    EXPECT_EQ(requests, (std::vector<ModePickerRequest>{{WorkspaceMode::strip, 102, false}}));
    EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace zorlan
