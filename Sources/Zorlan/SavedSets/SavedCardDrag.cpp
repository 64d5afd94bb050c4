/*
 * Turns a dragged card's payload into JSON text and back. Encoding builds an object from the
 * fields that are set and serialises it. Decoding checks the size, parses the text and then checks
 * it field by field; the first failure is returned, and the partly filled payload is dropped with
 * it.
 */
#include "Zorlan/SavedSets/SavedCardDrag.hpp"

namespace zorlan {

namespace {

// The member, or null when it is absent or JSON null.
const Json* presentMember(const Json& object, std::string_view key) {
    const auto member = object.find(std::string(key));
    if (member == object.end() || member->is_null()) return nullptr;
    // Points into `object`, so it is valid only while that object lives unchanged.
    return &*member;
}

}  // namespace

Json toJson(const SavedCardDrag& payload) {
    Json object = Json::object();
    if (payload.fileID) object["fileID"] = *payload.fileID;
    if (payload.fileURL) object["fileURL"] = payload.fileURL->absoluteString();
    // Written even when empty, because decoding requires the member.
    object["kind"] = payload.kind;
    if (payload.openingRule) object["openingRule"] = toJson(*payload.openingRule);
    return object;
}

Decoded<SavedCardDrag> savedCardDragFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("a card payload must be an object");
    SavedCardDrag payload;

    if (const Json* fileID = presentMember(value, "fileID")) {
        // The parser keeps an integer literal as an integer only while it fits; anything else (a fraction, an
        // exponent, 2^64) arrived as a double and is refused before it could be converted.
        if (fileID->is_number_unsigned()) {
            payload.fileID = fileID->get<std::uint64_t>();
        } else if (fileID->is_number_integer() && fileID->get<std::int64_t>() >= 0) {
            // A value built in code may be held as a signed integer: 5 is taken here, while -5 is
            // refused below.
            payload.fileID = static_cast<std::uint64_t>(fileID->get<std::int64_t>());
        } else {
            return decodeFailureAt("fileID", "expected an unsigned 64-bit integer");
        }
    }
    if (const Json* fileURL = presentMember(value, "fileURL")) {
        if (!fileURL->is_string()) return decodeFailureAt("fileURL", "expected a string");
        // The string check above has to come first, because get_ref throws when the value holds
        // another type.
        auto url = FileUrl::parse(fileURL->get_ref<const std::string&>());
        if (!url) return decodeFailureAt("fileURL", "not a file URL");
        payload.fileURL = std::move(*url);
    }
    auto kind = requireString(value, "kind");
    if (!kind) return std::unexpected(kind.error());
    payload.kind = std::move(*kind);
    if (const Json* rule = presentMember(value, "openingRule")) {
        auto decoded = savedOpeningRuleFromJson(*rule);
        if (!decoded) return std::unexpected(underPath(decoded.error(), "openingRule"));
        payload.openingRule = std::move(*decoded);
    }
    return payload;
}

std::string SavedCardDrag::encoded() const {
    return encodeJson(toJson(*this));
}

Decoded<SavedCardDrag> SavedCardDrag::decode(std::string_view bytes) {
    // Checked before parsing, so an oversized payload costs no parse: 65536 bytes pass, 65537 do
    // not.
    if (bytes.size() > maximumBytes) return decodeFailure("a card payload is larger than 64 KiB");
    auto parsed = parseJson(bytes, JsonLimits{.maxBytes = maximumBytes, .maxDepth = 16});
    if (!parsed) return std::unexpected(parsed.error());
    return savedCardDragFromJson(*parsed);
}

}  // namespace zorlan
