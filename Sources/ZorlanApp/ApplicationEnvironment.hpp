#pragma once

#include "Zorlan/Panel/WorkspaceSeams.hpp"

namespace zorlan {

// What the running program wires every panel instance to, handed to the workspace manager as its
// `instanceEnvironment`: the side panel window (ZorlanUI's PanelWindow) with the side panel as its content, and the
// one Dock application drop router of the process, shared by all instances. (The manager's default environment has
// none of them.)
WorkspaceEnvironment applicationInstanceEnvironment();

}  // namespace zorlan
