#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include <memory>
#include <vector>

#include "Support/ViewTestKit.hpp"
#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"
#include "ZorlanUI/Kit/PanelWindow.hpp"
#include "ZorlanUI/Sidebar/CardListView.hpp"
#include "ZorlanUI/Sidebar/SidebarHostingView.hpp"
#include "ZorlanUI/Sidebar/SidebarView.hpp"

namespace zorlan::ui::testing {

// The panel world with two more displays, 2000 × 700 (display 3, desktop 301) and 1200 × 700 (display 4, desktop
// 401), so a panel at the smallest width is 300 or 180 points wide and 700 tall; its instances get the program's real
// panel window with the side panel as content. Their passes are the test's own: no timer, no change announcements,
// and Accessibility counts as trusted, so the test decides which cards the panel shows.
class SidebarWorld : public PanelWorld {
public:
    std::shared_ptr<WorkspaceController> instance;
    std::vector<std::shared_ptr<PanelWindow>> windows;

    SidebarWorld() {
        sim.addDisplay(3, {3360, 0, 2000, 700}).addSpace(301);
        sim.addDisplay(4, {5360, 0, 1200, 700}).addSpace(401);
    }
    ~SidebarWorld() override {
        if (instance) instance->stop();
        instance.reset();
        windows.clear();
        zorlan::testing::settle();
    }

    WorkspaceEnvironment sidebarEnvironment() {
        auto seams = environment();
        seams.makePanel = [this]() -> std::shared_ptr<WorkspacePanel> {
            windows.push_back(std::make_shared<PanelWindow>());
            return windows.back();
        };
        seams.installContent = [](WorkspaceController& controller, WorkspacePanel& panel) {
            installSidebarContent(controller, panel);
        };
        return seams;
    }

    // Starts the instance on display `display` (0-based) and takes its passes over.
    void startOn(std::size_t display) {
        instance = WorkspaceController::make(2, defaults, owner, true, collaborators(), sidebarEnvironment());
        instance->start(screen(display), std::nullopt);
        executor.runUntilIdle();
        takeOverPasses(*instance);
        instance->accessibilityAllowed = true;
        pump();
    }

    PanelWindow& window() { return *windows.back(); }
    QWidget& qtWindow() { return *window().qtWindow(); }
    SidebarView& sidebar() { return *qtWindow().findChild<SidebarView*>(); }
    CardListView& list() { return *sidebar().cardListView(); }

    // Lets Qt's events and the program's posted work run, twice over.
    void pump() {
        for (int i = 0; i < 2; ++i) {
            zorlan::testing::settle();
            executor.runUntilIdle();
        }
        zorlan::testing::settle();
    }
};

inline OfficeDocument sidebarCard(std::uint64_t id, OfficeKind kind, std::string title) {
    OfficeDocument card;
    card.id = id;
    card.windowID = static_cast<std::uint32_t>(100 + id);
    card.kind = kind;
    card.title = std::move(title);
    return card;
}

// A mouse event of the left button delivered straight to `widget` at `at` (its coordinates).
inline void sendMouse(QWidget& widget, QEvent::Type type, QPointF at) {
    const QPointF global = widget.mapToGlobal(at);
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

}  // namespace zorlan::ui::testing
