// The sign-in as the running program does it on the simulated Mac: the account opens the provider's address
// through the platform's workspace, the simulated Mac records it and hands it to the loopback browser, which follows
// the local OpenID provider's pages and redirects to the account's loopback listener. Skipped without Node or the
// provider's packages.
#include <gtest/gtest.h>


#include <memory>
#include <string>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedPermissions.hpp"
#include "MacPlatform/System.hpp"
#include "Support/NodeTestProvider.hpp"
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
    static void SetUpTestSuite() { provider = std::make_unique<testing::NodeTestProvider>(); }
    static void TearDownTestSuite() { provider.reset(); }

    void SetUp() override {
        if (!provider->skipReason.empty()) GTEST_SKIP() << provider->skipReason;
        ASSERT_TRUE(provider->startFailure.empty()) << provider->startFailure;
    }

    static std::string baseURL() { return provider->baseURL(); }

    static inline std::unique_ptr<testing::NodeTestProvider> provider;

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
