// The autostart entry "zorlan.desktop" that any program may write into the desktop's autostart folder: its facts
// (`AutostartEntry::parse`), the Exec quoting read back, and the login item over a folder holding it.
#include "FuzzSupport.hpp"
#include "MacPlatform/LoginItems.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using mac::AutostartEntry;
    const std::string_view text = zorlan::fuzz::asText(data, size);
    const AutostartEntry entry = AutostartEntry::parse(text);
    if (text.size() > AutostartEntry::maxBytes) FUZZ_CHECK(!entry.ours);

    // Any text without a control character quotes into an Exec value that reads back to itself.
    if (const auto quoted = AutostartEntry::quoteExecArgument(text)) {
        const auto back = AutostartEntry::parse("[Desktop Entry]\nExec=" + *quoted + "\n");
        const auto argument = AutostartEntry::unquoteExecArgument(back.exec);
        FUZZ_CHECK(argument.has_value() && *argument == text);
    }

    const auto& scratch = zorlan::fuzz::scratch();
    scratch.clear();
    const auto file = scratch.write("autostart/zorlan.desktop", text);
    mac::XdgAutostartLoginItems items(file.parent_path(), "/opt/Zorlan App/zorlan");
    const bool enabled = entry.ours && !entry.hidden;
    FUZZ_CHECK((items.status() == mac::LoginItemStatus::enabled) == enabled);
    if (!entry.ours) {
        // Someone else's file is never written over nor removed.
        FUZZ_CHECK(!items.registerMainApp());
        FUZZ_CHECK(items.unregisterMainApp());
        const auto kept = zorlan::readFile(file);
        FUZZ_CHECK(kept.has_value() && *kept == text);
        return 0;
    }
    FUZZ_CHECK(items.registerMainApp());
    FUZZ_CHECK(items.status() == mac::LoginItemStatus::enabled);
    FUZZ_CHECK(items.unregisterMainApp());
    FUZZ_CHECK(items.status() == mac::LoginItemStatus::notRegistered);
    return 0;
}
