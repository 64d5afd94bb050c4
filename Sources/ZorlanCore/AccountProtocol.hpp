#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// The five ways an exchange with the account service can fail. It carries no user-visible text (the controller
// chooses the message) and never a token or code.
struct AccountError {
    enum class Case { serverError, rejected, signedOut, temporarilyUnavailable, storage };
    Case kind = Case::storage;
    int status = 0;    // serverError
    std::string code;  // rejected

    static AccountError serverError(int status) { return {Case::serverError, status, {}}; }
    static AccountError rejected(std::string code) { return {Case::rejected, 0, std::move(code)}; }
    static AccountError signedOut() { return {Case::signedOut, 0, {}}; }
    static AccountError temporarilyUnavailable() { return {Case::temporarilyUnavailable, 0, {}}; }
    static AccountError storage() { return {Case::storage, 0, {}}; }

    friend bool operator==(const AccountError&, const AccountError&) = default;
};

// "serverError(503)", "rejected(http_400)", "signedOut", … for logs and test messages.
std::string toString(const AccountError& error);

template <typename T>
using AccountResult = std::expected<T, AccountError>;

// The parts of an absolute URL this subsystem compares: scheme, user part, host, port, path, query. Only printable
// ASCII without spaces is accepted, as a browser sends it; a port must be decimal, without leading zeros, and at
// most 65535, so two URLs with equal parts are written alike up to the query.
struct UrlComponents {
    std::string scheme;
    std::optional<std::string> user;  // present (possibly empty) when the authority has an "@"
    std::optional<std::string> host;  // present when the URL has an authority ("//")
    std::optional<std::uint16_t> port;
    std::string path;
    std::optional<std::string> query;

    static std::optional<UrlComponents> parse(std::string_view text);
    // Name and percent-decoded value of each query item in order; an item without "=" has no value.
    std::vector<std::pair<std::string, std::optional<std::string>>> queryItems() const;
};

// Where the account service lives, and the OAuth constants the Mac uses with it.
struct AccountConfiguration {
    std::string baseURL;  // an origin without a path; every endpoint is this with a path appended

    static constexpr std::string_view clientID = "zorlan-macos";
    static constexpr std::string_view scope = "zorlan.api offline_access";
    // Reserved for a scheme-based redirect; every sign-in uses the loopback redirect instead.
    static constexpr std::string_view callbackScheme = "ru.zorlan.app";
    static constexpr std::string_view redirectURI = "ru.zorlan.app:/oauth/callback";
    static const std::vector<std::string>& cultures();

    // The built-in service address (a build setting).
    static AccountConfiguration production();
    // A developer's override is taken only for plain http on 127.0.0.1 (any port) without a path, so a setting
    // can point the program at a local test service but never send tokens elsewhere.
    static AccountConfiguration resolve(const std::optional<std::string>& override);

    // The endpoint address: leading "/" of `path` are dropped, the rest is appended as path segments.
    std::string url(std::string_view path) const;
    static std::string loopbackRedirect(std::uint16_t port);
    static std::string culture(const std::vector<std::string>& preferredLanguages);

    friend bool operator==(const AccountConfiguration&, const AccountConfiguration&) = default;
};

// One browser sign-in's secrets and the address that starts it.
struct AuthorizationRequest {
    std::string state;      // 16 random bytes, base64url (22 characters)
    std::string verifier;   // 32 random bytes, base64url (43 characters)
    std::string challenge;  // base64url of the verifier's SHA-256
    Uuid installationID;
    std::string redirectURI;
    std::string url;

    using Random = std::function<std::vector<std::uint8_t>(std::size_t)>;
    static AuthorizationRequest make(const AccountConfiguration& configuration, const Uuid& installationID,
                                     std::string_view culture, bool selectAccount, std::string redirectURI,
                                     const Random& random = randomBytes);

    static std::vector<std::uint8_t> randomBytes(std::size_t count);
    static std::string base64URL(const std::vector<std::uint8_t>& bytes);
    // The PKCE S256 challenge of a verifier (a field holds the request's own, so the function takes another name).
    static std::string challengeFor(std::string_view verifier);

    friend bool operator==(const AuthorizationRequest&, const AuthorizationRequest&) = default;
};

// What the browser's redirect back to the Mac said.
struct AuthorizationCallback {
    enum class Case { code, cancelled, invalid };
    Case kind = Case::invalid;
    std::string code;

    static constexpr std::size_t maxCodeLength = 16384;

    static AuthorizationCallback parse(std::string_view url, std::string_view expectedState,
                                       std::string_view redirectURI);

    friend bool operator==(const AuthorizationCallback&, const AuthorizationCallback&) = default;
};

struct TokenResponse {
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresIn = 0;
    friend bool operator==(const TokenResponse&, const TokenResponse&) = default;
};

struct AccountProfile {
    Uuid accountId;
    std::string email;
    friend bool operator==(const AccountProfile&, const AccountProfile&) = default;
};

struct BootstrapResult {
    Uuid accountId;
    std::optional<std::string> email;
    Uuid installationId;
    friend bool operator==(const BootstrapResult&, const BootstrapResult&) = default;
};

Decoded<TokenResponse> tokenResponseFromJson(const Json& value);
Decoded<AccountProfile> accountProfileFromJson(const Json& value);
Decoded<BootstrapResult> bootstrapResultFromJson(const Json& value);

// The account API's reading rules.
namespace AccountJSON {
// Replies are outside input: size and depth are limited before and while parsing.
inline constexpr JsonLimits replyLimits{1024 * 1024, 32};
// Seconds since 1970 of a UTC internet date-time ending in "Z", with or without fractional seconds; anything else
// fails with "Expected UTC ISO 8601 date.".
Decoded<double> decodeDate(std::string_view text);
// Parses a reply body as one of the records above.
template <typename T>
Decoded<T> decode(std::string_view body, Decoded<T> (*fromJson)(const Json&)) {
    auto json = parseJson(body, replyLimits);
    if (!json) return std::unexpected(json.error());
    return fromJson(*json);
}
}  // namespace AccountJSON

// One HTTP exchange as the session describes it; the transport adds nothing but what its client must.
struct AccountHttpRequest {
    std::string method;  // "GET" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeout = 60;
    friend bool operator==(const AccountHttpRequest&, const AccountHttpRequest&) = default;
};

struct AccountHttpReply {
    int status = 0;
    std::string body;
};

// The token endpoint's form body: names sorted, values escaped except letters, digits and "-._~".
std::string accountFormBody(const std::map<std::string, std::string>& parameters);
// The token endpoint's reply rule and the API's reply rule.
AccountResult<TokenResponse> readTokenReply(const AccountHttpReply& reply);
template <typename T>
AccountResult<T> readApiReply(const AccountHttpReply& reply, Decoded<T> (*fromJson)(const Json&));
// The "error" string of a JSON object body, if any; an unreadable body only means "no code".
std::optional<std::string> replyErrorCode(std::string_view body);

template <typename T>
AccountResult<T> readApiReply(const AccountHttpReply& reply, Decoded<T> (*fromJson)(const Json&)) {
    if (reply.status == 200 || reply.status == 201) {
        auto record = AccountJSON::decode(reply.body, fromJson);
        if (!record) return std::unexpected(AccountError::serverError(reply.status));
        return std::move(*record);
    }
    if (reply.status == 429) return std::unexpected(AccountError::temporarilyUnavailable());
    if (reply.status >= 500 && reply.status <= 599) return std::unexpected(AccountError::serverError(reply.status));
    auto code = replyErrorCode(reply.body);
    return std::unexpected(AccountError::rejected(code ? *code : "http_" + std::to_string(reply.status)));
}

}  // namespace zorlan
