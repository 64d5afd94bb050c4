#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// The key of a document group: one of the eight built-in groups, or "custom:" followed by a UUID for a group the
// user made. The key is stored as it stands in files and user defaults, so it is compared exactly (letter case
// included): a custom key written with a lower-case UUID is a different group from the upper-case one.
class DocumentGroup {
public:
    // Accepts a built-in key, or "custom:" followed by a parsable UUID in either case; nothing else.
    static std::optional<DocumentGroup> fromRawValue(std::string_view rawValue);
    // "custom:" followed by the UUID's canonical upper-case text.
    static DocumentGroup custom(const Uuid& id);

    static const DocumentGroup& word();
    static const DocumentGroup& tables();
    static const DocumentGroup& presentations();
    static const DocumentGroup& pdf();
    static const DocumentGroup& images();
    static const DocumentGroup& text();
    static const DocumentGroup& folders();
    static const DocumentGroup& applications();

    // The eight built-in groups in their default order; custom groups are never part of it.
    static const std::vector<DocumentGroup>& allCases();

    // Reads stored hidden or collapsed group keys: the kind names stored before groups existed are mapped to their
    // group ("excel", "numbers" → tables; "powerPoint", "keynote" → presentations; "sublime" → text), other valid
    // keys kept, everything else dropped.
    static std::set<DocumentGroup> restoring(const std::vector<std::string>& storedKeys);

    const std::string& rawValue() const { return rawValue_; }
    const std::string& id() const { return rawValue_; }
    bool isCustom() const;
    // The display title: "Word" and "PDF" as they stand, the other built-in titles through the string table, and
    // "Группа" for any custom key (the user's name for it comes from ApplicationGroupRules::title).
    std::string title() const;

    friend bool operator==(const DocumentGroup&, const DocumentGroup&) = default;
    // Ordered by key, so sets of groups iterate (and are written) sorted ascending.
    friend auto operator<=>(const DocumentGroup&, const DocumentGroup&) = default;

private:
    explicit DocumentGroup(std::string rawValue) : rawValue_(std::move(rawValue)) {}
    std::string rawValue_;
};

std::ostream& operator<<(std::ostream& stream, const DocumentGroup& group);

// A group is coded as its key alone; a key that fails validation is "Invalid group identity".
Json toJson(const DocumentGroup& group);
Decoded<DocumentGroup> documentGroupFromJson(const Json& value);

// A group the user defined, with its display name.
struct NamedDocumentGroup {
    DocumentGroup id;
    std::string name;

    friend bool operator==(const NamedDocumentGroup&, const NamedDocumentGroup&) = default;
};

Json toJson(const NamedDocumentGroup& group);
Decoded<NamedDocumentGroup> namedDocumentGroupFromJson(const Json& value);

namespace ApplicationWindowPresentation {
// An application card shows only the application's icon when it is a saved shortcut or when the application has
// fewer than two windows on this desktop: a picture of its only window would tell nothing the icon does not.
bool usesIconOnly(bool isSavedShortcut, long long localWindowCount);
}  // namespace ApplicationWindowPresentation

}  // namespace zorlan

template <>
struct std::hash<zorlan::DocumentGroup> {
    std::size_t operator()(const zorlan::DocumentGroup& group) const noexcept {
        return std::hash<std::string>()(group.rawValue());
    }
};
