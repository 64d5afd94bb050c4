#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Modes/MinimapGeometry.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripRuntime/StripMinimap.hpp"

namespace zorlan {

// One scroll event over the minimap as the platform reports it.
struct MinimapScroll {
    bool precise = false;  // a trackpad's point deltas; a wheel's lines otherwise
    double deltaX = 0;
    double deltaY = 0;
    std::uint32_t phase = 0;          // NSEventPhase bits
    std::uint32_t momentumPhase = 0;  // NSEventPhase bits
};

// Everything the minimap view decides: its model, the drag in progress, and what clicks, drags, scrolls and hovering
// mean. The widget hands in pointer positions in its own (flipped) coordinates and draws what this holds; the
// callbacks change nothing here. The wheel's end message runs on the main executor's clock. Main thread only.
class MinimapInteraction {
public:
    struct Drag {
        int source = 0;
        double start = 0;
        double current = 0;
        bool moved = false;  // the pointer went more than 4 points from where it was pressed (it stays set)

        friend bool operator==(const Drag&, const Drag&) = default;
    };

    static constexpr double clickSlop = 4;
    static constexpr double wheelStep = 40;
    static constexpr double wheelEndDelay = 0.25;

    MinimapInteraction() = default;
    ~MinimapInteraction();
    MinimapInteraction(const MinimapInteraction&) = delete;
    MinimapInteraction& operator=(const MinimapInteraction&) = delete;

    std::function<void(const WindowToken& token)> onSelect;
    std::function<void(const Uuid& source, const Uuid& target, const std::vector<Uuid>& expected, bool grouped)> onMove;
    std::function<void()> onDragChanged;  // a drag began or ended
    std::function<void()> onPanelMode;
    std::function<void()> onSettings;
    std::function<void(double points, bool ended, bool tracking)> onScroll;
    std::function<void(bool inside)> onHover;
    // The picture changed: the view redraws.
    std::function<void()> onNeedsDisplay;

    const std::optional<StripMinimap>& model() const { return model_; }
    // A drag under way survives a new model only when its columns and groups stay as they were.
    void setModel(std::optional<StripMinimap> model);
    const std::optional<Drag>& drag() const { return drag_; }
    // The tiles that move with the drag (none without a drag).
    std::vector<int> movingIndices() const;

    void setBounds(Rect bounds) { bounds_ = bounds; }
    MinimapGeometry geometry() const { return MinimapGeometry(bounds_, model_ ? &*model_ : nullptr); }

    void mouseDown(Point at);
    void mouseDragged(Point at);
    void mouseUp(Point at);
    void scrollWheel(const MinimapScroll& scroll);
    void hover(bool inside);
    // Ends any drag without selecting or moving anything (the panel goes), telling onDragChanged.
    void cancelDrag();
    // The tooltip over `at`: the title of the tile under it, empty beside the track.
    std::string tooltip(Point at) const;

private:
    void needsDisplay();
    void endDrag();
    void cancelWheelEnd();

    std::optional<StripMinimap> model_;
    std::optional<Drag> drag_;
    Rect bounds_;
    std::optional<TimerId> wheelEnd_;
};

}  // namespace zorlan
