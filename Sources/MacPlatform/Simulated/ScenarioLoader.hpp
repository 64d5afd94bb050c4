#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/Json.hpp"

namespace mac {

// Builds a simulated Mac from a JSON scenario, for running the program on Linux and for tests:
//
//   {"displays": [{"id": 1, "frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "name": "Built-in",
//                  "spaces": [{"id": 101}, {"id": 103, "type": 4}], "currentSpace": 101}],
//    "displaysShareSpaces": false,
//    "applications": [{"pid": 501, "bundleIdentifier": "com.microsoft.Word", "name": "Microsoft Word",
//                      "bundleURL": "file:///Applications/Microsoft%20Word.app/", "launchDate": 1700000000,
//                      "hidden": false,
//                      "windows": [{"number": 1001, "title": "Report.docx", "frame": [80, 60, 900, 700],
//                                   "spaces": [101], "document": "file:///Users/me/Report.docx",
//                                   "minimized": false, "fullScreen": false, "sheets": 0}]}],
//    "frontmost": 501,
//    "ownProcess": {"pid": 999, "bundleIdentifier": "com.zorlan.app"}}
//
// Display frames are AppKit frames (origin at the bottom left of the first screen); window frames are top-left
// window-server frames. A "document" beginning with "file:" is a URL object, other text stays text. Unknown keys
// are ignored. The text is size- and depth-checked before it is parsed. On an error the simulated Mac may be
// partly built and should be thrown away.
std::expected<void, zorlan::DecodeError> loadScenario(SimulatedMac& mac, std::string_view text);
std::expected<void, zorlan::DecodeError> loadScenarioFile(SimulatedMac& mac, const std::string& path);

}  // namespace mac
