/*
 * Remembers the window pairing of one editor session and hands out the bridge in use, falling back
 * to one without snapshots.
 */
#include "Zorlan/Windows/SublimeTabBridge.hpp"

namespace zorlan {

namespace {

class SwitchedOffBridge final : public SublimeTabBridge {
public:
    std::optional<SublimeSnapshot> snapshot(std::int32_t) override { return std::nullopt; }
};

SublimeTabBridge* installedBridge = nullptr;

}  // namespace

std::map<std::int64_t, std::uint32_t> SublimeTabBridge::windowMappings(const std::string& session) {
    // Asking can forget: after a pairing is set for A, asking for B empties it, and asking for A
    // again returns nothing.
    if (mappedSession_ == session) return mappedWindows_;
    mappedSession_ = session;
    mappedWindows_.clear();
    return {};
}

void SublimeTabBridge::setWindowMappings(std::map<std::int64_t, std::uint32_t> mappings, const std::string& session) {
    mappedSession_ = session;
    mappedWindows_ = std::move(mappings);
}

SublimeTabBridge& SublimeTabBridge::shared() {
    static SwitchedOffBridge switchedOff;
    return installedBridge ? *installedBridge : switchedOff;
}

SublimeTabBridge::Installed::Installed(SublimeTabBridge& bridge) : previous_(installedBridge) {
    installedBridge = &bridge;
}

// Guards must end in reverse order of creation, since each puts back the pointer it found.
SublimeTabBridge::Installed::~Installed() {
    installedBridge = previous_;
}

}  // namespace zorlan
