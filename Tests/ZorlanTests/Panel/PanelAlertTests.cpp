/*
 * Checks how an alert turns the Return and Escape keys into the index of a button, and how an
 * answered sheet reaches the code that opened it. The first test is a table over button titles and
 * stated keys, read back through buttonFor. The second opens sheets on a simulated panel through
 * the PanelAlerts interface and answers them by hand through its recording implementation.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/RecordingPanelSeams.hpp"
#include "Support/SimulatedWorkspacePanel.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"

namespace zorlan {
namespace {

using Key = PanelAlert::Key;

// With no stated keys Return falls to button 0 if there is one and Escape to nothing. Once keys
// are stated that default is off: {escape, none} on two buttons gives Escape 0 and Return no
// button at all.
TEST(PanelAlertTest, ReturnAnswersTheFirstButtonUnlessTheAlertSaysWhichKeyAnswersWhich) {
    const struct {
        const char* name;
        std::vector<std::string> buttons;
        std::vector<Key> keys;
        std::optional<std::size_t> onReturn;
        std::optional<std::size_t> onEscape;
    } cases[] = {
        {"the platform's way: Return the first", {"Отмена", "Закрыть без сохранения"}, {}, 0, std::nullopt},
        {"the platform's way with one button", {"OK"}, {}, 0, std::nullopt},
        {"no buttons", {}, {}, std::nullopt, std::nullopt},
        {"Escape on the first and nothing on Return",
         {"Отмена", "Закрыть без сохранения"},
         {Key::escape, Key::none},
         std::nullopt,
         0},
        {"Return and Escape stated", {"Копировать и открыть", "Отмена"}, {Key::returnKey, Key::escape}, 0, 1},
        {"keys for fewer buttons leave the rest without",
         {"А", "Б", "В"},
         {Key::none, Key::returnKey},
         1,
         std::nullopt},
        {"a key past the last button answers nothing", {"А"}, {Key::none, Key::escape}, std::nullopt, std::nullopt},
        {"the first of two buttons with one key", {"А", "Б"}, {Key::escape, Key::escape}, std::nullopt, 0},
        {"a default cancel button answers both keys",
         {"Отмена", "Удалить папку"},
         {Key::returnAndEscape, Key::none},
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelAlert alert;
        alert.buttons = c.buttons;
        alert.buttonKeys = c.keys;
        EXPECT_EQ(alert.buttonFor(Key::returnKey), c.onReturn);
        EXPECT_EQ(alert.buttonFor(Key::escape), c.onEscape);
        // Key::none marks a button without a key, so asking for it finds nothing, even in rows
        // where a button carries it.
        EXPECT_EQ(alert.buttonFor(Key::none), std::nullopt);
    }
}

TEST(PanelAlertTest, AQuestionThatNeedsOnlyTheButtonHearsTheResponseOfTheFullAnswer) {
    testing::RecordingAlerts alerts;
    mac::SimulatedMac sim;
    testing::SimulatedWorkspacePanel panel(sim);
    std::vector<long> responses;
    // The parameter type of the callback decides what it receives: a long gets the response code
    // alone, a PanelAlertAnswer gets the code together with the text.
    PanelAlerts& seam = alerts;
    seam.beginSheet(panel, PanelAlert{}, [&responses](long response) { responses.push_back(response); });
    alerts.answer(1001, "ignored");
    EXPECT_EQ(responses, std::vector<long>{1001});

    std::vector<PanelAlertAnswer> answers;
    seam.beginSheet(panel, PanelAlert{}, [&answers](PanelAlertAnswer answer) { answers.push_back(answer); });
    alerts.answer(1000, "Браузеры");
    EXPECT_EQ(answers, (std::vector<PanelAlertAnswer>{{1000, "Браузеры"}}));
}

}  // namespace
}  // namespace zorlan
