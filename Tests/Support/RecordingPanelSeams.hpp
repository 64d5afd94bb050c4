#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <set>
#include <vector>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"

namespace zorlan::testing {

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
};

// A saved-sets library with the given folders; `announce` sends a change.
class RecordingSavedSets final : public SavedSetsSource {
public:
    std::set<Uuid> folders;
    std::map<std::uint64_t, std::optional<std::string>> fileApplications;  // saved file id → its application

    bool containsFolder(const Uuid& folder) const override { return folders.contains(folder); }
    std::optional<std::string> fileApplicationBundleID(std::uint64_t fileID) const override {
        const auto found = fileApplications.find(fileID);
        return found == fileApplications.end() ? std::nullopt : found->second;
    }
    Subscription subscribe(std::function<void()> changed) override {
        return changedSignal_.connect([changed = std::move(changed)] { changed(); });
    }
    void announce() { changedSignal_.emit(); }

    // The library's folder members and pins, and what the panel asked for.
    std::map<Uuid, std::vector<std::uint64_t>> folderMembers;
    std::vector<std::uint64_t> pins;
    std::map<std::uint32_t, std::uint64_t> importedWindows;  // window number → imported file id
    std::vector<bool> refreshes;                             // the `force` of every refresh request
    std::vector<std::vector<std::uint64_t>> thumbnailRequests;

    void refreshIfNeeded(bool force) override { refreshes.push_back(force); }
    std::optional<std::vector<std::uint64_t>> folderFileIDs(const std::optional<Uuid>& folder) const override {
        if (!folder) return std::nullopt;
        const auto found = folderMembers.find(*folder);
        return found == folderMembers.end() ? std::nullopt : std::optional(found->second);
    }
    std::vector<std::uint64_t> pinnedFileIDs() const override { return pins; }
    void prepareThumbnails(const std::vector<std::uint64_t>& fileIDs) override {
        thumbnailRequests.push_back(fileIDs);
    }
    std::optional<std::uint64_t> importedFileID(const AXWindowRecord& record) override {
        const auto found = importedWindows.find(VRNAXWindowID(record.element));
        return found == importedWindows.end() ? std::nullopt : std::optional(found->second);
    }
    std::size_t subscriberCount() const { return changedSignal_.connectionCount(); }

private:
    Signal<> changedSignal_;
};

class RecordingDockRouter final : public DockDropRouting {
public:
    std::vector<std::weak_ptr<WorkspaceController>> attached;
    int detaches = 0;

    void attach(const std::shared_ptr<WorkspaceController>& instance) override { attached.push_back(instance); }
    void detach(const WorkspaceController&) override { ++detaches; }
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
    void makeKeyAndOrderFront() override { ++fronts; }
};

class RecordingSharing final : public DocumentSharing {
public:
    int stops = 0;
    void stop() override { ++stops; }
};

}  // namespace zorlan::testing
