#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanCore/OpeningApplication.hpp"
#include "ZorlanCore/SavedFileStatus.hpp"
#include "ZorlanFoundation/FileUrl.hpp"

namespace zorlan {

// Which picture stands for a card instead of its kind's, named rather than held: the views look it up. An
// application's icon as the window discovery keeps it under the application's bundle identifier (the empty text for
// an application without one), or the picture the saved-sets store keeps for a saved reference.
struct CardIconSource {
    enum class From { runningApplication, savedImage };
    From from = From::runningApplication;
    std::string bundleID;      // runningApplication
    std::uint64_t fileID = 0;  // savedImage

    static CardIconSource runningApplication(std::string bundleID) {
        return {.from = From::runningApplication, .bundleID = std::move(bundleID), .fileID = 0};
    }
    static CardIconSource savedImage(std::uint64_t fileID) {
        return {.from = From::savedImage, .bundleID = {}, .fileID = fileID};
    }

    friend bool operator==(const CardIconSource&, const CardIconSource&) = default;
};

// One card of the side panel, built from a window record or from a saved reference and rebuilt on every refresh.
// Identified by `id`; it has no equality of its own. The texts below are computed from the value alone on every
// read (only the home folder is remembered), so callers may read them while rendering.
// Pictures (the window's thumbnail, the icons) belong to the views and are kept there; a card names where its icon
// comes from.
struct OfficeDocument {
    // An open window's card: the id the panel gave the window; a saved-only card: the saved reference's id (top bit
    // set).
    std::uint64_t id = 0;
    std::optional<std::uint32_t> windowID;
    OfficeKind kind = OfficeKind::applications;
    std::string title;
    bool minimized = false;
    bool hasSheet = false;
    bool active = false;  // the focused window of the frontmost process
    bool captureEligible = false;
    std::optional<FileUrl> fileURL;  // the document, standardised; for an application card, the application
    std::optional<std::string> folderPath;  // a folder card's folder, or the one a Finder window shows
    std::optional<std::uint64_t> savedFileID;
    std::optional<std::uint64_t> importedFileID;
    std::optional<SavedFileStatus> savedStatus;  // none while not yet known
    bool savedOnly = false;
    std::optional<std::string> savedNote;  // replaces the status line
    std::optional<OpeningApplication> openingApplication;
    // An application card's icon; a file card shows its opening application's, any other card its kind's.
    std::optional<CardIconSource> openingIcon;
    bool launchOnly = false;
    bool fullScreen = false;
    std::optional<std::string> applicationBundleID;
    std::optional<std::string> applicationName;
    bool isApplicationShortcut = false;
    std::optional<std::uint64_t> pinnedFileID;

    // The key card orders are stored under: the pin's reference when pinned, else the card's id.
    std::uint64_t displayOrderID() const { return pinnedFileID.value_or(id); }
    bool canBatchClose() const;
    // The parent of a folder card's folder (or a Finder window's), shortened for the card: "~" for the home folder, and only the last two
    // components behind "…/" when the path is longer.
    std::optional<std::string> compactFolderPath() const;
    std::optional<std::string> compactFolderPath(std::string_view homePath) const;
    std::optional<std::string> savedStatusText() const;
    // What a click on the card does, when it needs saying.
    std::optional<std::string> cardActionHint() const;
    // The tooltip: title, pin, path and status (or hint) lines.
    std::string cardHelpText() const;
};

}  // namespace zorlan
