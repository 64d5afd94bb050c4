/*
 * Feeds scroll-wheel events over the card list to a ScrollSearchRouter, along with facts about the
 * list and the system. Each event goes through scrollEventTarget first; one that fails it resets
 * the folder gesture. The router's preview factory reads area_, so receive stores the area before
 * routing.
 */
#include "ZorlanUI/Sidebar/ScrollSearchObserver.hpp"

#include <QScrollArea>
#include <QScrollBar>

#include "MacPlatform/Pointer.hpp"
#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"
#include "ZorlanUI/Kit/ApplicationActivity.hpp"
#include "ZorlanUI/Sidebar/FolderSwipePreview.hpp"
#include "ZorlanUI/Sidebar/SidebarView.hpp"

namespace zorlan::ui {

ScrollSearchObserver::ScrollSearchObserver(SidebarView& sidebar, QWidget* parent)
    : ScrollWheelWatcher(parent), sidebar_(sidebar) {
    setObjectName(QStringLiteral("scroll-search-observer"));
    router_ = std::make_unique<ScrollSearchRouter>([this]() -> std::shared_ptr<FolderSwipePreviewing> {
        if (!area_) return nullptr;
        return FolderSwipePresentation::make(*area_, sidebar_, sidebar_.controller());
    });
    router_->controller = sidebar.controller();
    resignActive_ = observeResignActive([this] { router_->resetFolderGesture(); });
}

ScrollSearchObserver::~ScrollSearchObserver() {
    // The subscription goes first because its callback uses router_ unchecked. Monitoring stops
    // while the router still exists and this class's override can still be reached, so the router
    // gets its reset.
    resignActive_.reset();
    stopMonitoring();
    router_.reset();
}

std::optional<mac::InputEvent> ScrollSearchObserver::receive(const mac::InputEvent& event) {
    QScrollArea* area = scrollEventTarget(*this, event);
    if (!area) {
        router_->resetFolderGesture();
        return event;
    }
    area_ = area;
    router_->controller = sidebar_.controller();
    const QScrollBar* bar = area->verticalScrollBar();
    // Content no taller than the viewport counts as at the top. Otherwise one step of slack is
    // allowed: with a minimum of 0, a value of 1 is at the top and 2 is not.
    const bool atTop =
        area->viewport()->height() >= area->widget()->height() || bar->value() <= bar->minimum() + 1;
    const ScrollSearchFacts facts{
        .atTop = atTop,
        .mouseButtonDown = mac::System::current().pointer().pressedMouseButtons() != 0,
        .reduceMotion = mac::System::current().workspace().accessibilityDisplayShouldReduceMotion(),
    };
    // True from the router passes the event on; false swallows it.
    if (router_->receive(event, facts)) return event;
    return std::nullopt;
}

void ScrollSearchObserver::monitoringStopped() {
    if (router_) router_->reset();
}

}  // namespace zorlan::ui
