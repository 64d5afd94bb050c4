/*
 * Checks the closing of a single card, in two ways: by pressing a window's close button in the
 * simulated desktop, and, for an editor tab, by having the plug-in focus and then close it. Each
 * fixture leaves the id of one tracked card behind, which the tests hand to closeDocument. The
 * work it starts goes on only as the executor is advanced, so a test can change the world between
 * the click and the close. The outcome is read from requestingDocumentClose, message and
 * lastDocumentClose.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "WorkspaceClosingFixture.hpp"

namespace zorlan {
namespace {

// The two texts tell apart what stopped the close: this one is expected when the window is on
// another desktop or modal, the next one when its close button is disabled.
constexpr const char* unavailable = "Окно сейчас недоступно для закрытия. Проверьте его рабочий стол и открытые диалоги.";
constexpr const char* refused = "Приложение сейчас не позволяет закрыть это окно. Попробуйте его штатную кнопку закрытия.";

// TextEdit's window 7 with an enabled close button, tracked as a card.
class DocumentCloseTest : public ClosingWorld {
public:
    // The card's id as track() returns it for window 7. It is the key into managed and the
    // argument of closeDocument, and is not the window number.
    std::uint64_t id = 0;

    void SetUp() override {
        ClosingWorld::SetUp();
        addDocument(7, 50, "Notes.txt", "/Users/anna/Notes.txt");
        // The close button becomes the window's first child; the tests reach it through
        // children.front(), so another child must not be added ahead of it.
        sim.addChild(7, "AXButton", "AXCloseButton");
        sim.window(7).children.front().enabled = true;
        id = track().at(7);
    }
};

// The empty TestBody makes the fixture a concrete class, so one test can build a new world for
// each table case. SetUp has to be called by hand, as gtest calls it only on the fixture it runs
// itself.
class SeparateDocumentCloseWorld final : public DocumentCloseTest {
    void TestBody() override {}
};

TEST_F(DocumentCloseTest, PressesTheCloseButtonOnceAndLooksAgainAQuarterSecondLater) {
    sim.window(7).closeAsksToSave = true;  // the window stays, showing its question
    instance->closeDocument(id);
    // The flag goes up inside the call, before the executor has run anything, and the panel's
    // close button is disabled along with it.
    EXPECT_TRUE(*instance->requestingDocumentClose);
    EXPECT_FALSE(panelOf(*instance).isButtonEnabled(WorkspacePanel::Button::close));
    executor.advance(0.01);
    EXPECT_FALSE(*instance->requestingDocumentClose);
    EXPECT_TRUE(instance->documentCloseTask.isEmpty());
    EXPECT_FALSE(instance->message->has_value());
    EXPECT_TRUE(instance->refreshPending);  // the pass that finds the window gone, or not
    ASSERT_TRUE(instance->lastDocumentClose.has_value());
    EXPECT_EQ(instance->lastDocumentClose->first, id);

    instance->managed.at(id).hasSheet = false;  // as if the pass had not seen the question yet
    executor.advance(0.5);
    instance->closeDocument(id);  // a second click within a second
    EXPECT_FALSE(*instance->requestingDocumentClose);
    // 0.5 s and 0.6 s put this click about 1.1 s after the first press, past the second in which a
    // repeated click is ignored, so the same card may be asked again.
    executor.advance(0.6);
    instance->closeDocument(id);
    EXPECT_TRUE(*instance->requestingDocumentClose);
}

TEST_F(DocumentCloseTest, AWindowThatCannotBeClosedNowSaysWhyOrNothing) {
    const struct {
        const char* name;
        std::function<void(DocumentCloseTest&)> change;  // made just after the click, before the close runs
        // Whether requestingDocumentClose is up right after the click. True together with a
        // message means that the close began and was refused only when it ran.
        bool starts;
        std::optional<std::string> message;
        bool closed;
    } cases[] = {
        {"closes", [](DocumentCloseTest&) {}, true, std::nullopt, true},
        {"a sheet on the card's window", [](DocumentCloseTest& t) { t.instance->managed.at(t.id).hasSheet = true; },
         false, std::nullopt, false},
        {"moved to another desktop since the pass", [](DocumentCloseTest& t) { t.sim.window(7).spaces = {102}; },
         true, unavailable, false},
        {"a modal dialog", [](DocumentCloseTest& t) { t.sim.window(7).modal = true; }, true, unavailable, false},
        {"no enabled close button",
         [](DocumentCloseTest& t) { t.sim.window(7).children.front().enabled = false; }, true, refused, false},
        {"a batch runs", [](DocumentCloseTest& t) { t.instance->closingDocuments = true; }, false, std::nullopt,
         false},
    };
    // Refusals found by the click itself, before anything starts.
    const std::set<std::string> beforeClick{"a sheet on the card's window", "a batch runs"};
    // Each case gets its own world, because a closed window or a raised flag would carry over into
    // the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeparateDocumentCloseWorld world;
        world.SetUp();
        // Changes the click itself must see are made before closeDocument. The others land after
        // it has returned and before advance runs the close, which shows that the window is
        // checked again at that point.
        const bool early = beforeClick.contains(c.name);
        if (early) c.change(world);
        world.instance->closeDocument(world.id);
        if (!early) c.change(world);
        EXPECT_EQ(*world.instance->requestingDocumentClose, c.starts);
        world.executor.advance(1.0);
        EXPECT_FALSE(*world.instance->requestingDocumentClose);
        EXPECT_EQ(*world.instance->message, c.message);
        EXPECT_EQ(!world.exists(7), c.closed);
    }
}

// ---- An editor tab ----

constexpr const char* tabNotClosed = "Не удалось запросить закрытие вкладки Sublime. Попробуйте ещё раз.";

// What the plug-in last wrote for the editor, as the panel's window reader sees it.
class WrittenEditorSnapshots final : public SublimeTabBridge {
public:
    std::optional<SublimeSnapshot> written;
    // A snapshot written for another process counts as none, so the reader gets nullopt just as it
    // does before the plug-in has written anything.
    std::optional<SublimeSnapshot> snapshot(std::int32_t pid) override {
        if (!written || written->pid != pid) return std::nullopt;
        return written;
    }
};

// Sublime Text (pid 40) shows a.py in window 41; its editor window 1 holds that tab alone. The plug-in answers each
// request half a second later, as the test scripts it.
class EditorTabCloseTest : public PanelWorld {
public:
    static constexpr std::int32_t editorPID = 40;
    static constexpr double answerDelay = 0.5;
    WrittenEditorSnapshots editor;
    std::vector<std::pair<std::string, std::int64_t>> requests;  // action, view id
    // Read by answer() once its delay is over, not when the request is made. An action without an
    // entry counts as refused, since operator[] inserts false.
    std::map<std::string, bool> answers{{"focus", true}, {"close", true}};
    std::shared_ptr<WorkspaceController> instance;
    std::uint64_t id = 0;

    void SetUp() override {
        sim.setAccessibilityTrusted(true);
        sim.addApplication(editorPID, "com.sublimetext.4", "Sublime Text");
        mac::SimWindow window;
        window.number = 41;
        window.ownerPID = editorPID;
        window.spaces = {101};
        window.title = "a.py";
        window.frame = {100, 100, 600, 500};
        // The two sides number windows separately, 41 here and 1 in the snapshot. What they have
        // in common is the file and the title, so these must agree with the tab's path and title
        // below.
        window.document = mac::Value(mac::Url{"file:///Users/anna/a.py"});
        sim.addWindow(std::move(window));
        SublimeViewReference tab;
        tab.session = "S";
        tab.windowID = 1;
        tab.viewID = 11;
        tab.bufferID = 111;
        tab.path = "/Users/anna/a.py";
        tab.title = "a.py";
        tab.active = true;
        SublimeSnapshot snapshot;
        snapshot.version = 1;
        snapshot.session = "S";
        snapshot.pid = editorPID;
        snapshot.activeWindowID = 1;
        snapshot.windows = {{1, "/Users/anna/a.py", "a.py", {tab}}};
        editor.written = snapshot;

        auto parts = collaborators();
        // Only an address is handed over. The fixture declares editor before instance, so it lets
        // go of its panel first and the bridge is still there at that moment.
        parts.office.bridge = &editor;
        auto seams = environment();
        seams.sublimeRequest = [this](std::string action, SublimeViewReference view) {
            return answer(this, std::move(action), std::move(view));
        };
        instance = WorkspaceController::make(2, defaults, owner, true, parts, seams);
        instance->start(nullptr, std::nullopt);
        executor.runUntilIdle();
        executor.advance(2.0);
        for (const auto& [card, record] : instance->managed)
            if (record.sublimeView && record.sublimeView->viewID == 11) id = card;
        // id stays 0 when no card carries view 11. A fatal failure in SetUp keeps gtest from
        // running the test body with a card that does not exist.
        ASSERT_NE(id, 0u) << "the tab is no card of the panel";
    }

    // A static coroutine with its strings and view taken by value: they live in the coroutine
    // frame across the sleep. A coroutine lambda would read its captures from the lambda object,
    // which may be gone when it resumes.
    static Task<SaveCloseOutcome<std::optional<std::string>>> answer(EditorTabCloseTest* test, std::string action,
                                                                     SublimeViewReference view) {
        // Noted before the delay, so requests also shows what was asked but not yet answered.
        test->requests.emplace_back(action, view.viewID);
        const bool slept = co_await sleepFor(answerDelay);
        if (!slept) co_return std::unexpected(SaveCloseError::cancellation());
        if (!test->answers[action]) co_return std::unexpected(SaveCloseError::of(SaveCloseFailure::closeFailed));
        co_return std::optional<std::string>();
    }
};

TEST_F(EditorTabCloseTest, ThePlugInFocusesThenClosesTheTabAndAFailedRequestSaysSo) {
    using Requests = std::vector<std::pair<std::string, std::int64_t>>;
    const struct {
        const char* name;
        bool focuses, closes;
        Requests requests;
        std::optional<std::string> message;
    } cases[] = {
        {"both answered", true, true, {{"focus", 11}, {"close", 11}}, std::nullopt},
        {"focus refused", false, true, {{"focus", 11}}, tabNotClosed},
        {"close refused", true, false, {{"focus", 11}, {"close", 11}}, tabNotClosed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        answers = {{"focus", c.focuses}, {"close", c.closes}};
        instance->message = std::nullopt;
        // The tab stays in the snapshot, so all cases close the same card. Without this reset the
        // second case would be ignored as a repeated click: "close" is asked at about 0.5 s and
        // the next round starts at 1.1 s, only 0.6 s later.
        instance->lastDocumentClose.reset();
        instance->closeDocument(id);
        EXPECT_TRUE(*instance->requestingDocumentClose);
        // Two answers of 0.5 s, one after the other, and 0.1 s to spare: 1.1 s.
        executor.advance(2 * answerDelay + 0.1);
        EXPECT_FALSE(*instance->requestingDocumentClose);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(*instance->message, c.message);
        EXPECT_EQ(instance->lastDocumentClose.has_value(), c.focuses);  // written just before "close" is asked
    }
}

TEST_F(EditorTabCloseTest, APanelLetGoWhileTheEditorAnswersGoesAtOnce) {
    instance->closeDocument(id);
    executor.advance(answerDelay + 0.1);  // focused; "close" is on its way
    ASSERT_EQ(requests.size(), 2u);
    // After the reset the test holds no strong reference, so an expired pointer shows that the
    // waiting close does not keep the panel alive either.
    const std::weak_ptr<WorkspaceController> weak = instance;
    instance.reset();
    EXPECT_TRUE(weak.expired());
    executor.advance(1.0);  // the answer finds nobody to tell
}

TEST_F(EditorTabCloseTest, ADesktopChangeWhileFocusingAsksNoCloseAndSaysNothing) {
    instance->closeDocument(id);
    executor.advance(0.1);
    // The desktop changes at 0.1 s, while "focus" is still waiting for its answer at 0.5 s. That
    // answer is a success, yet "close" is not sent, and unlike a refused focus this leaves no
    // message.
    sim.setCurrentSpace(1, 102);
    executor.advance(1.0);
    EXPECT_EQ(requests, (std::vector<std::pair<std::string, std::int64_t>>{{"focus", 11}}));
    EXPECT_EQ(*instance->message, std::nullopt);
    EXPECT_FALSE(*instance->requestingDocumentClose);
}

}  // namespace
}  // namespace zorlan
