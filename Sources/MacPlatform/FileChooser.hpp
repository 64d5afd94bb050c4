#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mac {

// What an open panel lets the user choose, with the platform's defaults: files but not folders, one at a time, of
// any type. A bundle (an application, a package document) counts as a file, not as a folder.
struct FileChooserRequest {
    std::string title;   // empty: the platform's own
    std::string prompt;  // the confirming button's title; empty: the platform's own
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    // Uniform type identifiers a chosen file must conform to; empty: any type.
    std::vector<std::string> allowedContentTypes;
    // The folder it starts in; empty: where the platform left it last.
    std::string directory;
    // The number of the program's own window it is shown on as a sheet; 0: a panel of its own, not attached to any
    // window.
    std::uint32_t sheetWindow = 0;

    // The program's three ways of asking; callers add the title, prompt, folder and window.
    static FileChooserRequest openFiles(std::vector<std::string> contentTypes, bool multiple);
    static FileChooserRequest chooseApplication(bool multiple);
    static FileChooserRequest chooseFolder();

    friend bool operator==(const FileChooserRequest&, const FileChooserRequest&) = default;
};

// How an open panel ended: confirmed with the chosen paths (in the order the panel gives them), or cancelled.
struct FileChooserAnswer {
    bool confirmed = false;
    std::vector<std::string> paths;

    static FileChooserAnswer cancelled() { return {}; }
    static FileChooserAnswer chose(std::vector<std::string> paths) { return {true, std::move(paths)}; }

    friend bool operator==(const FileChooserAnswer&, const FileChooserAnswer&) = default;
};

// The platform's open panel. present() returns at once; the completion runs once, later, on the main thread.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual void present(const FileChooserRequest& request, std::function<void(FileChooserAnswer)> completion) = 0;
};

// A platform that can show no open panel: every request is cancelled, on a later turn of the main executor (at
// once when there is none).
class CancellingFileChooser final : public FileChooser {
public:
    void present(const FileChooserRequest& request, std::function<void(FileChooserAnswer)> completion) override;
};

}  // namespace mac
