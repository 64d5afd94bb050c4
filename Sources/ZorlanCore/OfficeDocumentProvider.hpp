#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanCore/ZorlanExtension.hpp"

namespace zorlan {

// How one document application is driven through Apple events. Every code is a four-character code kept as its
// text ("ID  " is I, D and two spaces); see fourCharCode.
struct OfficeAutomationProfile {
    std::string documentClass;
    std::vector<std::string> pathProperties;  // tried in this order
    std::string savedProperty;
    std::optional<std::string> readOnlyProperty;
    bool savedValue = true;  // the value of savedProperty that means saved
    std::string windowClass;
    bool nestedWindows = false;
    std::string windowDocumentProperty;
    bool requireWindowDocument = false;
    std::optional<std::string> documentIDProperty;

    friend bool operator==(const OfficeAutomationProfile&, const OfficeAutomationProfile&) = default;
};

// The 32-bit code of a four-character code: its UTF-8 bytes in order, the first one most significant ("1500" is a
// code like any other, 0x31353030, not a number).
std::uint32_t fourCharCode(std::string_view code);

// One supported document application, identified by its kind.
struct OfficeDocumentProvider {
    OfficeKind kind = OfficeKind::word;
    std::optional<OfficeAutomationProfile> automation;  // none: not driven through Apple events

    OfficeKind id() const { return kind; }

    // The nine providers in the order of the kinds; folders and applications have none, and only sublime has no
    // profile (its documents are closed through the editor bridge).
    static const std::vector<OfficeDocumentProvider>& supported();
    // The providers the window readers use: supported() without sublime unless its extension is on.
    static std::vector<OfficeDocumentProvider> active(const ExtensionPreferences& preferences);
    static std::optional<OfficeDocumentProvider> provider(OfficeKind kind);

    friend bool operator==(const OfficeDocumentProvider&, const OfficeDocumentProvider&) = default;
};

}  // namespace zorlan
