#pragma once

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
    // How long a sender waits for the earlier copy to connect, read and acknowledge its message. A copy busy for
    // longer counts as one that ended (its socket is removed), so this is generous; a socket nobody listens on any
    // more refuses at once.
    static constexpr int answerMilliseconds = 5000;

    struct Sources {
        std::int32_t ownPID = 0;
        std::optional<double> ownLaunch;
        std::filesystem::path folder;
        NativeProcessIdentity::ProcessInfoQuery query;  // the host's process records
        std::function<bool(std::int32_t)> alive;        // whether a process id runs
        int answerMilliseconds = SingleCopyChannel::answerMilliseconds;
    };

    // The running program's: this process, the runtime folder's "zorlan" folder, /proc and kill(pid, 0). None
    // without a runtime folder.
    static std::optional<Sources> hostSources();

    enum class Launch {
        first,      // no earlier copy took the message: this one listens (or runs without a socket when its folder is
                    // not safe)
        handedOff,  // the earlier copy took the message; this one quits
    };

    // Decides the launch. `url` is a "zorlan:" address given on the command line, sent to the earlier copy in place
    // of the hand-off. A copy that refuses the connection or does not acknowledge the message in time has ended:
    // its socket is removed and the next earlier copy is tried; when none takes it, the launch says so on standard
    // error and runs as the first copy. As the first copy it listens and calls `onMessage` for every message
    // addressed to it.
    static Launch start(const Sources& sources, const std::optional<std::string>& url,
                        std::function<void(const InstanceMessage&)> onMessage,
                        std::unique_ptr<SingleCopyChannel>& listening);

    ~SingleCopyChannel();
    SingleCopyChannel(const SingleCopyChannel&) = delete;
    SingleCopyChannel& operator=(const SingleCopyChannel&) = delete;

    // Sends one message to the copy's socket; true only when the copy acknowledged it within `waitMilliseconds`.
    static bool send(const std::filesystem::path& socket, const InstanceMessage& message,
                     int waitMilliseconds = answerMilliseconds);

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
