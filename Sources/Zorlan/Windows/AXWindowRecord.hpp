#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "MacPlatform/AccessibilityTypes.hpp"
#include "MacPlatform/Geometry.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanCore/SublimeViewReference.hpp"
#include "ZorlanFoundation/FileUrl.hpp"

namespace zorlan {

// One window of another application as read through Accessibility. It deliberately has no equality and no
// window-server id: the id is read from `element` when needed (VRNAXWindowID), and two records denote the same
// window when pid and element match (and, for editor-tab records, the tab too) — see sameWindow.
struct AXWindowRecord {
    mac::AXUIElement element;  // every later read and write of this window goes through it
    std::int32_t pid = 0;
    OfficeKind kind = OfficeKind::applications;
    std::string title;
    mac::Rect frame;  // global top-left coordinates, as Accessibility reports them
    bool minimized = false;
    bool fullScreen = false;
    bool hasSheet = false;
    bool focused = false;                             // its application's focused window
    std::optional<SublimeViewReference> sublimeView;  // set when the record stands for one editor tab
    std::optional<std::string> filePath;
    std::optional<std::string> applicationBundleID;
    std::optional<FileUrl> applicationURL;
};

inline bool sameWindow(const AXWindowRecord& a, const AXWindowRecord& b) {
    if (a.pid != b.pid || a.element != b.element) return false;
    if (a.sublimeView.has_value() != b.sublimeView.has_value()) return false;
    return !a.sublimeView || (a.sublimeView->session == b.sublimeView->session &&
                              a.sublimeView->viewID == b.sublimeView->viewID);
}

}  // namespace zorlan
