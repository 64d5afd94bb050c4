/*
 * Wraps a SidebarView in a widget without margins and puts that into a panel window's content
 * area, adding a layout there when it has none.
 */
#include "ZorlanUI/Sidebar/SidebarHostingView.hpp"

#include <QVBoxLayout>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanUI/Kit/PanelWindow.hpp"
#include "ZorlanUI/Sidebar/SavedSetEditorView.hpp"
#include "ZorlanUI/Sidebar/SidebarView.hpp"

namespace zorlan::ui {

SidebarHostingView::SidebarHostingView(SidebarView* rootView, QWidget* parent) : QWidget(parent), root_(rootView) {
    setObjectName(QStringLiteral("sidebar-hosting"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    root_->setParent(this);
    layout->addWidget(root_);
}

SidebarHostingView* installSidebarContent(WorkspaceController& controller, WorkspacePanel& panel) {
    auto* window = dynamic_cast<PanelWindow*>(&panel);
    // A panel of another class fails the cast, and null tells the caller that nothing was
    // installed.
    if (!window) return nullptr;
    QWidget& content = window->contentArea();
    // A panel window gets its content once; a second call leaves the first in place.
    if (auto* existing = content.findChild<SidebarHostingView*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    const auto shared = controller.shared_from_this();
    // The SidebarView starts without a parent; the hosting view's constructor adopts it, and the
    // content area owns the hosting view.
    auto* hosting = new SidebarHostingView(new SidebarView(shared, std::nullopt), &content);
    auto* layout = content.layout();
    if (!layout) {
        layout = new QVBoxLayout(&content);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(hosting);
    // Reached on the first installation only, since the early return above skips it.
    SavedSetEditorHost::install(shared);
    return hosting;
}

}  // namespace zorlan::ui
