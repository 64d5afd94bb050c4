/*
 * Keeps the extension switches and carries a change to storage, window discovery and the editor
 * bridge. setEnabled first asks canChange, which polls the attached clients through weak
 * references; it then saves, publishes, refreshes discovery, synchronizes the bridge and emits the
 * signal last. With appliesToSystem false, a change is only saved, published and announced.
 */
#include "Zorlan/Automation/ExtensionSettings.hpp"

#include <algorithm>

#include "Zorlan/Automation/SublimeBridge.hpp"
#include "Zorlan/Windows/ApplicationWindowDiscovery.hpp"

namespace zorlan {

ExtensionSettings::ExtensionSettings(UserDefaults& defaults, bool appliesToSystem)
    : ExtensionSettings(defaults, appliesToSystem, Runtime{}) {}

ExtensionSettings::ExtensionSettings(UserDefaults& defaults, bool appliesToSystem, Runtime runtime)
    : preferences(ExtensionPreferences(defaults)),
      defaults_(defaults),
      appliesToSystem_(appliesToSystem),
      runtime_(std::move(runtime)) {}

ExtensionSettings& ExtensionSettings::shared() {
    static ExtensionSettings settings(UserDefaults::standard(), true);
    return settings;
}

void ExtensionSettings::attach(const std::shared_ptr<ExtensionClient>& client) {
    // Removing the client's own entry before the push prevents a duplicate; expired entries go in
    // the same pass.
    std::erase_if(clients_, [&](const std::weak_ptr<ExtensionClient>& entry) {
        const auto living = entry.lock();
        return !living || living == client;
    });
    clients_.push_back(client);
}

void ExtensionSettings::detach(const ExtensionClient& client) {
    std::erase_if(clients_, [&](const std::weak_ptr<ExtensionClient>& entry) {
        const auto living = entry.lock();
        // If this is called from the client's destructor, lock() already yields null, so the entry
        // goes by the first test rather than by address.
        return !living || living.get() == &client;
    });
    // A panel that goes while busy no longer holds changes back.
    announceChange();
}

bool ExtensionSettings::canChange() const {
    for (const auto& entry : clients_) {
        const auto client = entry.lock();
        if (!client) continue;
        if (client->collectingWindows() || client->closingDocuments() || client->requestingDocumentClose() ||
            client->openingSavedSet() || client->preparingSelectedFiles())
            return false;
    }
    return true;
}

bool ExtensionSettings::setEnabled(bool enabled, ZorlanExtension extension) {
    if (!canChange()) return false;
    // Asking for the state already in force succeeds without a save, a signal or a bridge restart.
    if (preferences->isEnabled(extension) == enabled) return true;
    ExtensionPreferences updated = preferences.get();
    updated.setEnabled(enabled, extension);
    updated.save(defaults_);  // stored before observers hear of it
    preferences.set(std::move(updated));
    if (appliesToSystem_) {
        if (runtime_.adaptersChanged)
            runtime_.adaptersChanged();
        else
            ApplicationWindowDiscovery::shared().adaptersChanged();
    }
    synchronizeRuntime();
    // Emitted after discovery and the bridge were told, so an observer that queries them does not
    // run ahead of the change.
    changed.emit({std::string(bundleID(extension))});
    return true;
}

void ExtensionSettings::synchronizeRuntime() {
    if (!appliesToSystem_) return;
    SublimeBridge& sublime = bridge();
    if (preferences->isEnabled(ZorlanExtension::sublimeTabs))
        sublime.start();
    else
        sublime.stop();
    error.setIfChanged(sublime.installationError());
}

SublimeBridge& ExtensionSettings::bridge() const {
    return runtime_.bridge ? *runtime_.bridge : SublimeBridge::shared();
}

std::vector<OfficeDocumentProvider> activeDocumentProviders() {
    return OfficeDocumentProvider::active(ExtensionSettings::shared().preferences.get());
}

}  // namespace zorlan
