#include "Zorlan/Account/KeychainAccountStore.hpp"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QMap>

#include <vector>

#include "Support/QtPump.hpp"

namespace zorlan {
namespace {

using testing::pumpUntil;
using Stored = AccountResult<std::optional<std::string>>;

// The labels of the Secret Service's items stored under (service, name), asked over D-Bus as any keychain tool would
// (blocking calls: gnome-keyring answers from its own process). An empty list when none matches.
std::vector<std::string> labelsOf(const std::string& service, const std::string& name) {
    qDBusRegisterMetaType<QMap<QString, QString>>();
    auto bus = QDBusConnection::sessionBus();
    auto search = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                 "org.freedesktop.Secret.Service", "SearchItems");
    search << QVariant::fromValue(
        QMap<QString, QString>{{"server", QString::fromStdString(service)}, {"user", QString::fromStdString(name)}});
    const QDBusMessage found = bus.call(search);
    EXPECT_EQ(found.type(), QDBusMessage::ReplyMessage) << found.errorMessage().toStdString();
    if (found.arguments().size() != 2) return {};
    std::vector<std::string> labels;
    for (int i = 0; i < 2; ++i) {  // unlocked items, then locked ones
        for (const auto& item : qdbus_cast<QList<QDBusObjectPath>>(found.arguments()[i])) {
            auto get = QDBusMessage::createMethodCall("org.freedesktop.secrets", item.path(),
                                                      "org.freedesktop.DBus.Properties", "Get");
            get << QString("org.freedesktop.Secret.Item") << QString("Label");
            const QDBusReply<QDBusVariant> label = bus.call(get);
            labels.push_back(label.isValid() ? label.value().variant().toString().toStdString() : "<no label>");
        }
    }
    return labels;
}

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
    EXPECT_EQ(labelsOf(store.service(), "refresh-token"), std::vector<std::string>{"Zorlan"});
    ASSERT_TRUE(run(store.write("second ü", "refresh-token")));
    EXPECT_EQ(run(store.read("refresh-token")), Stored(std::optional<std::string>("second ü")));
    EXPECT_EQ(labelsOf(store.service(), "refresh-token"), std::vector<std::string>{"Zorlan"});  // still one item
    EXPECT_TRUE(run(store.deleteItem("refresh-token")));
    EXPECT_EQ(run(store.read("refresh-token")), Stored(std::optional<std::string>()));
    EXPECT_TRUE(labelsOf(store.service(), "refresh-token").empty());
    EXPECT_TRUE(run(store.deleteItem("refresh-token")));  // a missing item is no failure
}

TEST_F(KeychainAccountStoreTest, ServicesStayApart) {
    KeychainAccountStore other("ru.zorlan.app.account.other");
    ASSERT_TRUE(run(store.write("mine", "installation-id")));
    EXPECT_EQ(run(other.read("installation-id")), Stored(std::optional<std::string>()));
    ASSERT_TRUE(run(other.write("theirs", "installation-id")));
    EXPECT_EQ(run(store.read("installation-id")), Stored(std::optional<std::string>("mine")));
    // Each service still holds exactly one item, both labelled.
    EXPECT_EQ(labelsOf(store.service(), "installation-id"), std::vector<std::string>{"Zorlan"});
    EXPECT_EQ(labelsOf(other.service(), "installation-id"), std::vector<std::string>{"Zorlan"});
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
