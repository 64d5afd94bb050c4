#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ZorlanFoundation/Json.hpp"

namespace zorlan::testing {

// The Node test hub (Tests/ZorlanCompanionHubTests/hub/hub.mjs), whose framing a separate test entry checks with
// the official client: one process per test, driven by JSON lines on its stdin, reporting JSON lines on its stdout.
// The test binary names the hub's folder in ZORLAN_TEST_HUB_DIR; the hub expects `token` as the bearer.
class NodeTestHub {
public:
    explicit NodeTestHub(const std::string& token) {
        const QString node = QStandardPaths::findExecutable("node");
        const QString folder = ZORLAN_TEST_HUB_DIR;
        if (node.isEmpty()) {
            skipReason = "node is not installed; the test hub needs it";
            return;
        }
        if (!QFileInfo::exists(folder + "/node_modules/ws/package.json")) {
            skipReason = "the test hub's Node packages are missing; scripts/bootstrap.sh installs them (npm ci)";
            return;
        }
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ZORLAN_HUB_TOKEN", QString::fromStdString(token));
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(folder);
        process_.start(node, {folder + "/hub.mjs"});
        // Ready in a fraction of a second; one that has not answered in 20 s is broken, not slow.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
            if (!process_.waitForReadyRead(200) && process_.state() == QProcess::NotRunning) break;
            read();
            for (const Json& event : events)
                if (event.value("event", "") == "listening") port_ = event.value("port", 0);
        }
        if (port_ == 0) startFailure = "the test hub did not start: " + process_.readAllStandardError().toStdString();
    }
    ~NodeTestHub() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
    }

    std::string skipReason;
    std::string startFailure;
    std::vector<Json> events;

    bool ready() const { return port_ != 0; }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Returns once the hub says the command holds: its stdin and a socket are two channels, and a loaded machine can
    // let a call on the socket arrive first.
    void control(const Json& command) {
        const int before = count("controlled");
        process_.write(QByteArray::fromStdString(encodeJson(command) + "\n"));
        process_.waitForBytesWritten(1000);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (count("controlled") == before && std::chrono::steady_clock::now() < deadline) {
            if (!process_.waitForReadyRead(200) && process_.state() == QProcess::NotRunning) break;
        }
    }
    // Reads what the hub reported so far; called from the pump's condition.
    void read() {
        pending_ += process_.readAllStandardOutput().toStdString();
        for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            if (auto event = parseJson(pending_.substr(0, end))) events.push_back(std::move(*event));
            pending_.erase(0, end + 1);
        }
    }
    int count(const std::string& name) {
        read();
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                               [&](const Json& event) { return event.value("event", "") == name; }));
    }
    std::vector<Json> records() {
        read();
        std::vector<Json> found;
        for (const Json& event : events)
            if (event.value("event", "") == "record" && event.contains("record")) found.push_back(event["record"]);
        return found;
    }

private:
    QProcess process_;
    std::string pending_;
    int port_ = 0;
};

}  // namespace zorlan::testing

// Starts a hub named `hub` that expects `token` in the test body; the test is skipped without Node or the hub's
// packages, and fails if the hub does not start.
#define ZORLAN_START_NODE_HUB(hub, token)                       \
    ::zorlan::testing::NodeTestHub hub(token);                  \
    if (!hub.skipReason.empty()) GTEST_SKIP() << hub.skipReason; \
    ASSERT_TRUE(hub.ready()) << hub.startFailure
