// The sign-in as the running program does it on the simulated Mac: the account opens the provider's address
// through the platform's workspace, the simulated Mac records it and hands it to the loopback browser, which follows
// the local OpenID provider's pages and redirects to the account's loopback listener. Skipped without Node or the
// provider's packages.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <memory>
#include <string>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedPermissions.hpp"
#include "MacPlatform/System.hpp"
#include "Support/QtPump.hpp"
#include "Zorlan/Account/AccountController.hpp"
#include "Zorlan/Account/QtAccountTransport.hpp"
#include "ZorlanApp/LoopbackBrowser.hpp"
#include "ZorlanCoreTests/AccountSessionFixtures.hpp"

namespace zorlan {
namespace {

using testing::pumpUntil;

class SimulatedSignInTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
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
        provider = new QProcess;
        provider->setWorkingDirectory(folder);
        provider->start(node, {folder + "/provider.mjs"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string output;
        while (port == 0 && std::chrono::steady_clock::now() < deadline) {
            if (!provider->waitForReadyRead(200) && provider->state() == QProcess::NotRunning) break;
            output += provider->readAllStandardOutput().toStdString();
            if (const auto at = output.find("PORT ");
                at != std::string::npos && output.find('\n', at) != std::string::npos)
                port = static_cast<std::uint16_t>(std::stoi(output.substr(at + 5)));
        }
        if (port == 0)
            startFailure = "the test provider did not start: " + provider->readAllStandardError().toStdString();
    }
    static void TearDownTestSuite() {
        if (provider) {
            provider->kill();
            provider->waitForFinished(5000);
            delete provider;
            provider = nullptr;
        }
        port = 0;
    }
    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
        ASSERT_TRUE(startFailure.empty()) << startFailure;
    }

    static std::string baseURL() { return "http://127.0.0.1:" + std::to_string(port); }

    static inline QProcess* provider = nullptr;
    static inline std::uint16_t port = 0;
    static inline std::string skipReason, startFailure;

    ManualExecutor executor;
    mac::SimulatedMac sim;
};

TEST_F(SimulatedSignInTest, TheBrowserOfTheSimulatedMacSignsInAgainstTheLocalProvider) {
    const mac::ScopedSystem installed(sim);
    const auto browser = LoopbackBrowser::installOn(sim);
    const auto store = std::make_shared<testing::MemorySecretStore>();
    AccountController::Dependencies dependencies;
    dependencies.configuration = AccountConfiguration::resolve(baseURL());
    dependencies.store = store;
    dependencies.transport = std::make_shared<QtAccountTransport>();
    // As the program's own controller does: the platform's browser.
    dependencies.openURL = [](const std::string& url) { return mac::System::current().workspace().openURL(url); };
    auto account = AccountController::create(std::move(dependencies));
    account->start();
    ASSERT_TRUE(pumpUntil(executor, [&] { return account->phase.get() == AccountController::Phase::signedOut; }));

    account->signIn(nullptr, false);
    ASSERT_TRUE(pumpUntil(
        executor, [&] { return account->phase.get() == AccountController::Phase::signedIn && !account->busy.get(); },
        20));
    const auto opened = sim.simulatedPermissions().openedURLs();
    ASSERT_EQ(opened.size(), 1u) << "the address went through the workspace";
    EXPECT_TRUE(opened.front().starts_with(baseURL())) << opened.front();
    ASSERT_GE(browser->visited().size(), 3u) << "the provider's pages and its redirects were followed";
    EXPECT_TRUE(browser->visited().back().find("app-connected") != std::string::npos ||
                browser->visited().back().find("127.0.0.1") != std::string::npos);
    EXPECT_EQ(account->email.get(), "test@zorlan.invalid");
    EXPECT_TRUE(store->items.contains(std::string(AccountSession::refreshKey)));
    account->stop();
}

}  // namespace
}  // namespace zorlan
