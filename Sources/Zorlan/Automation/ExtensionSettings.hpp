#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ZorlanCore/OfficeDocumentProvider.hpp"
#include "ZorlanCore/ZorlanExtension.hpp"
#include "ZorlanFoundation/Published.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"

namespace zorlan {

class SublimeBridge;

// A panel instance as the extension settings see it: whether it is busy with documents right now. An extension is
// not switched while any attached panel is, because switching changes which windows are document windows.
class ExtensionClient {
public:
    virtual ~ExtensionClient() = default;
    virtual bool collectingWindows() const = 0;
    virtual bool closingDocuments() const = 0;
    virtual bool requestingDocumentClose() const = 0;
    virtual bool openingSavedSet() const = 0;
    virtual bool preparingSelectedFiles() const = 0;
};

// The application-wide extension settings: which extensions are on, read once from the defaults, and applying a
// change to the running window discovery and editor bridge. Main thread only.
class ExtensionSettings {
public:
    // What a change reaches beyond the settings; empty members mean the shared window discovery and bridge.
    struct Runtime {
        std::function<void()> adaptersChanged;
        SublimeBridge* bridge = nullptr;
    };

    ExtensionSettings(UserDefaults& defaults, bool appliesToSystem);
    ExtensionSettings(UserDefaults& defaults, bool appliesToSystem, Runtime runtime);

    // Made on first use with the standard defaults.
    static ExtensionSettings& shared();

    Published<ExtensionPreferences> preferences;
    Published<std::optional<std::string>> error;  // the editor bridge's last installation error
    // The bundle identifiers of the applications whose extension was just turned on or off; delivered during
    // setEnabled, on its thread.
    Signal<std::set<std::string>> changed{"ExtensionSettings.changed"};
    // Whether changes are allowed may have changed: an attached panel's busy state did (`announceChange`).
    Signal<> objectWillChange{"ExtensionSettings.objectWillChange"};

    UserDefaults& defaults() const { return defaults_; }
    bool appliesToSystem() const { return appliesToSystem_; }

    // Panel instances attach when they start and when they resume; an attachment never keeps one alive, and
    // attaching twice leaves one entry. Detaching also drops the entries of instances already gone.
    void attach(const std::shared_ptr<ExtensionClient>& client);
    void detach(const ExtensionClient& client);
    std::size_t clientCount() const { return clients_.size(); }

    // No attached panel instance is busy with documents.
    bool canChange() const;
    // A panel instance's busy state changed: the views ask `canChange` again. Every panel's settings window shows
    // these settings, so one panel's operation must reach another panel's view.
    void announceChange() const { objectWillChange.emit(); }

    // Turns an extension on or off: saved, published, applied to the running system and announced on `changed`.
    // False when refused because a panel instance is busy (nothing changes then); true otherwise, also when the
    // extension already was as asked.
    bool setEnabled(bool enabled, ZorlanExtension extension);
    // Starts or stops the editor bridge as the preferences say, and publishes its installation error when that
    // changed. Panel instances call it when they start and resume and when applications come, go or activate, so
    // an editor installed later is picked up.
    void synchronizeRuntime();

    // The editor bridge in use: the one the runtime names, else the shared one.
    SublimeBridge& bridge() const;

private:

    UserDefaults& defaults_;
    bool appliesToSystem_;
    Runtime runtime_;
    std::vector<std::weak_ptr<ExtensionClient>> clients_;
};

// The document providers the window readers use, by the shared settings; computed afresh on every call.
std::vector<OfficeDocumentProvider> activeDocumentProviders();

}  // namespace zorlan
