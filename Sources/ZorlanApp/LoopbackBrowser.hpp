#pragma once

#include <memory>
#include <string>
#include <vector>

class QNetworkAccessManager;

namespace mac {
class SimulatedMac;
}

namespace zorlan {

// The simulated Mac's browser for the program's own sign-in: it fetches an address of this machine with GET, keeps
// the cookies the pages set and follows redirects, as far as they stay on this machine's http addresses (a sign-in
// against a local test service goes through its pages to the program's loopback listener this way). Anything
// elsewhere is left alone. Main thread, on Qt's event loop.
class LoopbackBrowser : public std::enable_shared_from_this<LoopbackBrowser> {
public:
    static constexpr int maximumRedirects = 20;

    static std::shared_ptr<LoopbackBrowser> create();
    ~LoopbackBrowser();
    LoopbackBrowser(const LoopbackBrowser&) = delete;
    LoopbackBrowser& operator=(const LoopbackBrowser&) = delete;

    // Fetches the address and follows its redirects; the status of the page they end on becomes `lastStatus`.
    void open(const std::string& url);

    // Every address fetched, in order, and the status the last page answered (0 while a fetch goes on or when the
    // last one failed or was left).
    const std::vector<std::string>& visited() const { return visited_; }
    int lastStatus() const { return lastStatus_; }

    // Makes a browser the simulated Mac's follower of opened addresses; the Mac holds it weakly, so it follows while
    // the returned browser lives.
    static std::shared_ptr<LoopbackBrowser> installOn(mac::SimulatedMac& simulated);

private:
    LoopbackBrowser();
    void fetch(const std::string& url, int redirects);

    std::unique_ptr<QNetworkAccessManager> network_;
    std::vector<std::string> visited_;
    int lastStatus_ = 0;
};

}  // namespace zorlan
