// Automation URLs: "zorlan://…" requests other programs send.
#include <cmath>
#include <string>
#include <variant>

#include "FuzzSupport.hpp"
#include "ZorlanStripCore/StripAutomation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto url = zorlan::fuzz::asText(data, size);
    const auto command = zorlan::StripAutomationCommand::parse(url);
    FUZZ_CHECK(command == zorlan::StripAutomationCommand::parse(url));
    if (!command) return 0;

    // Only this program's scheme is answered, and a width request is always a usable share of the screen.
    std::string scheme(url.substr(0, 7));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    FUZZ_CHECK(url.size() > 7 && scheme == "zorlan:");
    FUZZ_CHECK(url.find_first_of("?#") == std::string_view::npos);
    if (const auto* width = std::get_if<zorlan::StripAutomationCommand::WidthAll>(&command->payload))
        FUZZ_CHECK(std::isfinite(width->fraction) && width->fraction > 0 && width->fraction <= 1);

    // The canonical spelling of the command's path is accepted as the same command.
    bool listed = false;
    for (const auto path : zorlan::StripAutomationCommand::paths()) {
        const auto canonical = zorlan::StripAutomationCommand::parse("zorlan://" + std::string(path));
        if (canonical == command) listed = true;
    }
    // "strip/window/1…9" is listed once for the nine numbers.
    for (int n = 1; n <= 9; ++n)
        if (zorlan::StripAutomationCommand::parse("zorlan://strip/window/" + std::to_string(n)) == command)
            listed = true;
    FUZZ_CHECK(listed);
    return 0;
}
