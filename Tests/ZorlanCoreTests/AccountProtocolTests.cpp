/*
 * Checks the parts of the account protocol that turn values into values, with no network or secret
 * store: the service address and culture, the authorization URL with its PKCE pair, the redirect
 * that brings the code back, and the bodies sent to and received from the service. Table tests
 * compare whole results, so an error's kind and argument matter as much as success. The tests
 * depend on each other in nothing but the shared local configuration and redirect.
 */
#include "ZorlanCore/AccountProtocol.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zorlan {
namespace {

const AccountConfiguration local{"http://127.0.0.1:5000"};
const std::string redirect = AccountConfiguration::loopbackRedirect(49152);

// The part before the dash is looked up with letter case significant, and the first language that
// has a culture wins. "pt_BR" finds nothing, so "fr-CA" behind it gives "fr". When nothing
// matches, as for "EN" or an empty list, the answer is "ru".
TEST(AccountConfigurationTest, ChoosesTheCultureByLanguagePrefix) {
    const struct { const char* name; std::vector<std::string> languages; const char* culture; } cases[] = {
        {"region dropped",          {"de-AT"},             "de"},
        {"unknown then known",      {"pt_BR", "fr-CA"},    "fr"},
        {"any Chinese",             {"zh-Hant-TW"},        "zh-Hans"},
        {"letter case counts",      {"EN"},                "ru"},
        {"empty list",              {},                    "ru"},
        {"whole text without dash", {"ja"},                "ja"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccountConfiguration::culture(c.languages), c.culture);
    }
}

TEST(AccountConfigurationTest, TakesAnOverrideOnlyForPlainHttpOnTheLoopbackAddress) {
    const auto production = AccountConfiguration::production();
    const struct { const char* name; std::optional<std::string> text; bool taken; } cases[] = {
        {"port, no path",   "http://127.0.0.1:5000",       true},
        {"port, slash",     "http://127.0.0.1:5000/",      true},
        {"no port",         "http://127.0.0.1",            true},
        {"localhost",       "http://localhost:5000",       false},
        {"https",           "https://127.0.0.1:5000",      false},
        {"a path",          "http://127.0.0.1:5000/api",   false},
        {"not a URL",       "not a url",                   false},
        {"nothing",         std::nullopt,                  false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto resolved = AccountConfiguration::resolve(c.text);
        // A taken override keeps its text as given, trailing slash included. The conditional also
        // keeps the empty optional from being dereferenced, since that case expects production.
        EXPECT_EQ(resolved, c.taken ? AccountConfiguration{*c.text} : production);
    }
    EXPECT_EQ(production.baseURL.rfind("https://", 0), 0u);
}

TEST(AccountConfigurationTest, JoinsPathsWithOrWithoutLeadingSlashes) {
    EXPECT_EQ(local.url("/api/v1/account"), "http://127.0.0.1:5000/api/v1/account");
    EXPECT_EQ(local.url("api/v1/account"), "http://127.0.0.1:5000/api/v1/account");
    EXPECT_EQ(AccountConfiguration{"http://127.0.0.1:5000/"}.url("//connect/token"),
              "http://127.0.0.1:5000/connect/token");
    EXPECT_EQ(AccountConfiguration::loopbackRedirect(8080), "http://127.0.0.1:8080/oauth/callback");
}

// The pair is the worked example of RFC 7636: SHA-256 over the verifier's text, in base64url
// without padding. Hashing decoded bytes or keeping a trailing "=" would fail here.
TEST(AuthorizationRequestTest, PkceMatchesTheKnownS256Transformation) {
    EXPECT_EQ(AuthorizationRequest::challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// Unpadded base64url puts six bits into a character, so 22 characters carry 16 bytes (128 / 6,
// rounded up) and 43 carry 32 bytes (256 / 6, rounded up).
TEST(AuthorizationRequestTest, StateAndVerifierAreUrlSafeOfFixedLength) {
    const auto urlSafe = [](const std::string& text) {
        return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
               std::string::npos;
    };
    for (int i = 0; i < 20; ++i) {
        const auto request = AuthorizationRequest::make(local, Uuid::random(), "ru", false, redirect);
        EXPECT_EQ(request.state.size(), 22u);
        EXPECT_EQ(request.verifier.size(), 43u);
        EXPECT_TRUE(urlSafe(request.state) && urlSafe(request.verifier) && urlSafe(request.challenge));
        EXPECT_EQ(request.challenge, AuthorizationRequest::challengeFor(request.verifier));
    }
}

// Compares the whole URL, because the order of the items is part of the rule. The colon and
// slashes of redirect_uri stay unescaped while the space in scope becomes %20, and an installation
// id parsed from capitals is written in lower case.
TEST(AuthorizationRequestTest, UrlCarriesNineQueryItemsInOrderAndPromptLast) {
    const auto installation = *Uuid::parse("0F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B3");
    // Replaces the random source so that state can be spelled out. Three bytes 0xFB split into the
    // six-bit values 62, 63, 47 and 59, written "-_v7"; sixteen bytes give five such groups and
    // "-w" for the last byte.
    const auto fixed = [](std::size_t count) { return std::vector<std::uint8_t>(count, 0xFB); };
    for (const bool selectAccount : {false, true}) {
        SCOPED_TRACE(selectAccount);
        const auto request = AuthorizationRequest::make(local, installation, "de", selectAccount, redirect, fixed);
        std::string expected = "http://127.0.0.1:5000/connect/authorize?response_type=code&client_id=zorlan-macos"
                               "&redirect_uri=http://127.0.0.1:49152/oauth/callback"
                               "&scope=zorlan.api%20offline_access&code_challenge=" + request.challenge +
                               "&code_challenge_method=S256&installation_id=0f8e3b2a-9c1d-4e5f-a6b7-c8d9e0f1a2b3"
                               "&ui_locales=de&state=" + request.state;
        if (selectAccount) expected += "&prompt=select_account";
        EXPECT_EQ(request.url, expected);
        EXPECT_EQ(UrlComponents::parse(request.url)->queryItems().size(), selectAccount ? 10u : 9u);
        EXPECT_EQ(request.state, "-_v7-_v7-_v7-_v7-_v7-w");
    }
}

// The redirect must match the expected one in host, port text and path, and may have no user part,
// not even an empty one before "@". A denial counts as cancelled only with the right state, and
// the first of two states decides. An error other than access_denied yields no code even when one
// is present. Empty braces are a default-constructed result, which each refused redirect gives.
TEST(AuthorizationCallbackTest, ReadsTheRedirectByItsRules) {
    using C = AuthorizationCallback;
    const std::string base = redirect + "?";
    // Exactly at the limit: this length is accepted, and one character more is refused rather than
    // cut.
    const std::string longCode(C::maxCodeLength, 'c');
    const struct { const char* name; std::string url; C result; } cases[] = {
        {"code",                  base + "code=abc&state=S",                      {C::Case::code, "abc"}},
        {"escaped code",          base + "state=S&code=a%2Fb",                     {C::Case::code, "a/b"}},
        {"another port",          "http://127.0.0.1:1/oauth/callback?code=a&state=S", {}},
        {"another path",          "http://127.0.0.1:49152/oauth/other?code=a&state=S", {}},
        {"localhost",             "http://localhost:49152/oauth/callback?code=a&state=S", {}},
        {"empty user part",       "http://@127.0.0.1:49152/oauth/callback?code=a&state=S", {}},
        {"user part",             "http://u@127.0.0.1:49152/oauth/callback?code=a&state=S", {}},
        {"zero-padded port",      "http://127.0.0.1:049152/oauth/callback?code=a&state=S", {}},
        {"denied, right state",   base + "error=access_denied&state=S",            {C::Case::cancelled, ""}},
        {"denied, wrong state",   base + "error=access_denied&state=X",            {}},
        {"other error with code", base + "error=server_error&code=a&state=S",      {}},
        {"no state",              base + "code=abc",                               {}},
        {"state without value",   base + "code=abc&state",                         {}},
        {"empty code",            base + "code=&state=S",                          {}},
        {"no code",               base + "state=S",                                {}},
        {"longest code",          base + "state=S&code=" + longCode,               {C::Case::code, longCode}},
        {"code one too long",     base + "state=S&code=" + longCode + "c",         {}},
        {"first state counts",    base + "state=S&state=X&code=a",                 {C::Case::code, "a"}},
        {"first state wrong",     base + "state=X&state=S&code=a",                 {}},
        {"not a URL",             "http://127.0.0.1:49152/oauth/callback?code=a b&state=S", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(C::parse(c.url, "S", redirect), c.result);
    }
}

// The body's error code goes before the status: invalid_grant means signedOut under 503 as under
// 400. Without a usable code the status decides, so 503 gives serverError(503) and 400 gives
// rejected("http_400"). A 200 that is not JSON or lacks a token is serverError(200), never a
// half-filled record. expires_in passes through as it is, even when negative.
TEST(AccountRepliesTest, TokenEndpointRepliesMapToOneError) {
    const std::string valid = R"({"access_token":"a","refresh_token":"r","expires_in":3600})";
    const struct { const char* name; int status; std::string body; AccountResult<TokenResponse> result; } cases[] = {
        {"200",                         200, valid, TokenResponse{"a", "r", 3600}},
        {"200 ignores other keys",      200, R"({"access_token":"a","refresh_token":"r","expires_in":-5,"x":1})",
                                        TokenResponse{"a", "r", -5}},
        {"200 without refresh_token",   200, R"({"access_token":"a","expires_in":3600})",
                                        std::unexpected(AccountError::serverError(200))},
        {"200 not JSON",                200, "<html>", std::unexpected(AccountError::serverError(200))},
        {"400 invalid_grant",           400, R"({"error":"invalid_grant"})", std::unexpected(AccountError::signedOut())},
        {"503 invalid_grant",           503, R"({"error":"invalid_grant"})", std::unexpected(AccountError::signedOut())},
        {"503 html",                    503, "<html>", std::unexpected(AccountError::serverError(503))},
        {"429",                         429, "", std::unexpected(AccountError::temporarilyUnavailable())},
        {"400 empty",                   400, "", std::unexpected(AccountError::rejected("http_400"))},
        {"400 error not a string",      400, R"({"error":5})", std::unexpected(AccountError::rejected("http_400"))},
        {"400 temporarily_unavailable", 400, R"({"error":"temporarily_unavailable"})",
                                        std::unexpected(AccountError::temporarilyUnavailable())},
        {"401 other code",              401, R"({"error":"invalid_client"})",
                                        std::unexpected(AccountError::rejected("invalid_client"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readTokenReply({c.status, c.body}), c.result);
    }
}

// Success is 200 or 201 with a readable record. A 204 is rejected, as is 600, which lies outside
// the 5xx range that becomes serverError. JSON that the record's reader refuses, such as accountId
// "x", is serverError(200).
TEST(AccountRepliesTest, ApiRepliesMapToTheRecordOrOneError) {
    const std::string profile = R"({"accountId":"0f8e3b2a-9c1d-4e5f-a6b7-c8d9e0f1a2b3","email":"a@b.c"})";
    const AccountProfile expected{*Uuid::parse("0F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B3"), "a@b.c"};
    const struct { const char* name; int status; std::string body; AccountResult<AccountProfile> result; } cases[] = {
        {"200",              200, profile, expected},
        {"201",              201, profile, expected},
        {"200 bad UUID",     200, R"({"accountId":"x","email":"a"})", std::unexpected(AccountError::serverError(200))},
        {"204",              204, "", std::unexpected(AccountError::rejected("http_204"))},
        {"429",              429, "", std::unexpected(AccountError::temporarilyUnavailable())},
        {"502",              502, "", std::unexpected(AccountError::serverError(502))},
        {"600",              600, "", std::unexpected(AccountError::rejected("http_600"))},
        {"404 with error",   404, R"({"error":"no_account"})", std::unexpected(AccountError::rejected("no_account"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readApiReply<AccountProfile>({c.status, c.body}, accountProfileFromJson), c.result);
    }
}

TEST(AccountRepliesTest, BootstrapEmailMayBeAbsentOrNull) {
    // Splices the email text between the two ids. The text brings its own leading comma, so an
    // empty string leaves a well-formed object without an email key.
    const auto read = [](const std::string& email) {
        return readApiReply<BootstrapResult>(
            {200, R"({"accountId":"0F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B3")" + email +
                      R"(,"installationId":"1F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B3"})"},
            bootstrapResultFromJson);
    };
    ASSERT_TRUE(read(""));
    EXPECT_EQ(read("")->email, std::nullopt);
    EXPECT_EQ(read(R"(,"email":null)")->email, std::nullopt);
    EXPECT_EQ(read(R"(,"email":"a@b.c")")->email, "a@b.c");
    EXPECT_FALSE(read(R"(,"email":5)"));
}

// Sorting gives the same body whatever the order of the fields, so it can be compared as text. A
// space becomes %20 and a plus %2B, which keeps them apart for decoders that read "+" as a space;
// "ü" is escaped as its two UTF-8 bytes.
TEST(AccountRepliesTest, FormBodySortsNamesAndEscapesAllButUnreserved) {
    EXPECT_EQ(accountFormBody({{"redirect_uri", "http://127.0.0.1:1/oauth/callback"},
                               {"grant_type", "authorization_code"},
                               {"code", "a b+c~._-"},
                               {"client_id", "zorlan-macos"},
                               {"code_verifier", "ü"}}),
              "client_id=zorlan-macos&code=a%20b%2Bc~._-&code_verifier=%C3%BC&grant_type=authorization_code"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2Foauth%2Fcallback");
}

// Dates become seconds since 1970, with fractions kept. The offset +00:00 names the same instant
// as Z and is refused all the same; 31 February is refused too, not rolled over into March.
TEST(AccountRepliesTest, DatesMustBeUtcWithZ) {
    EXPECT_EQ(AccountJSON::decodeDate("2024-01-02T03:04:05Z"), 1704164645.0);
    EXPECT_DOUBLE_EQ(*AccountJSON::decodeDate("2024-01-02T03:04:05.250Z"), 1704164645.25);
    for (const char* text : {"2024-01-02T03:04:05+00:00", "2024-01-02", "2024-02-31T00:00:00Z", ""}) {
        SCOPED_TRACE(text);
        const auto date = AccountJSON::decodeDate(text);
        ASSERT_FALSE(date);
        EXPECT_EQ(date.error().message, "Expected UTC ISO 8601 date.");
    }
}

}  // namespace
}  // namespace zorlan
