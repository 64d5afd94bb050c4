// Strip commands from the settings and automation, and the strip settings every desktop keeps for itself.
#include <algorithm>
#include <cmath>
#include <ranges>
#include <utility>

#include "Zorlan/Modes/ModeCoordinator.hpp"

namespace zorlan {

namespace {

// Tells the user that the old value was kept. This holds because the callers commit first and
// apply the change to a strip only after that succeeded.
constexpr const char* modeDesktopSettingsNotice =
    "Не удалось сохранить настройку этого рабочего стола. Прежнее значение сохранено.";

}  // namespace

// ---- Strip commands ----

void ModeCoordinator::arrange(const StripArrangementAction& action) {
    // groupStripWindow has no such checks of its own and relies on these, because it ends in this
    // method.
    if (!*stripRunning || !*running || *terminating) return;
    cancelPendingSwipe();
    selectedRuntime().editArrangement(action, std::nullopt);
}

void ModeCoordinator::selectStripWindow(const WindowToken& token) {
    if (!*stripRunning || !*running || *terminating) return;
    cancelPendingSwipe();
    selectedRuntime().selectWindow(token);
}

// Turns a column offset into a target window. With four columns and the window in the one at index
// 2, an offset of -1 groups it with the selected window of column 1, while +2 gives 4, which is
// out of range, and nothing happens.
void ModeCoordinator::groupStripWindow(const WindowToken& token, int offset, ColumnPresentation presentation) {
    // A copy, so the iterator and the index stay valid if the published controls are replaced
    // meanwhile.
    const std::vector<StripColumnControl> columns = stripControls->columns;
    const auto column = std::ranges::find_if(columns, [&](const StripColumnControl& each) {
        return std::ranges::any_of(each.windows, [&](const auto& window) { return window.token == token; });
    });
    if (column == columns.end()) return;
    // Counted in a signed type, so an offset to the left of the first column becomes negative and
    // is caught below instead of wrapping round.
    const auto target = static_cast<long long>(column - columns.begin()) + offset;
    if (target < 0 || target >= static_cast<long long>(columns.size())) return;
    arrange(StripArrangementAction::group(token, columns[static_cast<std::size_t>(target)].selected, presentation));
}

void ModeCoordinator::setStripWidth(const WidthPreference& width) {
    if (!*stripRunning || !*running) return;
    cancelPendingSwipe();
    selectedRuntime().setAllWidths(width);
}

// Works out the new policy, hands it to the selected strip and lets that strip call back to store
// it. The second callback gets the outcome: on success the policy is published and queued for the
// other strips, on failure the user gets a notice.
void ModeCoordinator::setAppDisposition(const std::string& bundleIdentifier, StripAppDisposition disposition) {
    if (!*stripRunning || *terminating || !rulePreferences_->writable() || !rulePreferences_->isUsable()) return;
    const auto policy = windowPolicy->setting(bundleIdentifier, disposition);
    if (!policy) return;
    StripModeRuntime& runtime = selectedRuntime();
    const std::weak_ptr<ModeCoordinator> weak = weak_from_this();
    // The completion names the strip it was given to, so the other strips learn the rules later.
    const StripModeRuntime* applied = &runtime;
    runtime.updatePolicy(
        *policy,
        [weak, policy = *policy] {
            // A coordinator that went meanwhile writes nothing: the change is given up.
            const auto self = weak.lock();
            if (!self) return false;
            // The return value tells the strip whether the rules were stored.
            return self->rulePreferences_->commit(policy).has_value();
        },
        [weak, applied](bool ok) {
            const auto self = weak.lock();
            if (!self) return;
            if (ok) {
                // Read back from the preferences rather than taken from the request, so what is
                // published is what the store now holds.
                self->windowPolicy = self->rulePreferences_->policy();
                self->notice = std::nullopt;
                if (self->workspaces_) self->workspaces_->queuePolicy(*self->windowPolicy, applied);
                return;
            }
            self->setNotice(
                "Не удалось применить правило. Прежний файл сохранён; проверьте доступность окна и повторите.");
            // A failure that leaves the rules usable ends with the notice. If they can no longer
            // be used, the strip is stopped and its mode loses its authority.
            if (!self->rulePreferences_->isUsable()) {
                self->stopStrip();
                self->authority_.revoke(WorkspaceMode::strip);
            }
        });
}

void ModeCoordinator::floatSelectedWindow() {
    // Floating and rejoining are also refused while switching is set, a condition that arrange
    // does not test.
    if (!*stripRunning || *terminating || *switching) return;
    cancelPendingSwipe();
    selectedRuntime().floatSelectedWindow();
}

void ModeCoordinator::rejoinFloatingWindow(const WindowToken& token) {
    if (!*stripRunning || *terminating || *switching) return;
    cancelPendingSwipe();
    selectedRuntime().rejoinFloatingWindow(token);
}

// ---- Where a desktop's settings come from ----

std::optional<StripWorkspaceKey> ModeCoordinator::desktopKey(const std::optional<NativeWorkspaceIdentity>& identity) {
    // A key needs both the display's and the space's UUID. Without either there is none, and
    // callers pass the space number beside the missing key.
    if (!identity || !identity->displayUUID || !identity->spaceUUID) return std::nullopt;
    return StripWorkspaceKey{*identity->displayUUID, *identity->spaceUUID};
}

// The pointer is looked up but not followed, so a null or retired strip is accepted and gets the
// settings that apply without a desktop.
StripDesktopSettings ModeCoordinator::settings(const StripModeRuntime* runtime) {
    const auto found = sessionDesktops_.find(runtime);
    if (found == sessionDesktops_.end()) return desktopPreferences().settings(std::nullopt, std::nullopt);
    return desktopPreferences().settings(desktopKey(found->second), found->second.spaceID);
}

StripDesktopSettings ModeCoordinator::selectedDesktopSettings() {
    const auto identity = workspaces().selectedIdentity();
    return desktopPreferences().settings(desktopKey(identity),
                                         identity ? std::optional(identity->spaceID) : std::nullopt);
}

bool ModeCoordinator::commitDesktopSettings(const StripDesktopSettings& settings,
                                            const std::optional<NativeWorkspaceIdentity>& identity) {
    StripDesktopPreferences& preferences = desktopPreferences();
    const auto key = desktopKey(identity);
    const auto spaceID = identity ? std::optional(identity->spaceID) : std::nullopt;
    std::vector<StripWorkspaceKey> dropping;
    // Room is needed only for a desktop without a row in a store that is already full. A desktop
    // that has a row replaces it, whatever the count.
    if (key && !preferences.stored().contains(*key) &&
        preferences.stored().size() >= StripDesktopPreferences::maximumRows) {
        // A full file would refuse every new desktop for good: rows of desktops removed for good make room.
        const auto gone = goneDesktopTest();
        for (const auto& stored : preferences.stored() | std::views::keys)
            if (gone(stored)) dropping.push_back(stored);
    }
    // The rows to drop travel with the new one in a single commit. The list stays empty when there
    // was room or no stored desktop is gone.
    return preferences.commit(settings, key, spaceID, dropping);
}

// Hands a strip the settings it lays windows out by. Unset grouping counts as off and an unset
// group order as empty.
void ModeCoordinator::applyDesktopSettings(StripModeRuntime& runtime, const StripDesktopSettings& settings) {
    runtime.setCentreMode(settings.centreMode);
    runtime.setFillHeight(settings.fillHeight);
    runtime.setGap(settings.gap);
    runtime.configureTypeGrouping(settings.groupWindowsByType.value_or(false),
                                  settings.typeGroupOrder.value_or(std::vector<std::string>{}));
}

// The path the setters below share: edit a copy of the selected desktop's settings, store it,
// apply it to the strip, publish it and bring the input router in line. Storing comes first, so a
// failure leaves strip, published values and router as they were. Callers get false and need not
// report it again.
bool ModeCoordinator::updateDesktopSettings(const std::function<void(StripDesktopSettings&)>& change) {
    const auto identity = workspaces().selectedIdentity();
    StripDesktopSettings changed = selectedDesktopSettings();
    change(changed);
    if (!commitDesktopSettings(changed, identity)) {
        setNotice(modeDesktopSettingsNotice);
        return false;
    }
    // With no strip selected the change is still stored and published.
    if (StripModeRuntime* selected = workspaces().selected()) applyDesktopSettings(*selected, changed);
    publishDesktopSettings();
    applyInputSettings();
    return true;
}

void ModeCoordinator::publishDesktopSettings() {
    const StripDesktopSettings current = selectedDesktopSettings();
    const auto assign = [](auto& published, const auto& value) {
        // An equal value is not assigned again, so publishing without a change writes nothing.
        if (!(*published == value)) published = value;
    };
    assign(centreMode, current.centreMode);
    assign(fillHeight, current.fillHeight);
    assign(alwaysShowIndicator, current.alwaysShowIndicator.value_or(false));
    assign(groupWindowsByType, current.groupWindowsByType.value_or(false));
    assign(focusBorder, current.focusBorder);
    assign(dimInactive, current.dimInactive);
    assign(stripGap, current.gap);
    assign(swipeFingers, current.fingers);
    assign(navigationShortcut, current.shortcut);
    assign(keyBindings, StripKeyBindings(current.bindings));
    assign(glowStyle, current.glowStyle());
}

// Uses the strip that takes input, which need not be the selected one whose settings were just
// changed.
void ModeCoordinator::applyInputSettings() {
    const StripModeRuntime* target = workspaces().inputTarget();
    const StripDesktopSettings current = target ? settings(target) : selectedDesktopSettings();
    // After a registration the whole settings are compared, so even a changed gap pushes them
    // again. Before one, they are pushed only if all taps are already enabled.
    const bool push = registeredInputSettings_ ? !(current == *registeredInputSettings_) : input_.allTapsEnabled();
    if (push) {
        input_.setFingers(current.fingers);
        // A swipe begun under the old finger count must not go on under the new one; the same is
        // done after the shortcut changes.
        cancelPendingSwipe();
        input_.setShortcut(current.shortcut);
        cancelPendingSwipe();
        input_.setBindings(StripKeyBindings(current.bindings));
    }
    registeredInputSettings_ = current;
}

// Stores under the desktop the strip was started on, not the selected one, since a strip in the
// background may report a new order too. The order came from the strip itself, so it is not
// applied back to it.
void ModeCoordinator::saveTypeGroupOrder(const StripModeRuntime& runtime, const NativeWorkspaceIdentity& identity,
                                         const std::vector<std::string>& order) {
    StripDesktopSettings changed = settings(&runtime);
    changed.typeGroupOrder = order;
    if (!commitDesktopSettings(changed, identity)) setNotice(modeDesktopSettingsNotice);
}

// ---- The setters ----

void ModeCoordinator::setDecoration(bool border, bool dim) {
    if (!updateDesktopSettings([&](StripDesktopSettings& s) {
            s.focusBorder = border;
            s.dimInactive = dim;
        }))
        return;
    if (!*stripRunning) return;
    if (StripModeRuntime* selected = workspaces().selected()) {
        // The old decoration is taken down before the strip sends its focus again, so the new one
        // is drawn from the settings just stored.
        decoration_->hide(selected);
        selected->republishFocus();
    }
}

void ModeCoordinator::setCentreMode(CentreMode value) {
    if (value == *centreMode) return;
    if (!updateDesktopSettings([&](StripDesktopSettings& s) { s.centreMode = value; })) return;
    // A step count of zero sends the strip through navigation under its new centring without a
    // step to either side.
    if (*stripRunning) selectedRuntime().navigate(0);
}

void ModeCoordinator::setStripGap(double gap) {
    // 7.5 becomes 8 and 7.4 becomes 7. The comparison below uses the rounded value, so a change
    // that rounds to the present gap writes nothing.
    const double value = std::round(gap);  // halves away from zero
    if (value == *stripGap || !*stripRunning || !*running || stripControls->isBusy) return;
    // Written as a negated range so that NaN, which fails both comparisons, is turned away
    // together with negative and too large gaps.
    if (!(value >= 0 && value <= StripDesktopPreferences::maximumGap)) return;
    if (!updateDesktopSettings([&](StripDesktopSettings& s) { s.gap = value; })) return;
    // The runtime takes a new gap with its next collection.
    collect();
}

void ModeCoordinator::setNavigationShortcut(StripNavigationShortcut value) {
    if (!*stripRunning || !*running) return;
    // A scroll under way is finished before the input settings change beneath it. setSwipeFingers
    // does the same.
    selectedRuntime().endScrollGesture();
    (void)updateDesktopSettings([&](StripDesktopSettings& s) { s.shortcut = value; });
}

void ModeCoordinator::setSwipeFingers(StripSwipeFingers value) {
    if (!*stripRunning || !*running) return;
    selectedRuntime().endScrollGesture();
    (void)updateDesktopSettings([&](StripDesktopSettings& s) { s.fingers = value; });
}

void ModeCoordinator::setAlwaysShowIndicator(bool value) {
    if (!updateDesktopSettings([&](StripDesktopSettings& s) { s.alwaysShowIndicator = value; })) return;
    StripModeRuntime* selected = workspaces().selected();
    if (!selected) return;
    // Creates the minimap if this strip has none yet. Turning the setting off passes the flag on
    // without asking for a new picture.
    minimap(*selected).setAlwaysVisible(value);
    if (value) selected->refreshMinimap();
}

void ModeCoordinator::setGroupWindowsByType(bool value) {
    // Refused while the selected strip is busy, without a notice and with the stored value
    // untouched.
    if (selectedRuntime().controls().isBusy || *terminating) return;
    if (!updateDesktopSettings([&](StripDesktopSettings& s) { s.groupWindowsByType = value; })) return;
    if (StripModeRuntime* selected = workspaces().selected()) selected->refreshMinimap();
}

void ModeCoordinator::setFillHeight(bool value) {
    if (value == *fillHeight) return;
    if (!updateDesktopSettings([&](StripDesktopSettings& s) { s.fillHeight = value; })) return;
    // Turning the setting on also asks for a new collection; turning it off relies on what
    // updateDesktopSettings has already passed to the strip.
    if (value && *stripRunning && *running) collect();
}

// The stored bindings are just the overrides, as setBinding shows, so an empty set brings back the
// built-in keys.
void ModeCoordinator::resetBindings() {
    (void)updateDesktopSettings([](StripDesktopSettings& s) { s.bindings.clear(); });
}

void ModeCoordinator::setGlow(const StripGlowStyle& style) {
    // Normalised before storing, so the store and the published style hold the same adjusted
    // values. The refresh afterwards goes through all session desktops, not just the selected one.
    if (!updateDesktopSettings([&](StripDesktopSettings& s) { s.glow = style.normalized(); })) return;
    refreshGlow();
}

// False has two meanings: the chord was not accepted, in which case nothing is stored and no
// notice appears, or the commit failed and updateDesktopSettings has set its notice.
bool ModeCoordinator::setBinding(const StripKeyCommand& command, const StripKeyChord& chord) {
    const auto next = keyBindings->binding(command, chord);
    if (!next) return false;
    return updateDesktopSettings([&](StripDesktopSettings& s) { s.bindings = next->overrides(); });
}

}  // namespace zorlan
