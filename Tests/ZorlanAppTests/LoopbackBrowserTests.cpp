/*
 * Drives LoopbackBrowser through redirects against a small HTTP server in the same process. The
 * server's sockets live on the test's own thread, so a request is answered only while the test
 * pumps the event loop. What the server recorded is then compared with the browser's own account,
 * its visited addresses and last status.
 */
#include "ZorlanApp/LoopbackBrowser.hpp"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedPermissions.hpp"
#include "Support/QtPump.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

// A sign-in service in miniature on 127.0.0.1: "/start" sets a cookie and redirects to "/check", which answers 200
// only when the cookie came back, else 403; "/loop" redirects to itself; "/away" redirects off this machine.
class MiniSignInService {
public:
    MiniSignInService() {
        // Port 0 lets the system choose a free port, which url() reads back, so a port already in
        // use cannot make the test fail.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                // Deletion is deferred because the socket is still emitting this signal.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }
    std::vector<std::string> requests;

private:
    // Gathers bytes until the blank line that ends the headers, as a request may arrive in pieces,
    // then answers once and closes.
    void answer(QTcpSocket* socket) {
        buffers_[socket] += socket->readAll().toStdString();
        const std::string& text = buffers_[socket];
        if (text.find("\r\n\r\n") == std::string::npos) return;
        const std::string line = text.substr(0, text.find("\r\n"));
        // Takes what lies between the first and last space. In "GET /start HTTP/1.1" these are at
        // 3 and 10, so 6 characters from position 4 give "/start".
        const std::string path = line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
        requests.push_back(line.substr(0, line.find(' ')) + " " + path);
        const bool cookie = text.find("Cookie: session=42") != std::string::npos;
        // text refers to this map entry and must not be used from here on; line, path and cookie
        // already hold what is needed.
        buffers_.erase(socket);
        std::string response;
        if (path == "/start")
            response = "HTTP/1.1 302 Found\r\nSet-Cookie: session=42; Path=/\r\nLocation: /check\r\n";
        else if (path == "/check")
            response = cookie ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 403 Forbidden\r\n";
        else if (path == "/loop")
            response = "HTTP/1.1 302 Found\r\nLocation: /loop\r\n";
        else if (path == "/away")
            response = "HTTP/1.1 302 Found\r\nLocation: https://account.example/\r\n";
        else
            response = "HTTP/1.1 404 Not Found\r\n";
        response += "Content-Length: 0\r\nConnection: close\r\n\r\n";
        socket->write(response.data(), static_cast<qint64>(response.size()));
        // Qt sends the bytes still waiting to be written before it closes the connection.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    std::map<QTcpSocket*, std::string> buffers_;
};

TEST(LoopbackBrowserTest, GoesThroughRedirectsWithCookiesAndStaysOnThisMachine) {
    ManualExecutor executor;
    MiniSignInService service;
    mac::SimulatedMac sim;
    const auto browser = LoopbackBrowser::installOn(sim);

    // Opened through the workspace, as the account's sign-in opens its address.
    ASSERT_TRUE(sim.workspace().openURL(service.url("/start")));
    ASSERT_TRUE(testing::pumpUntil(executor, [&] { return browser->lastStatus() != 0; }));
    EXPECT_EQ(browser->lastStatus(), 200);
    EXPECT_EQ(service.requests, (std::vector<std::string>{"GET /start", "GET /check"}));
    EXPECT_EQ(sim.simulatedPermissions().openedURLs(), std::vector<std::string>{service.url("/start")});

    // A redirect off this machine is not followed; an endless one stops.
    service.requests.clear();
    browser->open(service.url("/away"));
    browser->open(service.url("/loop"));
    // One request for "/away", the first for "/loop", then one for each redirect followed.
    testing::pumpUntil(executor, [&] { return service.requests.size() >= 1 + LoopbackBrowser::maximumRedirects + 1; });
    // Leaves time for a surplus request to arrive, which the exact count below would catch.
    testing::pumpFor(executor, 0.3);
    EXPECT_EQ(browser->visited().back(), service.url("/loop"));
    EXPECT_EQ(service.requests.size(), 1u + LoopbackBrowser::maximumRedirects + 1);
    EXPECT_EQ(browser->lastStatus(), 0);

    // Another machine's address opened through the workspace is only recorded.
    const auto before = browser->visited().size();
    ASSERT_TRUE(sim.workspace().openURL("https://account.example/"));
    EXPECT_EQ(browser->visited().size(), before);
}

}  // namespace
}  // namespace zorlan
