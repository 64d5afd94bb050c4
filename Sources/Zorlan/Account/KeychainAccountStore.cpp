#include "Zorlan/Account/KeychainAccountStore.hpp"

#include <qt6keychain/keychain.h>

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QList>
#include <QMap>
#include <QString>

#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QByteArray data;
};

// Starts `job` and waits for its end; the job deletes itself once it has finished.
Task<JobOutcome> run(QKeychain::Job* job) {
    job->setAutoDelete(true);
    co_return co_await withCompletion<JobOutcome>([job](Completion<JobOutcome> done) {
        QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* finished) {
            JobOutcome outcome{finished->error(), {}};
            if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) outcome.data = reading->binaryData();
            done(std::move(outcome));
        });
        job->start();
    });
}

void logFailure(std::string_view operation, const JobOutcome& outcome) {
    // The error's number only: qtkeychain's texts may quote the item.
    Logger("com.zorlan.app", "Account")
        .error("keychain " + std::string(operation) + " failed (error " + std::to_string(outcome.error) + ")");
}

// Sends `message` on the session bus and waits for its answer (an error answer when the bus is gone or the call
// timed out); the watcher deletes itself once the answer has arrived. The start function is a named local and the
// message is awaited from a named task: g++ 12 destroys a capturing lambda or an argument that sits inside the
// awaited expression twice, and a message destroyed twice reads its freed data.
Task<QDBusPendingCall> call(QDBusMessage message) {
    auto send = [message](Completion<QDBusPendingCall> done) {
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [done](QDBusPendingCallWatcher* finished) {
                             done(*finished);
                             finished->deleteLater();
                         });
    };
    co_return co_await withCompletion<QDBusPendingCall>(std::move(send));
}

void logLabelFailure(const QDBusError& error) {
    Logger("com.zorlan.app", "Account")
        .error("keychain label failed (error " + std::to_string(static_cast<int>(error.type())) + ")");
}

// qtkeychain cannot label an item: it names each one after its service. The keychain's own tools list items by
// label, so after a write the item gets "Zorlan" over the Secret Service, found by the attributes qtkeychain
// gives it. A failure here leaves the stored value as it is and is only logged.
Task<void> labelItem(std::string service, std::string name) {
    static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();  // the a{ss} argument
    (void)registered;
    const QMap<QString, QString> attributes{{QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")},
                                            {QStringLiteral("server"), QString::fromStdString(service)},
                                            {QStringLiteral("user"), QString::fromStdString(name)}};
    auto search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search << QVariant::fromValue(attributes);
    auto searching = call(std::move(search));
    const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> found = co_await std::move(searching);
    if (found.isError()) {
        logLabelFailure(found.error());
        co_return;
    }
    const QList<QDBusObjectPath> unlocked = found.argumentAt<0>();
    if (unlocked.isEmpty()) {
        Logger("com.zorlan.app", "Account").error("keychain label found no item");
        co_return;
    }
    for (const auto& item : unlocked) {
        auto set =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), item.path(),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        set << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Label")
            << QVariant::fromValue(QDBusVariant(QStringLiteral("Zorlan")));
        auto labelling = call(std::move(set));
        const QDBusPendingReply<> labelled = co_await std::move(labelling);
        if (labelled.isError()) logLabelFailure(labelled.error());
    }
}

}  // namespace

Task<AccountResult<std::optional<std::string>>> KeychainAccountStore::read(std::string name) {
    auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(service_));
    job->setKey(QString::fromStdString(name));
    const auto outcome = co_await run(job);
    if (outcome.error == QKeychain::EntryNotFound) co_return std::optional<std::string>();
    if (outcome.error != QKeychain::NoError) {
        logFailure("read", outcome);
        co_return std::unexpected(AccountError::storage());
    }
    std::string text = outcome.data.toStdString();
    if (!isValidUtf8(text)) co_return std::unexpected(AccountError::storage());
    co_return std::optional<std::string>(std::move(text));
}

Task<AccountResult<void>> KeychainAccountStore::write(std::string value, std::string name) {
    std::string service = service_;
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(service));
    job->setKey(QString::fromStdString(name));
    job->setBinaryData(QByteArray::fromStdString(value));
    const auto outcome = co_await run(job);
    if (outcome.error != QKeychain::NoError) {
        logFailure("write", outcome);
        co_return std::unexpected(AccountError::storage());
    }
    co_await labelItem(std::move(service), std::move(name));
    co_return AccountResult<void>{};
}

Task<AccountResult<void>> KeychainAccountStore::deleteItem(std::string name) {
    auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(service_));
    job->setKey(QString::fromStdString(name));
    const auto outcome = co_await run(job);
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
        logFailure("delete", outcome);
        co_return std::unexpected(AccountError::storage());
    }
    co_return AccountResult<void>{};
}

}  // namespace zorlan
