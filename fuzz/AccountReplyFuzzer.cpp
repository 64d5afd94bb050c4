// The account service's replies (token endpoint and API) and the browser's redirect back to the Mac.
#include "FuzzSupport.hpp"
#include "ZorlanCore/AccountProtocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = zorlan::fuzz::asText(data, size);
    // First byte: the status (offset from 200 for the common statuses); the rest: the body or redirect URL.
    const int status = size == 0 ? 200 : 200 + data[0] * 2;
    if (!text.empty()) text.remove_prefix(1);
    const std::string body(text);

    const auto token = zorlan::readTokenReply({status, body});
    if (token) FUZZ_CHECK(status == 200);
    const auto profile = zorlan::readApiReply<zorlan::AccountProfile>({status, body}, zorlan::accountProfileFromJson);
    if (profile) FUZZ_CHECK(status == 200 || status == 201);
    (void)zorlan::readApiReply<zorlan::BootstrapResult>({status, body}, zorlan::bootstrapResultFromJson);
    (void)zorlan::AccountJSON::decodeDate(body);

    const auto redirect = zorlan::AccountConfiguration::loopbackRedirect(49152);
    const auto callback = zorlan::AuthorizationCallback::parse(body, "S", redirect);
    if (callback.kind == zorlan::AuthorizationCallback::Case::code) {
        FUZZ_CHECK(!callback.code.empty());
        FUZZ_CHECK(body.starts_with(redirect));
    }
    if (const auto url = zorlan::UrlComponents::parse(body)) (void)url->queryItems();
    return 0;
}
