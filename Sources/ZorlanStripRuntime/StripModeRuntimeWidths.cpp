#include <algorithm>
#include <cmath>
#include <string>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntime/StripWindowSizing.hpp"

namespace zorlan {

void StripModeRuntime::setSelectedWidth(const WidthPreference& preference) {
    if (!arrangementAvailable()) return;
    // Any stack or tab group, even off screen, needs the whole strip planned: one window alone cannot be resized
    // without moving its neighbours' groups.
    const bool grouped = std::any_of(arrangement_.columns().begin(), arrangement_.columns().end(),
                                     [](const StripArrangementColumn& column) { return column.windows.size() > 1; });
    if (selectionInRange() && grouped && context_) {
        const double points = std::round(preference.pointsIn(context_->viewport.width));
        editArrangement(
            StripArrangementAction::width(windows_[static_cast<std::size_t>(selectedIndex_)].identity.token, points),
            std::nullopt);
        return;
    }
    if (!isRunning_ || exiting_ || isCollecting_ || isResizing_ || isApplyingPolicy_ || isArranging_) return;
    if (!selectionInRange() || !lease_ || !context_) return;

    const NativeWindowIdentity identity = windows_[static_cast<std::size_t>(selectedIndex_)].identity;
    isResizing_ = true;
    publishControls();
    if (focusTask_) focusTask_->cancel();
    focusTask_.reset();
    clock_.stop();
    animator().stop();
    gestureOffset_.reset();
    resizeTask_ = spawn(resizeDirectly(relay_, generation_, identity, preference, *context_, *lease_), "strip width");
}

StripModeRuntime::Task StripModeRuntime::resizeDirectly(std::weak_ptr<Relay> relay, Uuid generation,
                                                        NativeWindowIdentity identity, WidthPreference preference,
                                                        NativePlacementContext context, ModeLease lease) {
    const auto runtime = [&relay]() -> StripModeRuntime* {
        const auto held = relay.lock();
        return held ? held->runtime : nullptr;
    };
    if (!runtime()) co_return;
    // A cancelled change frees the strip too: the workspace cancels a strip's tasks without a new generation, and a
    // strip left resizing would refuse every command for good.
    const BusyTaskEnding finish{relay, generation, &StripModeRuntime::isResizing_, &StripModeRuntime::resizeTask_};
    // The busy state is published before any window is touched.
    co_await yieldNow();
    StripModeRuntime* self = runtime();
    const auto current = [&] { return self && !isCancelled() && self->generation_ == generation && self->isRunning_; };
    if (!current()) co_return;
    const auto report = [&](const std::string& text) {
        if (self->onStatus) self->onStatus(text);
    };

    const auto snapshot = self->backend_->inspect(identity);
    if (!snapshot || !snapshot->geometryIsCurrent || snapshot->blockReason) {
        report(L("Окно временно недоступно. Обновите размещение и повторите."));
        co_return;
    }
    self->resizeCapabilities_.insert_or_assign(identity.token, snapshot->sizeWritable);
    if (!snapshot->sizeWritable) {
        report(L("Это окно не поддерживает изменение размера."));
        co_return;
    }
    const auto frame = StripWindowSizing::resizeFrame(snapshot->frame, preference, context.viewport);
    if (!frame) {
        report(L("Ширина должна быть положительной и помещаться на выбранном экране."));
        co_return;
    }
    const WindowMutationResult result = self->executor().place(identity, *frame, context, lease);
    self = runtime();
    if (!current()) co_return;

    const auto confirmed = previewFrame(result, context.viewport);
    std::optional<std::vector<StripScrollWindow>> packed;
    if (confirmed) packed = StripWindowSizing::reflow(self->windows_, identity, *confirmed, self->gap_);
    if (!confirmed || !packed) {
        self->pause(L("Изменение ширины не подтверждено. Обновите размещение для продолжения."));
        co_return;
    }
    self->windows_ = std::move(*packed);
    self->minimapDirty_ = true;
    self->catalog().requestInspection(identity.token);
    const std::string width = std::to_string(static_cast<long long>(std::round(confirmed->width)));
    report(std::abs(confirmed->width - frame->width) < 1 ? L("Ширина окна: %1$@ пт.", width)
                                                         : L("Приложение ограничило ширину: %1$@ пт.", width));
    self->isResizing_ = false;
    self->publishControls();
    // The selected column is placed again at its new width, as the centre mode wants it.
    self->navigate(0);
}

void StripModeRuntime::releaseEndedResize() {
    // Only the current width task is ever in the field: stop drops it. One that has ended while the strip is still
    // resizing was cancelled before it ran, so its clean-up never did.
    if (!isResizing_ || !resizeTask_ || !resizeTask_->isFinished()) return;
    resizeTask_.reset();
    isResizing_ = false;
    publishControls();
}

}  // namespace zorlan
