#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "MacPlatform/ScreenCapture.hpp"
#include "ZorlanCore/OfficeDocument.hpp"

namespace zorlan {

// Draws a picture into a 64 × 64 bitmap with alpha and encodes it as PNG; none when either cannot be made. The
// application fills it with its drawing library: this side never draws.
using RemoteIconRenderer = std::function<std::optional<std::string>(const mac::Image&)>;

// The icons the companion shows: one PNG per application (and one for folders), named by the SHA-256 of its bytes,
// so cards of different applications with identical pictures share one. It holds the icons the published cards
// use: a rebuild marks what it uses (`beginUse`, `icon`) and, once committed, `commitUse` forgets the rest; a full
// cache makes room by forgetting a key the running rebuild has not used. Main thread only.
class RemoteSafeIconCache {
public:
    static constexpr std::size_t maximumKeys = 256;
    static constexpr std::size_t maximumPngBytes = 262'144;

    explicit RemoteSafeIconCache(RemoteIconRenderer renderer);

    // "type:folder" for a folder card, else "app:" and the card's application.
    static std::string key(const OfficeDocument& card);

    // The card's icon id, drawn on first use of its key; none when no icon can be made or every one of the 256 keys
    // is used by the running rebuild.
    std::optional<std::string> icon(const OfficeDocument& card);

    void beginUse();
    // Forgets every key not used since `beginUse` and every PNG no key names; returns the ids of the PNGs forgotten
    // since the last commit (made room for, or forgotten now).
    std::set<std::string> commitUse();

    const std::map<std::string, std::string>& hashes() const { return hashes_; }
    const std::map<std::string, std::string>& pngs() const { return pngs_; }

private:
    std::optional<std::string> render(const OfficeDocument& card) const;
    void forget(std::string key);  // by value: callers may pass a key the map holds

    RemoteIconRenderer renderer_;
    std::map<std::string, std::string> hashes_;  // icon key → icon id
    std::map<std::string, std::string> pngs_;    // icon id → PNG bytes
    std::set<std::string> used_;
    std::set<std::string> dropped_;
};

}  // namespace zorlan
