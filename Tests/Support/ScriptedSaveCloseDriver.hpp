#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanCore/SaveCloseBatch.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan::testing {

// A save-and-close driver that follows a script: every step is written to a shared journal as "<kind> <step>
// <card id>", a card listed in `failures` fails its first step with that error, and a confirmed close calls
// `closed` (which may take the window away). A step may take `stepTime` seconds.
class ScriptedSaveCloseDriver final : public SaveCloseDriver {
public:
    ScriptedSaveCloseDriver(OfficeKind kind, std::shared_ptr<std::vector<std::string>> journal)
        : kind_(kind), journal_(std::move(journal)) {}

    std::map<std::uint64_t, SaveCloseError> failures;
    std::function<void(const SaveCloseTarget&)> closed;
    double stepTime = 0;

    Task<SaveCloseOutcome<void>> prepare(SaveCloseTarget target) override { return step("prepare", target); }
    Task<SaveCloseOutcome<void>> prepareDiscarding(SaveCloseTarget target) override {
        return step("prepareDiscarding", target);
    }
    Task<SaveCloseOutcome<bool>> closeSaving(SaveCloseTarget target) override { return close("closeSaving", target); }
    Task<SaveCloseOutcome<bool>> closeDiscarding(SaveCloseTarget target) override {
        return close("closeDiscarding", target);
    }

private:
    Task<SaveCloseOutcome<void>> step(std::string name, SaveCloseTarget target) {
        journal_->push_back(std::string(toString(kind_)) + " " + name + " " + std::to_string(target.id));
        if (stepTime > 0) {
            const bool slept = co_await sleepFor(stepTime);
            (void)slept;
        }
        if (const auto found = failures.find(target.id); found != failures.end())
            co_return std::unexpected(found->second);
        co_return SaveCloseOutcome<void>{};
    }
    Task<SaveCloseOutcome<bool>> close(std::string name, SaveCloseTarget target) {
        journal_->push_back(std::string(toString(kind_)) + " " + name + " " + std::to_string(target.id));
        if (closed) closed(target);
        co_return true;
    }

    OfficeKind kind_;
    std::shared_ptr<std::vector<std::string>> journal_;
};

}  // namespace zorlan::testing
