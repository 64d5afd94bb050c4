#include "ZorlanStripRuntime/StripModeRuntime.hpp"

#include <algorithm>
#include <limits>

#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanModeContracts/NativeScrollProjection.hpp"
#include "ZorlanStripCore/StripTypeOrdering.hpp"

namespace zorlan {

StripModeRuntime::StripModeRuntime(ModeAuthority& authority)
    : backend_(std::make_shared<MacWindowBackend>()), authority_(authority) {}

StripModeRuntime::~StripModeRuntime() = default;

// ---- Services ----

NativeWindowExecutor& StripModeRuntime::executor() {
    if (!executor_) executor_ = std::make_unique<NativeWindowExecutor>(backend_, authority_);
    return *executor_;
}

StripWindowCatalog& StripModeRuntime::catalog() {
    if (!catalog_) catalog_ = std::make_unique<StripWindowCatalog>(*backend_);
    return *catalog_;
}

StripFramePump& StripModeRuntime::pump() {
    if (!pump_) pump_ = std::make_unique<StripFramePump>(executor(), authority_, pumpBudget);
    return *pump_;
}

StripScrollAnimator& StripModeRuntime::animator() {
    if (!animator_) animator_ = std::make_unique<StripScrollAnimator>(pump());
    return *animator_;
}

// ---- Settings ----

void StripModeRuntime::setGap(double gap) {
    gap_ = gap;
    arrangement_.gap = gap;
    membershipPlan_.gap = gap;
    minimapDirty_ = true;
}

void StripModeRuntime::setWindowTitles(std::unordered_map<WindowToken, std::string> titles) {
    if (titles == windowTitles_) return;
    windowTitles_ = std::move(titles);
    minimapDirty_ = true;
}

// ---- Conditions ----

bool StripModeRuntime::ready() {
    return backend_->hasAccessibility() && backend_->sessionIsUnlocked();
}

bool StripModeRuntime::acceptsInput() {
    if (!isRunning_ || !inputArmed_ || windows_.empty() || pendingPolicy_ || inputSuspended_ || exiting_) return false;
    if (!ready() || !context_ || !screen_) return false;
    // A chord typed while the pointer is on another screen belongs to that screen's strip.
    if (!screen_->frame.contains(mac::System::current().pointer().mouseLocation())) return false;
    // A hidden desktop fails here: its display shows another Space.
    return context_->isActive(backend_->displays());
}

bool StripModeRuntime::indicatorAvailable() {
    if (!isRunning_ || !inputArmed_ || workspaceSuspended_ || inputSuspended_ || exiting_ || pendingPolicy_)
        return false;
    if (windows_.empty() || !ready() || !context_) return false;
    return context_->isActive(backend_->displays());
}

bool StripModeRuntime::matches(const mac::Screen& screen) {
    if (!context_) return false;
    const auto number = mac::screenNumber(screen);
    if (!number || *number != context_->displayID) return false;
    return context_->isActive(backend_->displays());
}

bool StripModeRuntime::arrangementAvailable() {
    if (!isRunning_ || !inputArmed_ || pendingPolicy_ || inputSuspended_ || exiting_ || !ready()) return false;
    if (isCollecting_ || isResizing_ || isApplyingPolicy_ || isArranging_ || !context_) return false;
    return context_->isActive(backend_->displays());
}

std::unordered_map<WindowToken, NativeWindowSnapshot> StripModeRuntime::windowSnapshots() {
    const auto& all = catalog().snapshots();
    if (!context_ || !scopeAdmission_) return all;
    std::unordered_map<WindowToken, NativeWindowSnapshot> admitted;
    for (const auto& [token, snapshot] : all)
        if (scopeAdmission_(snapshot, *context_)) admitted.emplace(token, snapshot);
    return admitted;
}

// ---- Selection, offsets and the scroll viewport ----

std::optional<WindowToken> StripModeRuntime::selectedToken() const {
    if (!selectionInRange()) return std::nullopt;
    return windows_[static_cast<std::size_t>(selectedIndex_)].identity.token;
}

double StripModeRuntime::columnWidth(int index) const {
    const auto& window = windows_[static_cast<std::size_t>(index)];
    const auto column = arrangement_.column(window.identity.token);
    if (!column) return window.frameAtZeroOffset.width;
    bool found = false;
    double widest = 0;
    for (const auto& other : windows_) {
        if (std::find(column->windows.begin(), column->windows.end(), other.identity.token) == column->windows.end())
            continue;
        widest = found ? std::max(widest, other.frameAtZeroOffset.width) : other.frameAtZeroOffset.width;
        found = true;
    }
    return found ? widest : window.frameAtZeroOffset.width;
}

double StripModeRuntime::offset(int index) const {
    if (!context_ || index < 0 || index >= static_cast<int>(windows_.size())) return 0;
    const double x = windows_[static_cast<std::size_t>(index)].frameAtZeroOffset.x;
    const StripRect viewport = scrollViewport(*context_);
    return (x - viewport.x) - 0.5 * (viewport.width - columnWidth(index));
}

double StripModeRuntime::currentOffset() {
    return gestureOffset_ ? *gestureOffset_ : animator().position();
}

double StripModeRuntime::target(int index) {
    if (!context_ || index < 0 || index >= static_cast<int>(windows_.size())) return 0;
    const auto& window = windows_[static_cast<std::size_t>(index)];
    // A pinned column stands still, so selecting it never scrolls.
    if (pinnedTokens().contains(window.identity.token)) return currentOffset();
    const StripRect viewport = scrollViewport(*context_);
    const double x = window.frameAtZeroOffset.x;
    const double width = columnWidth(index);
    switch (centreMode_) {
        case CentreMode::always:
            return offset(index);
        case CentreMode::overflow: {
            double minX = std::numeric_limits<double>::infinity();
            double maxRight = -std::numeric_limits<double>::infinity();
            for (const auto& other : windows_) {
                minX = std::min(minX, other.frameAtZeroOffset.x);
                maxRight = std::max(maxRight, other.frameAtZeroOffset.maxX());
            }
            // A strip that fits whole stays aligned with the viewport's left edge.
            return viewport.width >= maxRight - minX ? minX - viewport.x : offset(index);
        }
        case CentreMode::never:
        case CentreMode::free: {
            const double current = currentOffset();
            const double left = x - viewport.x;
            if (width >= viewport.width || current > left) return left;
            return std::max(x + width - (viewport.x + viewport.width), current);
        }
    }
    return offset(index);
}

std::unordered_set<WindowToken> StripModeRuntime::pinnedTokens() const {
    std::unordered_set<WindowToken> tokens;
    if (!pin_) return tokens;
    const auto column = arrangement_.column(pin_->token);
    if (!column) return tokens;
    for (const auto& window : windows_)
        if (std::find(column->windows.begin(), column->windows.end(), window.identity.token) != column->windows.end())
            tokens.insert(window.identity.token);
    return tokens;
}

double StripModeRuntime::pinnedWidth() const {
    const auto tokens = pinnedTokens();
    double widest = 0;
    for (const auto& window : windows_)
        if (tokens.contains(window.identity.token)) widest = std::max(widest, window.frameAtZeroOffset.width);
    return widest;
}

StripRect StripModeRuntime::scrollViewport(const NativePlacementContext& context) const {
    StripRect viewport = context.viewport;
    if (!pin_) return viewport;
    const double width = pinnedWidth();
    const double reserve = width + gap_;
    // A pin never squeezes the scrolling part below a usable width.
    if (!(width > 0) || !(viewport.width - reserve >= leastScrollViewportWidth)) return viewport;
    viewport.width -= reserve;
    if (pin_->side == PinSide::left) viewport.x += reserve;
    return viewport;
}

std::optional<StripSavedLayout> StripModeRuntime::currentSavedLayout() const {
    if (arrangement_.columns().empty()) return std::nullopt;
    return arrangement_.savedLayout(restoration_.ids, restoration_.hints, selectedToken(),
                                    context_ ? std::optional<StripRect>(context_->viewport) : std::nullopt);
}

std::optional<StripRect> StripModeRuntime::previewFrame(const WindowMutationResult& result, const StripRect& viewport) {
    using Kind = WindowMutationStatus::Kind;
    const auto kind = result.status.kind();
    const bool shown = kind == Kind::completed || kind == Kind::unchanged ||
                       (kind == Kind::partial && result.status.reason() == WindowBlockReason::notConfirmed);
    if (!shown || !result.confirmedFrame || !result.confirmedFrame->isValid()) return std::nullopt;
    const StripRect& frame = *result.confirmedFrame;
    if (frame.x < viewport.x || frame.y < viewport.y || frame.maxX() > viewport.maxX() ||
        frame.maxY() > viewport.maxY())
        return std::nullopt;
    return frame;
}

// ---- Published state ----

void StripModeRuntime::publishControls() {
    StripRuntimeControls next;
    if (selectionInRange()) {
        const auto& window = windows_[static_cast<std::size_t>(selectedIndex_)];
        const auto capability = resizeCapabilities_.find(window.identity.token);
        next.selection = StripWidthSelection{window.identity.token, window.frameAtZeroOffset.width,
                                             capability != resizeCapabilities_.end() && capability->second};
    }
    next.isBusy = isCollecting_ || isResizing_ || isApplyingPolicy_ || isArranging_;
    next.windowCount = windowCount_;
    next.selectedIndex = selectedIndex_;
    if (context_) next.floatingWindows = policySession_.floating(windowSnapshots(), *context_);
    next.columns = columnControls();
    next.arrangementAvailable = arrangementAvailable();
    next.tabHeader = tabHeader();
    if (next != controls_) {
        controls_ = std::move(next);
        if (onControlsChanged) onControlsChanged(controls_);
    }

    // The saved layout only describes a settled, healthy strip: saving while it is busy, scrolling or blocked from
    // restoration would overwrite the stored arrangement with a passing or a wrong one.
    if (membershipArmed_ && inputArmed_ && !restorationBlocked_ && !controls_.isBusy && !animator().isRunning() &&
        !exiting_) {
        auto layout = arrangement_.savedLayout(restoration_.ids, restoration_.hints, selectedToken(),
                                               context_ ? std::optional<StripRect>(context_->viewport) : std::nullopt);
        if (layout && !(savedLayout_ && *savedLayout_ == *layout)) {
            savedLayout_ = std::move(layout);
            if (onSavedLayoutChanged) onSavedLayoutChanged(*savedLayout_);
        }
    }

    publishFocus();
}

std::vector<StripColumnControl> StripModeRuntime::columnControls() const {
    std::vector<StripColumnControl> controls;
    for (const auto& column : arrangement_.activeColumns()) {
        StripColumnControl control{column.id, column.presentation, column.selected, {}};
        control.windows.reserve(column.windows.size());
        for (const auto& token : column.windows) {
            const auto title = windowTitles_.find(token);
            control.windows.push_back(
                {token, title != windowTitles_.end() ? title->second : L("Окно"), arrangement_.heightWeight(token)});
        }
        controls.push_back(std::move(control));
    }
    return controls;
}

std::optional<StripTabHeader> StripModeRuntime::tabHeader() {
    if (!arrangementAvailable() || animator().isRunning() || gestureOffset_ || !context_) return std::nullopt;
    const auto token = selectedToken();
    if (!token) return std::nullopt;
    auto columns = columnControls();
    const auto column = std::find_if(columns.begin(), columns.end(), [&](const StripColumnControl& control) {
        return std::any_of(control.windows.begin(), control.windows.end(),
                           [&](const StripColumnWindowControl& window) { return window.token == *token; });
    });
    if (column == columns.end() || column->presentation != ColumnPresentation::tabs || column->windows.size() < 2)
        return std::nullopt;
    const auto inColumn = [&](const WindowToken& candidate) {
        return std::any_of(column->windows.begin(), column->windows.end(),
                           [&](const StripColumnWindowControl& window) { return window.token == candidate; });
    };
    const auto selected = std::find_if(windows_.begin(), windows_.end(), [&](const StripScrollWindow& window) {
        return window.identity.token == *token;
    });
    if (selected == windows_.end()) return std::nullopt;

    // The bar shows only while the user works in this column or in the program's own panels.
    auto& workspace = mac::System::current().workspace();
    const auto front = workspace.frontmostApplication();
    if (!front) return std::nullopt;
    const std::int32_t frontPID = front->processIdentifier();
    const bool frontOwnsColumn = std::any_of(windows_.begin(), windows_.end(), [&](const StripScrollWindow& window) {
        return window.identity.processID == frontPID && inColumn(window.identity.token);
    });
    if (frontPID != workspace.ownProcessIdentifier() && !frontOwnsColumn) return std::nullopt;

    const StripRect& viewport = context_->viewport;
    double width = 0;
    for (const auto& window : windows_)
        if (inColumn(window.identity.token)) width = std::max(width, window.frameAtZeroOffset.width);
    width = std::min(width, viewport.width);
    if (!(width >= leastTabHeaderWidth)) return std::nullopt;
    const double x = std::min(viewport.x + viewport.width - width,
                              std::max(viewport.x, selected->frameAtZeroOffset.x - animator().position()));
    return StripTabHeader{std::move(*column), StripRect{x, viewport.y, width, tabHeaderHeight}};
}

void StripModeRuntime::publishMinimap() {
    if (!onMinimap || !context_ || windows_.empty()) return;
    if (minimapDirty_) {
        const auto columns = arrangement_.activeColumns();
        std::unordered_map<WindowToken, Uuid> columnOf;
        for (const auto& column : columns)
            for (const auto& token : column.windows) columnOf.emplace(token, column.id);
        // Windows of no active column are left out: no tile uses them.
        std::unordered_map<Uuid, std::vector<const StripScrollWindow*>> byColumn;
        for (const auto& window : windows_)
            if (const auto found = columnOf.find(window.identity.token); found != columnOf.end())
                byColumn[found->second].push_back(&window);
        const auto categories = StripTypeOrdering::categories(arrangement_.columns(), windowTypes_);
        std::optional<Uuid> selectedColumn;
        if (const auto token = selectedToken())
            if (const auto found = columnOf.find(*token); found != columnOf.end()) selectedColumn = found->second;
        minimapOrigin_ = windows_.front().frameAtZeroOffset.x;
        for (const auto& window : windows_) minimapOrigin_ = std::min(minimapOrigin_, window.frameAtZeroOffset.x);

        minimapTiles_.clear();
        minimapEnd_ = 0;
        for (const auto& column : columns) {
            const auto group = byColumn.find(column.id);
            if (group == byColumn.end() || group->second.empty()) continue;
            const auto& members = group->second;
            const auto chosen = std::find_if(members.begin(), members.end(), [&](const StripScrollWindow* window) {
                return window->identity.token == column.selected;
            });
            const StripScrollWindow& representative = chosen != members.end() ? **chosen : *members.front();
            double width = 0;
            for (const auto* window : members) width = std::max(width, window->frameAtZeroOffset.width);
            const auto category = categories.find(column.id);
            const auto title = windowTitles_.find(representative.identity.token);
            StripMinimap::Tile tile{
                column.id,
                representative.identity.token,
                category != categories.end() ? category->second : std::string(StripTypeOrdering::applications),
                title != windowTitles_.end() ? title->second : std::string(),
                // The column's left edge is its first strip window's, whichever window represents it.
                members.front()->frameAtZeroOffset.x - minimapOrigin_,
                width,
                representative.identity.processID,
                selectedColumn == column.id,
                static_cast<int>(members.size()),
            };
            minimapEnd_ = std::max(minimapEnd_, tile.x + tile.width);
            minimapTiles_.push_back(std::move(tile));
        }
        minimapDirty_ = false;
    }
    if (!(minimapEnd_ > 0)) return;
    onMinimap(StripMinimap{context_->displayID, minimapTiles_, minimapEnd_,
                           scrollViewport(*context_).x + animator().position() - minimapOrigin_,
                           context_->viewport.width, groupsByType_});
}

void StripModeRuntime::publishFocus() {
    if (!onFocusFrame) return;
    std::optional<StripFocusFrame> frame;
    if (isRunning_ && membershipArmed_ && !workspaceSuspended_ && !exiting_ && context_ && selectionInRange()) {
        const auto& window = windows_[static_cast<std::size_t>(selectedIndex_)];
        if (const auto pinned = pinnedPlaced_.find(window.identity.token); pinned != pinnedPlaced_.end()) {
            frame = StripFocusFrame{context_->displayID, window.identity.windowID, pinned->second};
        } else {
            StripRect rect = window.frameAtZeroOffset;
            rect.x -= animator().position();
            NativePlacementContext scrolling = *context_;
            scrolling.viewport = scrollViewport(*context_);
            const auto projected = NativeScrollProjection::frame(rect, scrolling, false);
            const StripRect& viewport = context_->viewport;
            if (projected && projected->x >= viewport.x - focusFrameTolerance &&
                projected->maxX() <= viewport.maxX() + focusFrameTolerance)
                frame = StripFocusFrame{context_->displayID, window.identity.windowID, *projected};
        }
    }
    if (lastFocusFrame_ && *lastFocusFrame_ == frame) return;
    lastFocusFrame_ = frame;
    onFocusFrame(frame);
}

void StripModeRuntime::republishFocus() {
    lastFocusFrame_.reset();
    publishFocus();
}

}  // namespace zorlan
