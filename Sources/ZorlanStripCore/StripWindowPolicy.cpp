/*
 * Resolves how a window is treated from application rules, an override for the window and whether
 * its size is fixed. `make` checks and lowercases a rule list, then stores it both as a sorted
 * vector and as a lookup map, which `disposition` queries. `setting` edits a copy of the vector
 * and sends it through `make` again, so an existing policy does not change. Decoding a rule from
 * JSON leaves its identifier unchecked; that happens in `make`.
 */
#include "ZorlanStripCore/StripWindowPolicy.hpp"

#include <algorithm>

#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

// Explicit ranges keep the result independent of the locale and reject bytes outside ASCII whether
// `char` is signed or not.
bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The key a bundle identifier is looked up under. Identifiers from running applications are not validated first,
// so a non-ASCII one gets the full Unicode lower case (the Kelvin sign, for one, lowers to an ASCII "k").
std::string lookupKey(std::string_view bundleIdentifier) {
    // Without the cast, bytes from 0x80 up would be negative where `char` is signed and would pass
    // as ASCII.
    const bool ascii = std::all_of(bundleIdentifier.begin(), bundleIdentifier.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return lowercased(bundleIdentifier);
    return asciiLowercased(bundleIdentifier);
}

}  // namespace

std::string_view toString(StripAppDisposition disposition) {
    switch (disposition) {
        case StripAppDisposition::managed:
            return "managed";
        case StripAppDisposition::floating:
            return "floating";
        case StripAppDisposition::excluded:
            return "excluded";
    }
    // Reached only by a value that is none of the enumerators.
    return "managed";
}

// The match is exact and case-sensitive: "Managed" gives none.
std::optional<StripAppDisposition> stripAppDispositionFromString(std::string_view rawValue) {
    if (rawValue == "managed") return StripAppDisposition::managed;
    if (rawValue == "floating") return StripAppDisposition::floating;
    if (rawValue == "excluded") return StripAppDisposition::excluded;
    return std::nullopt;
}

Json toJson(const StripApplicationRule& rule) {
    Json object = Json::object();
    object["bundleIdentifier"] = rule.bundleIdentifier;
    object["disposition"] = std::string(toString(rule.disposition));
    return object;
}

Decoded<StripApplicationRule> stripApplicationRuleFromJson(const Json& value) {
    auto bundleIdentifier = requireString(value, "bundleIdentifier");
    if (!bundleIdentifier) return std::unexpected(bundleIdentifier.error());
    auto dispositionText = requireString(value, "disposition");
    if (!dispositionText) return std::unexpected(dispositionText.error());
    const auto disposition = stripAppDispositionFromString(*dispositionText);
    if (!disposition) return decodeFailure("unknown disposition \"" + *dispositionText + "\"");
    return StripApplicationRule{std::move(*bundleIdentifier), *disposition};
}

// The empty check must come before `front()`, which is undefined on an empty view. Since only
// ASCII characters pass, ASCII lowercasing is enough: "Org.Sample_1" becomes "org.sample_1", while
// ".org" gives none for its first character.
std::optional<std::string> StripWindowPolicy::identifier(std::string_view bundleIdentifier) {
    if (bundleIdentifier.empty() || bundleIdentifier.size() > maximumIdentifierLength) return std::nullopt;
    if (!isAsciiLetterOrDigit(bundleIdentifier.front())) return std::nullopt;
    for (const char c : bundleIdentifier)
        if (!isAsciiLetterOrDigit(c) && c != '-' && c != '.' && c != '_') return std::nullopt;
    return asciiLowercased(bundleIdentifier);
}

std::optional<StripWindowPolicy> StripWindowPolicy::make(std::span<const StripApplicationRule> rules) {
    if (rules.size() > maximumRuleCount) return std::nullopt;
    StripWindowPolicy policy;
    std::map<std::string, StripAppDisposition, std::less<>> seen;
    for (const auto& rule : rules) {
        auto lowered = identifier(rule.bundleIdentifier);
        if (!lowered) return std::nullopt;
        // A managed rule still claims its identifier: two spellings of one application are a broken list.
        if (!seen.emplace(*lowered, rule.disposition).second) return std::nullopt;
    }
    for (const auto& [key, disposition] : seen) {  // the map is already in ascending byte order
        // Managed rules count for the duplicate check but are not stored, so `disposition` later
        // treats such an application as one without a rule.
        if (disposition == StripAppDisposition::managed) continue;
        policy.rules_.push_back(StripApplicationRule{key, disposition});
        policy.byIdentifier_.emplace(key, disposition);
    }
    return policy;
}

// Precedence runs from an excluded rule, through the override, then another stored rule, to the
// fixed size. A floating rule with a managed override gives managed, but an excluded rule stays
// excluded under either override.
StripAppDisposition StripWindowPolicy::disposition(const std::optional<std::string_view>& bundleIdentifier,
                                                   std::optional<StripWindowOverride> override, bool fixedSize) const {
    std::optional<StripAppDisposition> rule;
    // With no identifier or no stored rules the key is not computed, and the override and fixed
    // size decide alone.
    if (bundleIdentifier && !byIdentifier_.empty()) {
        const auto found = byIdentifier_.find(lookupKey(*bundleIdentifier));
        if (found != byIdentifier_.end()) rule = found->second;
    }
    if (rule == StripAppDisposition::excluded) return StripAppDisposition::excluded;
    if (override)
        return *override == StripWindowOverride::managed ? StripAppDisposition::managed : StripAppDisposition::floating;
    if (rule) return *rule;
    if (fixedSize) return StripAppDisposition::floating;
    return StripAppDisposition::managed;
}

std::optional<StripWindowPolicy> StripWindowPolicy::setting(std::string_view bundleIdentifier,
                                                            StripAppDisposition disposition) const {
    auto lowered = identifier(bundleIdentifier);
    if (!lowered) return std::nullopt;
    std::vector<StripApplicationRule> rules;
    rules.reserve(rules_.size() + 1);
    // Stored identifiers are already lowercase, so comparing with the lowered one finds the old
    // rule however the caller spelled it. Leaving it out matters because `make` returns none for a
    // duplicate.
    for (const auto& rule : rules_)
        if (rule.bundleIdentifier != *lowered) rules.push_back(rule);
    // Setting managed therefore deletes the application's rule, as `make` drops managed entries.
    // The new rule's place at the end does not matter, because `make` sorts again.
    rules.push_back(StripApplicationRule{std::move(*lowered), disposition});
    return make(rules);
}

}  // namespace zorlan
