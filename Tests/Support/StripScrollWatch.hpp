#pragma once

// Watching a strip scroll on the simulated Mac: which windows the strip reads and writes, and whether the windows in
// view stand where the scroll wants them on every frame. Shared by the strip runtime's tests and benchmarks.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ForwardingPlatform.hpp"
#include "Support/StripModeRuntimeTestAccess.hpp"
#include "ZorlanModeContracts/NativeScrollProjection.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"

namespace zorlan::testing {

// Per window number, while `counting` says so: full readings (one batch read each), position and size writes.
class CountingAccessibility final : public ForwardingAccessibility {
public:
    using ForwardingAccessibility::ForwardingAccessibility;

    struct Counts {
        int reads = 0;
        int readsUnmoved = 0;  // the window stood where it stood at its previous reading
        int writes = 0;
        int sizeWrites = 0;
        int redundantWrites = 0;  // the window stood where it stood before the write
    };

    // Watches these windows, once they exist, while `counting` says so.
    void watch(mac::SimulatedMac& sim, const std::vector<std::uint32_t>& numbers, std::function<bool()> counting) {
        sim_ = &sim;
        counting_ = std::move(counting);
        windowOf_.clear();
        for (const std::uint32_t number : numbers) windowOf_[sim.windowElement(number).object] = number;
    }
    const std::unordered_map<std::uint32_t, Counts>& counts() const { return counts_; }
    Counts total() const {
        Counts sum;
        for (const auto& [number, counts] : counts_) {
            sum.reads += counts.reads;
            sum.readsUnmoved += counts.readsUnmoved;
            sum.writes += counts.writes;
            sum.sizeWrites += counts.sizeWrites;
            sum.redundantWrites += counts.redundantWrites;
        }
        return sum;
    }
    void reset() { counts_.clear(); }

    mac::AXError copyMultipleAttributeValues(const mac::AXUIElement& element, std::span<const std::string> attributes,
                                             mac::Array* values) override {
        if (const auto number = watched(element)) {
            const mac::Rect now = sim_->window(*number).frame;
            Counts& counts = counts_[*number];
            ++counts.reads;
            const auto previous = lastRead_.find(*number);
            if (previous != lastRead_.end() && previous->second == now) ++counts.readsUnmoved;
            lastRead_[*number] = now;
        }
        return ForwardingAccessibility::copyMultipleAttributeValues(element, attributes, values);
    }
    mac::AXError setAttributeValue(const mac::AXUIElement& element, std::string_view attribute,
                                   const mac::Value& value) override {
        const bool geometry = attribute == "AXPosition" || attribute == "AXSize";
        const auto number = geometry ? watched(element) : std::nullopt;
        const mac::Rect before = number ? sim_->window(*number).frame : mac::Rect{};
        const mac::AXError error = ForwardingAccessibility::setAttributeValue(element, attribute, value);
        if (number) {
            Counts& counts = counts_[*number];
            ++counts.writes;
            if (attribute == "AXSize") ++counts.sizeWrites;
            if (sim_->window(*number).frame == before) ++counts.redundantWrites;
        }
        return error;
    }

private:
    std::optional<std::uint32_t> watched(const mac::AXUIElement& element) const {
        if (!sim_ || !counting_ || !counting_()) return std::nullopt;
        const auto found = windowOf_.find(element.object);
        if (found == windowOf_.end()) return std::nullopt;
        return found->second;
    }

    mac::SimulatedMac* sim_ = nullptr;
    std::function<bool()> counting_;
    std::unordered_map<std::uint64_t, std::uint32_t> windowOf_;
    std::unordered_map<std::uint32_t, mac::Rect> lastRead_;
    std::unordered_map<std::uint32_t, Counts> counts_;
};

// The simulated Mac with a CountingAccessibility in front of it.
using CountingMac = SimulatedMacWithAccessibility<CountingAccessibility>;

// Follows the frames of a running strip's scrolls through its minimap, which every frame publishes, and checks
// each window against the frame the scroll projects for it, those in view (the unclamped frame reaches into the
// viewport) apart from the others. Publications made while `commanding` is set belong to a command, not to a frame.
class StripScrollWatch {
public:
    int frames = 0;
    int targetChanges = 0;    // a window's projected frame differed from the previous frame's
    int worstLag = 0;         // most frames in a row a window in view stood away from its frame
    int lagWindowFrames = 0;  // (window, frame) pairs in which a window in view stood away from its frame
    int worstLagOutOfView = 0;  // the same as `worstLag` for a window out of view (held at an edge, or beyond)
    bool commanding = false;

    StripScrollWatch(StripModeRuntime& runtime, mac::SimulatedMac& sim) : runtime_(runtime), sim_(sim) {
        runtime.onMinimap = [this](const StripMinimap&) {
            if (!commanding) frame();
        };
        for (const auto& [number, projected] : projections()) lastTarget_[number] = projected;
    }

    // Runs `command` as a command, not as a frame.
    void command(const std::function<void()>& command) {
        commanding = true;
        command();
        commanding = false;
    }

private:
    std::unordered_map<std::uint32_t, StripRect> projections() const {
        std::unordered_map<std::uint32_t, StripRect> result;
        const auto& context = runtime_.placementContext();
        if (!context) return result;
        const double position = StripModeRuntimeTestAccess::animator(runtime_).position();
        for (const auto& window : StripModeRuntimeTestAccess::windows(runtime_)) {
            StripRect wanted = window.frameAtZeroOffset;
            wanted.x -= position;
            if (const auto projected = NativeScrollProjection::frame(wanted, *context, false))
                result[window.identity.windowID] = *projected;
        }
        return result;
    }

    void frame() {
        ++frames;
        const auto& context = runtime_.placementContext();
        if (!context) return;
        const StripRect& viewport = context->viewport;
        const double position = StripModeRuntimeTestAccess::animator(runtime_).position();
        const auto projected = projections();
        for (const auto& window : StripModeRuntimeTestAccess::windows(runtime_)) {
            const std::uint32_t number = window.identity.windowID;
            const auto target = projected.find(number);
            if (target == projected.end()) continue;
            const auto previous = lastTarget_.find(number);
            if (previous != lastTarget_.end() && previous->second != target->second) ++targetChanges;
            lastTarget_[number] = target->second;
            const double left = window.frameAtZeroOffset.x - position;
            const bool inView = left + window.frameAtZeroOffset.width > viewport.x && left < viewport.maxX();
            const mac::Rect& standing = sim_.window(number).frame;
            const StripRect& wanted = target->second;
            const bool there = standing.x == wanted.x && standing.y == wanted.y && standing.width == wanted.width &&
                               standing.height == wanted.height;
            // A window that comes into view or leaves it starts counting afresh.
            int& lagging = (inView ? lagging_ : laggingOutOfView_)[number];
            (inView ? laggingOutOfView_ : lagging_)[number] = 0;
            if (there) {
                lagging = 0;
                continue;
            }
            ++lagging;
            if (!inView) {
                worstLagOutOfView = std::max(worstLagOutOfView, lagging);
                continue;
            }
            ++lagWindowFrames;
            worstLag = std::max(worstLag, lagging);
        }
    }

    StripModeRuntime& runtime_;
    mac::SimulatedMac& sim_;
    std::unordered_map<std::uint32_t, int> lagging_;
    std::unordered_map<std::uint32_t, int> laggingOutOfView_;
    std::unordered_map<std::uint32_t, StripRect> lastTarget_;
};

}  // namespace zorlan::testing
