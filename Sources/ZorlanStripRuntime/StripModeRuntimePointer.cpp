// The left mouse button going up: a strip window dragged by its title bar is dropped among the columns.
#include <algorithm>
#include <cmath>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanModeContracts/NativeScrollProjection.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntime/StripRuntimeOrdering.hpp"

namespace zorlan {

std::optional<StripRect> StripModeRuntime::expectedFrame(const StripScrollWindow& window,
                                                         const NativePlacementContext& context) {
    // A pinned window stands in its band, not where the scroll would put it.
    if (const auto pinned = pinnedPlaced_.find(window.identity.token); pinned != pinnedPlaced_.end())
        return pinned->second;
    StripRect wanted = window.frameAtZeroOffset;
    wanted.x -= animator().position();
    NativePlacementContext scrolling = context;
    scrolling.viewport = scrollViewport(context);
    return NativeScrollProjection::frame(wanted, scrolling, false);
}

void StripModeRuntime::pointerReleased(double x, double y) {
    // The membership pass the pressed button held back runs whatever the release turns out to be.
    struct ReleaseDeferred {
        StripModeRuntime& runtime;
        ~ReleaseDeferred() {
            if (!runtime.pointerDeferred_) return;
            runtime.pointerDeferred_ = false;
            runtime.scheduleReconciliation();
        }
    } const releaseDeferred{*this};

    if (!arrangementAvailable() || animator().isRunning() || windows_.empty() || !context_) return;
    const NativePlacementContext context = *context_;
    const StripRect viewport = scrollViewport(context);

    // The first window, in strip order, that the user moved away from where the strip put it.
    std::optional<WindowToken> dragged;
    for (const auto& window : windows_) {
        const auto expected = expectedFrame(window, context);
        if (!expected || !(expected->maxX() > viewport.x && expected->x < viewport.maxX())) continue;
        const auto read = backend_->inspect(window.identity);
        if (!read || !(read->identity == window.identity) || !read->geometryIsCurrent) continue;
        if (std::abs(read->frame.x - expected->x) > dragThreshold ||
            std::abs(read->frame.y - expected->y) > dragThreshold) {
            dragged = window.identity.token;
            break;
        }
    }
    if (!dragged) return;

    // Whatever happens next, the window is written again: the pump must not trust its last frame.
    catalog().requestInspection(*dragged);
    pump().invalidate(*dragged);

    const auto columns = arrangement_.activeColumns();
    const auto inColumn = [](const StripArrangementColumn& column, const WindowToken& token) {
        return std::find(column.windows.begin(), column.windows.end(), token) != column.windows.end();
    };
    const auto sourceAt = std::find_if(columns.begin(), columns.end(), [&](const StripArrangementColumn& column) {
        return inColumn(column, *dragged);
    });
    if (sourceAt == columns.end()) {
        navigate(0);
        return;
    }
    const auto source = static_cast<std::int64_t>(sourceAt - columns.begin());

    // Only a column's selected window is a drop target: in a stacked column the others are not where it is.
    std::optional<std::int64_t> target;
    StripRect targetFrame;
    for (std::size_t index = 0; index < columns.size(); ++index) {
        if (static_cast<std::int64_t>(index) == source) continue;
        const auto selected = StripRuntimeOrdering::indexOf(windows_, columns[index].selected);
        if (!selected) continue;
        const auto frame = expectedFrame(windows_[*selected], context);
        if (!frame || x < frame->x || x > frame->maxX() || y < frame->y || y > frame->maxY()) continue;
        target = static_cast<std::int64_t>(index);
        targetFrame = *frame;
        break;
    }
    if (!target) {
        navigate(0);
        if (onStatus) onStatus(L("Окно возвращено на своё место в ленте."));
        return;
    }

    const bool after = x > targetFrame.x + targetFrame.width * 0.5;
    const std::int64_t offset = (after ? *target : *target - 1) - source + (source >= *target ? 1 : 0);
    if (offset == 0) {
        navigate(0);  // dropped beside itself
        return;
    }
    editArrangement(StripArrangementAction::moveColumn(*dragged, offset), std::nullopt);
}

}  // namespace zorlan
