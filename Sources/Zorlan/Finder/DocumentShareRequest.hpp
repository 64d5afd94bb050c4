#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanCore/SavedFileReference.hpp"
#include "ZorlanCore/SavedFileStatus.hpp"
#include "ZorlanFoundation/Cancellation.hpp"
#include "ZorlanFoundation/FileUrl.hpp"

namespace zorlan {

// Why a card's file cannot be shared. `status` matters only for `reference`.
struct DocumentShareError {
    enum class Case { reference, unsaved, notDocument, notDownloaded, unreadable };
    Case kind = Case::notDocument;
    SavedFileStatus status = SavedFileStatus::available;

    static DocumentShareError reference(SavedFileStatus status) { return {Case::reference, status}; }
    static DocumentShareError of(Case kind) { return {kind, SavedFileStatus::available}; }

    // The sentence the user reads under "Не удалось поделиться".
    std::string description() const;

    friend bool operator==(const DocumentShareError&, const DocumentShareError&) = default;
};

// One card's file to share, as plain values so the checks can run away from the main thread. When `reference` is
// there it alone says where the file is.
struct DocumentShareRequest {
    std::optional<SavedFileReference> reference;  // the card's saved file, from the library
    std::optional<FileUrl> url;                   // the file the card's window reports

    // Finds the file and checks that it can be handed to another application: a document file or package, on
    // this Mac, readable and outside the Trash. Blocks on the disk. Throws CancelledError once `cancellation`
    // is set (checked on entry and again after the file is found).
    std::expected<FileUrl, DocumentShareError> resolve(const CancellationView& cancellation = {}) const;

    // The checked files of a whole batch in request order, a file behind several requests once (at the first);
    // the first failure fails the batch, and an empty batch is `notDocument`. Throws CancelledError as above,
    // also before each request.
    static std::expected<std::vector<FileUrl>, DocumentShareError> resolveAll(
        const std::vector<DocumentShareRequest>& requests, const CancellationView& cancellation = {});
};

}  // namespace zorlan
