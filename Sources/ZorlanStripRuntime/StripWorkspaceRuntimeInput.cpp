// The input target, the mouse-up that ends a drag, explicit selection and collection, and window policy changes.
#include "ZorlanStripRuntime/StripWorkspaceRuntime.hpp"

namespace zorlan {

void StripWorkspaceRuntime::updateInputTarget() {
    for (const auto& [scope, entry] : entries_) {
        // Only one desktop per display is shown, and the pointer is on one screen at most: one strip qualifies.
        if (entry.runtime->acceptsInput() && allowed(entry)) {
            setInputTarget(entry.runtime);
            return;
        }
    }
    setInputTarget(nullptr);
}

void StripWorkspaceRuntime::setInputTarget(std::shared_ptr<StripModeRuntime> runtime) {
    if (inputTarget_ == runtime) return;
    if (inputTarget_) inputTarget_->cancelInputMotion();
    // The owner still sees the old target during the call.
    if (onInputTargetChanged) onInputTargetChanged();
    inputTarget_ = std::move(runtime);
    // Settings that follow the target (the router's fingers and chords) are read from the new one only now.
    if (onInputTargetReplaced) onInputTargetReplaced();
}

void StripWorkspaceRuntime::pointerReleased(double x, double y) {
    const auto displays = backend_.displays();
    std::vector<std::shared_ptr<StripModeRuntime>> shown;
    for (const auto& [scope, entry] : entries_) {
        const auto& context = entry.runtime->placementContext();
        if (context && context->isActive(displays)) shown.push_back(entry.runtime);
    }
    // Switched-off desktops get it too: each strip knows whether one of its windows was being dragged.
    for (const auto& runtime : shown) runtime->pointerReleased(x, y);
}

void StripWorkspaceRuntime::selectRuntime(const StripModeRuntime& runtime) {
    if (!running_) return;
    for (const auto& [scope, entry] : entries_) {
        if (entry.runtime.get() != &runtime) continue;
        const auto& context = entry.runtime->placementContext();
        if (!context || !context->isActive(backend_.displays())) return;
        selectedScope_ = scope;
        if (onSelectionChanged) onSelectionChanged();
        return;
    }
}

void StripWorkspaceRuntime::collect(const mac::ScreenRef& screen, bool focus) {
    if (!running_ || !select(screen) || !selectedEnabled()) return;
    armed_ = true;
    if (selectedScope_) collectionGate_.attempted.insert(*selectedScope_);
    if (StripModeRuntime* runtime = selected()) runtime->collect(focus);
    if (discovering_) refresh(true);
}

void StripWorkspaceRuntime::queuePolicy(StripWindowPolicy policy, const StripModeRuntime* except) {
    recoveryOverrides_.clear();
    policy_ = std::move(policy);
    std::vector<std::shared_ptr<StripModeRuntime>> others;
    for (const auto& [scope, entry] : entries_)
        if (entry.runtime.get() != except) others.push_back(entry.runtime);
    for (const auto& runtime : others) runtime->queuePolicy(policy_);
}

}  // namespace zorlan
