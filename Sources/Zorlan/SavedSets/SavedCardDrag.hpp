#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ZorlanCore/SavedOpeningRule.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Json.hpp"

namespace zorlan {

// The drag types of the side panel. Both stay inside the program: a drop reads them only from a drag this process
// started (DropItem::fromOwnDrag).
inline constexpr std::string_view savedCardDragType = "com.zorlan.document-card";  // a card, its bytes a SavedCardDrag
inline constexpr std::string_view savedSetDragType = "com.zorlan.saved-set-tab";   // a folder tab, its id as text
// The system's types a drop is read through.
inline constexpr std::string_view utf8PlainTextType = "public.utf8-plain-text";
inline constexpr std::string_view fileURLType = "public.file-url";

// What a dragged card carries: one compact JSON object, absent fields left out (never null).
struct SavedCardDrag {
    // Larger payloads are refused unread; a card's payload is a few hundred bytes.
    static constexpr std::size_t maximumBytes = 64 * 1024;

    std::optional<std::uint64_t> fileID;  // the saved reference behind the card; never passes through a double
    std::optional<FileUrl> fileURL;
    std::string kind;  // an OfficeKind's text; whether it names one is the receiver's check
    std::optional<SavedOpeningRule> openingRule;

    // The compact JSON text.
    std::string encoded() const;
    // Keys in any order, unknown keys ignored, null reads as absent; a wrong type anywhere, a "fileID" that is not
    // an integer in 0 … 2^64 − 1, a "fileURL" that is no file URL, a missing "kind" or more than 64 KiB fail the
    // whole payload.
    static Decoded<SavedCardDrag> decode(std::string_view bytes);

    friend bool operator==(const SavedCardDrag&, const SavedCardDrag&) = default;
};

Json toJson(const SavedCardDrag& payload);
Decoded<SavedCardDrag> savedCardDragFromJson(const Json& value);

}  // namespace zorlan
