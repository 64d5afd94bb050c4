#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "WorkspaceClosingFixture.hpp"

namespace zorlan {
namespace {

constexpr const char* unavailable = "Окно сейчас недоступно для закрытия. Проверьте его рабочий стол и открытые диалоги.";
constexpr const char* refused = "Приложение сейчас не позволяет закрыть это окно. Попробуйте его штатную кнопку закрытия.";

// TextEdit's window 7 with an enabled close button, tracked as a card.
class DocumentCloseTest : public ClosingWorld {
public:
    std::uint64_t id = 0;

    void SetUp() override {
        ClosingWorld::SetUp();
        addDocument(7, 50, "Notes.txt", "/Users/anna/Notes.txt");
        sim.addChild(7, "AXButton", "AXCloseButton");
        sim.window(7).children.front().enabled = true;
        id = track().at(7);
    }
};

class SeparateDocumentCloseWorld final : public DocumentCloseTest {
    void TestBody() override {}
};

TEST_F(DocumentCloseTest, PressesTheCloseButtonOnceAndLooksAgainAQuarterSecondLater) {
    sim.window(7).closeAsksToSave = true;  // the window stays, showing its question
    instance->closeDocument(id);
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
    executor.advance(0.6);
    instance->closeDocument(id);
    EXPECT_TRUE(*instance->requestingDocumentClose);
}

TEST_F(DocumentCloseTest, AWindowThatCannotBeClosedNowSaysWhyOrNothing) {
    const struct {
        const char* name;
        std::function<void(DocumentCloseTest&)> change;  // made just after the click, before the close runs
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeparateDocumentCloseWorld world;
        world.SetUp();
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

}  // namespace
}  // namespace zorlan
