// The get-URL event's text as other programs send it, before the automation URL grammar sees it.
#include <optional>
#include <string>

#include "FuzzSupport.hpp"
#include "Zorlan/Modes/AutomationURLReceiver.hpp"
#include "ZorlanFoundation/Text.hpp"
#include "ZorlanStripCore/StripAutomation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(zorlan::fuzz::asText(data, size));
    zorlan::AutomationURLReceiver receiver;
    std::optional<std::string> handed;
    receiver.handle = [&](std::string_view url) { handed = std::string(url); };
    receiver.receive(text);

    if (handed) {
        // Only the event's own text is handed on, and only when it is short URL text: a scheme, no spaces or
        // control characters, at most 256 user-perceived characters.
        FUZZ_CHECK(*handed == text);
        FUZZ_CHECK(!text.empty() && text.find(':') != std::string::npos);
        FUZZ_CHECK(zorlan::characterCount(text) <= zorlan::AutomationURLReceiver::maximumCharacters);
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            FUZZ_CHECK(byte > 0x20 && byte != 0x7F);
        }
        const auto command = zorlan::StripAutomationCommand::parse(*handed);
        FUZZ_CHECK(command == zorlan::StripAutomationCommand::parse(*handed));
    } else if (zorlan::StripAutomationCommand::parse(text)) {
        // A command the grammar takes is dropped only for its length.
        FUZZ_CHECK(zorlan::characterCount(text) > zorlan::AutomationURLReceiver::maximumCharacters);
    }

    // An event without text reaches nobody.
    handed.reset();
    receiver.receive(std::nullopt);
    FUZZ_CHECK(!handed);
    return 0;
}
