// What another local program sends to a running copy's socket: only the two fixed messages addressed to this copy
// are read, everything else is dropped.
#include "FuzzSupport.hpp"
#include "Zorlan/Program/SingleCopy.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = zorlan::fuzz::asText(data, size);
    const auto message = zorlan::InstanceMessage::read(text, 4242);
    if (!message) return 0;
    // An accepted message is addressed to this copy, carries the program's own address only, and is exactly what
    // the sender's encoder writes.
    FUZZ_CHECK(message->pid == 4242);
    FUZZ_CHECK(message->kind == zorlan::InstanceMessage::Kind::openAnotherInstance ? message->url.empty()
                                                                                 : zorlan::SingleCopy::isProgramURL(message->url));
    FUZZ_CHECK(message->encoded() == text);
    return 0;
}
