/*
 * Translates an opening rule to and from JSON, with an absent application standing for inheritance
 * in both directions.
 */
#include "ZorlanCore/SavedOpeningRule.hpp"

namespace zorlan {

const SavedOpeningRule& SavedOpeningRule::inherit() {
    // Built once, on the first call, and shared by reference afterwards.
    static const SavedOpeningRule rule;
    return rule;
}

Json toJson(const SavedOpeningRule& rule) {
    Json object = Json::object();
    if (rule.application) object["application"] = toJson(*rule.application);
    return object;
}

Decoded<SavedOpeningRule> savedOpeningRuleFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("an opening rule must be an object");
    const auto member = value.find("application");
    if (member == value.end() || member->is_null()) return SavedOpeningRule{};
    auto application = openingApplicationFromJson(*member);
    // The member's name goes into the message; `rulesAt` later adds where the rule itself sits.
    if (!application) return decodeFailure("application: " + application.error().message);
    return SavedOpeningRule{std::move(*application)};
}

}  // namespace zorlan
