#pragma once

#include <memory>

#include "Zorlan/Automation/OfficeSaveAutomation.hpp"
#include "Zorlan/Windows/OfficeWindowService.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanCore/SaveCloseBatch.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {

// The save-and-close driver of the Apple-event document applications: each step does its events on the
// automation's queue and, after a close, confirms that the window left a complete reading of the application's
// windows and that the application no longer lists the document. A close not confirmed within about five seconds
// counts as not done. Made afresh for every close-group run; steps start on the main executor.
class OfficeSaveCloseService final : public SaveCloseDriver,
                                     public std::enable_shared_from_this<OfficeSaveCloseService> {
public:
    static constexpr int confirmationChecks = 50;
    static constexpr double confirmationPause = 0.1;

    OfficeSaveCloseService(std::shared_ptr<OfficeSaveAutomation> automation, OfficeWindowService& office,
                           OfficeKind kind)
        : automation_(std::move(automation)), office_(office), kind_(kind) {}

    Task<SaveCloseOutcome<void>> prepare(SaveCloseTarget target) override;
    Task<SaveCloseOutcome<bool>> closeSaving(SaveCloseTarget target) override;
    Task<SaveCloseOutcome<void>> prepareDiscarding(SaveCloseTarget target) override;
    Task<SaveCloseOutcome<bool>> closeDiscarding(SaveCloseTarget target) override;

    // True once the window and the document are gone; false after the last check or at once when the task is
    // cancelled; fails only with permissionRequired.
    Task<SaveCloseOutcome<bool>> confirmClosed(SaveCloseTarget target);

    OfficeKind kind() const { return kind_; }

private:
    // The steps' bodies. Each holds its driver from the moment the step is made, since a task may start after its
    // maker let go of the driver.
    static Task<SaveCloseOutcome<bool>> closeSaving(std::shared_ptr<OfficeSaveCloseService> self,
                                                    SaveCloseTarget target);
    static Task<SaveCloseOutcome<bool>> closeDiscarding(std::shared_ptr<OfficeSaveCloseService> self,
                                                        SaveCloseTarget target);
    static Task<SaveCloseOutcome<bool>> confirmClosed(std::shared_ptr<OfficeSaveCloseService> self,
                                                      SaveCloseTarget target);

    // Runs one actor operation on the automation's queue; the task's cancellation ends the wait.
    template <typename T, typename Operation>
    static Task<SaveCloseOutcome<T>> onActor(std::shared_ptr<OfficeSaveAutomation> automation, Operation operation);

    Logger logger_{"com.zorlan.app", "SaveClose"};
    std::shared_ptr<OfficeSaveAutomation> automation_;
    OfficeWindowService& office_;
    OfficeKind kind_;
};

}  // namespace zorlan
