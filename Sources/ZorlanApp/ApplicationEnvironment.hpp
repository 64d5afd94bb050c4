#pragma once

#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"

namespace zorlan {

// What the running program wires every panel instance to, handed to the workspace manager as its
// `instanceEnvironment`: the side panel window (ZorlanUI's PanelWindow) with the side panel as its content, the
// settings window (ZorlanUI's QtSettingsWindow over the process's account controller), the panel's alert sheets,
// the selected cards' close confirmation window, the sharing over the Linux desktop with its Qt picker, and the
// one Dock application drop router of the process, shared by all instances. (The manager's default environment has
// none of them.)
WorkspaceEnvironment applicationInstanceEnvironment();

// What the running program makes its companion link of: the hub client over Qt WebSockets and the icons drawn with
// Qt, switched on by the given Info values.
WorkspaceManager::RemoteLinkSources applicationRemoteLinkSources(
    std::function<std::optional<PropertyList>(const std::string&)> infoValue);

}  // namespace zorlan
