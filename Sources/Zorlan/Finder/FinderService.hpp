#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "MacPlatform/AccessibilityTypes.hpp"
#include "MacPlatform/AppleEvents.hpp"
#include "MacPlatform/Geometry.hpp"
#include "ZorlanFoundation/FileUrl.hpp"

namespace zorlan::FinderService {

// Finder's focused, main or numbered standard window as Accessibility shows it.
struct FocusedWindow {
    std::uint32_t id = 0;  // window-server number, never 0
    mac::Rect frame;       // Accessibility frame
    mac::AXUIElement element;
};

// Called exactly once per request, on the main executor: none on success, or the sentence to show.
using Completion = std::function<void(std::optional<std::string>)>;

// Shows `directory` (none: the home folder) in a Finder window that sits in `frame` on the desktop `spaceID`:
// reuses the Finder window visible on `screenFrame` that it can identify, or makes a new one by AppleScript and
// moves it onto the desktop. One request runs at a time in the whole process; a second one is refused at once.
// Frames are window-server coordinates. `contextValid` is asked again after every asynchronous step; both
// functions are kept until the request ends. Main executor only.
void show(const mac::Rect& frame, const mac::Rect& screenFrame, std::optional<std::uint64_t> spaceID,
          std::optional<FileUrl> directory, std::function<bool()> contextValid, Completion completion);

// Whether a request is running now (in this process).
bool actionInProgress();

// The first Finder process's focused (else main) standard window, at least 100 × 100 and not minimised.
std::optional<FocusedWindow> focusedWindow();
// The first Finder process's standard window with that number; none for 0.
std::optional<FocusedWindow> window(std::uint32_t nativeID);

// Whether Finder's answer to pointing a window at `folderPath` names that folder: text that is the same path once
// both are standardised, their symbolic links resolved and put in NFC. Anything else (no text, another folder)
// is no.
bool answerShowsFolder(const mac::AEDescriptor& answer, const std::string& folderPath);

}  // namespace zorlan::FinderService
