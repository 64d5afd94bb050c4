#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/Json.hpp"

namespace mac {

// The home folder "~/" stands for in a scenario: $HOME when it is an absolute path, else none (empty).
std::string scenarioHome();

// Builds a simulated Mac from a JSON scenario, for running the program on Linux and for tests. The format, with an
// example, is described in Resources/Scenarios/README.md.
//
// A scenario is outside input: the text is size- and depth-checked before it is parsed, and an unknown key, a value
// of the wrong type, a number its field cannot hold, a duplicate id or a reference to a Space or application the
// scenario does not define is refused with an error whose path names the place
// (`applications[1].windows[0].frame`); DecodeError::description() gives "path: message". The whole scenario is
// checked before anything is built, so a refused scenario leaves `mac` as it was. Ids that collide with what `mac`
// already held are refused by the builder, after the part before them was built.
//
// An icon file (an application's, a document type's) named by a relative path is taken from `folder` (the scenario file's folder), or from
// the current directory without one; the loader does not read it (the views draw what they can).
//
// A window's document beginning "~/" (or a file URL beginning "file://~/") names a file in `home`, so that a
// scenario can point at files made for it in a throwaway home folder; with no home the text stays as written.
std::expected<void, zorlan::DecodeError> loadScenario(SimulatedMac& mac, std::string_view text,
                                                      const std::filesystem::path& folder = {},
                                                      const std::string& home = scenarioHome());
std::expected<void, zorlan::DecodeError> loadScenarioFile(SimulatedMac& mac, const std::string& path);

}  // namespace mac
