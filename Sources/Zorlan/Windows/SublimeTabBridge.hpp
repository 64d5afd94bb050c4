#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "ZorlanCore/SublimeSnapshot.hpp"

namespace zorlan {

// What the document window reader needs of the editor bridge: the current snapshot of a running Sublime Text, and
// the pairing of editor windows with window numbers remembered for one editor session. The bridge of editor
// automation implements `snapshot`; the pairing memory is the same for every bridge. Main thread only.
class SublimeTabBridge {
public:
    SublimeTabBridge() = default;
    virtual ~SublimeTabBridge() = default;
    SublimeTabBridge(const SublimeTabBridge&) = delete;
    SublimeTabBridge& operator=(const SublimeTabBridge&) = delete;

    // The snapshot of the editor with that process id when it is current and trustworthy; none on any failure.
    virtual std::optional<SublimeSnapshot> snapshot(std::int32_t pid) = 0;

    // The pairing remembered for `session`; a different session starts over with an empty one.
    std::map<std::int64_t, std::uint32_t> windowMappings(const std::string& session);
    void setWindowMappings(std::map<std::int64_t, std::uint32_t> mappings, const std::string& session);

    const std::optional<std::string>& mappedSession() const { return mappedSession_; }
    const std::map<std::int64_t, std::uint32_t>& mappedWindows() const { return mappedWindows_; }

    // The installed bridge; until one is installed, one that never has a snapshot (the bridge is off).
    static SublimeTabBridge& shared();
    // Installs `bridge` as shared() while the returned guard lives (tests, and the bridge once it starts).
    class Installed {
    public:
        explicit Installed(SublimeTabBridge& bridge);
        ~Installed();
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;

    private:
        SublimeTabBridge* previous_;
    };

private:
    std::optional<std::string> mappedSession_;
    std::map<std::int64_t, std::uint32_t> mappedWindows_;
};

}  // namespace zorlan
