#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Zorlan/Program/SingleCopy.hpp"

class QLocalServer;

namespace zorlan {

// The single running copy over local sockets (Qt Network): at launch, a copy either finds an earlier one in the
// sockets' folder and sends it the hand-off (or the "zorlan:" address it was given), or listens on its own socket
// for what later launches send. Main thread, on Qt's event loop.
class SingleCopyChannel {
public:
    // How long a receiver waits for a message to arrive.
    static constexpr int timeoutMilliseconds = 1000;
    // How long a launch waits for a running copy's answer, or for another launch, before it tells the person that it
    // is waiting. It waits on as long as that copy runs: a copy stopped for a while answers once it runs again.
    static constexpr std::chrono::milliseconds patience{2000};

    struct Sources {
        std::int32_t ownPID = 0;
        std::filesystem::path folder;
        NativeProcessIdentity::ProcessInfoQuery query;  // the host's process records
        std::function<bool(std::int32_t)> alive;        // whether a process id runs
        std::chrono::milliseconds patience = SingleCopyChannel::patience;
    };

    // The running program's: this process, the runtime folder's "zorlan" folder, /proc and kill(pid, 0). None
    // without a runtime folder.
    static std::optional<Sources> hostSources();

    enum class Launch {
        first,      // no copy runs: this one listens (or runs without a socket when its folder is not safe)
        handedOff,  // the running copy took the message; this one quits
        notTaken,   // a running copy keeps closing the connection without taking the message; this one quits too,
                    // as a second copy beside it would manage the same windows
    };

    // Decides the launch, holding the folder's launch lock until this copy has handed over or listens. `url` is a
    // "zorlan:" address given on the command line, sent to the running copy in place of the hand-off. A socket that
    // refuses the connection was left by a copy that ended: it is removed and the next copy tried. A copy that
    // accepts the connection runs: the launch waits for its answer as long as it takes, and says so on standard error
    // after a moment. As the first copy it listens and calls `onMessage` for every message addressed to it.
    static Launch start(const Sources& sources, const std::optional<std::string>& url,
                        std::function<void(const InstanceMessage&)> onMessage,
                        std::unique_ptr<SingleCopyChannel>& listening);

    ~SingleCopyChannel();
    SingleCopyChannel(const SingleCopyChannel&) = delete;
    SingleCopyChannel& operator=(const SingleCopyChannel&) = delete;

private:
    SingleCopyChannel(std::int32_t ownPID, std::filesystem::path socket,
                      std::function<void(const InstanceMessage&)> onMessage);
    bool listen();

    std::int32_t ownPID_;
    std::filesystem::path socket_;
    std::function<void(const InstanceMessage&)> onMessage_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace zorlan
