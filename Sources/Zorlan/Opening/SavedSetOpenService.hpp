#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Zorlan/Opening/OpeningDecision.hpp"
#include "Zorlan/Windows/AXWindowRecord.hpp"
#include "Zorlan/Windows/OfficeWindowService.hpp"
#include "ZorlanCore/OpeningApplication.hpp"
#include "ZorlanCore/SavedFileReference.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

class SavedSetsStore;
class WorkspaceController;

// Opens the items of a folder into windows on the panel's desktop, one after another.
class SavedSetOpenService {
public:
    // The window to bring forward once an opening is over.
    struct FocusTarget {
        std::uint32_t windowID = 0;
        std::string path;  // of the file or application the window shows
        std::optional<std::uint64_t> fileID;
        bool application = false;                        // an application card's window, not a document's
        std::optional<AXWindowRecord> fullScreenRecord;  // a document window left where it is, in full screen
        std::optional<AXWindowRecord> existingRecord;    // a document window that stays with another panel
    };

    // What one opening did.
    struct Result {
        int opened = 0;
        // One sentence per item that did not open, by saved file id; a later note for an id replaces an earlier one.
        std::map<std::uint64_t, std::string> notes;
        // Only a window this opening registered or placed; the last item that names one wins.
        std::optional<FocusTarget> focusTarget;
        std::vector<std::string> launchOnlyApplications;  // each name once, in the order of first launch
        bool needsMac = false;                            // an item waits for a dialog the user must finish

        // "<note>: <count>" per note text, in code-point order of the composed texts, joined with ". ", then the
        // availability sentence with `opened`.
        std::string summary() const;
    };

    explicit SavedSetOpenService(OfficeWindowService::Sources sources = {}) : office(std::move(sources)) {}

    // The window reader of this opening; a service is made for one opening.
    OfficeWindowService office;

    // Opens the references one after another onto the panel's desktop. `contextValid` is asked before every step;
    // when it answers false, or the calling task is cancelled, the opening ends with what it did so far. Never
    // throws. The service must outlive the returned task.
    Task<Result> open(std::vector<SavedFileReference> references, std::weak_ptr<WorkspaceController> controller,
                      std::optional<OpeningApplication> application,
                      std::optional<std::map<std::uint64_t, SavedCardOpeningConfiguration>> openingConfigurations,
                      std::function<bool()> contextValid);

    // Sublime Text 4 opens a document in a new background window only through its command-line tool.
    static constexpr const char* sublimeBundleID = "com.sublimetext.4";
    static constexpr const char* sublimeToolPath = "Contents/SharedSupport/bin/subl";
    // A tool that has not handed the file over by then is ended: an opening must never wait on it for good.
    static constexpr double toolTimeLimit = 15;

    // Hands `file` to the application bundle at `application`, bringing it forward when `activates`: through
    // Launch Services, or, for Sublime Text 4 in the background, its tool run as
    // `subl --new-window --background <path>`. True when the file was handed over (the tool exited with 0, or
    // Launch Services reported no error); this says nothing about a window. False when the tool is missing or not
    // executable (Launch Services is not asked then), cannot start, fails, outlives `toolTimeLimit` seconds of
    // uptime or the task is cancelled; a tool still running then is terminated. Never throws.
    static Task<bool> openFile(FileUrl file, FileUrl application, bool activates);

    // The wait for a started document's window, and the poll interval within it (system uptime).
    static constexpr double documentWindowWait = 15;
    static constexpr double documentWindowPoll = 0.2;

private:
    // ---- Documents (SavedSetDocumentOpening.cpp) ----
    // What the loop hands over for one resolved document, and what it took once at the start.
    struct DocumentRequest {
        SavedFileReference reference;  // the loop's; its id keys the note
        SavedFileResolution resolution;
        OfficeKind kind = OfficeKind::word;
        std::weak_ptr<WorkspaceController> controller;
        std::optional<OpeningApplication> application;
        const std::optional<std::map<std::uint64_t, SavedCardOpeningConfiguration>>* openingConfigurations = nullptr;
        std::function<bool()> contextValid;
        const std::set<std::uint32_t>* baseline = nullptr;
        std::optional<std::uint64_t> panelSpace;
    };
    // Chooses the document's application, starts it, waits for its window and claims and places that. Writes into
    // `result`; false when the whole opening must end now (cancelled, context gone), with no note for this file.
    Task<bool> openDocument(DocumentRequest request, Result& result);
    // The first window of `kinds` that shows the file at canonical `path` (or is bound to `fileID` after an import).
    // Reads afresh, which also renews `office.snapshotComplete()`.
    std::optional<AXWindowRecord> matchingRecord(const std::string& path, const std::vector<OfficeKind>& kinds,
                                                 std::uint64_t fileID, SavedSetsStore& store);
    // Whether one of the window's children is a sheet, read now.
    static bool hasSheet(const AXWindowRecord& record);
};

}  // namespace zorlan
