#include "Zorlan/Account/KeychainAccountStore.hpp"

#include <qt6keychain/keychain.h>

#include <QByteArray>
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
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(service_));
    job->setKey(QString::fromStdString(name));
    job->setBinaryData(QByteArray::fromStdString(value));
    const auto outcome = co_await run(job);
    if (outcome.error != QKeychain::NoError) {
        logFailure("write", outcome);
        co_return std::unexpected(AccountError::storage());
    }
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
