/*
 * Checks which cards a panel lets the user share, what it hands to the sharing object, and when a
 * share already under way must be dropped. A recording sharing object keeps the presentations, so
 * tests can read the requests and anchor and later call the contextValid and report callbacks
 * themselves. The callbacks look at the panel's current state, so a test shares first, changes the
 * panel or the library, and then asks again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Zorlan/Finder/DocumentSharingController.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

// A view the menu was opened from, at a fixed place in the panel window (none: in another window).
class FixedSourceView final : public MenuSourceView {
public:
    std::optional<mac::Rect> frame;
    std::optional<mac::Rect> frameIn(WorkspacePanel&) const override { return frame; }
};

// A started panel showing a Word document with a saved file, a text document known only by its window, a folder
// and an application.
class WorkspaceSharingTest : public SavedCardWorld {
public:
    std::shared_ptr<WorkspaceController> panel = started();
    // Kept unchanged as the library entry's original form, so a test that alters the entry can put
    // it back.
    SavedFileReference saved = reference(1, "/Users/a/report.docx");
    OfficeDocument word = window(1, OfficeKind::word, "/Users/a/report.docx");
    OfficeDocument text = window(2, OfficeKind::text, "/Users/a/notes.txt");
    OfficeDocument folderCard = window(3, OfficeKind::folders, "/Users/a/Projects");
    OfficeDocument application = applicationWindow(4, "com.apple.Notes");

    WorkspaceSharingTest() {
        pin(saved);
        // Ties the card to its library entry. The text card gets no such link, so the two cover
        // both kinds of share request.
        word.savedFileID = saved.id;
        panel->documents = {word, text, folderCard, application};
    }

    // Replaces parts of the saved-sets library, as an edit of the user or a refresh would.
    void editLibrary(const std::function<void(SavedSetsLibrary&)>& edit) {
        // Works on a copy and assigns it once, so the store receives a finished library instead of
        // a series of partial edits. The store must already hold a library.
        SavedSetsLibrary library = *store->library;
        edit(library);
        store->library = library;
    }

    // Counts from the start of the test, so a loop of refusals can expect zero throughout.
    std::size_t presentations() const { return sharing->presented.size(); }
    // Refers to the newest presentation at the time of the call. Tests that share again first copy
    // the callbacks they still need.
    testing::RecordingSharing::Presented& last() { return sharing->presented.back(); }
};

TEST_F(WorkspaceSharingTest, RefusedSharesDoNothing) {
    // One unsuitable card refuses the whole share: the others are not sent without it. Some
    // entries also change the panel while building their list.
    const struct {
        const char* name;
        std::function<std::vector<OfficeDocument>(WorkspaceSharingTest&)> cards;
    } cases[] = {
        {"no cards", [](WorkspaceSharingTest&) { return std::vector<OfficeDocument>{}; }},
        {"with an application",
         [](WorkspaceSharingTest& t) {
             return std::vector{t.word, t.application};
         }},
        {"with a folder",
         [](WorkspaceSharingTest& t) {
             return std::vector{t.folderCard, t.text};
         }},
        {"resizing",
         [](WorkspaceSharingTest& t) {
             t.panel->resizingPanel = true;
             return std::vector{t.word};
         }},
        {"desktop not accepted",
         [](WorkspaceSharingTest& t) {
             t.panel->workspaceAvailable = false;
             return std::vector{t.word};
         }},
        {"saved file left the library",
         [](WorkspaceSharingTest& t) {
             OfficeDocument card = t.word;
             // An id that the library does not hold. The text card beside it could be shared by
             // itself, so the missing entry is what causes the refusal.
             card.savedFileID = fileID(9);
             return std::vector{t.text, card};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cards = c.cards(*this);
        panel->shareCards(cards, nullptr, false);
        EXPECT_EQ(presentations(), 0u);
        // Undoes the state a case may have set, so the next refusal has its own cause.
        panel->resizingPanel = false;
        panel->workspaceAvailable = true;
    }
    // Stopping comes last because nothing here starts the panel again. The Word card is otherwise
    // shareable, as the following test shows.
    panel->stop();
    panel->shareCards({word}, nullptr, false);
    EXPECT_EQ(presentations(), 0u);
}

TEST_F(WorkspaceSharingTest, RequestsFollowTheCardsAndTheAnchorTheSourceView) {
    auto view = std::make_shared<FixedSourceView>();
    view->frame = mac::Rect{12, 40, 28, 24};
    panel->shareCards({text, word}, view, false);
    ASSERT_EQ(presentations(), 1u);
    ASSERT_EQ(last().requests.size(), 2u);
    // Requests keep the order of the cards passed in. A card without a saved file travels as its
    // URL, and one with a saved file carries the library reference.
    EXPECT_FALSE(last().requests[0].reference.has_value());
    EXPECT_EQ(last().requests[0].url, text.fileURL);
    ASSERT_TRUE(last().requests[1].reference.has_value());
    EXPECT_EQ(last().requests[1].reference->id, saved.id);
    EXPECT_EQ(last().anchor, (mac::Rect{12, 40, 28, 24}));
    EXPECT_EQ(last().panel.lock(), panel->panel);

    // A view in another window, or none: the middle of the panel.
    const mac::Rect frame = panel->panel->frame();
    // Measured inside the panel, so the frame's origin is left out. A panel 400 wide and 600 high
    // would give 200, 300 with a size of one point.
    const mac::Rect middle{frame.width / 2, frame.height / 2, 1, 1};
    view->frame.reset();
    panel->shareCards({text}, view, false);
    EXPECT_EQ(last().anchor, middle);
    panel->shareCards({text}, nullptr, false);
    EXPECT_EQ(last().anchor, middle);
}

TEST_F(WorkspaceSharingTest, TheShareIsDroppedWhenThePanelMovedOnDuringTheChecks) {
    const Uuid reports = folderOf({reference(5, "/Users/a/other.docx")});
    // Each change happens after the share was accepted. A saved file counts as changed when its
    // identity differs under the same id, or when it has been observed missing.
    const struct {
        const char* name;
        std::function<void(WorkspaceSharingTest&)> change;
    } cases[] = {
        {"desktop left", [](WorkspaceSharingTest& t) { t.panel->workspaceActive = false; }},
        {"resizing", [](WorkspaceSharingTest& t) { t.panel->resizingPanel = true; }},
        {"tab switched", [reports](WorkspaceSharingTest& t) { t.panel->selectedSavedSetID = reports; }},
        {"saved file relocated elsewhere",
         [](WorkspaceSharingTest& t) {
             t.editLibrary([&](SavedSetsLibrary& library) {
                 for (auto& file : library.files)
                     if (file.id == t.saved.id) file.identity.inode = 77;
             });
         }},
        {"saved file found missing",
         [](WorkspaceSharingTest& t) {
             t.editLibrary([&](SavedSetsLibrary& library) {
                 for (auto& file : library.files)
                     if (file.id == t.saved.id) file.observedMissing = true;
             });
         }},
        {"panel stopped", [](WorkspaceSharingTest& t) { t.panel->stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel->shareCards({word}, nullptr, false);
        // Copied out, as the sharing object would keep it during its checks. It must answer yes
        // before the change, or the later no would prove nothing.
        const auto contextValid = last().contextValid;
        EXPECT_TRUE(contextValid());
        c.change(*this);
        EXPECT_FALSE(contextValid());
        // Restores every value the cases touch. Without this, a panel still resizing, for example,
        // would refuse the next share and last() would be the old one.
        panel->workspaceActive = true;
        panel->resizingPanel = false;
        panel->selectedSavedSetID = std::nullopt;
        editLibrary([&](SavedSetsLibrary& library) {
            for (auto& file : library.files)
                if (file.id == saved.id) file = saved;
        });
    }
}

// The selection menu's share wants the same selection when the checks end; the card menu's does not.
TEST_F(WorkspaceSharingTest, OnlyTheSelectionsShareMindsTheSelection) {
    panel->selectedCardKeys = std::set<CardSelectionKey>{panel->selectionKey(word), panel->selectionKey(text)};
    const auto selected = panel->selectedCards();
    ASSERT_FALSE(selected.empty());
    panel->shareCards(selected, nullptr, true);
    // Both callbacks are held at the same time, so clearing the selection once shows the
    // difference between them.
    const auto selectionShare = last().contextValid;
    panel->shareCards({word}, nullptr, false);
    const auto cardShare = last().contextValid;
    EXPECT_TRUE(selectionShare());
    panel->clearCardSelection();
    EXPECT_FALSE(selectionShare());
    EXPECT_TRUE(cardShare());
}

TEST_F(WorkspaceSharingTest, ReportsReachThePanelWhileItLives) {
    panel->shareCards({word}, nullptr, false);
    OperationNotice notice;
    notice.title = "Не удалось поделиться";
    last().report(notice);
    ASSERT_TRUE(panel->operationNotice->has_value());
    EXPECT_EQ((*panel->operationNotice)->title, "Не удалось поделиться");
    // Copied because it has to outlive the panel, as when a slow share ends after the panel has
    // closed.
    const auto report = last().report;
    panel->stop();
    panel.reset();
    report(notice);  // nothing to reach, nothing happens
}

TEST_F(WorkspaceSharingTest, AnInstanceWithoutASharingMakesItsOwn) {
    // The local variable hides the method of the same name even in its own initialiser, so this->
    // is required.
    auto environment = this->environment();
    environment.sharing = nullptr;
    auto own = WorkspaceController::make(3, defaults, owner, true, collaborators(), environment);
    // The cast checks the concrete type: without a sharing object in its environment, the
    // controller makes the real one. The fixture's panel keeps the object it was given.
    EXPECT_NE(std::dynamic_pointer_cast<DocumentSharingController>(own->sharing), nullptr);
    EXPECT_EQ(panel->sharing, sharing);
}

}  // namespace
}  // namespace zorlan
