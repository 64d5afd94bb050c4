// What the strips publish, turned into their on-screen aids: the minimap, the tab header, the focus border and the
// glow along the edges of strip desktops.
#include <ranges>
#include <utility>

#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

// Looks the overlay up by the strip's address and, on first use, makes it, wires its actions and
// stores it. The table keeps a mutable pointer to the strip beside the overlay, which is what the
// actions get back. They hold the coordinator weakly: it owns the overlay, and the overlay owns
// them, so a strong pointer would keep all of them alive in a ring.
StripMinimapSeam& ModeCoordinator::minimap(StripModeRuntime& runtime) {
    if (const auto found = minimaps_.find(&runtime); found != minimaps_.end()) return *found->second.first;
    std::unique_ptr<StripMinimapSeam> overlay = overlays_->makeMinimap();
    const std::weak_ptr<ModeCoordinator> weak = weak_from_this();
    const StripModeRuntime* key = &runtime;
    // Each action finds its strip again through the table, so a retired strip's overlay does nothing.
    const auto strip = [key](ModeCoordinator& self) -> StripModeRuntime* {
        const auto found = self.minimaps_.find(key);
        return found == self.minimaps_.end() ? nullptr : found->second.second;
    };
    overlay->onSelect = [weak, strip](const WindowToken& token) {
        const auto self = weak.lock();
        StripModeRuntime* target = self ? strip(*self) : nullptr;
        if (!target || !*self->stripRunning || !target->indicatorAvailable()) return;
        self->cancelPendingSwipe();
        self->workspaces().selectRuntime(*target);
        target->selectWindow(token);
    };
    overlay->onMove = [weak, strip](const Uuid& source, const Uuid& target, const std::vector<Uuid>& expected,
                                    bool grouped) {
        const auto self = weak.lock();
        StripModeRuntime* runtime = self ? strip(*self) : nullptr;
        if (!runtime || !*self->stripRunning || !runtime->indicatorAvailable()) return;
        self->cancelPendingSwipe();
        self->workspaces().selectRuntime(*runtime);
        runtime->moveIndicatorColumn(source, target, expected, grouped);
    };
    overlay->onScroll = [weak, strip](double points, bool ended, bool tracking) {
        const auto self = weak.lock();
        StripModeRuntime* runtime = self ? strip(*self) : nullptr;
        if (!runtime || !self->relaying() || !runtime->indicatorAvailable()) return;
        // The closing call carries no movement: its points are dropped and just the end of the
        // gesture is passed on.
        if (ended)
            runtime->endScrollGesture();
        else
            runtime->scrollBy(points, tracking);
    };
    overlay->onPanelMode = [weak, strip] {
        const auto self = weak.lock();
        StripModeRuntime* runtime = self ? strip(*self) : nullptr;
        if (!runtime || !self->relaying()) return;
        // The space is read now, while the strip is known to be in the table. The posted task
        // carries the number alone, so the strip may retire before it runs. Without a placement
        // the request goes out with no space.
        const auto& context = runtime->placementContext();
        const std::optional<std::uint64_t> spaceID =
            context ? std::optional(context->spaceID) : std::nullopt;
        // After the overlay's own event handling has returned.
        MainExecutor::current().post([weak, spaceID] {
            if (const auto coordinator = weak.lock()) coordinator->request(WorkspaceMode::panel, spaceID, false);
        });
    };
    overlay->onSettings = [weak, strip] {
        const auto self = weak.lock();
        StripModeRuntime* runtime = self ? strip(*self) : nullptr;
        if (!runtime || !self->relaying()) return;
        self->workspaces().selectRuntime(*runtime);
        const auto& context = runtime->placementContext();
        self->requestedStripDisplayID_ = context ? std::optional(context->displayID) : std::nullopt;
        MainExecutor::current().post([weak] {
            if (const auto coordinator = weak.lock()) coordinator->showSettings(false, false);
        });
    };
    // Taken before the move below empties the unique_ptr. The overlay itself stays at the same
    // heap address, so the reference holds after the table takes ownership.
    StripMinimapSeam& made = *overlay;
    minimaps_.emplace(&runtime, std::pair{std::move(overlay), &runtime});
    return made;
}

// Runs for a strip whose controls changed, whether or not it is the selected one, and brings both
// its minimap and its tab header up to date.
void ModeCoordinator::relayControls(StripModeRuntime& runtime, const StripRuntimeControls& controls) {
    StripMinimapSeam& overlay = minimap(runtime);
    overlay.setAlwaysVisible(settings(&runtime).alwaysShowIndicator.value_or(false));
    // Three cases: an unavailable indicator is hidden, one that is pinned or already on screen is
    // redrawn, and one that is available but hidden stays hidden, so a change of controls does not
    // make the minimap pop up.
    if (!runtime.indicatorAvailable())
        overlay.hide(false);
    else if (overlay.alwaysVisible() || overlay.visible())
        runtime.refreshMinimap();

    // The subscript leaves a null header for a strip seen for the first time, and the next line
    // fills it. Later calls reuse the same header.
    auto& header = tabHeaders_[&runtime];
    if (!header) header = overlays_->makeTabHeader();
    const std::weak_ptr<ModeCoordinator> weak = weak_from_this();
    const StripModeRuntime* key = &runtime;
    // The strip is found again through the session table: a retired one takes no tab actions.
    const auto strip = [key](ModeCoordinator& self) -> StripModeRuntime* {
        // The address is just compared here and is followed only after the table confirms it.
        // Casting const away below is valid because the key was taken from a non-const strip.
        if (!*self.stripRunning || !self.sessionDesktops_.contains(key)) return nullptr;
        return const_cast<StripModeRuntime*>(key);
    };
    header->update(
        controls.tabHeader,
        [weak, strip](const WindowToken& token) {
            const auto self = weak.lock();
            StripModeRuntime* target = self ? strip(*self) : nullptr;
            if (!target) return;
            self->cancelPendingSwipe();
            self->workspaces().selectRuntime(*target);
            target->selectWindow(token);
        },
        [weak, strip](const WindowToken& dragged, const WindowToken& target) {
            const auto self = weak.lock();
            StripModeRuntime* runtime = self ? strip(*self) : nullptr;
            if (!runtime) return;
            self->cancelPendingSwipe();
            self->workspaces().selectRuntime(*runtime);
            runtime->editArrangement(StripArrangementAction::move(dragged, target), std::nullopt);
        });
}

// The pinned setting is passed on before the picture, so the overlay already has the current
// choice when it is asked to show.
void ModeCoordinator::relayMinimap(StripModeRuntime& runtime, const StripMinimap& published) {
    if (!relaying()) return;
    StripMinimapSeam& overlay = minimap(runtime);
    overlay.setAlwaysVisible(settings(&runtime).alwaysShowIndicator.value_or(false));
    overlay.show(published);
}

void ModeCoordinator::relayFocusFrame(StripModeRuntime& runtime, const std::optional<StripFocusFrame>& frame) {
    if (!relaying()) return;
    // One copy of the settings supplies both flags, so border and dimming come from the same
    // state. An empty frame is passed on as well.
    const StripDesktopSettings current = settings(&runtime);
    decoration_->update(&runtime, frame, current.focusBorder, current.dimInactive);
}

// Clears the strip out of the tables here that are keyed by its address. A later strip could be
// allocated at the same address and would otherwise inherit the old entry.
void ModeCoordinator::relayRetirement(StripModeRuntime& runtime) {
    if (const auto found = minimaps_.find(&runtime); found != minimaps_.end()) {
        // The entry leaves the table before the overlay is told to hide, so an action fired
        // meanwhile finds no strip and does nothing. The local pointer keeps the overlay alive
        // until hide returns.
        const std::unique_ptr<StripMinimapSeam> overlay = std::move(found->second.first);
        minimaps_.erase(found);
        overlay->hide(false);
    }
    indicator_->hide(&runtime);
    glowing_.erase(&runtime);
    decoration_->hide(&runtime);
    sessionDesktops_.erase(&runtime);
    if (const auto found = tabHeaders_.find(&runtime); found != tabHeaders_.end()) {
        const std::unique_ptr<StripTabHeaderSeam> header = std::move(found->second);
        tabHeaders_.erase(found);
        // Empty contents and null callbacks make the header let go of its tabs and actions before
        // it is destroyed at the end of this block.
        header->update(std::nullopt, nullptr, nullptr);
    }
}

void ModeCoordinator::refreshGlow() {
    if (!*stripRunning) {
        indicator_->hideAll();
        glowing_.clear();
        return;
    }
    // Walks a copy, so a call inside the loop that changes sessionDesktops_ cannot invalidate the
    // iteration.
    const std::vector<std::pair<const StripModeRuntime*, NativeWorkspaceIdentity>> desktops(sessionDesktops_.begin(),
                                                                                           sessionDesktops_.end());
    for (const auto& [runtime, identity] : desktops) {
        const StripGlowStyle style =
            desktopPreferences().settings(desktopKey(identity), identity.spaceID).glowStyle();
        if (!style.enabled || !allowsStrip(identity)) {
            indicator_->hide(runtime);
            glowing_.erase(runtime);
            continue;
        }
        // A glow that is already on is refreshed even when its desktop is out of view; a new one
        // has to pass the test below. If a screen shows space 7, a strip on space 5 that is not
        // yet glowing is skipped, while one already in glowing_ gets the new style.
        if (!glowing_.contains(runtime)) {
            // A new glow only for the desktop shown on its screen now.
            const mac::ScreenRef shown = screen(identity.displayID);
            if (!shown) continue;
            const auto active = workspaces().activeIdentity(*shown);
            if (!active || active->spaceID != identity.spaceID) continue;
        }
        indicator_->show(runtime, identity.displayID, style);
        glowing_.insert(runtime);
    }
    std::erase_if(glowing_, [&](const StripModeRuntime* runtime) { return !sessionDesktops_.contains(runtime); });
}

// Touches just the overlays that exist and creates none. An available but hidden minimap gets its
// new setting and is left hidden.
void ModeCoordinator::refreshIndicators() {
    for (auto& [overlay, runtime] : minimaps_ | std::views::values) {
        overlay->setAlwaysVisible(settings(runtime).alwaysShowIndicator.value_or(false));
        if (relaying() && runtime->indicatorAvailable()) {
            if (overlay->alwaysVisible() || overlay->visible()) runtime->refreshMinimap();
        } else {
            overlay->hide(false);
        }
    }
}

}  // namespace zorlan
