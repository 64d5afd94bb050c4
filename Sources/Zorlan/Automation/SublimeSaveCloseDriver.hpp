#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Zorlan/Automation/SublimeBridge.hpp"
#include "ZorlanCore/SaveCloseBatch.hpp"
#include "ZorlanCore/SublimeViewReference.hpp"

namespace zorlan {

// Saves and closes, or closes without saving, Sublime Text tabs through the editor bridge. A close carries the
// ticket the plug-in handed out when the same tab was prepared, and uses it up, so a tab is never closed without a
// prepare of its own. One driver serves one batch. Main thread only.
class SublimeSaveCloseDriver final : public SaveCloseDriver {
public:
    // `references`: card id to the tab its window record carried when the batch was set up.
    explicit SublimeSaveCloseDriver(std::map<std::uint64_t, SublimeViewReference> references,
                                    SublimeBridge* bridge = nullptr);  // null: the shared bridge

    Task<SaveCloseOutcome<void>> prepare(SaveCloseTarget target) override;
    Task<SaveCloseOutcome<bool>> closeSaving(SaveCloseTarget target) override;
    Task<SaveCloseOutcome<void>> prepareDiscarding(SaveCloseTarget target) override;
    Task<SaveCloseOutcome<bool>> closeDiscarding(SaveCloseTarget target) override;

    const std::map<std::uint64_t, std::string>& tickets() const { return state_->tickets; }

    struct State {
        std::map<std::uint64_t, SublimeViewReference> references;
        std::map<std::uint64_t, std::string> tickets;  // card id to the ticket of its last successful prepare
        SublimeBridge* bridge = nullptr;
    };

private:
    std::shared_ptr<State> state_;
};

}  // namespace zorlan
