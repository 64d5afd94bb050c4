#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/AppleScript.hpp"

namespace mac {

class SimulatedMac;

// A part of the simulated Mac that answers the AppleScript sources it knows, and none other.
class SimScriptResponder {
public:
    virtual ~SimScriptResponder() = default;
    // None: this source is not one it knows.
    virtual std::optional<AppleScriptOutcome> answer(const std::string& source) = 0;
};

// One item selected in Finder.
struct SimFinderItem {
    std::string path;   // as "POSIX path of" reads it: a folder's ends with "/"
    bool alias = true;  // false: "as alias" fails for it (an item of a search or a server that is gone)
};

// Finder's selection, read by exactly one script (the simulated Mac's AppleScript runner asks it first): the ten lines
// below, character for character. Any other source is not answered, so a changed script shows in a test as an empty
// selection. The script fails as the platform's does when Finder is not running (−600) or Automation of Finder is not
// allowed (the status the simulated permissions hold for "com.apple.finder"; the consent prompt itself is not
// simulated). Any thread.
class SimulatedFinderSelection final : public SimScriptResponder {
public:
    explicit SimulatedFinderSelection(SimulatedMac& mac) : mac_(mac) {}

    static const std::string& script();

    SimulatedFinderSelection& setSelection(std::vector<SimFinderItem> items);
    std::vector<SimFinderItem> selection() const;
    // A list of the selected items' paths in selection order, leaving out those that are no alias.
    std::optional<AppleScriptOutcome> answer(const std::string& source) override;
    // How many times the script ran (answered or failed).
    std::size_t runCount() const;

private:
    SimulatedMac& mac_;
    mutable std::mutex mutex_;
    std::vector<SimFinderItem> selection_;
    std::size_t runs_ = 0;
};

}  // namespace mac
