#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "ZorlanCore/SaveCloseBatch.hpp"

namespace zorlan {

// The one driver a batch gets when its cards belong to several applications: it forwards every step to the driver
// registered for the target's card. Several cards usually share one driver.
class GroupSaveCloseDriver final : public SaveCloseDriver {
public:
    explicit GroupSaveCloseDriver(std::map<std::uint64_t, std::shared_ptr<SaveCloseDriver>> drivers)
        : drivers_(std::move(drivers)) {}

    const std::map<std::uint64_t, std::shared_ptr<SaveCloseDriver>>& drivers() const { return drivers_; }

    Task<SaveCloseOutcome<void>> prepare(SaveCloseTarget target) override;
    Task<SaveCloseOutcome<bool>> closeSaving(SaveCloseTarget target) override;
    Task<SaveCloseOutcome<void>> prepareDiscarding(SaveCloseTarget target) override;
    Task<SaveCloseOutcome<bool>> closeDiscarding(SaveCloseTarget target) override;

private:
    std::shared_ptr<SaveCloseDriver> driverFor(const SaveCloseTarget& target) const;

    const std::map<std::uint64_t, std::shared_ptr<SaveCloseDriver>> drivers_;
};

}  // namespace zorlan
