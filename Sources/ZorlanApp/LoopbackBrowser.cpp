/*
 * Turns an address into a chain of asynchronous GETs: `open` starts `fetch` at hop 0, and the
 * finished handler either calls `fetch` again for a redirect or stores the final status. The hops
 * share one network manager, so cookies set by one page go out with the next request.
 */
#include "ZorlanApp/LoopbackBrowser.hpp"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedPermissions.hpp"

namespace zorlan {

LoopbackBrowser::LoopbackBrowser() : network_(std::make_unique<QNetworkAccessManager>()) {
    network_->setCookieJar(new QNetworkCookieJar(network_.get()));
}

// Defined here, where QNetworkAccessManager is complete; the header only forward-declares it.
LoopbackBrowser::~LoopbackBrowser() = default;

std::shared_ptr<LoopbackBrowser> LoopbackBrowser::create() {
    return std::shared_ptr<LoopbackBrowser>(new LoopbackBrowser());
}

void LoopbackBrowser::open(const std::string& url) {
    fetch(url, 0);
}

void LoopbackBrowser::fetch(const std::string& url, int redirects) {
    // Reset before the address check, so a refused address or redirect target leaves 0.
    lastStatus_ = 0;
    if (!mac::isLoopbackHTTP(url)) return;
    visited_.push_back(url);
    QNetworkRequest request(QUrl::fromEncoded(QByteArray::fromStdString(url)));
    // Redirects are followed here, one by one, so none leaves this machine.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    // The weak capture lets a pending reply outlive its browser without touching it.
    QObject::connect(reply, &QNetworkReply::finished, reply, [weak = weak_from_this(), reply, redirects] {
        reply->deleteLater();
        const auto self = weak.lock();
        if (!self) return;
        // Without an HTTP response the attribute is empty and `toInt` gives 0.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply->rawHeader("Location");
        if (status >= 300 && status < 400 && !location.isEmpty()) {
            // The first request counts 0, so at most 21 addresses are fetched per `open`.
            if (redirects >= maximumRedirects) return;
            // A relative Location resolves against the current address: `/a/b` with `c` gives
            // `/a/c`.
            const QUrl next = reply->url().resolved(QUrl::fromEncoded(location));
            self->fetch(next.toString(QUrl::FullyEncoded).toStdString(), redirects + 1);
            return;
        }
        self->lastStatus_ = status;
    });
}

std::shared_ptr<LoopbackBrowser> LoopbackBrowser::installOn(mac::SimulatedMac& simulated) {
    auto browser = create();
    simulated.simulatedPermissions().setURLFollower(
        [weak = std::weak_ptr<LoopbackBrowser>(browser)](const std::string& url) {
            if (const auto self = weak.lock()) self->open(url);
        });
    return browser;
}

}  // namespace zorlan
