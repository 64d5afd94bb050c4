#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Geometry.hpp"
#include "MacPlatform/Screens.hpp"
#include "Zorlan/Controls/MenuModel.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"
#include "ZorlanFoundation/FileUrl.hpp"

namespace zorlan {

class WorkspacePanel;

// A failure a sharing service or an open request reports: the error's domain, code and sentence.
struct SharingError {
    std::string domain;
    std::int64_t code = 0;
    std::string description;

    friend bool operator==(const SharingError&, const SharingError&) = default;
};

// The Cocoa code of an operation the user cancelled: such a failure is no news to them.
inline constexpr std::int64_t kUserCancelledError = 3072;

// Called once, on the main thread: none when the service handed the files on, or its failure.
using SharingCompletion = std::function<void(std::optional<SharingError>)>;

// One service the system proposes for a list of files.
struct SystemSharingService {
    std::string title;
    std::string symbol;  // a system symbol's name; empty for none
    std::function<void(const std::vector<FileUrl>& files, SharingCompletion done)> perform;
};

// An application that claims "mailto:" addresses, with the names its bundle gives. `hasBundle` false: nothing
// could be read from the location, so it cannot be offered.
struct MailHandler {
    std::string location;
    bool hasBundle = true;
    std::optional<std::string> displayName;  // CFBundleDisplayName, localised where the bundle localises it
    std::optional<std::string> bundleName;   // CFBundleName

    friend bool operator==(const MailHandler&, const MailHandler&) = default;
};

// What sharing needs of the system: the services it proposes for files, the general pasteboard, the applications
// that take "mailto:" addresses and opening such an address with one of them. ZorlanUI implements it for the
// program; tests script it.
class SharingSystem {
public:
    virtual ~SharingSystem() = default;
    // Main thread.
    virtual std::vector<SystemSharingService> proposedServices(const std::vector<FileUrl>& files) = 0;
    // Main thread. Clears the general pasteboard, then writes the files as file URLs, one item each, in order; true
    // when they were written (a failed write leaves the pasteboard cleared).
    virtual bool writeFiles(const std::vector<FileUrl>& files) = 0;
    // Any thread; may block. The system's default application for "mailto:" (none: no default), and every one in
    // the system's order, possibly with repeats.
    virtual std::optional<std::string> defaultMailHandler() = 0;
    virtual std::vector<MailHandler> mailHandlers() = 0;
    // Main thread. Opens `address` (a "mailto:" URL) with the application at `application`, bringing it forward;
    // `done` runs once, on any thread.
    virtual void openMail(const std::string& address, const std::string& application, SharingCompletion done) = 0;
};

// A sharing picker on the screen. close() takes it away; its `closed` function then runs as for any closing.
class SharingPicker {
public:
    virtual ~SharingPicker() = default;
    virtual void close() = 0;
};

// A mail chooser on the screen. dismiss() closes it without an answer (its completion is dropped).
class MailChooserWindow {
public:
    virtual ~MailChooserWindow() = default;
    virtual void dismiss() = 0;
};

// What the mail chooser shows: the alert with its two buttons and one pop-up item per application.
struct MailChooserContent {
    PanelAlert alert;
    std::vector<std::string> items;
    std::string choiceLabel;  // the pop-up's accessibility label
    double choiceWidth = 300;
    double choiceHeight = 28;
};

// Shows the picker and the chooser; ZorlanUI draws them, tests record them. Main thread.
class SharingPresenter {
public:
    virtual ~SharingPresenter() = default;
    // Pops `menu` up next to `anchor` (content coordinates of `panel`'s window, y downwards), below it where there
    // is room. `closed` runs once when the picker goes, after the action of a chosen item has run.
    virtual std::shared_ptr<SharingPicker> showPicker(WorkspacePanel& panel, const mac::Rect& anchor, MenuModel menu,
                                                      std::function<void()> closed) = 0;
    // Opens the chooser in a window of its own, centred on `screen` (none: the main screen); `completion` runs at
    // most once with the chosen item's index, or none when the user cancelled or closed the window.
    virtual std::shared_ptr<MailChooserWindow> showMailChooser(
        const MailChooserContent& content, const mac::ScreenRef& screen,
        std::function<void(std::optional<std::size_t>)> completion) = 0;
};

}  // namespace zorlan
