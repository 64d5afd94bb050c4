/*
 * Turns the chosen cards of a panel into share requests and hands them to its sharing object with
 * an anchor and two callbacks. Saved cards are first resolved to their library references. The
 * cards, references and active set are then captured by value, so that one callback can compare
 * them with the live state later.
 */
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Zorlan/Finder/DocumentShareRequest.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "ZorlanCore/SavedSetsLibrary.hpp"

namespace zorlan {

void WorkspaceController::shareCards(const std::vector<OfficeDocument>& cards,
                                     const std::shared_ptr<MenuSourceView>& sourceView, bool validateSelection) {
    if (cards.empty()) return;
    // A selection with an application or a folder in it is refused whole, its documents included.
    for (const OfficeDocument& card : cards)
        if (card.kind == OfficeKind::applications || card.kind == OfficeKind::folders) return;
    if (stopped || mutatingDocuments() || *resizingPanel || !*workspaceAvailable) return;
    if (!panel || !sharing) return;

    std::vector<std::optional<SavedFileReference>> references;
    for (const OfficeDocument& card : cards) {
        // The empty slot keeps `references` in step with `cards`, which are paired by index below:
        // a plain card followed by a saved one gives an empty references[0] and a filled
        // references[1].
        if (!card.savedFileID) {
            references.emplace_back();
            continue;
        }
        const SavedFileReference* reference = savedSets.library->file(*card.savedFileID);
        if (reference == nullptr) return;  // the saved file left the library since the menu was built
        references.emplace_back(*reference);
    }
    std::vector<DocumentShareRequest> requests;
    for (std::size_t i = 0; i < cards.size(); ++i) requests.push_back({references[i], cards[i].fileURL});

    const mac::Rect frame = panel->frame();
    std::optional<mac::Rect> anchor = sourceView ? sourceView->frameIn(*panel) : std::nullopt;
    // With no frame from a source view, the anchor is the panel's middle: a 400 × 300 panel gives
    // a 1 × 1 rectangle at (200, 150). The panel's origin is left out, so the point is relative to
    // the panel.
    if (!anchor) anchor = mac::Rect{frame.width / 2, frame.height / 2, 1, 1};

    const std::optional<Uuid> folder = activeSavedSetID();
    // Both callbacks hold the controller weakly, so a pending share does not keep it alive. Once
    // it is gone, the context is invalid and a notice is dropped.
    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    auto contextValid = [weak, folder, validateSelection, cards, references] {
        const auto self = weak.lock();
        if (!self) return false;
        if (self->stopped || self->mutatingDocuments() || *self->resizingPanel || !*self->workspaceAvailable ||
            !*self->workspaceActive)
            return false;
        // Two empty values compare equal, so a share begun with no active set is refused here once
        // one becomes active.
        if (self->activeSavedSetID() != folder) return false;
        if (validateSelection && !self->selectionMatches(cards, folder)) return false;
        // The library may have changed while the files were checked: a reference relocated, removed or found
        // missing since then stops the share.
        const SavedSetsLibrary& library = self->savedSets.library.get();
        for (const auto& captured : references) {
            if (!captured) continue;
            const SavedFileReference* current = library.file(captured->id);
            if (current == nullptr || current->kind != captured->kind ||
                !current->identity.matches(captured->identity) || current->observedMissing.value_or(false))
                return false;
        }
        return true;
    };
    auto report = [weak](OperationNotice notice) {
        if (const auto self = weak.lock()) self->operationNotice = std::move(notice);
    };
    sharing->present(std::move(requests), panel, *anchor, std::move(contextValid), std::move(report));
}

}  // namespace zorlan
