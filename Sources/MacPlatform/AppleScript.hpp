#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "MacPlatform/AppleEvents.hpp"

namespace mac {

// What one execution of an AppleScript source gave back.
struct AppleScriptOutcome {
    bool failed = false;  // the run filled in its error dictionary
    // NSAppleScriptErrorNumber, only when the error dictionary holds it as an integer.
    std::optional<std::int64_t> errorNumber;
    // The script's result (an integer, text, a list of texts …); no descriptor when it returned nothing.
    AEDescriptor result;
};

// NSAppleScript: makes a script object from source text and executes it. A run blocks until the scripted
// application answers, so it is never made on the main thread. Any thread.
class AppleScript {
public:
    virtual ~AppleScript() = default;
    // None when no script object can be made from the source.
    virtual std::optional<AppleScriptOutcome> run(const std::string& source) = 0;
};

// A host without AppleScript: no source ever becomes a script object.
class UnavailableAppleScript final : public AppleScript {
public:
    std::optional<AppleScriptOutcome> run(const std::string&) override { return std::nullopt; }
};

}  // namespace mac
