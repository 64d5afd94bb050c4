#pragma once

#include <optional>
#include <string>

#include "ZorlanFoundation/Json.hpp"

namespace mac {

// Other programs' preference suites as NSUserDefaults(suiteName:) reads them ("com.apple.WindowManager"): read
// only, each a JSON object of its values. The host desktop has none of the Mac's suites; a simulated Mac has what its
// scenario puts there.
class SystemDefaults {
public:
    virtual ~SystemDefaults() = default;
    // None when the suite cannot be opened.
    virtual std::optional<zorlan::Json> suite(const std::string& name) const = 0;
    // Scripting (simulated Macs): the suite's values from now on; a non-object removes the suite.
    virtual void setSuite(const std::string& name, zorlan::Json values) = 0;
};

}  // namespace mac
