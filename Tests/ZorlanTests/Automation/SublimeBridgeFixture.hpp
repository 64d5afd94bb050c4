/*
 * Sets up a temporary home in which a SublimeBridge can be started, and lets the test stand in for
 * the editor's plug-in. The bridge and the plug-in talk through files: a request appears under
 * "requests", and the answer goes under "responses" with the same file name. The bridge is built
 * but not started, so a test can first arrange folders, leftovers and the two switches. Requests
 * wait on the manual executor, so answers are noticed when the test moves its clock.
 */
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/FileTestSupport.hpp"
#include "Zorlan/Automation/SublimeBridge.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

// A home folder with Sublime Text 4 installed and the extension on, the bridge over it, and the plug-in played by
// the test: it reads the request files and writes response files when the test says.
class SublimeBridgeTest : public ::testing::Test {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    // Members are built in this order and destroyed in reverse, so the simulated Mac must be
    // declared before the object that installs it, and the bridge after everything its callbacks
    // use.
    mac::ScopedSystem installed{sim};
    testing::TemporaryDirectory home;
    std::filesystem::path support = home.path() / "Library" / "Application Support";
    std::filesystem::path resource = home.path() / "Resources" / "ZorlanSublime.py";
    // The callbacks read both flags when they are called, so a test can change them after the
    // bridge has been built.
    bool extensionOn = true;
    bool hasResource = true;
    std::unique_ptr<SublimeBridge> bridge;

    SublimeBridgeTest() {
        sim.simulatedLaunchServices().installBundle(
            {"/Applications/Sublime Text.app", SublimeBridge::bundleIdentifier, "Sublime Text", {}, {}});
        writeText(resource, "# the plug-in\n");
        bridge = std::make_unique<SublimeBridge>(SublimeBridge::Environment{
            .applicationSupport = support,
            .script = [this]() -> std::optional<std::filesystem::path> {
                if (!hasResource) return std::nullopt;
                return resource;
            },
            .extensionEnabled = [this] { return extensionOn; },
            .files = nullptr,
        });
    }

    std::filesystem::path root() const { return support / "Zorlan" / "SublimeBridge"; }

    static void writeText(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        // Binary mode keeps the bytes exactly as given, which the size and content comparisons
        // rely on. The stream closes at the end of the statement.
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string readText(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Keeps the permission bits alone, so a regular file with st_mode 0100600 gives 0600. If the
    // path is missing, the zeroed structure gives 0.
    static unsigned mode(const std::filesystem::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_mode & 0777;
    }

    // The single request file in flight, read as the plug-in would.
    std::optional<std::filesystem::path> requestFile() const {
        if (!std::filesystem::exists(root() / "requests")) return std::nullopt;
        // Files with another extension are passed over. Directory order is unspecified, so tests
        // should have a single request open when they call this.
        for (const auto& entry : std::filesystem::directory_iterator(root() / "requests"))
            if (entry.path().extension() == ".json") return entry.path();
        return std::nullopt;
    }
    // Returns a null value when no request is in flight. A request that is there must parse,
    // because the result is dereferenced unchecked.
    Json request() const {
        const auto file = requestFile();
        if (!file) return Json();
        return *parseJson(readText(*file));
    }
    // Answers the request in flight with `body` (its "requestID" added unless the body has one).
    void respond(Json body) const {
        const auto file = requestFile();
        ASSERT_TRUE(file.has_value());
        // The request's file name without its extension is its id. A body that brings its own id
        // lets a test answer for a different request.
        if (!body.contains("requestID")) body["requestID"] = file->stem().string();
        writeText(root() / "responses" / file->filename(), encodeJson(body));
    }
    // Writes the answer as raw text, for answers that are not valid JSON or are too large.
    void respondText(const std::string& text) const {
        const auto file = requestFile();
        ASSERT_TRUE(file.has_value());
        writeText(root() / "responses" / file->filename(), text);
    }
    bool bridgeFilesEmpty() const {
        // Both folders must exist, since is_empty throws on a missing path; a started bridge has
        // created them. Other leftovers count too, not just ".json" files.
        return std::filesystem::is_empty(root() / "requests") && std::filesystem::is_empty(root() / "responses");
    }
};

// Passing no path describes a tab that has never been saved to a file.
inline SublimeViewReference sampleTab(std::optional<std::string> path = "/Users/anna/notes.md",
                                      std::string title = "notes.md") {
    return SublimeViewReference{"S1", 2, 14, 9, std::move(path), std::move(title), 31, true, true, false};
}

}  // namespace zorlan
