/*
 * Checks which macOS permission request the setup queue hands out next, and when it stops. A test
 * opens a run with start(), retry() or requestScreenCapture(), then calls next() with the current
 * permission state until it returns nothing. The queue keeps two kinds of state between calls: the
 * storage keys already attempted and whether Screen Recording was asked for. The table test covers
 * single runs from a fresh queue, and the later tests follow one queue across permission changes
 * and repeated runs.
 */
#include "ZorlanCore/PermissionSetupQueue.hpp"

#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

namespace zorlan {
namespace {

using Request = PermissionSetupRequest;

// The table cases fill this by position, as in {true, false, ab, true}, so the field order
// matters: swapping two of the bools would still compile and silently change what a case tests.
struct Permissions {
    bool accessibility = true;
    bool capture = false;
    std::vector<std::string> targets;
    bool thumbnails = true;
};

std::optional<Request> next(PermissionSetupQueue& queue, const Permissions& p) {
    return queue.next(p.accessibility, p.capture, p.targets, p.thumbnails);
}

// Every request the queue hands out until it has nothing left, with the same permissions each time.
std::vector<Request> drain(PermissionSetupQueue& queue, const Permissions& p) {
    // The longest list expected here has three requests, so stopping after 21 is enough to make
    // the comparison fail.
    std::vector<Request> requests;
    while (auto request = next(queue, p)) {
        requests.push_back(*request);
        if (requests.size() > 20) break;  // a queue that never ends is a failure, not a hang
    }
    return requests;
}

TEST(PermissionSetupRequestTest, StorageKeysEqualityAndHashing) {
    EXPECT_EQ(Request::accessibility().storageKey(), "accessibility");
    EXPECT_EQ(Request::screenCapture().storageKey(), "screenCapture");
    EXPECT_EQ(Request::automation("com.apple.iWork.Numbers").storageKey(), "automation:com.apple.iWork.Numbers");

    EXPECT_EQ(Request::automation("a"), Request::automation("a"));
    EXPECT_NE(Request::automation("a"), Request::automation("b"));
    EXPECT_NE(Request::accessibility(), Request::screenCapture());
    // Three elements go in and two stay, which needs equal automation requests to hash alike as
    // well as compare equal.
    const std::unordered_set<Request> set{Request::automation("a"), Request::automation("a"), Request::accessibility()};
    EXPECT_EQ(set.size(), 2u);
}

// Each case seeds the attempted keys, opens the run in its own way and compares the whole list.
// That pins the order, the absence of repeats and the end of the run together.
TEST(PermissionSetupQueueTest, HandsOutRequestsInOrderOncePerRun) {
    const std::vector<std::string> ab{"com.a", "com.b"};
    const struct {
        const char* name;
        std::set<std::string> attempted;
        // A plain function pointer, so the lambdas in the table cannot capture; everything a case
        // varies has to go through its other fields.
        void (*begin)(PermissionSetupQueue&);
        Permissions permissions;
        std::vector<Request> expected;
    } cases[] = {
        {"not started: nothing whatever is missing", {}, [](PermissionSetupQueue&) {}, {false, false, ab, true}, {}},
        {"accessibility missing: only it, once",
         {},
         [](PermissionSetupQueue& q) { q.start(); },
         {false, false, ab, true},
         {Request::accessibility()}},
        {"accessibility attempted in an earlier launch and still missing: nothing",
         {"accessibility"},
         [](PermissionSetupQueue& q) { q.start(); },
         {false, false, ab, true},
         {}},
        {"capture requested, then automation targets in order",
         {},
         [](PermissionSetupQueue& q) { q.retry(true); },
         {true, false, ab, true},
         {Request::screenCapture(), Request::automation("com.a"), Request::automation("com.b")}},
        {"capture requested but already granted: automation only",
         {},
         [](PermissionSetupQueue& q) { q.retry(true); },
         {true, true, ab, true},
         {Request::automation("com.a"), Request::automation("com.b")}},
        {"capture requested but thumbnails unused: dropped",
         {},
         [](PermissionSetupQueue& q) { q.retry(true); },
         {true, false, ab, false},
         {Request::automation("com.a"), Request::automation("com.b")}},
        {"start does not request capture",
         {},
         [](PermissionSetupQueue& q) { q.start(); },
         {true, false, ab, true},
         {Request::automation("com.a"), Request::automation("com.b")}},
        {"a target attempted earlier is skipped",
         {"automation:com.a"},
         [](PermissionSetupQueue& q) { q.start(); },
         {true, false, ab, true},
         {Request::automation("com.b")}},
        {"retry forgets earlier attempts",
         {"automation:com.a", "automation:com.b", "accessibility"},
         [](PermissionSetupQueue& q) { q.retry(false); },
         {true, false, ab, true},
         {Request::automation("com.a"), Request::automation("com.b")}},
        {"requestScreenCapture re-opens only Screen Recording",
         {"automation:com.a", "automation:com.b", "screenCapture"},
         [](PermissionSetupQueue& q) { q.requestScreenCapture(); },
         {true, false, ab, true},
         {Request::screenCapture()}},
        {"duplicate targets are asked once",
         {},
         [](PermissionSetupQueue& q) { q.start(); },
         {true, false, {"com.a", "com.a"}, true},
         {Request::automation("com.a")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new queue for each case, because handing out a request changes the attempted set and
        // would leak into the next case.
        PermissionSetupQueue queue(c.attempted);
        c.begin(queue);
        EXPECT_EQ(drain(queue, c.permissions), c.expected);
    }
}

TEST(PermissionSetupQueueTest, RecordsEachRequestAsAttempted) {
    PermissionSetupQueue queue;
    queue.retry(true);
    const std::vector<std::string> targets{"com.apple.iWork.Numbers"};
    // The key is recorded as soon as the request is handed out, before anyone knows whether the
    // permission was granted. The automation target and the capture request wait behind
    // Accessibility and must not be marked yet.
    ASSERT_EQ(queue.next(false, false, targets, true), Request::accessibility());
    EXPECT_EQ(queue.attempted(), (std::set<std::string>{"accessibility"}));
    // Once Accessibility is granted the rest of the run continues, capture request intact.
    EXPECT_EQ(drain(queue, {true, false, targets, true}),
              (std::vector<Request>{Request::screenCapture(), Request::automation("com.apple.iWork.Numbers")}));
    // A std::set of storage keys, so it compares in sorted order and says nothing about the order
    // of the requests.
    EXPECT_EQ(queue.attempted(),
              (std::set<std::string>{"accessibility", "automation:com.apple.iWork.Numbers", "screenCapture"}));
}

TEST(PermissionSetupQueueTest, ACaptureRequestDroppedWhileGrantedStaysDropped) {
    // A capture request dropped because Screen Recording was granted stays dropped even if it is later revoked.
    PermissionSetupQueue queue;
    // Asks for capture, but the first next() sees it granted and drops the request even though
    // that call returns Accessibility. When the second call reports capture as missing, there is
    // no request left to serve.
    queue.retry(true);
    EXPECT_EQ(queue.next(false, true, {}, true), Request::accessibility());
    EXPECT_EQ(queue.next(true, false, {}, true), std::nullopt);
}

TEST(PermissionSetupQueueTest, RetryWithoutCaptureAfterACompletedRun) {
    const std::vector<std::string> targets{"com.a"};
    PermissionSetupQueue queue;
    queue.retry(true);
    EXPECT_EQ(drain(queue, {true, false, targets, true}).size(), 2u);
    EXPECT_EQ(queue.next(true, false, targets, true), std::nullopt);  // the run stays active but has nothing left

    // Clears the attempts, so com.a comes round again, but asks for no capture. Screen Recording
    // therefore stays out although it is still missing.
    queue.retry(false);
    EXPECT_EQ(drain(queue, {true, false, targets, true}), std::vector<Request>{Request::automation("com.a")});

    // Adds only Screen Recording to the run; com.a was attempted again just above and is not
    // repeated.
    queue.requestScreenCapture();
    EXPECT_EQ(drain(queue, {true, false, targets, true}), std::vector<Request>{Request::screenCapture()});
}

}  // namespace
}  // namespace zorlan
