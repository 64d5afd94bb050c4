#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Zorlan/Windows/SublimeTabBridge.hpp"
#include "ZorlanCore/SaveCloseBatch.hpp"
#include "ZorlanCore/SublimeSnapshot.hpp"
#include "ZorlanCore/SublimeViewReference.hpp"
#include "ZorlanFoundation/FileManager.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// The program's side of the Sublime Text bridge. The program and the plug-in it installs into the editor never talk
// directly: they exchange small JSON files in a private folder. The program writes "config.json" (on or off, and a
// token for this run), the plug-in keeps "snapshot.json" current, and every command is one file in "requests"
// answered by one file of the same name in "responses". Main thread only; several requests may be in flight.
class SublimeBridge : public SublimeTabBridge {
public:
    static constexpr const char* bundleIdentifier = "com.sublimetext.4";
    static constexpr double requestLifetime = 4.0;  // the "deadline" written into a request, from now
    static constexpr double readingInterval = 0.1;
    static constexpr int maxReadings = 45;

    // Where the bridge lives and what it reads; the shared bridge uses the program's own (standardEnvironment).
    struct Environment {
        // The folder that holds the program's own folder, the earlier product's and the editor's. The bridge is
        // "Zorlan/SublimeBridge" in it, the one place the plug-in looks.
        std::filesystem::path applicationSupport;
        // The plug-in script shipped with the program; none when it cannot be found.
        std::function<std::optional<std::filesystem::path>()> script;
        // Whether the user turned the extension on.
        std::function<bool()> extensionEnabled;
        FileManager* files = nullptr;  // null: the standard one
    };
    static Environment standardEnvironment();

    explicit SublimeBridge(Environment environment);
    ~SublimeBridge() override;

    // The one the program uses, installed as the window readers' bridge on first use.
    static SublimeBridge& shared();

    // Installs the plug-in and switches it on when the extension is on, Sublime Text 4 is installed and the bridge
    // is not started yet; a failure is kept in installationError(). Virtual so a test can count calls.
    virtual void start();
    // Switches the plug-in off; the first stop of a run also switches off a configuration an earlier run left on.
    virtual void stop();
    virtual const std::optional<std::string>& installationError() const { return installationError_; }

    std::optional<SublimeSnapshot> snapshot(std::int32_t pid) override;

    // Sends one request and waits for its answer: the answer's ticket, if any. Fails with closeFailed when the
    // bridge is off, the task was already cancelled or no answer came by the 45th reading; saveFailed when the
    // plug-in says no; cancellation while waiting; another error for a file or JSON fault. Its files are gone
    // when it ends, however it ends.
    Task<SaveCloseOutcome<std::optional<std::string>>> request(std::string action, SublimeViewReference reference,
                                                               std::optional<std::string> ticket = std::nullopt);

    const std::filesystem::path& root() const { return state_->root; }
    const std::string& token() const { return state_->token; }
    bool enabled() const { return state_->enabled; }
    bool deactivated() const { return deactivated_; }

    // What a waiting request reads; shared with it, so a bridge a test made may go while one still waits.
    struct State {
        std::filesystem::path root;
        std::string token;
        bool enabled = false;
        std::set<std::string> inFlight;  // request ids waiting for their answer; a start keeps their files
    };

private:
    bool install();  // steps that can fail, in order; false on the first failure
    FileManager& files() const;

    Environment environment_;
    std::shared_ptr<State> state_;
    bool deactivated_ = false;
    std::optional<std::string> installationError_;
};

}  // namespace zorlan
