#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/InputMonitors.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanStripCore/StripInputPolicy.hpp"

namespace zorlan {

class ModeCoordinator;

// The shortcut editor at the end of the strip's help: one row per re-bindable command of the current desktop, where
// the user records a key of their own (with or without Shift) that works together with the desktop's modifier set.
// It keeps only what it is doing (the command being recorded, its key monitor, the last message); the bindings are
// the coordinator's, read from its published values and changed only through `setBinding` and `resetBindings`.
//
// Recording installs a local key-down monitor on the platform (the program's own windows only): the next key ends it,
// recorded or refused, and is swallowed; Escape ends it without recording. At most one monitor is installed at any
// time, and none once the editor goes. Main thread only; neither copied nor moved (the monitor's handler holds it).
class StripShortcutEditorModel {
public:
    static constexpr const char* identifierPrefix = "strip-shortcut-";  // followed by the command's id
    static constexpr const char* buttonIdentifierPrefix = "strip-shortcut-edit-";
    static constexpr const char* resetIdentifier = "strip-shortcut-reset";
    static constexpr const char* messageIdentifier = "strip-shortcut-message";
    static constexpr double spacing = 8;
    static constexpr double titlePoints = 13, bodyPoints = 12, captionPoints = 10;

    struct Row {
        StripKeyCommand command = StripKeyCommand::first();
        std::string identifier;  // identifierPrefix + the command's id
        std::string title;
        // "Нажмите клавишу…" while recording; else the modifier symbols, a space and the key ("—" without one).
        std::string chord;
        bool overridden = false;  // the desktop re-bound it: the chord in the primary colour, else the secondary
        bool recording = false;
        std::string button;  // "Отмена" while recording, else "Изменить"

        friend bool operator==(const Row&, const Row&) = default;
    };

    // Everything the view shows, top to bottom.
    struct Sheet {
        std::string heading;
        std::string hint;
        std::vector<Row> rows;  // in the bindable order
        std::string message;    // shown in orange when not empty
        std::string resetTitle;
        bool resetEnabled = false;  // only while the desktop has re-bindings

        friend bool operator==(const Sheet&, const Sheet&) = default;
    };

    explicit StripShortcutEditorModel(std::weak_ptr<ModeCoordinator> coordinator);
    ~StripShortcutEditorModel();
    StripShortcutEditorModel(const StripShortcutEditorModel&) = delete;
    StripShortcutEditorModel& operator=(const StripShortcutEditorModel&) = delete;

    // The sheet for these values; `capturing` is the command being recorded.
    static Sheet sheet(StripNavigationShortcut shortcut, const StripKeyBindings& bindings,
                       const std::optional<StripKeyCommand>& capturing, const std::string& message);
    // The chord as a row shows it: "⌃⌘ ⇧ T", or "⌃⌘ —" without a chord.
    static std::string chordText(StripNavigationShortcut shortcut, const std::optional<StripKeyChord>& chord);
    // The key alone, as the refusal names it: "⇧ " with Shift, then the key's label.
    static std::string keyText(const StripKeyChord& chord);

    // The sheet now, over the coordinator's shortcut and bindings (the built-in ones once it is gone).
    Sheet sheet() const;

    // The row's button: stops recording that command, or starts recording it (ending any other recording first).
    void pressButton(const StripKeyCommand& command);
    // "Вернуть стандартные": stops recording, drops the desktop's re-bindings and the message.
    void resetToDefaults();
    // Ends recording and removes the key monitor; nothing when idle. The view calls it when it disappears.
    void stop();

    const std::optional<StripKeyCommand>& capturing() const { return capturing_; }
    mac::InputMonitorToken monitor() const { return monitor_; }  // 0: none installed
    const std::string& message() const { return message_; }

    // Told after anything the sheet shows may have changed: the editor's own state, or the coordinator's modifier
    // set or bindings.
    Signal<> changed;

private:
    void start(const StripKeyCommand& command);
    std::optional<mac::InputEvent> keyDown(const StripKeyCommand& command, const mac::InputEvent& event);

    std::weak_ptr<ModeCoordinator> coordinator_;
    std::optional<StripKeyCommand> capturing_;
    mac::InputMonitorToken monitor_ = 0;
    std::string message_;
    Subscription shortcutSubscription_;
    Subscription bindingsSubscription_;
};

}  // namespace zorlan
