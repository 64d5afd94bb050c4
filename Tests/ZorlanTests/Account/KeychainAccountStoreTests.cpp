#include "Zorlan/Account/KeychainAccountStore.hpp"

#include <gtest/gtest.h>

#include "ZorlanTests/Account/QtPump.hpp"

namespace zorlan {
namespace {

using testing::pumpUntil;
using Stored = AccountResult<std::optional<std::string>>;

// Runs against the Secret Service of the session bus the test run provides (scripts/with-keyring.sh).
class KeychainAccountStoreTest : public ::testing::Test {
protected:
    template <typename T>
    T run(Task<T> task) {
        auto started = spawn(std::move(task));
        EXPECT_TRUE(pumpUntil(executor, [&] { return started.isFinished(); }, 10));
        return *started.result();
    }

    ManualExecutor executor;
    KeychainAccountStore store{"ru.zorlan.app.account.test"};
};

TEST_F(KeychainAccountStoreTest, ReadsWritesReplacesAndDeletes) {
    (void)run(store.deleteItem("refresh-token"));
    EXPECT_EQ(run(store.read("refresh-token")), Stored(std::optional<std::string>()));
    ASSERT_TRUE(run(store.write("abc", "refresh-token")));
    EXPECT_EQ(run(store.read("refresh-token")), Stored(std::optional<std::string>("abc")));
    ASSERT_TRUE(run(store.write("second ü", "refresh-token")));
    EXPECT_EQ(run(store.read("refresh-token")), Stored(std::optional<std::string>("second ü")));
    EXPECT_TRUE(run(store.deleteItem("refresh-token")));
    EXPECT_EQ(run(store.read("refresh-token")), Stored(std::optional<std::string>()));
    EXPECT_TRUE(run(store.deleteItem("refresh-token")));  // a missing item is no failure
}

TEST_F(KeychainAccountStoreTest, ServicesStayApart) {
    KeychainAccountStore other("ru.zorlan.app.account.other");
    ASSERT_TRUE(run(store.write("mine", "installation-id")));
    EXPECT_EQ(run(other.read("installation-id")), Stored(std::optional<std::string>()));
    ASSERT_TRUE(run(other.write("theirs", "installation-id")));
    EXPECT_EQ(run(store.read("installation-id")), Stored(std::optional<std::string>("mine")));
    (void)run(store.deleteItem("installation-id"));
    (void)run(other.deleteItem("installation-id"));
}

// Registered as a CTest entry of its own, run without any session bus.
TEST_F(KeychainAccountStoreTest, NoSessionBusFailsWithStorage) {
    EXPECT_EQ(run(store.read("refresh-token")), std::unexpected(AccountError::storage()));
    EXPECT_EQ(run(store.write("abc", "refresh-token")), std::unexpected(AccountError::storage()));
    EXPECT_EQ(run(store.deleteItem("refresh-token")), std::unexpected(AccountError::storage()));
}

}  // namespace
}  // namespace zorlan
