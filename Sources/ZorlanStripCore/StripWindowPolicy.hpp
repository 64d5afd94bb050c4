#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanFoundation/Json.hpp"

namespace zorlan {

// What the strip does with an application's windows.
enum class StripAppDisposition {
    managed,   // laid out in the strip
    floating,  // left where they are; they do not move when the strip scrolls
    excluded,  // the strip leaves the application alone
};

std::string_view toString(StripAppDisposition disposition);
std::optional<StripAppDisposition> stripAppDispositionFromString(std::string_view rawValue);

// The user's choice for one window.
enum class StripWindowOverride { managed, floating };

// One application's rule as the rules file stores it; checked only when a policy is built from it.
struct StripApplicationRule {
    std::string bundleIdentifier;
    StripAppDisposition disposition = StripAppDisposition::managed;

    friend bool operator==(const StripApplicationRule&, const StripApplicationRule&) = default;
};

Json toJson(const StripApplicationRule& rule);
Decoded<StripApplicationRule> stripApplicationRuleFromJson(const Json& value);

// The validated per-application rules of the strip and the one decision every strip component asks of them.
// Immutable: every change yields a new policy (or none, and the caller keeps the old one).
class StripWindowPolicy {
public:
    static constexpr std::size_t maximumRuleCount = 256;
    static constexpr std::size_t maximumIdentifierLength = 255;

    // No rules: every ordinary window is managed, fixed-size windows float.
    StripWindowPolicy() = default;

    // None for more than 256 rules, an invalid identifier, or two identifiers equal apart from letter case (whatever
    // their dispositions). `managed` rules are dropped, since having one is the same as having no rule.
    static std::optional<StripWindowPolicy> make(std::span<const StripApplicationRule> rules);

    // The identifier in lower case when it is a valid bundle identifier: 1 to 255 ASCII letters, digits, "-", "."
    // and "_", starting with a letter or a digit.
    static std::optional<std::string> identifier(std::string_view bundleIdentifier);

    // Precedence: an excluded application > the per-window override > the application's rule > a fixed size.
    StripAppDisposition disposition(const std::optional<std::string_view>& bundleIdentifier,
                                    std::optional<StripWindowOverride> override, bool fixedSize) const;

    // The policy with this application's rule replaced; `managed` removes the rule. None for an invalid identifier
    // or when the result would hold more than 256 rules.
    std::optional<StripWindowPolicy> setting(std::string_view bundleIdentifier, StripAppDisposition disposition) const;

    // Only floating and excluded rules, lower-cased, sorted by identifier.
    const std::vector<StripApplicationRule>& rules() const { return rules_; }
    const std::map<std::string, StripAppDisposition, std::less<>>& byIdentifier() const { return byIdentifier_; }

    friend bool operator==(const StripWindowPolicy&, const StripWindowPolicy&) = default;

private:
    std::vector<StripApplicationRule> rules_;
    std::map<std::string, StripAppDisposition, std::less<>> byIdentifier_;
};

}  // namespace zorlan
