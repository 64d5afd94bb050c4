#pragma once

#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// Opens the items of a saved set into windows on the panel's desktop, one after another.
class SavedSetOpenService {
public:
    // Sublime Text 4 opens a document in a new background window only through its command-line tool.
    static constexpr const char* sublimeBundleID = "com.sublimetext.4";
    static constexpr const char* sublimeToolPath = "Contents/SharedSupport/bin/subl";
    // A tool that has not handed the file over by then is ended: an opening must never wait on it for good.
    static constexpr double toolTimeLimit = 15;

    // Hands `file` to the application bundle at `application`, bringing it forward when `activates`: through
    // Launch Services, or, for Sublime Text 4 in the background, its tool run as
    // `subl --new-window --background <path>`. True when the file was handed over (the tool exited with 0, or
    // Launch Services reported no error); this says nothing about a window. False when the tool is missing or not
    // executable (Launch Services is not asked then), cannot start, fails, outlives `toolTimeLimit` seconds of
    // uptime or the task is cancelled; a tool still running then is terminated. Never throws.
    static Task<bool> openFile(FileUrl file, FileUrl application, bool activates);
};

}  // namespace zorlan
