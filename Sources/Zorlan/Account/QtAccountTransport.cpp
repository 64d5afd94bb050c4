#include "Zorlan/Account/QtAccountTransport.hpp"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace zorlan {

namespace {

// The account exchanges carry their credentials in headers; a cookie the service sets is never sent back.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

using Outcome = std::expected<AccountHttpReply, AccountTransportFailure>;

}  // namespace

QtAccountTransport::QtAccountTransport() : manager_(std::make_unique<QNetworkAccessManager>()) {
    manager_->setCookieJar(new NoCookies(manager_.get()));
    manager_->setTransferTimeout(static_cast<int>(transferTimeout * 1000));
    // Requests carry the code, the verifier or the bearer token: a redirect is followed only within the service's
    // own origin (same scheme, host and port). Any other redirect is the reply, as the service sent it.
    manager_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

QtAccountTransport::~QtAccountTransport() = default;

Task<Outcome> QtAccountTransport::send(AccountHttpRequest request) {
    QNetworkRequest networkRequest(QUrl(QString::fromStdString(request.url)));
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    // Qt has one time-out per request, on the time without data: the shorter of the two limits applies.
    networkRequest.setTransferTimeout(static_cast<int>(std::min(request.timeout, transferTimeout) * 1000));
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkAccessManager* manager = manager_.get();
    co_return co_await withCompletion<Outcome>([&](Completion<Outcome> done) {
        QNetworkReply* reply = request.method == "POST"
                                   ? manager->post(networkRequest, QByteArray::fromStdString(request.body))
                                   : manager->get(networkRequest);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
            reply->deleteLater();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid()) {
                done(std::unexpected(AccountTransportFailure{}));
                return;
            }
            done(AccountHttpReply{status.toInt(), reply->readAll().toStdString()});
        });
    });
}

}  // namespace zorlan
