// The loopback listener's requests: whatever a local program or a browser sends to the sign-in port.
#include "FuzzSupport.hpp"
#include "Zorlan/Account/LoopbackCallbackServer.hpp"
#include "ZorlanCore/AccountProtocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = zorlan::fuzz::asText(data, size);
    const auto url = zorlan::LoopbackCallbackServer::callbackURL(text, 49152);
    if (!url) return 0;
    // An accepted request always names the loopback callback path on this port, as a URL the parser reads.
    FUZZ_CHECK(url->starts_with("http://127.0.0.1:49152/oauth/callback?"));
    FUZZ_CHECK(zorlan::UrlComponents::parse(*url).has_value());
    return 0;
}
