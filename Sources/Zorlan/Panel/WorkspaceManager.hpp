#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "MacPlatform/Geometry.hpp"
#include "MacPlatform/Screens.hpp"
#include "Zorlan/Companion/RemoteSafeIconCache.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanCore/RemoteWorkspaceRelay.hpp"
#include "ZorlanCore/WorkspaceRegistry.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/PropertyList.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"

namespace zorlan {

class AccountAccess;
class RemoteWorkspacePublisher;

// The owner of every panel instance: one per desktop, numbered 1, 2, 3 …; the registry of which instance stands on
// which desktop and holds which windows; and the Finder document router they share. It decides where a further
// instance opens, whether an instance may act where its panel stands, and which instance gets a window. One lives
// for the whole process, made by the application delegate. Main thread only; always owned by a shared_ptr (`make`),
// as the instances hold it weakly.
class WorkspaceManager final : public WorkspaceOwner, public std::enable_shared_from_this<WorkspaceManager> {
public:
    // How instances and the router are made. Empty members give the application's own: shared stores, no windows,
    // and the Finder document router.
    struct Environment {
        std::function<WorkspaceController::Collaborators()> collaborators;
        std::function<WorkspaceEnvironment()> instanceEnvironment;
        // Made on first use (a test's double in place of the router); the router holds the manager weakly.
        std::function<std::shared_ptr<FinderDocumentRouting>(std::weak_ptr<WorkspaceManager>)> makeFinderRouter;
    };

    // What the companion link is made of; the application fills it. Left empty, the link is never set up.
    struct RemoteLinkSources {
        // The application bundle's Info value under a key, none when it has none.
        std::function<std::optional<PropertyList>(const std::string&)> infoValue;
        // The hub relay to the account service at a base address.
        std::function<std::shared_ptr<RemoteWorkspaceRelay>(std::string baseURL, RemoteTokenSupplier token)>
            makeRelay;
        // Draws an application picture as the PNG the companion is sent.
        RemoteIconRenderer iconRenderer;
    };

    // The Info key whose Boolean true lets the companion link run.
    static constexpr const char* remoteWorkspaceSwitch = "ZorlanWorkspaceRelayEnabled";

    static std::shared_ptr<WorkspaceManager> make(Environment environment = {});
    WorkspaceManager(const WorkspaceManager&) = delete;
    WorkspaceManager& operator=(const WorkspaceManager&) = delete;

    // The running instances by number; a key always equals its instance's `instanceID`.
    std::map<int, std::shared_ptr<WorkspaceController>> controllers;
    WorkspaceRegistry registry;
    // The instance the user worked with last.
    int currentID = 1;
    // The panel side waits (the strip started first): menu requests are ignored.
    bool managementSuspended = false;
    std::function<void()> onLastInstanceClosed;
    Logger logger{"com.zorlan.app", "Instances"};
    // When set, gives every instance's settings store in place of the standard store and the numbered suites.
    std::function<std::shared_ptr<UserDefaults>(int)> profileProvider;
    const bool managesDocuments = true;
    // The panel side is hosted (started, or the strip started first).
    bool hostActive = false;
    RemoteLinkSources remoteLinkSources;
    // The companion link's publisher once it is set up, and the set-up waiting for the account until then.
    std::shared_ptr<RemoteWorkspacePublisher> remoteWorkspace;
    AnyTask remoteSetupTask;

    // ---- Instances (WorkspaceManager.cpp) ----
    void start(const mac::ScreenRef& screen, std::optional<std::uint64_t> targetSpace);
    void stop();
    void resumeManagement();
    void openAnotherInstance();
    bool openPanel(std::uint64_t spaceID, const mac::ScreenRef& screen);
    bool closeForStrip(WorkspaceController& instance);
    void requestClose(WorkspaceController& instance) override;
    // The instance menus and settings address.
    std::shared_ptr<WorkspaceController> current() const;
    // The instance a Dock click at `point` shows.
    std::shared_ptr<WorkspaceController> dockTarget(mac::Point point) const;
    void setApplicationHidden(bool hidden);
    std::shared_ptr<WorkspaceController> instance(std::uint64_t spaceID) const;
    // Drops the instance's claim on a window.
    void release(std::uint32_t windowID, WorkspaceController& instance) override;
    FinderDocumentRouting* finderRouter() override;
    bool managementIsSuspended() const override { return managementSuspended; }

    // ---- The companion link (WorkspaceRemoteLink.cpp) ----
    // Sets the link up once the account can supply this installation's identity, when the Info values enable it
    // and neither the link nor its set-up exists. A later sign-in (maybe as another account) sets it up afresh.
    void startRemoteWorkspaceIfEnabled(const std::shared_ptr<AccountAccess>& account);
    // The settings' retry: the running link drops its connection and connects again at once.
    void retryRemoteConnection() override;

    // ---- Placement and claims (WorkspacePlacement.cpp) ----
    bool validate(WorkspaceController& instance) override;
    bool collectionContextValid() override;
    bool canChooseScreen(const mac::ScreenRef& screen, WorkspaceController& instance) override;
    void failInitialPlacement(WorkspaceController& instance) override;
    bool canCollect(std::uint32_t windowID, OfficeKind kind, WorkspaceController& instance) override;
    bool claim(std::uint32_t windowID, OfficeKind kind, WorkspaceController& instance) override;
    // A window a saved-set opening or an application launch produced; `baseline` the windows there before.
    bool claimSavedSetWindow(std::uint32_t windowID, OfficeKind kind, const std::set<std::uint32_t>& baseline,
                             WorkspaceController& instance) override;
    bool belongsToAnotherInstance(std::uint32_t windowID, OfficeKind kind,
                                  const WorkspaceController& instance) const override;

    // ---- What an instance asks of its manager ----
    void setCurrentID(int instanceID) override { currentID = instanceID; }
    std::size_t instanceCount() const override { return controllers.size(); }
    bool isReservedElsewhere(std::uint32_t windowID, int instanceID) const override;
    std::optional<int> owner(std::optional<std::uint64_t> spaceID, const DocumentGroup& group) const override;
    std::shared_ptr<WorkspaceController> lowestInstance() override;
    void updateGroups(const std::set<DocumentGroup>& groups, int instanceID) override;

private:
    explicit WorkspaceManager(Environment environment);

    // Whether the map holds this very instance under its number.
    bool isRegistered(const WorkspaceController& instance) const;
    // The settings store of instance n; null when its suite cannot be made. A suite made now is seeded from
    // `seedFrom` when one is given.
    std::shared_ptr<UserDefaults> settingsStore(int instanceID, const UserDefaults* seedFrom) const;
    std::shared_ptr<WorkspaceController> makeInstance(int instanceID, std::shared_ptr<UserDefaults> defaults);
    std::optional<int> openInstance(const mac::ScreenRef& screen, std::uint64_t spaceID, const UserDefaults* seedFrom);
    void close(WorkspaceController& instance);
    void updateInstanceLabels();
    void configureRemoteWorkspace(const Uuid& deviceID, std::shared_ptr<RemoteWorkspaceRelay> relay,
                                  const std::weak_ptr<AccountAccess>& account);
    // Drops the link and its set-up: the publisher stops for good.
    void stopRemoteWorkspace();
    // Tells the publisher, if any, that the set of panels changed.
    void remoteControllersChanged();
    static Task<void> remoteSetup(std::weak_ptr<WorkspaceManager> weak, std::weak_ptr<AccountAccess> account);

    // Conflict steps of a validation: hide the panel, tell both instances, and send it back.
    void hideForConflict(WorkspaceController& instance, std::optional<int> occupant);

    Environment environment_;
    std::shared_ptr<FinderDocumentRouting> finderRouter_;
    // The account whose sign-ins restart the link.
    std::weak_ptr<AccountAccess> remoteAccount_;
    Subscription remoteSignIn_;
};

}  // namespace zorlan
