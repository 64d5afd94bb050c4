/*
 * Supplies icon ids for published cards, drawing a picture when its application key is first met.
 * A key leads to the hash of the PNG and the hash leads to the bytes, so a PNG may have several
 * keys. Call beginUse before asking for a rebuild's icons and commitUse after it; what was not
 * asked for in between is forgotten.
 */
#include "Zorlan/Companion/RemoteSafeIconCache.hpp"

#include <algorithm>
#include <utility>

#include "MacPlatform/LaunchServices.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanFoundation/Crypto.hpp"
#include "ZorlanFoundation/FileUrl.hpp"

namespace zorlan {

namespace {

// Writes the high half of a byte first, so 0x3f gives "3f"; the 32 bytes of a SHA-256 digest
// become 64 characters.
std::string hexDigest(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : sha256(bytes)) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

std::string applicationOf(const OfficeDocument& card) {
    if (card.applicationBundleID) return *card.applicationBundleID;
    if (card.openingApplication) return card.openingApplication->bundleID;
    return std::string(bundleID(card.kind));
}

}  // namespace

RemoteSafeIconCache::RemoteSafeIconCache(RemoteIconRenderer renderer) : renderer_(std::move(renderer)) {}

std::string RemoteSafeIconCache::key(const OfficeDocument& card) {
    return card.kind == OfficeKind::folders ? "type:folder" : "app:" + applicationOf(card);
}

// A failed drawing is not remembered, so the next call for the same key tries again.
std::optional<std::string> RemoteSafeIconCache::icon(const OfficeDocument& card) {
    const std::string iconKey = key(card);
    if (const auto known = hashes_.find(iconKey); known != hashes_.end()) {
        used_.insert(iconKey);
        return known->second;
    }
    if (hashes_.size() >= maximumKeys) {
        // Room for a new application: forget one the running rebuild does not show.
        const auto spare = std::find_if(hashes_.begin(), hashes_.end(),
                                        [this](const auto& entry) { return !used_.contains(entry.first); });
        if (spare == hashes_.end()) return std::nullopt;
        forget(spare->first);
    }
    auto png = render(card);
    if (!png || png->empty() || png->size() > maximumPngBytes) return std::nullopt;
    std::string id = hexDigest(*png);
    // A picture dropped earlier may come back before the commit; without this, commitUse would
    // report an id that pngs_ still holds.
    dropped_.erase(id);
    hashes_.emplace(iconKey, id);
    // Does nothing when another key already brought in the same picture.
    pngs_.emplace(id, std::move(*png));
    used_.insert(iconKey);
    return id;
}

// dropped_ is kept, so ids forgotten in a rebuild that was not committed are returned by the next
// commit.
void RemoteSafeIconCache::beginUse() { used_.clear(); }

std::set<std::string> RemoteSafeIconCache::commitUse() {
    std::set<std::string> unused;
    // Keys are collected first because forget erases from the map this loop walks.
    for (const auto& [iconKey, id] : hashes_)
        if (!used_.contains(iconKey)) unused.insert(iconKey);
    for (const auto& iconKey : unused) forget(iconKey);
    return std::exchange(dropped_, {});
}

void RemoteSafeIconCache::forget(std::string iconKey) {
    const auto found = hashes_.find(iconKey);
    if (found == hashes_.end()) return;
    const std::string id = found->second;
    hashes_.erase(found);
    used_.erase(iconKey);
    for (const auto& [other, otherID] : hashes_)
        if (otherID == id) return;  // another application shows the same picture
    pngs_.erase(id);
    dropped_.insert(id);
}

std::optional<std::string> RemoteSafeIconCache::render(const OfficeDocument& card) const {
    if (!renderer_) return std::nullopt;
    auto& services = mac::System::current().launchServices();
    std::optional<mac::Image> image;
    if (card.kind == OfficeKind::folders) {
        image = services.iconForContentType("public.folder");
    } else {
        const auto path = services.applicationWithBundleIdentifier(applicationOf(card));
        if (path && pathExtension(*path) == "app") image = services.iconForFile(*path);
        else image = services.iconForContentType("com.apple.application");
    }
    if (!image) return std::nullopt;
    return renderer_(*image);
}

}  // namespace zorlan
