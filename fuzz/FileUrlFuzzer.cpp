// File URLs: document and bundle locations other programs and the platform hand over as "file://" text.
#include "FuzzSupport.hpp"
#include "ZorlanFoundation/FileUrl.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = zorlan::fuzz::asText(data, size);
    (void)zorlan::percentDecoded(text);
    const auto url = zorlan::FileUrl::parse(text);
    if (!url) return 0;

    // An accepted URL holds an absolute path without NUL and writes back to text naming the same file.
    FUZZ_CHECK(!url->path().empty() && url->path().front() == '/');
    FUZZ_CHECK(url->path().find('\0') == std::string::npos);
    const auto again = zorlan::FileUrl::parse(url->absoluteString());
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *url);

    const auto standard = url->standardized();
    FUZZ_CHECK(standard.standardized() == standard);
    (void)url->lastPathComponent();
    (void)url->pathExtension();
    (void)url->deletingLastPathComponent();
    return 0;
}
