#include "ZorlanStripCore/StripAutomation.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace zorlan {
namespace {

using A = StripAutomationCommand;
using C = StripKeyCommand;

TEST(StripAutomationCommandTest, AcceptedUrls) {
    const struct {
        std::string url;
        A command;
    } cases[] = {
        {"zorlan://strip/next", A::key(C::focus(1))},
        {"ZORLAN://Strip/Next", A::key(C::focus(1))},
        {"zorlan://strip/next/", A::key(C::focus(1))},
        {"zorlan:///strip/next", A::key(C::focus(1))},
        {"zorlan:strip/next", A::key(C::focus(1))},
        {"zorlan://strip//next", A::key(C::focus(1))},
        {"zorlan://strip:80/next", A::key(C::focus(1))},  // a port is the URL's, not the command's
        {"zorlan://strip:/next", A::key(C::focus(1))},
        {"zorlan://strip/%6Eext", A::key(C::focus(1))},
        {"zorlan://strip/previous", A::key(C::focus(-1))},
        {"zorlan://strip/up", A::key(C::focusInColumn(-1))},
        {"zorlan://strip/unstack-left", A::key(C::unstack(false))},
        {"zorlan://strip/next-display", A::key(C::sendToNextDisplay())},
        {"zorlan://strip/collect", A::collect()},
        {"zorlan://strip/window/1", A::key(C::jump(0))},
        {"zorlan://strip/window/9", A::key(C::jump(8))},
        {"zorlan://strip/window/+3", A::key(C::jump(2))},
        {"zorlan://strip/window/07", A::key(C::jump(6))},
        {"zorlan://strip/all-width/third", A::widthAll(1.0 / 3.0)},
        {"zorlan://strip/all-width/two-thirds", A::widthAll(0.6666666666666666)},
        {"zorlan://strip/all-width/FULL", A::widthAll(1.0)},
        {"zorlan://mode/strip", A::mode(true)},
        {"zorlan://mode/panel", A::mode(false)},
        {"zorlan://settings", A::settings()},
        {"zorlan://settings/", A::settings()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(A::parse(c.url), c.command);
    }
}

// Every command word after "strip/"; four read differently from the command's key id.
TEST(StripAutomationCommandTest, EveryCommandWordNamesItsCommand) {
    const struct {
        const char* word;
        C command;
    } cases[] = {
        {"next", C::focus(1)},
        {"previous", C::focus(-1)},
        {"first", C::first()},
        {"last", C::last()},
        {"up", C::focusInColumn(-1)},
        {"down", C::focusInColumn(1)},
        {"move-left", C::moveColumn(-1)},
        {"move-right", C::moveColumn(1)},
        {"stack-left", C::stack(true)},
        {"stack-right", C::stack(false)},
        {"unstack-left", C::unstack(false)},
        {"unstack-right", C::unstack(true)},
        {"tabs", C::toggleTabs()},
        {"float", C::toggleFloat()},
        {"width-cycle", C::cycleWidth()},
        {"full-width", C::fullWidth()},
        {"wider", C::widen(1)},
        {"narrower", C::widen(-1)},
        {"centre", C::centre()},
        {"pin-left", C::pin(false)},
        {"pin-right", C::pin(true)},
        {"next-display", C::sendToNextDisplay()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(A::parse(std::string("zorlan://strip/") + c.word), A::key(c.command));
    }
}

TEST(StripAutomationCommandTest, RefusedUrls) {
    const char* cases[] = {
        "zorlan://strip/next?x=1",
        "zorlan://strip/next?",
        "zorlan://strip/next#top",
        "zorlan://user@strip/next",
        "zorlan://user:secret@strip/next",
        "zorlan://strip:http/next",
        "zorlan://strip%3A80/next",
        "https://strip/next",
        "zorlanx://strip/next",
        "//strip/next",
        "strip/next",
        "",
        "zorlan:",
        "zorlan://",
        "zorlan://strip",
        "zorlan://strip/collect/now",
        "zorlan://strip/window/0",
        "zorlan://strip/window/10",
        "zorlan://strip/window/x",
        "zorlan://strip/window/-1",
        "zorlan://strip/window/+",
        "zorlan://strip/window/ 3",
        "zorlan://strip/window/99999999999999999999999",
        "zorlan://strip/all-width/quarter",
        "zorlan://strip/all-width",
        "zorlan://mode",
        "zorlan://mode/strip/now",
        "zorlan://mode/other",
        "zorlan://settings/general",
        "zorlan://strip/focus-left",
        "zorlan://strip/equalize",
        "zorlan://strip/jump-1",
        "zorlan://strip/focus-right",
        "zorlan://strip/move-up",
        "zorlan://strip/taller",
        "zorlan://panel/next",
        "zorlan://strip/next/x/y",
        // Malformed or smuggled text.
        "zorlan://strip/ne%7",
        "zorlan://strip/ne%zzt",
        "zorlan://strip/next%00",
        "zorlan://strip/all-width%2Fhalf",
        "zorlan://strip%2Fnext",
        "zorlan://strip/next\n",
        "zorlan://strip/ next",
        "zorlan://strip/stac\xE2\x84\xAA-left",      // the Kelvin sign, which Unicode lower-cases to "k"
        "zorlan://strip/stac%E2%84%AA-left",
        "zorlan://[::1]/strip/next",
        "zorlan://strip\\next",
    };
    for (const auto* url : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(A::parse(url), std::nullopt);
    }
}

TEST(StripAutomationCommandTest, PathsListTheGrammar) {
    const auto& paths = A::paths();
    EXPECT_EQ(std::set<std::string_view>(paths.begin(), paths.end()).size(), 31u);
    EXPECT_EQ(paths[4], "strip/window/1\u20269");
    for (const auto path : paths) {
        if (path == paths[4]) continue;
        SCOPED_TRACE(std::string(path));
        EXPECT_TRUE(A::parse("zorlan://" + std::string(path)).has_value());
    }
}

}  // namespace
}  // namespace zorlan
