/*
 * Turns what passes between the Mac and the account service into checked values: URLs, the OAuth
 * authorization address and its redirect, JSON records, form bodies and token replies. Nothing
 * here does I/O or keeps state between calls. A sign-in starts with AuthorizationRequest::make(),
 * whose url opens in the browser; the redirect then goes through AuthorizationCallback::parse()
 * with the same state and redirect URI. The code it yields is exchanged together with the
 * verifier, and readTokenReply() sorts the answer into tokens or an AccountError. UrlComponents
 * serves both the redirect check and the check of a configuration override.
 */
#include "ZorlanCore/AccountProtocol.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>

#include "ZorlanFoundation/Crypto.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Text.hpp"

#ifndef ZORLAN_ACCOUNT_PRODUCTION_URL
// Applies only when the build has not defined the address itself.
#define ZORLAN_ACCOUNT_PRODUCTION_URL "https://account.zorlan.invalid"
#endif

namespace zorlan {

// A rejected error may carry the service's own text unchanged, so a caller that logs the result
// has to escape it first, as AccountSession does.
std::string toString(const AccountError& error) {
    switch (error.kind) {
        case AccountError::Case::serverError: return "serverError(" + std::to_string(error.status) + ")";
        case AccountError::Case::rejected: return "rejected(" + error.code + ")";
        case AccountError::Case::signedOut: return "signedOut";
        case AccountError::Case::temporarilyUnavailable: return "temporarilyUnavailable";
        case AccountError::Case::storage: return "storage";
    }
    // Reached only if kind holds a value outside the enum. The switch has no default, so a
    // compiler can warn when a new case is left out.
    return "storage";
}

// ---- URLs ----

namespace {

// The cast matters: std::isalnum is undefined for a negative char. That a scheme starts with a
// letter is checked by the parser, not here.
bool isSchemeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Characters a URL never holds unescaped: controls, space, non-ASCII and the few a parser refuses.
bool isUrlCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;
    // "%" passes here and is checked by hasValidEscapes(); square brackets pass too, since an IPv6
    // host needs them.
    return std::string_view("\"<>\\^`{|}").find(c) == std::string_view::npos;
}

// Every "%" must be followed by two hex digits. "a%2Fb" passes; in "a%2" the sign is at index 1,
// and 1 + 2 reaches the size of 3, so it fails before reading past the end.
bool hasValidEscapes(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
    }
    return true;
}

}  // namespace

std::optional<UrlComponents> UrlComponents::parse(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), isUrlCharacter)) return std::nullopt;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])) ||
        !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), isSchemeCharacter))
        return std::nullopt;
    UrlComponents url;
    url.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    // The fragment goes before anything else is split, so a "/" or "?" behind the "#" is not taken
    // for a path or query. It is not kept in the result.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    // Without "//" the user, host and port stay unset and the rest is the path:
    // "ru.zorlan.app:/oauth/callback" has the path "/oauth/callback" and no host.
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        // The authority ends at the first "/" or "?". When there is neither, npos is larger than
        // any size, so min() takes the whole rest.
        const auto end = std::min(rest.find_first_of("/?"), rest.size());
        std::string_view authority = rest.substr(0, end);
        rest.remove_prefix(end);
        // The last "@" ends the user part: "a@b@c" has the user "a@b" and the host "c". An empty
        // user part is still recorded, so such a URL differs from one without "@".
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
            url.user = std::string(authority.substr(0, at));
            authority.remove_prefix(at + 1);
        }
        std::string_view host = authority;
        std::string_view port;
        // An IPv6 host holds colons of its own, so its end is the closing bracket and not the last
        // colon. "[::1]:80" gives the host "[::1]", brackets included, and the port "80".
        if (authority.starts_with('[')) {
            const auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            const auto after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                port = after.substr(1);
            }
        } else if (const auto portColon = authority.rfind(':'); portColon != std::string_view::npos) {
            host = authority.substr(0, portColon);
            port = authority.substr(portColon + 1);
            // A second colon outside brackets leaves the border between host and port unclear, so
            // "a:1:2" is refused.
            if (host.find(':') != std::string_view::npos) return std::nullopt;
        }
        if (!port.empty()) {
            unsigned value = 0;
            // from_chars takes no sign or leading space for an unsigned value, and the end check
            // refuses trailing text such as "80x". "0" passes while "080" does not. The limit of
            // 65535 makes the narrowing cast below lossless.
            const auto [end2, error] = std::from_chars(port.data(), port.data() + port.size(), value);
            if (error != std::errc() || end2 != port.data() + port.size() || value > 65535 ||
                (port.size() > 1 && port[0] == '0'))
                return std::nullopt;
            url.port = static_cast<std::uint16_t>(value);
        }
        url.host = std::string(host);
    }
    const auto question = rest.find('?');
    url.path = std::string(rest.substr(0, question));
    // "/a?" has an empty query and "/a" has none; comparisons and queryItems() keep the two apart.
    if (question != std::string_view::npos) url.query = std::string(rest.substr(question + 1));
    if (!hasValidEscapes(url.path) || (url.query && !hasValidEscapes(*url.query))) return std::nullopt;
    return url;
}

// Splits at "&" and "=" before decoding, so an escaped "%26" or "%3D" stays inside its value.
// "a=1&b&c=" gives a with "1", b without a value and c with an empty one; only the first "=" of an
// item separates, so "a=b=c" has the value "b=c".
std::vector<std::pair<std::string, std::optional<std::string>>> UrlComponents::queryItems() const {
    std::vector<std::pair<std::string, std::optional<std::string>>> items;
    if (!query) return items;
    std::string_view rest = *query;
    while (true) {
        const auto amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        const auto equals = item.find('=');
        // Text that cannot be decoded is kept as it came, so no item is dropped.
        auto name = percentDecoded(item.substr(0, equals)).value_or(std::string(item.substr(0, equals)));
        std::optional<std::string> value;
        if (equals != std::string_view::npos) {
            const auto raw = item.substr(equals + 1);
            value = percentDecoded(raw).value_or(std::string(raw));
        }
        items.emplace_back(std::move(name), std::move(value));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

// ---- Configuration ----

const std::vector<std::string>& AccountConfiguration::cultures() {
    static const std::vector<std::string> list{"ru", "en", "zh-Hans", "ja", "de", "fr", "es", "it"};
    return list;
}

AccountConfiguration AccountConfiguration::production() { return {ZORLAN_ACCOUNT_PRODUCTION_URL}; }

AccountConfiguration AccountConfiguration::resolve(const std::optional<std::string>& override) {
    if (!override) return production();
    const auto url = UrlComponents::parse(*override);
    if (!url || url->scheme != "http" || url->host != "127.0.0.1" || (url->path != "" && url->path != "/"))
        return production();
    // The override is kept as written; url() drops the trailing "/" it may have.
    return {*override};
}

std::string AccountConfiguration::url(std::string_view path) const {
    while (path.starts_with('/')) path.remove_prefix(1);
    std::string base = baseURL;
    if (base.ends_with('/')) base.pop_back();
    return base + "/" + std::string(path);
}

// The same string has to serve the authorization request, the check of the redirect and the code
// exchange, because OAuth compares the redirect URI between the first and the last.
std::string AccountConfiguration::loopbackRedirect(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/oauth/callback";
}

// The user's order decides, not the order of cultures(). With "pt-BR" then "en-GB", the first
// matches nothing and the second is cut to "en". Chinese is handled apart because the cut "zh"
// would not equal "zh-Hans".
std::string AccountConfiguration::culture(const std::vector<std::string>& preferredLanguages) {
    for (const auto& language : preferredLanguages) {
        if (language.starts_with("zh")) return "zh-Hans";
        const auto prefix = language.substr(0, language.find_first_of("-_"));
        for (const auto& known : cultures())
            if (prefix == known) return known;
    }
    // Also the answer for an empty list.
    return "ru";
}

// ---- Authorization ----

std::vector<std::uint8_t> AuthorizationRequest::randomBytes(std::size_t count) { return secureRandomBytes(count); }

std::string AuthorizationRequest::base64URL(const std::vector<std::uint8_t>& bytes) { return base64Url(bytes); }

// PKCE hashes the verifier's text, not the random bytes it was encoded from.
std::string AuthorizationRequest::challengeFor(std::string_view verifier) {
    const auto digest = sha256(verifier);
    return base64Url(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// The verifier stays out of the address, which carries only its hash; the caller keeps it for the
// code exchange. State is drawn before the verifier, so a fixed `random` gives the same request
// each time only while that order stands.
AuthorizationRequest AuthorizationRequest::make(const AccountConfiguration& configuration, const Uuid& installationID,
                                                 std::string_view culture, bool selectAccount,
                                                 std::string redirectURI, const Random& random) {
    AuthorizationRequest request;
    request.state = base64URL(random(16));
    request.verifier = base64URL(random(32));
    request.challenge = challengeFor(request.verifier);
    request.installationID = installationID;
    request.redirectURI = std::move(redirectURI);
    std::vector<std::pair<std::string_view, std::string>> items{
        {"response_type", "code"},
        {"client_id", std::string(AccountConfiguration::clientID)},
        {"redirect_uri", request.redirectURI},
        {"scope", std::string(AccountConfiguration::scope)},
        {"code_challenge", request.challenge},
        {"code_challenge_method", "S256"},
        {"installation_id", lowercased(installationID.uuidString())},
        {"ui_locales", std::string(culture)},
        // The redirect is only accepted with this state in it, and the service can only send back what it was
        // given: without it no sign-in could ever complete.
        {"state", request.state},
    };
    if (selectAccount) items.emplace_back("prompt", "select_account");
    std::string url = configuration.url("/connect/authorize");
    char separator = '?';
    for (const auto& [name, value] : items) {
        url += separator;
        url += name;
        url += '=';
        // ":" and "/" may stand unescaped in a query, so the redirect URI stays readable. The
        // names are literals that need no escaping.
        url += percentEncoded(value, ":/");
        separator = '&';
    }
    request.url = std::move(url);
    return request;
}

// Checks the address, then the state, and only then reads an error or a code. Whatever fails a
// check comes back as invalid, without a reason.
AuthorizationCallback AuthorizationCallback::parse(std::string_view url, std::string_view expectedState,
                                                   std::string_view redirectURI) {
    const AuthorizationCallback invalid{};
    const auto received = UrlComponents::parse(url);
    const auto expected = UrlComponents::parse(redirectURI);
    if (!received || !expected) return invalid;
    // Everything before the query must equal the redirect URI, port included, so a request for
    // another path of the local listener is not taken for the callback.
    if (received->scheme != expected->scheme || received->user != expected->user || received->host != expected->host ||
        received->port != expected->port || received->path != expected->path)
        return invalid;
    const auto items = received->queryItems();
    const auto value = [&](std::string_view name) -> std::optional<std::string> {
        for (const auto& [itemName, itemValue] : items)
            if (itemName == name) return itemValue;  // the first one counts, even without a value
        return std::nullopt;
    };
    // Comes before error and code are looked at, so a redirect that lacks this sign-in's state can
    // report neither a cancellation nor a code.
    const auto state = value("state");
    if (!state || *state != expectedState) return invalid;
    if (const auto error = value("error")) {
        // access_denied is OAuth's code for a refused request and counts as a cancellation; other
        // error codes make the callback invalid.
        if (*error == "access_denied") return {Case::cancelled, {}};
        return invalid;
    }
    const auto code = value("code");
    if (!code || code->empty() || characterCount(*code) > maxCodeLength) return invalid;
    return {Case::code, *code};
}

// ---- Records ----

Decoded<TokenResponse> tokenResponseFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("expected an object");
    auto access = requireString(value, "access_token");
    if (!access) return std::unexpected(access.error());
    auto refresh = requireString(value, "refresh_token");
    if (!refresh) return std::unexpected(refresh.error());
    // The range is not checked here; AccountSession's save() treats a negative lifetime as zero.
    auto expires = requireInt(value, "expires_in");
    if (!expires) return std::unexpected(expires.error());
    return TokenResponse{std::move(*access), std::move(*refresh), *expires};
}

Decoded<AccountProfile> accountProfileFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("expected an object");
    auto account = requireUuid(value, "accountId");
    if (!account) return std::unexpected(account.error());
    auto email = requireString(value, "email");
    if (!email) return std::unexpected(email.error());
    return AccountProfile{*account, std::move(*email)};
}

Decoded<BootstrapResult> bootstrapResultFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("expected an object");
    auto account = requireUuid(value, "accountId");
    if (!account) return std::unexpected(account.error());
    // A bootstrap reply may lack the e-mail, whereas a profile without one fails to decode.
    auto email = optionalString(value, "email");
    if (!email) return std::unexpected(email.error());
    auto installation = requireUuid(value, "installationId");
    if (!installation) return std::unexpected(installation.error());
    return BootstrapResult{*account, std::move(*email), *installation};
}

// Reads fixed positions, then an optional fraction, then lets timegm() count the seconds.
// "1970-01-02T00:00:01.5Z" gives 86401.5.
Decoded<double> AccountJSON::decodeDate(std::string_view text) {
    const auto failure = [] { return decodeFailure("Expected UTC ISO 8601 date."); };
    // YYYY-MM-DDTHH:MM:SS[.fraction]Z
    if (text.size() < 20 || text.back() != 'Z') return failure();
    // Reads exactly `count` digits, refusing signs and spaces. The length check above guarantees
    // 20 characters, so positions 0 to 18 can be read without a further check.
    const auto digits = [&](std::size_t at, std::size_t count, int& out) {
        out = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    int year, month, day, hour, minute, second;
    if (!digits(0, 4, year) || text[4] != '-' || !digits(5, 2, month) || text[7] != '-' || !digits(8, 2, day) ||
        text[10] != 'T' || !digits(11, 2, hour) || text[13] != ':' || !digits(14, 2, minute) || text[16] != ':' ||
        !digits(17, 2, second))
        return failure();
    double fraction = 0;
    // What stands between the seconds and the "Z": empty for a text of 20 characters, ".25" for
    // one of 23. A lone "." is refused.
    const std::string_view tail = text.substr(19, text.size() - 20);
    if (!tail.empty()) {
        if (tail[0] != '.' || tail.size() < 2) return failure();
        double scale = 0.1;
        for (const char c : tail.substr(1)) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return failure();
            fraction += (c - '0') * scale;
            scale /= 10;
        }
    }
    // Has to come before timegm(), which would turn minute 75 into the next hour instead of
    // failing.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return failure();
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm() reads the parts as UTC, where mktime() would apply the local time zone. It also
    // normalizes `parts` in place, which the next check relies on.
    const std::time_t seconds = timegm(&parts);
    if (parts.tm_mday != day) return failure();  // 31 February rolled over
    return static_cast<double>(seconds) + fraction;
}

// ---- Exchanges ----

std::string accountFormBody(const std::map<std::string, std::string>& parameters) {
    std::string body;
    for (const auto& [name, value] : parameters) {  // std::map keeps the names sorted
        if (!body.empty()) body += '&';
        body += name;
        body += '=';
        // Nothing extra is left unescaped: a bare "&" would end the value and a "+" would be read
        // as a space.
        body += percentEncoded(value, "");
    }
    return body;
}

std::optional<std::string> replyErrorCode(std::string_view body) {
    auto json = parseJson(body, AccountJSON::replyLimits);
    if (!json || !json->is_object()) return std::nullopt;
    const auto found = json->find("error");
    if (found == json->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The order of the checks decides the outcome, since signedOut makes the session delete its
// refresh token while the other errors leave it stored.
AccountResult<TokenResponse> readTokenReply(const AccountHttpReply& reply) {
    if (reply.status == 200) {
        auto token = AccountJSON::decode(reply.body, tokenResponseFromJson);
        // A success with an unreadable body is a server error, so a garbled reply does not end the
        // session.
        if (!token) return std::unexpected(AccountError::serverError(200));
        return std::move(*token);
    }
    const auto code = replyErrorCode(reply.body);
    // invalid_grant is OAuth's code for a code or refresh token that is no longer valid. It is
    // tested before the status, so it counts even in a 5xx reply.
    if (code == "invalid_grant") return std::unexpected(AccountError::signedOut());
    if (reply.status >= 500) return std::unexpected(AccountError::serverError(reply.status));
    if (reply.status == 429) return std::unexpected(AccountError::temporarilyUnavailable());
    // Without a code the status stands in: a bare 404 becomes "http_404".
    if (!code) return std::unexpected(AccountError::rejected("http_" + std::to_string(reply.status)));
    if (*code == "temporarily_unavailable") return std::unexpected(AccountError::temporarilyUnavailable());
    return std::unexpected(AccountError::rejected(*code));
}

}  // namespace zorlan
