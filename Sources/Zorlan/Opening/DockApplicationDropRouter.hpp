#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "MacPlatform/AccessibilityTypes.hpp"
#include "MacPlatform/Geometry.hpp"
#include "MacPlatform/InputMonitors.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// Takes applications dragged out of the Dock: it watches the left mouse button everywhere while a panel is attached,
// asks the Dock through Accessibility which item a press near a screen's bottom, left or right edge hit, and when
// such an item is dragged more than 8 points and released over a panel that may change its folders, hands the
// application to that panel's drop 0.2 s later — into the folder whose tab is under the pointer, "Все" for its tab,
// else the folder the panel shows. A drop the panel took through its own drag and drop first cancels the hand-off.
// One per process (`shared`); tests make their own. Main thread only; nothing is logged or shown.
class DockApplicationDropRouter final : public DockDropRouting,
                                        public std::enable_shared_from_this<DockApplicationDropRouter> {
public:
    static constexpr double edgeReach = 300;         // how far from an edge a press may be the Dock's
    static constexpr double dragDistance = 8;        // more than this makes a press a drag
    static constexpr int itemSearchElements = 6;     // the hit element and its ancestors examined
    static constexpr int tabSearchDepth = 21;        // levels below the panel window searched for a tab
    static constexpr double handOffDelay = 0.2;      // seconds on the continuous clock
    static constexpr float messagingTimeout = 0.1f;  // every Accessibility call to the Dock and to the program

    static std::shared_ptr<DockApplicationDropRouter> shared();
    static std::shared_ptr<DockApplicationDropRouter> make();
    ~DockApplicationDropRouter() override;
    DockApplicationDropRouter(const DockApplicationDropRouter&) = delete;
    DockApplicationDropRouter& operator=(const DockApplicationDropRouter&) = delete;

    // Registers the panel (again: its entry is replaced) and installs the monitors when none are.
    void attach(const std::shared_ptr<WorkspaceController>& instance) override;
    // Unregisters the panel and forgets panels that went; the monitors go with the last live one.
    void detach(const WorkspaceController& instance) override;
    // A panel took a drop itself: the gesture and any hand-off waiting are forgotten.
    void dropAccepted() override;

    // A Dock item's "AXURL" given as text: the file URL of an application bundle (".app" in any letter case), else
    // none.
    static std::optional<FileUrl> applicationURL(std::string_view text);

    // For tests.
    bool isMonitoring() const { return globalMonitor_ != 0 || localMonitor_ != 0; }
    bool hasCandidate() const { return candidate_.has_value(); }
    bool isDragging() const { return candidate_ && candidate_->dragged; }
    bool hasPendingHandOff() const { return pending_.has_value(); }

private:
    struct Candidate {
        FileUrl url;
        mac::Point origin;  // window-server coordinates
        bool dragged = false;
    };
    // A folder tab (its folder) or the "Все" tab (none).
    using Tab = std::optional<Uuid>;

    DockApplicationDropRouter() = default;
    // `point` in window-server coordinates.
    void handle(mac::InputEventType type, mac::Point point);
    void press(mac::Point point);
    void release(mac::Point point);
    std::optional<Uuid> targetSet(mac::Point point, WorkspaceController& controller) const;
    std::optional<Tab> find(const mac::AXUIElement& element, int depth, mac::Point point,
                            const WorkspaceController& controller) const;
    void removeMonitors();
    static Task<void> handOff(std::weak_ptr<DockApplicationDropRouter> weakRouter,
                              std::weak_ptr<WorkspaceController> weakController, Uuid token, FileUrl url,
                              std::uint32_t windowNumber, mac::Rect frame, std::optional<Uuid> folder);

    // In the order attached; an entry's key is the controller's identity, which is never dereferenced.
    std::vector<std::pair<const WorkspaceController*, std::weak_ptr<WorkspaceController>>> panels_;
    mac::InputMonitorToken globalMonitor_ = 0;
    mac::InputMonitorToken localMonitor_ = 0;
    std::optional<Candidate> candidate_;
    std::optional<Uuid> pending_;
};

}  // namespace zorlan
