/*
 * Tests the reading side of the panel: typed accessibility reads, the frame and document path
 * built on them, and the check for a locked session. The reads share one rule, that whatever
 * cannot be read as asked gives an empty optional, with no error code to inspect. Each test
 * changes the simulated window or session first and then reads it, because the readers take their
 * answer from the system's state at the time of the call. The session check differs: it always
 * answers, with a plain true or false.
 */
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"

#include "ZorlanWindowPlatform/Panel/DesktopSession.hpp"
#include "ZorlanWindowPlatformTests/WindowPlatformFixture.hpp"

namespace zorlan {
namespace {

using AXReadTest = WindowPlatformTest;

TEST_F(AXReadTest, TypedReadsGiveNothingOnAnyFailure) {
    const auto window = element(7);
    EXPECT_EQ(AXRead::value<std::string>(window, "AXTitle"), "Window 7");
    EXPECT_EQ(AXRead::value<bool>(window, "AXMinimized"), false);
    // The focused window is reached from its application's element, and 42 is the process that
    // owns window 7.
    EXPECT_EQ(AXRead::value<mac::AXUIElement>(mac::Accessibility::createApplication(42), "AXFocusedWindow"), window);
    sim.addChild(7, "AXSheet");
    EXPECT_EQ(AXRead::value<std::vector<mac::AXUIElement>>(window, "AXChildren"),
              (std::vector<mac::AXUIElement>{sim.childElement(7, 0)}));

    EXPECT_EQ(AXRead::value<bool>(window, "AXTitle"), std::nullopt);             // another type
    EXPECT_EQ(AXRead::value<std::string>(window, "AXBogus"), std::nullopt);      // unsupported
    EXPECT_EQ(AXRead::value<mac::Url>(element(8), "AXDocument"), std::nullopt);  // no value
    // One text among the elements voids the whole list; the valid element is not returned on its
    // own.
    sim.window(7).attributeValues["AXChildren"] = mac::Value(mac::Array{mac::Value(window), mac::Value("x")});
    EXPECT_EQ(AXRead::value<std::vector<mac::AXUIElement>>(window, "AXChildren"), std::nullopt);
    // The element held in window outlives its process, and the title that read well at the start
    // of the test now gives nothing.
    sim.terminateApplication(42);
    EXPECT_EQ(AXRead::value<std::string>(window, "AXTitle"), std::nullopt);  // the process has quit
}

TEST_F(AXReadTest, FrameNeedsBothValuesAsPointAndSize) {
    EXPECT_EQ(AXRead::frame(element(7)), (mac::Rect{100, 100, 800, 600}));

    sim.window(7).attributeErrors["AXPosition"] = mac::AXError::cannotComplete;
    EXPECT_EQ(AXRead::frame(element(7)), std::nullopt);  // even though the size reads

    // The text looks like a point but is not parsed; only a wrapped point counts.
    sim.window(8).attributeValues["AXPosition"] = mac::Value("100,100");
    EXPECT_EQ(AXRead::frame(element(8)), std::nullopt);
    // Replaces the text set above. The wrapper is right this time and only the kind inside it is
    // wrong.
    sim.window(8).attributeValues["AXPosition"] = mac::Value(mac::AXValue{mac::Size{1, 2}});
    EXPECT_EQ(AXRead::frame(element(8)), std::nullopt);  // a size where a point belongs
}

TEST_F(AXReadTest, DocumentPathFromUrlOrText) {
    // Percent codes are decoded for file URLs only, whether they come as an object or as text; in
    // a plain path %20 is part of the name. Dot segments are folded in both: in
    // My%20Docs/../Report%20A.docx the folder is cancelled by the step up, which leaves
    // /Users/me/Report A.docx.
    const struct {
        const char* name;
        std::optional<mac::Value> document;
        std::optional<std::string> path;
    } cases[] = {
        {"file URL object", mac::Value(mac::Url{"file:///Users/me/My%20Docs/../Report%20A.docx"}),
         "/Users/me/Report A.docx"},
        {"file URL text", mac::Value("file:///Users/me/My%20Docs/../Report%20A.docx"), "/Users/me/Report A.docx"},
        {"plain path with .", mac::Value("/Users/me/./notes.txt"), "/Users/me/notes.txt"},
        {"plain path keeps %20", mac::Value("/Users/me/a%20b.txt"), "/Users/me/a%20b.txt"},
        {"https URL object", mac::Value(mac::Url{"https://example.com/a.docx"}), std::nullopt},
        {"https URL text", mac::Value("https://example.com/a.docx"), std::nullopt},
        {"empty text", mac::Value(""), std::nullopt},
        {"relative name", mac::Value("notes.txt"), std::nullopt},
        {"a number", mac::Value(3), std::nullopt},
        {"no document", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.window(7).document = c.document;
        EXPECT_EQ(AXRead::documentPath(element(7)), c.path);
    }
}

TEST_F(AXReadTest, SessionIsUnlockedOnlyWithoutALock) {
    // Without a session dictionary the answer is "not unlocked". Once there is one, only a boolean
    // true under the lock key means locked, so a missing key or the number 1 reads as unlocked.
    const struct {
        const char* name;
        std::optional<mac::Value> session;
        bool unlocked;
    } cases[] = {
        {"no session", std::nullopt, false},
        {"not a dictionary", mac::Value("locked"), false},
        {"locked", mac::Value(mac::Dictionary{{mac::kCGSSessionScreenIsLocked, true}}), false},
        {"unlocked", mac::Value(mac::Dictionary{{mac::kCGSSessionScreenIsLocked, false}}), true},
        {"key missing", mac::Value(mac::Dictionary{{mac::kCGSSessionOnConsoleKey, true}}), true},
        {"not a boolean", mac::Value(mac::Dictionary{{mac::kCGSSessionScreenIsLocked, 1}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setSessionDictionary(c.session);
        EXPECT_EQ(DesktopSession::isUnlocked(), c.unlocked);
    }
}

}  // namespace
}  // namespace zorlan
