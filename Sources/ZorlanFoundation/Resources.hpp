#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zorlan {

// The folder of what the program ships beside its code (the editor plug-in, the demonstration scenario):
// $ZORLAN_RESOURCES when set and not empty, else the folder the build recorded. It does not depend on the working
// folder, so the program and its tests find it from anywhere.
std::filesystem::path resourceFolder();

// A regular file of that folder, by its path inside it; none when there is no such file.
std::optional<std::filesystem::path> bundledResource(const std::string& name);

}  // namespace zorlan
