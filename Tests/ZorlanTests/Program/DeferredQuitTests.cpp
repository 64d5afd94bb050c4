/*
 * Checks a quit that is held back while a strip is put back: the request answers now or later, and
 * a deferred one gets a single reply when the work ends, fails or reaches the limit. The manual
 * executor's virtual clock lets long waits pass without real time. Work and timers move on only
 * when the test drives the executor, so each test makes its request, runs or advances the
 * executor, and then looks at the replies.
 */
#include "Zorlan/Program/DeferredQuit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

// A strip put back after `seconds`, counting how often it was asked.
struct StripPutBack {
    double seconds = 0;
    int calls = 0;
    // The callable keeps a pointer to this object, which must therefore outlive the work. The
    // coroutine is a static function that gets the pointer as a parameter, so its frame holds a
    // copy and does not depend on the lambda staying alive.
    std::function<Task<void>()> prepare() {
        return [this]() -> Task<void> { return putBack(this); };
    }
    static Task<void> putBack(StripPutBack* self) {
        // Counted before the wait, so a put-back that never finishes still shows as asked once.
        ++self->calls;
        const bool slept = co_await sleepFor(self->seconds);
        (void)slept;
    }
};

TEST(DeferredQuitTest, QuitsAtOnceUnlessAStripRuns) {
    ManualExecutor executor;
    const struct {
        const char* name;
        bool modesRunning;
        bool stripRunning;
        DeferredQuit::Answer answer;
    } cases[] = {
        {"no workspace started", false, false, DeferredQuit::Answer::terminateNow},
        {"panel mode", true, false, DeferredQuit::Answer::terminateNow},
        {"coordinator stopped with a stale strip flag", false, true, DeferredQuit::Answer::terminateNow},
        {"strip running", true, true, DeferredQuit::Answer::terminateLater},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeferredQuit quit;
        StripPutBack strip;
        std::vector<bool> replies;
        EXPECT_EQ(quit.request(c.modesRunning, c.stripRunning, strip.prepare(),
                               [&](bool reply) { replies.push_back(reply); }),
                  c.answer);
        // Going past the limit proves that the immediate answers leave no timer behind that would
        // reply later.
        executor.advance(DeferredQuit::limit + 1);
        const bool deferred = c.answer == DeferredQuit::Answer::terminateLater;
        EXPECT_EQ(strip.calls, deferred ? 1 : 0);
        EXPECT_EQ(replies, deferred ? std::vector<bool>{true} : std::vector<bool>{});
    }
}

TEST(DeferredQuitTest, RepliesOnceWhenTheStripIsBackOrAtTheLimitWhicheverComesFirst) {
    const struct {
        const char* name;
        double putBackSeconds;
        double replyAt;
    } cases[] = {
        {"put back at once", 0, 0},
        {"put back after 3 s", 3, 3},
        {"put back just before the limit", 9.5, 9.5},
        {"put back after the limit", 25, DeferredQuit::limit},
        {"never put back", std::numeric_limits<double>::infinity(), DeferredQuit::limit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualExecutor executor;
        DeferredQuit quit;
        // Each row expects the smaller of this time and the limit: 9.5 gives 9.5, while 25 gives
        // the limit.
        StripPutBack strip{c.putBackSeconds};
        std::vector<double> replies;
        const auto reply = [&](bool value) {
            EXPECT_TRUE(value);
            replies.push_back(executor.clock().continuous());
        };
        const double start = executor.clock().continuous();
        ASSERT_EQ(quit.request(true, true, strip.prepare(), reply), DeferredQuit::Answer::terminateLater);
        // A second request while the first waits starts nothing and answers later.
        executor.runUntilIdle();
        EXPECT_EQ(quit.request(true, true, strip.prepare(), reply), DeferredQuit::Answer::terminateLater);
        // Longer than the slowest finite put-back, 25 s, so that one also finishes after the limit
        // has replied and must not reply again.
        executor.advance(30);
        EXPECT_EQ(strip.calls, 1);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_NEAR(replies[0] - start, c.replyAt, 1e-6);
        EXPECT_TRUE(quit.replied());
        // The limit's timer is gone once the reply is given (a strip that never finishes keeps its own wait).
        EXPECT_EQ(executor.pendingTimerCount(), std::isfinite(c.putBackSeconds) ? 0u : 1u);
    }
}

TEST(DeferredQuitTest, RepliesEvenWhenPuttingBackFails) {
    ManualExecutor executor;
    DeferredQuit quit;
    int replies = 0;
    // The `co_return` is never reached but makes this lambda a coroutine, so the exception arises
    // inside the task and not from the call that creates it.
    const auto failing = []() -> Task<void> {
        throw std::runtime_error("strip gone");
        co_return;
    };
    ASSERT_EQ(quit.request(true, true, failing, [&](bool) { ++replies; }), DeferredQuit::Answer::terminateLater);
    executor.runUntilIdle();
    EXPECT_EQ(replies, 1);
    // The failure has already brought the reply; passing the limit must not add a second.
    executor.advance(DeferredQuit::limit + 1);
    EXPECT_EQ(replies, 1);
}

}  // namespace
}  // namespace zorlan
