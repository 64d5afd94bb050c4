/*
 * Runs the recording of a user's own key for a strip command and builds the sheet that shows it.
 * pressButton starts or stops a recording; while one runs, a key-down monitor hands the next key
 * to keyDown, which asks the coordinator to store it and then stops. The static sheet turns plain
 * values into rows, and the member sheet feeds it the current ones. capturing_ and monitor_ are
 * set together in start and cleared together in stop.
 */
#include "Zorlan/Modes/StripShortcutEditorModel.hpp"

#include <utility>

#include "MacPlatform/KeyCodes.hpp"
#include "MacPlatform/System.hpp"
#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "Zorlan/Modes/StripKeyLabels.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

StripShortcutEditorModel::StripShortcutEditorModel(std::weak_ptr<ModeCoordinator> coordinator)
    : coordinator_(std::move(coordinator)) {
    if (const auto owner = coordinator_.lock()) {
        // Both handlers hold this, so their subscriptions are kept as members of the same object.
        shortcutSubscription_ = owner->navigationShortcut.onChange([this](const auto&) { changed.emit(); });
        bindingsSubscription_ = owner->keyBindings.onChange([this](const auto&) { changed.emit(); });
    }
}

StripShortcutEditorModel::~StripShortcutEditorModel() {
    // No monitor may outlive the editor: its handler points here.
    if (monitor_ != 0) mac::System::current().inputMonitors().removeMonitor(monitor_);
}

std::string StripShortcutEditorModel::keyText(const StripKeyChord& chord) {
    return (chord.shift ? "⇧ " : "") + StripKeyLabels::key(chord.keyCode);
}

std::string StripShortcutEditorModel::chordText(StripNavigationShortcut shortcut,
                                                const std::optional<StripKeyChord>& chord) {
    return std::string(symbols(shortcut)) + " " + (chord ? keyText(*chord) : "—");
}

StripShortcutEditorModel::Sheet StripShortcutEditorModel::sheet(StripNavigationShortcut shortcut,
                                                                const StripKeyBindings& bindings,
                                                                const std::optional<StripKeyCommand>& capturing,
                                                                const std::string& message) {
    Sheet result;
    result.heading = L("Свои сочетания");
    result.hint = L("Нажмите «Изменить» и затем клавишу (можно с ⇧). Она будет работать вместе с %1$@. Esc — отмена.",
                    symbols(shortcut));
    for (const StripKeyCommand& command : StripKeyCommand::bindable()) {
        Row row;
        row.command = command;
        const std::string id = command.id();
        row.identifier = identifierPrefix + id;
        row.title = StripKeyLabels::title(command);
        // An empty capturing equals no command, so no row is recording when idle.
        row.recording = capturing == command;
        row.overridden = bindings.overrides().contains(id);
        row.chord = row.recording ? L("Нажмите клавишу…") : chordText(shortcut, bindings.chord(command));
        row.button = row.recording ? L("Отмена") : L("Изменить");
        result.rows.push_back(std::move(row));
    }
    result.message = message;
    result.resetTitle = L("Вернуть стандартные");
    result.resetEnabled = !bindings.overrides().empty();
    return result;
}

StripShortcutEditorModel::Sheet StripShortcutEditorModel::sheet() const {
    // The locked pointer keeps the coordinator alive while the references taken from it are in
    // use.
    if (const auto owner = coordinator_.lock())
        return sheet(*owner->navigationShortcut, *owner->keyBindings, capturing_, message_);
    return sheet(StripNavigationShortcut::controlOptionCommand, StripKeyBindings(), capturing_, message_);
}

void StripShortcutEditorModel::pressButton(const StripKeyCommand& command) {
    if (capturing_ == command)
        stop();
    else
        start(command);
}

void StripShortcutEditorModel::resetToDefaults() {
    stop();
    if (const auto owner = coordinator_.lock()) owner->resetBindings();
    message_.clear();
    // Needed even after stop, which emits nothing when no recording ran, and emits before message_
    // is cleared when one did.
    changed.emit();
}

void StripShortcutEditorModel::start(const StripKeyCommand& command) {
    // Ends the previous recording first; otherwise the assignment to monitor_ below would lose the
    // token of a monitor still installed.
    stop();
    capturing_ = command;
    message_.clear();
    monitor_ = mac::System::current().inputMonitors().addLocalMonitor(
        mac::eventMask(mac::InputEventType::keyDown),
        [this, command](const mac::InputEvent& event) { return keyDown(command, event); });
    changed.emit();
}

void StripShortcutEditorModel::stop() {
    if (monitor_ == 0 && !capturing_) return;
    // The token is zeroed before the removal is called, so a second stop finds nothing to remove.
    if (monitor_ != 0) mac::System::current().inputMonitors().removeMonitor(std::exchange(monitor_, 0));
    capturing_.reset();
    changed.emit();
}

std::optional<mac::InputEvent> StripShortcutEditorModel::keyDown(const StripKeyCommand& command,
                                                                 const mac::InputEvent& event) {
    // Tested before the chord is built, so Escape cannot be bound, with or without Shift.
    if (event.keyCode == mac::kVK_Escape) {
        stop();
        return std::nullopt;
    }
    // Only Shift is part of a strip chord; the desktop's modifier set comes in front of it when it is used.
    const StripKeyChord chord{event.keyCode, (event.modifierFlags & mac::NSEventModifierFlagShift) != 0};
    if (const auto owner = coordinator_.lock()) {
        // Asked before setBinding, whose call may change the bindings: has_value tells whether the
        // chord could be given to this command, which separates a taken key from a failed save.
        const bool free = owner->keyBindings->binding(command, chord).has_value();
        if (owner->setBinding(command, chord))
            message_.clear();
        else if (free && owner->notice->has_value())
            // The key was free but the desktop's settings could not be stored: saying it is taken would send the
            // user looking for another key that fails the same way.
            message_ = **owner->notice;
        else
            message_ = L("%1$@ уже занято другой командой. Выберите другую клавишу.", keyText(chord));
    }
    // Comes last for two reasons: its emission then shows the message set above, and it removes
    // the monitor whose handler is running, after which command, a reference into that handler, is
    // not used again.
    stop();
    return std::nullopt;
}

}  // namespace zorlan
