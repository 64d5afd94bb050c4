/*
 * Keeps one callback per window number and runs it at each read, so content is never cached here
 * and a window without a callback gives no value.
 */
#include "MacPlatform/OwnWindowContent.hpp"

#include <map>
#include <utility>

namespace mac::OwnWindowContent {

namespace {

// Built on first use, so the map exists whichever function is called first.
std::map<std::uint32_t, Provider>& providers() {
    static std::map<std::uint32_t, Provider> installed;
    return installed;
}

}  // namespace

void set(std::uint32_t window, Provider provider) {
    if (!provider) {
        remove(window);
        return;
    }
    providers().insert_or_assign(window, std::move(provider));
}

void remove(std::uint32_t window) {
    providers().erase(window);
}

std::optional<std::vector<OwnWindowElement>> read(std::uint32_t window) {
    const auto found = providers().find(window);
    if (found == providers().end()) return std::nullopt;
    // A copy: the provider may be replaced while it runs.
    const Provider provider = found->second;
    return provider();
}

}  // namespace mac::OwnWindowContent
