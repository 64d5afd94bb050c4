/*
 * Turns a running application's bundle address into a standardised file URL, or none when it is
 * missing or unparsable.
 */
#include "MacPlatform/Workspace.hpp"

namespace mac {

std::optional<zorlan::FileUrl> standardizedBundleURL(const RunningApplication& application) {
    const auto text = application.bundleURL();
    if (!text) return std::nullopt;
    const auto url = zorlan::FileUrl::parse(*text);
    if (!url) return std::nullopt;
    return url->standardized();
}

}  // namespace mac
