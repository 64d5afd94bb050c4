/*
 * Checks the settings section for floating windows and per-application rules. Facts go into a
 * builder that returns a plain description with titles, enabled flags and callbacks; the tests
 * read the flags, call the callbacks and compare what reached a recorder. The second half uses a
 * simulated Mac, and partly real bundles on disk, to check which applications the add menu offers,
 * how they are named and what choosing a bundle does. The file chooser answers asynchronously, so
 * that test runs the executor before looking at the recorder.
 */
#include "Zorlan/Modes/StripRuleControls.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedFileChooser.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/FileTestSupport.hpp"
#include "Support/MenuModelLines.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/PropertyList.hpp"

namespace zorlan {
namespace {

namespace Rules = StripRuleControls;

// The prefix has 35 characters and the number supplies the last one, so `n` must be a single
// digit; otherwise the parse gives nothing to dereference.
WindowToken ruleToken(int n) { return WindowToken{*Uuid::parse("00000000-0000-4000-8000-00000000000" + std::to_string(n))}; }

StripWindowPolicy rulePolicy(std::vector<StripApplicationRule> rules) {
    // The rules have to be valid here, as the optional result is dereferenced unchecked.
    return *StripWindowPolicy::make(rules);
}

// What the controls sent: "float", "rejoin <n>", "<identifier> <disposition>".
struct RuleRecorder {
    std::vector<std::string> sent;

    // The callbacks capture this recorder by pointer, so it has to outlive each section or menu
    // built from the target.
    Rules::Target target() {
        return {
            .floatSelected = [this] { sent.push_back("float"); },
            .rejoin =
                [this](const WindowToken& token) {
                    // Position 35 is the last character of the UUID text, which is the digit given
                    // to `ruleToken`.
                    sent.push_back("rejoin " + token.rawValue.uuidString().substr(35));
                },
            .setDisposition =
                [this](const std::string& bundle, StripAppDisposition disposition) {
                    sent.push_back(bundle + " " + std::string(toString(disposition)));
                },
        };
    }
};

// A strip desktop with a selected window, two floating windows (the second may not rejoin), two rules and a
// usable rules file.
Rules::Facts ruleFacts() {
    Rules::Facts facts;
    facts.mode = WorkspaceMode::strip;
    facts.controls.selection = StripWidthSelection{ruleToken(1), 800, true};
    // Both windows have the same title on purpose, so that only the number added by the builder
    // tells them apart.
    facts.controls.floatingWindows = {{ruleToken(2), "Калькулятор", true}, {ruleToken(3), "Калькулятор", false}};
    // Listed with notes before mail, the reverse of the order in which the cards are expected.
    facts.policy = rulePolicy({{"com.example.notes", StripAppDisposition::floating},
                               {"com.example.mail", StripAppDisposition::excluded}});
    facts.rulesChangeable = true;
    return facts;
}

Rules::Section ruleSection(const Rules::Facts& facts, RuleRecorder& recorder) {
    // The name lookup is replaced by a prefix, which makes names predictable without any installed
    // application.
    return Rules::build(facts, recorder.target(), [](const std::string& bundle) { return "App " + bundle; });
}

TEST(StripRuleControlsTest, FloatingWindowsAreNumberedFromOneWhileTheirButtonsCountFromZero) {
    RuleRecorder recorder;
    const auto section = ruleSection(ruleFacts(), recorder);
    EXPECT_TRUE(section.enabled);
    EXPECT_FALSE(section.noFloating);
    ASSERT_EQ(section.floating.size(), 2u);
    // The second window is number 2 in its title but 1 in its button identifier.
    EXPECT_EQ(section.floating[1].title, "Калькулятор · окно 2");
    EXPECT_EQ(section.floating[1].identifier, "strip-rejoin-1");
    EXPECT_EQ(section.floating[1].buttonTitle, "Вернуть в Ленту");
    EXPECT_TRUE(section.floating[0].enabled);
    EXPECT_FALSE(section.floating[1].enabled);  // the runtime cannot take it back
    EXPECT_TRUE(section.floatEnabled);
    EXPECT_EQ(section.floatIdentifier, "strip-float-selected");
    // The first button sends the token of its window, so the record says 2, the token's digit, and
    // not a position in the list.
    section.floating[0].rejoin();
    section.floatSelected();
    EXPECT_EQ(recorder.sent, (std::vector<std::string>{"rejoin 2", "float"}));

    // With no floating window a hint text appears in place of the list, and without a selected
    // window there is nothing to float.
    auto nothing = ruleFacts();
    nothing.controls.floatingWindows.clear();
    nothing.controls.selection.reset();
    const auto empty = ruleSection(nothing, recorder);
    EXPECT_EQ(empty.noFloating, "Плавающих окон на этом экране пока нет.");
    EXPECT_FALSE(empty.floatEnabled);
}

TEST(StripRuleControlsTest, WhatIsUsableFollowsTheModeTheBusyStripAndTheRulesFile) {
    // The three causes switch off different parts. Another mode or a busy strip disables floating,
    // rejoining, adding and the cards, while an unusable rules file disables just adding and the
    // cards and shows a warning. Only the busy case shows the progress text.
    const struct {
        const char* name;
        WorkspaceMode mode;
        bool busy;
        bool changeable;
        bool floatOn, rejoinOn, addOn, cardsOn, warning, busyShown;
    } cases[] = {
        {"strip, idle", WorkspaceMode::strip, false, true, true, true, true, true, false, false},
        {"panel mode", WorkspaceMode::panel, false, true, false, false, false, false, false, false},
        {"busy", WorkspaceMode::strip, true, true, false, false, false, false, false, true},
        {"unusable rules file", WorkspaceMode::strip, false, false, true, true, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto facts = ruleFacts();
        facts.mode = c.mode;
        facts.controls.isBusy = c.busy;
        facts.rulesChangeable = c.changeable;
        RuleRecorder recorder;
        const auto section = ruleSection(facts, recorder);
        // The section as a whole depends on the mode alone: it stays enabled while the strip is
        // busy, although its controls do not.
        EXPECT_EQ(section.enabled, c.mode == WorkspaceMode::strip);
        EXPECT_EQ(section.floatEnabled, c.floatOn);
        // The first window is the one to look at, since the second may not rejoin in any case and
        // would hide a difference.
        EXPECT_EQ(section.floating[0].enabled, c.rejoinOn);
        EXPECT_EQ(section.addEnabled, c.addOn);
        for (const auto& card : section.rules) EXPECT_EQ(card.enabled, c.cardsOn);
        EXPECT_EQ(section.warning.has_value(), c.warning);
        EXPECT_EQ(section.busy.has_value(), c.busyShown);
        if (c.busyShown) {
            EXPECT_EQ(*section.busy, "Применяем настройки окон");
        }
    }
}

TEST(StripRuleControlsTest, RuleCardsShowTheirApplicationAndSendTheirChanges) {
    RuleRecorder recorder;
    const auto section = ruleSection(ruleFacts(), recorder);
    ASSERT_EQ(section.rules.size(), 2u);
    EXPECT_FALSE(section.noRules);
    const auto& mail = section.rules[0];  // in the order of the identifiers
    EXPECT_EQ(mail.bundleIdentifier, "com.example.mail");
    EXPECT_EQ(mail.name, "App com.example.mail");
    EXPECT_EQ(mail.identifier, "strip-app-rule-com.example.mail");
    EXPECT_EQ(mail.deleteLabel, "Удалить правило для App com.example.mail");
    EXPECT_EQ(mail.pickerLabel, "Поведение App com.example.mail");
    EXPECT_EQ(mail.disposition, StripAppDisposition::excluded);
    ASSERT_EQ(mail.options.size(), 3u);
    EXPECT_EQ(mail.options[0].first, "В Ленте");
    EXPECT_EQ(mail.options[1].first, "Плавающие окна");
    EXPECT_EQ(mail.options[2].first, "Исключить из Ленты");

    // The card keeps the disposition it was built with. It was excluded, so managed is a change
    // and is sent, and the next call still compares with excluded.
    mail.choose(StripAppDisposition::managed);
    mail.choose(StripAppDisposition::excluded);  // already so: nothing to send
    // Removing a rule has no message of its own: it sends managed, the behaviour of an application
    // without a rule.
    section.rules[1].remove();
    EXPECT_EQ(recorder.sent, (std::vector<std::string>{"com.example.mail managed", "com.example.notes managed"}));

    auto none = ruleFacts();
    none.policy = StripWindowPolicy();
    EXPECT_EQ(ruleSection(none, recorder).noRules,
              "Все обычные приложения включаются в Ленту. Добавьте исключения или выберите плавающий режим.");
}

// Digits compare as numbers, so 2 comes before 10 and 02 before 3, where a comparison by character
// would put "App 10" before "App 2". A text that is the beginning of another comes first. Names
// differing only in case are not before one another, as a strict order for sorting requires of
// equal elements.
TEST(StripRuleControlsTest, FinderOrderIgnoresCaseAndReadsNumbersByValue) {
    const struct {
        const char* a;
        const char* b;
        bool before;
    } cases[] = {
        {"alpha", "Beta", true}, {"Beta", "alpha", false}, {"App 2", "App 10", true}, {"App 10", "App 2", false},
        {"App", "App 1", true},  {"Safari", "safari", false}, {"App 02", "App 3", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Rules::finderOrder(c.a, c.b), c.before) << c.a << " / " << c.b;
}

// A simulated Mac with this program running.
class StripRuleControlsWorld : public ::testing::Test {
protected:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    // Must follow `sim`, which it refers to and must not outlive.
    mac::ScopedSystem installed{sim};
    std::int32_t nextPid = 600;
    testing::TemporaryDirectory folder;

    void run(std::optional<std::string> bundle, std::optional<std::string> name,
             mac::ActivationPolicy policy = mac::ActivationPolicy::regular) {
        mac::SimApplication application;
        application.pid = nextPid++;
        application.bundleIdentifier = std::move(bundle);
        application.name = std::move(name);
        application.activationPolicy = policy;
        sim.addApplication(std::move(application));
    }

    // A real application bundle on disk whose information file names `identifier` (none: names none).
    std::string bundleOnDisk(const std::string& name, std::optional<std::string> identifier) {
        const auto root = std::filesystem::path(folder.canonicalPath()) / (name + ".app");
        std::filesystem::create_directories(root / "Contents" / "MacOS");
        PropertyList::Dictionary info{
            {"CFBundlePackageType", PropertyList(std::string("APPL"))},
            {"CFBundleExecutable", PropertyList(std::string("Tool"))},
        };
        // Leaving the key out, not writing an empty text, is what makes a bundle without an
        // identifier.
        if (identifier) info.emplace_back("CFBundleIdentifier", PropertyList(*identifier));
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anyone reads the bundle.
        std::ofstream(root / "Contents" / "Info.plist") << xmlPropertyList(PropertyList(info));
        std::ofstream(root / "Contents" / "MacOS" / "Tool") << "#!/bin/sh\n";
        // Adds the owner's execute bit and keeps the permissions the file already has.
        std::filesystem::permissions(root / "Contents" / "MacOS" / "Tool", std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        return root.string();
    }
};

TEST_F(StripRuleControlsWorld, TheAddMenuOffersEachRegularApplicationOnceButNeverThisProgram) {
    // Registered as a regular application with a name, so its own identifier is the one reason for
    // it to be left out.
    run(sim.workspace().ownBundleIdentifier(), "Zorlan");
    run("com.Example.Notes", "Заметки старые");
    run("com.example.NOTES", "Заметки");  // the same identifier in another case: the later name
    run("com.example.agent", "Агент", mac::ActivationPolicy::accessory);
    run("com.example.daemon", "Демон", mac::ActivationPolicy::prohibited);
    run(std::nullopt, "Без пакета");
    // The space and the exclamation mark make this no valid bundle identifier, so the entry is
    // dropped, as is the application without any identifier.
    run("bad identifier!", "Неверный");
    run("com.example.viewer", std::nullopt);  // no name: its identifier
    run("com.example.calc", "Калькулятор");
    const auto choices = Rules::choices();
    // Identifiers come out in lower case, which is how the two spellings of notes merge. The order
    // is that of the shown names, with the Latin one before the Cyrillic ones, not that of the
    // identifiers.
    EXPECT_EQ(choices, (std::vector<Rules::Choice>{{"com.example.viewer", "com.example.viewer"},
                                                   {"com.example.notes", "Заметки"},
                                                   {"com.example.calc", "Калькулятор"}}));

    RuleRecorder recorder;
    const auto menu = Rules::addMenu(choices, recorder.target(), true);
    EXPECT_EQ(menuLines(menu.items), (std::vector<std::string>{"com.example.viewer", "Заметки", "Калькулятор", "—",
                                                              "Выбрать приложение…"}));
    // The path holds positions counted from zero, so 1 is the second entry, notes. Picking an
    // application from the menu creates a rule that excludes it.
    EXPECT_TRUE(menu.perform({1}));
    EXPECT_EQ(recorder.sent, std::vector<std::string>{"com.example.notes excluded"});
    const auto off = Rules::addMenu(choices, recorder.target(), false);
    // A disabled menu refuses the same path and sends nothing.
    EXPECT_FALSE(off.perform({1}));
    EXPECT_EQ(menuLines(Rules::addMenu({}, recorder.target(), true).items),
              (std::vector<std::string>{"—", "Выбрать приложение…"}));
}

TEST_F(StripRuleControlsWorld, ApplicationNamesComeFromTheInstalledBundleWithoutAnyApp) {
    mac::SimBundle helper;
    helper.path = "/Applications/Foo.app Helper.app";
    helper.bundleIdentifier = "com.example.helper";
    // The suffix stands in the middle of the name, so removing it just at the end would not be
    // enough.
    helper.name = "Foo.app Helper";
    mac::SimBundle notes;
    notes.path = "/Applications/Notes.app";
    notes.bundleIdentifier = "com.example.notes";
    notes.name = "Notes";
    sim.simulatedLaunchServices().installBundle(helper).installBundle(notes);
    EXPECT_EQ(Rules::applicationName("com.example.helper"), "Foo Helper");
    EXPECT_EQ(Rules::applicationName("com.example.notes"), "Notes");
    // An identifier with no installed bundle is used as the name itself.
    EXPECT_EQ(Rules::applicationName("com.example.missing"), "com.example.missing");
}

TEST_F(StripRuleControlsWorld, AChosenBundleIsExcludedByTheIdentifierItStatesAndAnythingElseDoesNothing) {
    const std::string tool = bundleOnDisk("Tool", "com.Example.Tool");
    const std::string anonymous = bundleOnDisk("Anonymous", std::nullopt);
    const std::string notABundle = folder.write("notes.txt", "text");
    const struct {
        const char* name;
        mac::FileChooserAnswer answer;
        // The chosen bundle's identifier is sent with its capitals as written in the information
        // file, unlike the menu's entries, which are in lower case. The remaining answers must
        // leave the recorder empty.
        std::vector<std::string> sent;
    } cases[] = {
        {"a bundle with an identifier", mac::FileChooserAnswer::chose({tool}), {"com.Example.Tool excluded"}},
        {"a bundle without one", mac::FileChooserAnswer::chose({anonymous}), {}},
        {"a file that is no bundle", mac::FileChooserAnswer::chose({notABundle}), {}},
        {"cancelled", mac::FileChooserAnswer::cancelled(), {}},
        {"confirmed with nothing", mac::FileChooserAnswer::chose({}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuleRecorder recorder;
        // The answer has to be scripted before the menu item is performed, because that is what
        // opens the chooser.
        sim.simulatedFileChooser().scriptAnswer(c.answer);
        const auto menu = Rules::addMenu({}, recorder.target(), true);
        EXPECT_TRUE(menu.perform(*menu.find("Выбрать приложение…")));
        // The choice is handled by work queued on the executor; without this run the recorder
        // would be compared too early.
        executor.runUntilIdle();
        EXPECT_EQ(recorder.sent, c.sent);
    }
    // The requests of the five cases add up on the shared simulator, and the last one stands for
    // them, as the menu is built the same way each time.
    const auto request = sim.simulatedFileChooser().requests().back();
    EXPECT_EQ(request, [] {
        auto expected = mac::FileChooserRequest::chooseApplication(false);
        expected.directory = "/Applications";
        expected.prompt = "Добавить";
        return expected;
    }());
}

}  // namespace
}  // namespace zorlan
