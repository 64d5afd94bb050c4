#pragma once

#include "Zorlan/Panel/WorkspaceSeams.hpp"

namespace zorlan {

// What the running program wires every panel instance to, handed to the workspace manager as its
// `instanceEnvironment`: the one Dock application drop router of the process, shared by all instances. (The
// manager's default environment has none.)
WorkspaceEnvironment applicationInstanceEnvironment();

}  // namespace zorlan
