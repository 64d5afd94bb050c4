#pragma once

#include <optional>

#include "ZorlanCore/OpeningApplication.hpp"
#include "ZorlanFoundation/Json.hpp"

namespace zorlan {

// Which application opens the saved files a rule governs; none means the choice is inherited.
struct SavedOpeningRule {
    std::optional<OpeningApplication> application;

    static const SavedOpeningRule& inherit();

    // An inherited rule always is; a chosen application must be valid.
    bool isValid() const { return !application || application->isValid(); }

    friend bool operator==(const SavedOpeningRule&, const SavedOpeningRule&) = default;
};

// {"application": {…}} with a chosen application, {} when inherited.
Json toJson(const SavedOpeningRule& rule);
// A missing or null "application" reads as inherited; anything else must be an application object. Other keys are
// ignored, and validity is not checked here.
Decoded<SavedOpeningRule> savedOpeningRuleFromJson(const Json& value);

}  // namespace zorlan
