/*
 * Checks the rules of `Signal`, `Published` and `ReportingPublished` when handlers come, go, throw
 * or destroy the value that is calling them. A `Subscription` keeps its handler connected, so each
 * test holds it in a variable and ends the connection by resetting or destroying it. Publishing
 * calls handlers synchronously, and the recorded calls can be checked at once. Log messages are
 * read through a `LogCapture`.
 */
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/Published.hpp"
#include "ZorlanFoundation/Signal.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorlan {
namespace {

TEST(SignalTest, HandlersRunInConnectionOrderUntilTheirSubscriptionGoes) {
    Signal<int> signal;
    std::vector<std::string> calls;
    auto first = signal.connect([&](int v) { calls.push_back("a" + std::to_string(v)); });
    std::optional<Subscription> second = signal.connect([&](int v) { calls.push_back("b" + std::to_string(v)); });
    signal.emit(1);
    second.reset();
    signal.emit(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2"}));
    EXPECT_EQ(signal.connectionCount(), 1u);
}

// `first` is connected first and so runs first; it drops `later` while the emission is still under
// way. The emission must notice this before reaching the second handler.
TEST(SignalTest, AHandlerDisconnectedDuringAnEmissionIsNotCalledByIt) {
    Signal<> signal;
    int laterCalls = 0;
    Subscription later;
    auto first = signal.connect([&] { later.reset(); });
    later = signal.connect([&] { ++laterCalls; });
    signal.emit();
    EXPECT_EQ(laterCalls, 0);
}

TEST(SignalTest, SubscriptionMayOutliveItsSignal) {
    Subscription subscription;
    {
        Signal<> signal;
        subscription = signal.connect([] {});
    }
    subscription.reset();
    EXPECT_FALSE(subscription.isConnected());
}

// `sink` calls its handler at once with the current value 1, while `onChange` waits for the next
// publication; that is the only difference between the two lists. `set` publishes even an equal
// value, hence the repeated 2, whereas `setIfChanged(2)` publishes nothing and returns false.
// `modify` turns 3 into 13 and publishes once.
TEST(PublishedTest, SinkSeesTheCurrentValueAndEveryAssignmentOnChangeOnlyChanges) {
    Published<int> count(1);
    std::vector<int> sunk, changed;
    auto a = count.sink([&](const int& v) { sunk.push_back(v); });
    auto b = count.onChange([&](const int& v) { changed.push_back(v); });
    count = 2;
    count.set(2);
    EXPECT_FALSE(count.setIfChanged(2));
    EXPECT_TRUE(count.setIfChanged(3));
    count.modify([](int& v) { v += 10; });
    EXPECT_EQ(sunk, (std::vector<int>{1, 2, 2, 3, 13}));
    EXPECT_EQ(changed, (std::vector<int>{2, 2, 3, 13}));
    EXPECT_EQ(count.get(), 13);
}

TEST(PublishedTest, ADestroyedSubscriberIsNeverCalled) {
    Published<std::string> title;
    struct View {
        std::vector<std::string> shown;
        // Declared after `shown`, so it is destroyed first and the handler is disconnected before
        // the vector it writes to goes away.
        Subscription subscription;
    };
    auto view = std::make_unique<View>();
    view->subscription = title.onChange([raw = view.get()](const std::string& t) { raw->shown.push_back(t); });
    title = "Панель 1";
    view.reset();
    title = "Панель 2";  // would touch freed memory if the handler were still connected
    SUCCEED();
}

}  // namespace
}  // namespace zorlan

namespace zorlan {
namespace {

// The first handler frees the `Published` whose emission is calling it. The emission must then
// stop without touching the value or calling the second handler.
TEST(PublishedTest, ASubscriberThatDestroysTheValueEndsTheEmission) {
    auto value = std::make_unique<Published<std::string>>("first");
    int laterCalls = 0;
    std::size_t laterLength = 0;
    auto destroyer = value->onChange([&](const std::string&) { value.reset(); });
    auto later = value->onChange([&](const std::string& text) {
        ++laterCalls;
        laterLength = text.size();  // would read the freed value
    });
    // Text of 64 characters is too long for the usual small-string buffer, so it lives on the
    // heap, where a sanitizer can notice a read after it is freed.
    value->set(std::string(64, 'x'));
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(laterCalls, 0);
    EXPECT_EQ(laterLength, 0u);
}

}  // namespace
}  // namespace zorlan

namespace zorlan {
namespace {

// One handler throws a `std::exception`, whose text is logged, and another throws an int, which
// has no text to log. The exception does not reach the code that assigns the value, and the second
// subscriber still receives 3. A signal created without a name is logged as "unnamed".
TEST(SignalTest, AThrowingHandlerIsLoggedWithTheSignalsNameAndTheOthersStillRun) {
    LogCapture capture;
    Published<int> selection(0, "selectedCard");
    std::vector<int> seen;
    auto first = selection.onChange([](const int&) { throw std::runtime_error("no such card"); });
    auto second = selection.onChange([&](const int& value) { seen.push_back(value); });
    selection = 3;
    Signal<> unnamed;
    auto third = unnamed.connect([] { throw 1; });
    unnamed.emit();
    EXPECT_EQ(seen, std::vector<int>{3});
    EXPECT_EQ(capture.messages("Signal"),
              (std::vector<std::string>{
                  "a handler of signal \"selectedCard\" threw: no such card",
                  "a handler of signal \"unnamed\" threw an exception that is not a std::exception"}));
}

}  // namespace
}  // namespace zorlan

namespace zorlan {
namespace {

// Each case starts from the value 1 and publishes in one way. A publication must give "notice" and
// then the new value, so `modify` gives "notice", "2". Assigning an equal value still counts as a
// publication; only `setIfChanged` with an equal value stays silent.
TEST(ReportingPublishedTest, EveryPublicationIsReportedToTheNoticeBeforeTheValuesOwnSubscribers) {
    const struct {
        const char* name;
        void (*publish)(ReportingPublished<int>&);
        int reported;
    } cases[] = {
        {"set", [](ReportingPublished<int>& v) { v.set(2); }, 1},
        {"assignment of the same value", [](ReportingPublished<int>& v) { v = 1; }, 1},
        {"setIfChanged to another value", [](ReportingPublished<int>& v) { v.setIfChanged(2); }, 1},
        {"setIfChanged to the same value", [](ReportingPublished<int>& v) { v.setIfChanged(1); }, 0},
        {"modify", [](ReportingPublished<int>& v) { v.modify([](int& n) { n += 1; }); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the value that reports to it, so it outlives that value.
        Signal<> notice;
        ReportingPublished<int> value(notice, 1);
        std::vector<std::string> calls;
        const auto reported = notice.connect([&] { calls.push_back("notice"); });
        const auto subscriber = value.onChange([&](const int& v) { calls.push_back(std::to_string(v)); });
        c.publish(value);
        std::vector<std::string> expected;
        if (c.reported) expected = {"notice", std::to_string(*value)};
        EXPECT_EQ(calls, expected);
    }
}

// The subscriber destroys the value in the middle of its publication, and the notice must still be
// told exactly once.
TEST(ReportingPublishedTest, TheNoticeIsToldEvenWhenASubscriberDestroysTheValue) {
    Signal<> notice;
    auto value = std::make_unique<ReportingPublished<std::string>>(notice);
    int reported = 0;
    const auto counted = notice.connect([&] { ++reported; });
    const auto destroyer = value->onChange([&](const std::string&) { value.reset(); });
    value->set(std::string(64, 'x'));
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(reported, 1);
}

// The notice runs before the value's own subscribers. When its handler destroys the value, the
// publication must end there, so the subscriber is not called.
TEST(ReportingPublishedTest, ANoticeHandlerThatDestroysTheValueEndsThePublication) {
    Signal<> notice;
    auto value = std::make_unique<ReportingPublished<std::string>>(notice, "first");
    int subscriberCalls = 0;
    const auto destroyer = notice.connect([&] { value.reset(); });
    const auto subscriber = value->onChange([&](const std::string&) { ++subscriberCalls; });
    value->set(std::string(64, 'x'));
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(subscriberCalls, 0);
}

}  // namespace
}  // namespace zorlan
