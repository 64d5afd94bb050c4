#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <set>
#include <vector>

#include "Zorlan/Controls/SelectionCloseConfirmation.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"

namespace zorlan::testing {

// A Finder document router that records each baseline asked for (its reset flag).
class RecordingFinderRouter final : public FinderDocumentRouting {
public:
    int starts = 0;
    int stops = 0;
    std::vector<bool> baselines;
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void captureFinderBaseline(bool reset) override { baselines.push_back(reset); }
};

// A workspace manager that records what a panel instance asks of it and answers as told.
class RecordingWorkspaceOwner final : public WorkspaceOwner {
public:
    bool validation = true;
    bool screenFree = true;
    int validations = 0;
    std::vector<int> currentIDs;
    int closeRequests = 0;

    std::function<void()> duringValidation;  // runs inside every validation

    bool validate(WorkspaceController&) override {
        ++validations;
        if (duringValidation) duringValidation();
        return validation;
    }
    void setCurrentID(int instanceID) override { currentIDs.push_back(instanceID); }
    void requestClose(WorkspaceController&) override { ++closeRequests; }
    bool canChooseScreen(const mac::ScreenRef&, WorkspaceController&) override { return screenFree; }

    // The registry as told: the running instances, windows other instances hold, owners by (desktop, group).
    std::size_t instances = 1;
    std::set<std::uint32_t> reservedElsewhere;
    std::map<std::pair<std::optional<std::uint64_t>, std::string>, int> owners;
    std::weak_ptr<WorkspaceController> lowest;

    std::size_t instanceCount() const override { return instances; }
    bool isReservedElsewhere(std::uint32_t windowID, int) const override {
        return reservedElsewhere.contains(windowID);
    }
    std::optional<int> owner(std::optional<std::uint64_t> spaceID, const DocumentGroup& group) const override {
        const auto found = owners.find({spaceID, group.rawValue()});
        return found == owners.end() ? std::nullopt : std::optional<int>(found->second);
    }
    std::shared_ptr<WorkspaceController> lowestInstance() override { return lowest.lock(); }

    // What the instance last told the registry about its groups, by instance number.
    std::map<int, std::set<DocumentGroup>> groupUpdates;
    void updateGroups(const std::set<DocumentGroup>& groups, int instanceID) override {
        groupUpdates[instanceID] = groups;
    }
    bool suspended = false;
    RecordingFinderRouter router;
    bool managementIsSuspended() const override { return suspended; }
    FinderDocumentRouting* finderRouter() override { return &router; }

    // Placement failures and window claims: claims are granted unless the window is held elsewhere.
    int placementFailures = 0;
    bool collectionContext = true;
    std::vector<std::uint32_t> claims;
    std::vector<std::uint32_t> releases;
    void failInitialPlacement(WorkspaceController&) override { ++placementFailures; }
    bool collectionContextValid() override { return collectionContext; }
    bool canCollect(std::uint32_t windowID, OfficeKind, WorkspaceController&) override {
        return !reservedElsewhere.contains(windowID);
    }
    bool claim(std::uint32_t windowID, OfficeKind kind, WorkspaceController& instance) override {
        if (!canCollect(windowID, kind, instance)) return false;
        claims.push_back(windowID);
        return true;
    }
    void release(std::uint32_t windowID, WorkspaceController&) override { releases.push_back(windowID); }
    // Saved-set claims are granted unless the window is held elsewhere; each records the baseline it came with.
    std::vector<std::pair<std::uint32_t, std::set<std::uint32_t>>> savedSetClaims;
    bool claimSavedSetWindow(std::uint32_t windowID, OfficeKind, const std::set<std::uint32_t>& baseline,
                             WorkspaceController&) override {
        if (reservedElsewhere.contains(windowID)) return false;
        savedSetClaims.emplace_back(windowID, baseline);
        return true;
    }
    bool belongsToAnotherInstance(std::uint32_t windowID, OfficeKind, const WorkspaceController&) const override {
        return reservedElsewhere.contains(windowID);
    }
    int connectionRetries = 0;
    void retryRemoteConnection() override { ++connectionRetries; }
};

class RecordingDockRouter final : public DockDropRouting {
public:
    std::vector<std::weak_ptr<WorkspaceController>> attached;
    int detaches = 0;
    int dropsAccepted = 0;

    void attach(const std::shared_ptr<WorkspaceController>& instance) override { attached.push_back(instance); }
    void detach(const WorkspaceController&) override { ++detaches; }
    void dropAccepted() override { ++dropsAccepted; }
};

// A settings window that records how it was made and placed; its size is the fitted size given.
class RecordingSettingsWindow final : public SettingsWindow {
public:
    SettingsWindowConfiguration configuration;
    mac::Rect currentFrame;
    mac::Rect screenFrame;  // what center() centres on
    int fronts = 0;
    bool centred = false;

    mac::Rect frame() const override { return currentFrame; }
    void setFrameOrigin(double x, double y) override {
        currentFrame.x = x;
        currentFrame.y = y;
    }
    void center() override {
        centred = true;
        currentFrame.x = screenFrame.midX() - currentFrame.width / 2;
        currentFrame.y = screenFrame.midY() - currentFrame.height / 2;
    }
    void makeKeyAndOrderFront() override {
        ++fronts;
        shown = true;
    }
    int closes = 0;
    bool shown = false;
    void close() override {
        ++closes;
        shown = false;
    }
    bool isShown() const override { return shown; }
};

// Alerts that record each sheet asked for; the test answers the last one.
class RecordingAlerts final : public PanelAlerts {
public:
    struct Sheet {
        WorkspacePanel* panel = nullptr;  // none: a sheet on `window`
        PanelAlert alert;
        std::function<void(PanelAlertAnswer)> completion;
        std::uint32_t window = 0;  // the window it hangs from, the panel's too
    };
    std::vector<Sheet> sheets;

    using PanelAlerts::beginSheet;
    void beginSheet(WorkspacePanel& panel, PanelAlert alert,
                    std::function<void(PanelAlertAnswer)> completion) override {
        sheets.push_back({&panel, std::move(alert), std::move(completion), panel.windowNumber()});
    }
    void beginSheet(std::uint32_t windowNumber, PanelAlert alert,
                    std::function<void(PanelAlertAnswer)> completion) override {
        sheets.push_back({nullptr, std::move(alert), std::move(completion), windowNumber});
    }
    // Ends the last sheet with `response` (1000 for its first button, 1001 for the second) and, for a sheet with a
    // text field, the text typed into it.
    void answer(long response, std::string text = {}) {
        auto completion = std::move(sheets.back().completion);
        completion({response, std::move(text)});
    }
};

// A close confirmation that records where it was shown; the test answers it, at most once as the real one does.
class RecordingSelectionCloseConfirmation final : public SelectionCloseConfirmation {
public:
    std::size_t count = 0;
    std::function<void(bool)> completion;
    std::vector<mac::ScreenRef> shownOn;

    void show(const mac::ScreenRef& screen) override { shownOn.push_back(screen); }
    void answer(bool confirmed) {
        if (auto taken = std::exchange(completion, nullptr)) taken(confirmed);
    }
};

// Makes recording confirmations and keeps each one made.
struct RecordingSelectionCloseConfirmations {
    std::vector<std::shared_ptr<RecordingSelectionCloseConfirmation>> made;

    SelectionCloseConfirmationFactory factory() {
        return [this](std::size_t count, std::function<void(bool)> completion)
                   -> std::shared_ptr<SelectionCloseConfirmation> {
            auto confirmation = std::make_shared<RecordingSelectionCloseConfirmation>();
            confirmation->count = count;
            confirmation->completion = std::move(completion);
            made.push_back(confirmation);
            return confirmation;
        };
    }
};

class RecordingSharing final : public DocumentSharing {
public:
    struct Presented {
        std::vector<DocumentShareRequest> requests;
        std::weak_ptr<WorkspacePanel> panel;
        mac::Rect anchor;
        std::function<bool()> contextValid;
        std::function<void(OperationNotice)> report;
    };
    std::vector<Presented> presented;
    int cancelledPreparations = 0;
    int stops = 0;

    void present(std::vector<DocumentShareRequest> requests, std::weak_ptr<WorkspacePanel> panel,
                 const mac::Rect& anchor, std::function<bool()> contextValid,
                 std::function<void(OperationNotice)> report) override {
        presented.push_back(
            {std::move(requests), std::move(panel), anchor, std::move(contextValid), std::move(report)});
    }
    void cancelPreparation() override { ++cancelledPreparations; }
    void stop() override { ++stops; }
};

}  // namespace zorlan::testing
