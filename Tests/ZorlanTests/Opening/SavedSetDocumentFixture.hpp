#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../Panel/WorkspaceControllerFixture.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "Zorlan/Opening/SavedSetOpenService.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"

namespace zorlan::document_opening {

using Result = SavedSetOpenService::Result;
using Configurations = std::map<std::uint64_t, SavedCardOpeningConfiguration>;

constexpr const char* kWordPath = "/Applications/Microsoft Word.app";
constexpr const char* kPagesPath = "/Applications/Pages.app";
constexpr const char* kWordPreviewPath = "/Applications/Word Preview.app";
constexpr std::uint32_t kWordWindow = 7001;

// The arguments of one opening besides its references and panel.
struct Opening {
    std::optional<OpeningApplication> application;
    std::optional<Configurations> configurations;
    std::function<bool()> valid = [] { return true; };
};

// A started panel; Word opens Word documents by default and shows each in a window of its own, Pages opens them
// too (the panel does not follow its windows), Preview is installed but opens only PDFs, and "Word Preview" opens
// nothing.
class SavedSetDocumentOpeningTest : public PanelWorld {
public:
    ScriptedFileServices files;
    ScopedFileServices installedFiles{files};
    const std::string docx = mac::contentTypeForExtension("docx");
    mac::SimLaunchBehaviour word;

    SavedSetDocumentOpeningTest() {
        files.addFile("/Users/a/letter.docx");
        files.addFile("/Users/a/memo.docx");
        files.addFile("/Users/a/notes.weird");
        const struct {
            const char* path;
            const char* bundleID;
            const char* name;
            std::vector<std::string> types;
        } bundles[] = {
            {kPagesPath, "com.apple.iWork.Pages", "Pages", {docx}},
            {"/Applications/Preview.app", "com.apple.Preview", "Preview", {mac::contentTypeForExtension("pdf")}},
            {kWordPath, "com.microsoft.Word", "Microsoft Word", {docx}},
            // Opens nothing; its identifier differs from Word's only in case.
            {kWordPreviewPath, "com.microsoft.word", "Word Preview", {}},
        };
        for (const auto& bundle : bundles) {
            sim.simulatedLaunchServices().installBundle(
                {bundle.path, bundle.bundleID, bundle.name, bundle.types, bundle.types});
            files.addApplication(bundle.path, bundle.bundleID);
        }
        word.documentWindowDelay = 3;
        word.documentWindow.number = kWordWindow;
        word.documentWindow.frame = {300, 200, 600, 400};
    }

    void scriptWord() { sim.simulatedLaunchServices().setLaunchBehaviour(kWordPath, word); }

    // Replaces parts of the saved-sets library, as an edit of the user would.
    void editLibrary(const std::function<void(SavedSetsLibrary&)>& edit) {
        SavedSetsLibrary library = *store->library;
        edit(library);
        store->library = library;
    }

    // Ends every running application with `bundleID`, so that the next opening starts it afresh.
    void quit(const std::string& bundleID) {
        for (const auto& running : sim.workspace().runningApplications(bundleID))
            sim.terminateApplication(running->processIdentifier());
    }

    static SavedCardOpeningConfiguration rule(std::optional<OpeningApplication> chosen) {
        return SavedCardOpeningConfiguration{SavedOpeningRule{std::move(chosen)}, std::nullopt};
    }

    SavedFileReference reference(const std::string& path, std::string_view kind, std::uint64_t id) {
        auto made = SavedFileReference::make(*FileUrl::fromPath(path), kind, id, false);
        EXPECT_TRUE(made.has_value()) << path;
        return made.value_or(SavedFileReference{});
    }

    static OpeningApplication application(std::string bundleID, std::string name, std::string path) {
        return OpeningApplication{std::move(bundleID), std::move(name), std::move(path)};
    }

    static Task<void> run(std::shared_ptr<SavedSetOpenService> service, std::vector<SavedFileReference> references,
                          std::weak_ptr<WorkspaceController> instance, Opening opening, std::optional<Result>* out) {
        auto running = service->open(std::move(references), std::move(instance), opening.application,
                                     opening.configurations, opening.valid);
        *out = co_await std::move(running);
    }

    // Starts the opening; the caller advances the clock.
    ScopedTask start(const std::shared_ptr<WorkspaceController>& instance, std::vector<SavedFileReference> references,
                     Opening opening, std::optional<Result>* out) {
        return spawn(run(std::make_shared<SavedSetOpenService>(collaborators().office), std::move(references), instance,
                         std::move(opening), out));
    }

    std::optional<Result> open(const std::shared_ptr<WorkspaceController>& instance,
                               std::vector<SavedFileReference> references, Opening opening = {}) {
        std::optional<Result> out;
        ScopedTask task = start(instance, std::move(references), std::move(opening), &out);
        executor.advance(30);
        return out;
    }
};

}  // namespace zorlan::document_opening
