// A desktop entry of a mail application: its keys, and the command its Exec line runs for a "mailto:" address.
#include "FuzzSupport.hpp"
#include "ZorlanUI/Cards/LinuxSharingSystem.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(zorlan::fuzz::asText(data, size));
    const auto entry = zorlan::ui::LinuxSharingSystem::entries(text, "Desktop Entry");
    for (const auto& [key, value] : entry) FUZZ_CHECK(!key.isEmpty() && !key.contains('\n') && !value.contains('\n'));

    const QString address = "mailto:?subject=a%3Bb";
    const QString exec = entry.contains("Exec") ? entry.at("Exec") : text.section('\n', 0, 0);
    if (const auto command = zorlan::ui::LinuxSharingSystem::command(exec, address)) {
        // The address is always handed over whole, as (part of) an argument; the program is never empty.
        FUZZ_CHECK(!command->isEmpty() && !command->front().isEmpty());
        bool handedOver = false;
        for (const QString& argument : *command) handedOver = handedOver || argument.contains(address);
        FUZZ_CHECK(handedOver);
    }
    return 0;
}
