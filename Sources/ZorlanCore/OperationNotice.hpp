#pragma once

#include <string>

#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// The transient notice in the panel's footer; the panel holds one at a time and replaces it whole.
struct OperationNotice {
    Uuid id = Uuid::random();
    std::string title;
    std::string detail;
    bool warning = false;          // a problem: the footer shows a warning sign instead of a success mark
    bool needsAutomation = false;  // offers to open the Automation permission settings
};

}  // namespace zorlan
