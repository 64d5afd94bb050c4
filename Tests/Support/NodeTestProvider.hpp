#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <cstdint>
#include <string>

namespace zorlan::testing {

// The account tests' local OpenID provider (Tests/ZorlanTests/Account/provider/provider.mjs), started for a suite and
// ended with it. The test binary names its folder in ZORLAN_TEST_PROVIDER_DIR. Without Node or its packages it says
// why the suite skips; a provider that does not start says so too.
class NodeTestProvider {
public:
    NodeTestProvider() {
        const QString node = QStandardPaths::findExecutable("node");
        const QString folder = ZORLAN_TEST_PROVIDER_DIR;
        if (node.isEmpty()) {
            skipReason = "node is not installed; the OpenID test provider needs it";
            return;
        }
        if (!QFileInfo::exists(folder + "/node_modules/oidc-provider/package.json")) {
            skipReason = "the test provider's Node packages are missing; scripts/bootstrap.sh installs them (npm ci)";
            return;
        }
        process_.setWorkingDirectory(folder);
        process_.start(node, {folder + "/provider.mjs"});
        // Ready in about 1.5 s; a provider that has not answered in 20 s is broken, not slow.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string output;
        while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
            if (!process_.waitForReadyRead(200) && process_.state() == QProcess::NotRunning) break;
            output += process_.readAllStandardOutput().toStdString();
            if (const auto at = output.find("PORT ");
                at != std::string::npos && output.find('\n', at) != std::string::npos)
                port_ = static_cast<std::uint16_t>(std::stoi(output.substr(at + 5)));
        }
        if (port_ == 0)
            startFailure = "the test provider did not start: " + process_.readAllStandardError().toStdString();
    }
    ~NodeTestProvider() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
    }
    NodeTestProvider(const NodeTestProvider&) = delete;
    NodeTestProvider& operator=(const NodeTestProvider&) = delete;

    std::string skipReason;
    std::string startFailure;

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    QProcess process_;
    std::uint16_t port_ = 0;
};

}  // namespace zorlan::testing
