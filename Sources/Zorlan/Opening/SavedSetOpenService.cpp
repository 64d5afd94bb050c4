#include "Zorlan/Opening/SavedSetOpenService.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/FileServices.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

namespace {

// How a file is handed over, read off the main thread (the bundle and the disk may be slow).
enum class HandOver { workspace, tool, missingTool };

// Ends what a tool run leaves behind on every way out: the time limit's timer, and the tool itself while it runs
// (after the time limit, or when the opening was cancelled).
struct ToolRun {
    mac::ChildProcessRef child;
    TimerId limit = 0;
    ~ToolRun() {
        if (limit != 0) MainExecutor::current().cancel(limit);
        if (child && child->isRunning()) child->terminate();
    }
};

Task<bool> runTool(std::string tool, std::string path) {
    ToolRun run;
    // Named, not written inside the await: g++ 12 destroys such a lambda's captures twice.
    auto startTool = [&run, tool, path](Completion<bool> done) {
        auto launched = mac::System::current().processLauncher().launch(
            tool, {"--new-window", "--background", path},
            [done](mac::ProcessTermination termination) { done(termination.succeeded()); });
        if (!launched) return done(false);  // the start error is dropped
        run.child = *launched;
        run.limit = MainExecutor::current().schedule(SavedSetOpenService::toolTimeLimit, [done] { done(false); });
    };
    const bool succeeded = co_await withCompletion<bool>(std::move(startTool));
    co_return succeeded;
}

Task<bool> openWithWorkspace(std::string file, std::string application, bool activates) {
    using Outcome = std::optional<mac::LaunchError>;
    auto request = [file, application, activates](Completion<Outcome> done) {
        mac::System::current().launchServices().openURLs({file}, application, mac::OpenConfiguration{activates, true},
                                                         [done](Outcome reported) { done(std::move(reported)); });
    };
    const Outcome error = co_await withCompletion<Outcome>(std::move(request));
    co_return !error.has_value();
}

}  // namespace

Task<bool> SavedSetOpenService::openFile(FileUrl file, FileUrl application, bool activates) {
    try {
        HandOver handOver = HandOver::workspace;
        const FileUrl tool = application.appendingPathComponent(sublimeToolPath);
        if (!activates) {
            auto choose = [bundle = application.path(), tool = tool.path()](const CancellationView&) {
                const auto identifier = mac::System::current().launchServices().bundleIdentifier(bundle);
                if (!identifier || *identifier != sublimeBundleID) return HandOver::workspace;
                return FileServices::current().isExecutableFile(tool) ? HandOver::tool : HandOver::missingTool;
            };
            handOver = co_await runInBackground(std::move(choose));
        }
        switch (handOver) {
            case HandOver::missingTool:
                co_return false;  // never the workspace instead: it would bring Sublime Text forward
            case HandOver::tool: {
                auto running = runTool(tool.path(), file.path());
                const bool handed = co_await std::move(running);
                co_return handed;
            }
            case HandOver::workspace:
                break;
        }
        auto opening = openWithWorkspace(file.absoluteString(), application.path(), activates);
        const bool handed = co_await std::move(opening);
        co_return handed;
    } catch (const CancelledError&) {
        co_return false;
    }
}

}  // namespace zorlan
