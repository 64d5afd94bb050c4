#include "ZorlanApp/StandInState.hpp"

#include <QAction>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QMenu>
#include <QPixmap>

#include <nlohmann/json.hpp>

#include <system_error>

#include "MacPlatform/Simulated/SimulatedWorldSnapshot.hpp"
#include "StandInDesktop/DesktopItems.hpp"
#include "StandInDesktop/DesktopScene.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"

namespace zorlan {

namespace {

nlohmann::ordered_json point(QPoint global) {
    return nlohmann::ordered_json::array({global.x(), global.y()});
}

nlohmann::ordered_json frameArray(const mac::Rect& frame) {
    return nlohmann::ordered_json::array({frame.x, frame.y, frame.width, frame.height});
}

}  // namespace

OwnWindowShowings::OwnWindowShowings(mac::SimulatedMac& simulated) : simulated_(simulated) {
    look();
    changes_ = simulated_.observeChanges([this] { look(); });
}

void OwnWindowShowings::look() {
    std::set<std::uint32_t> shown;
    for (const mac::SimWorldWindow& window : simulated_.worldSnapshot().windows) {
        // As the state says "shown": ordered in and not fully transparent.
        if (!window.own || !window.ownVisible || window.ownAlpha <= 0) continue;
        shown.insert(window.number);
        if (shown_.contains(window.number)) continue;
        showings_.push_back({++count_, window.number, window.title, window.frame});
        if (showings_.size() > kept) showings_.pop_front();
    }
    shown_ = std::move(shown);
}

std::string standInState(standin::StandInDesktop& desktop, mac::SimulatedMac& simulated,
                         const OwnWindowShowings* showings) {
    const mac::SimWorldSnapshot world = simulated.worldSnapshot();
    QWidget& viewport = *desktop.view().viewport();
    nlohmann::ordered_json state;
    state["zoom"] = desktop.zoom();
    // Whose application is active: the menu band names it, and only its windows can be key.
    state["frontmostPID"] = world.frontmostPID;
    state["ownPID"] = world.ownPID;
    auto& displays = state["displays"] = nlohmann::ordered_json::array();
    for (const mac::SimDisplay& display : world.displays) {
        const QPoint centre = desktop.view().mapFromScene(standin::displayRect(world, display).center());
        displays.push_back({{"id", display.id},
                            {"spaces", display.spaces},
                            {"currentSpace", display.currentSpace},
                            {"centre", point(viewport.mapToGlobal(centre))},
                            {"inView", viewport.rect().contains(centre)}});
    }
    // Where the menu band's parts are, for a script that opens the program's menus.
    const standin::MenuBandItem& band = desktop.scene().menuBand();
    const auto bandPoint = [&](const QRectF& rect) {
        return rect.isEmpty() ? nlohmann::ordered_json()
                              : point(viewport.mapToGlobal(desktop.view().mapFromScene(rect.center())));
    };
    state["menuBand"] = {{"application", bandPoint(band.applicationRect())},
                         {"statusItem", bandPoint(band.statusItemRect())}};
    // The pop-up menus open now, where they are and where their items are, so a script chooses an item by its title
    // once the menu is there, whatever the time it took to open. A menu opened over the picture is drawn in it,
    // through its proxy.
    auto& menus = state["menus"] = nlohmann::ordered_json::array();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(widget);
        if (!menu || !menu->isVisible()) continue;
        const QGraphicsProxyWidget* proxy = menu->graphicsProxyWidget();
        const auto global = [&](QPoint inMenu) {
            if (!proxy) return menu->mapToGlobal(inMenu);
            return viewport.mapToGlobal(desktop.view().mapFromScene(proxy->mapToScene(QPointF(inMenu))));
        };
        const QPoint topLeft = global(QPoint(0, 0));
        const QPoint size = global(QPoint(menu->width(), menu->height())) - topLeft;
        auto& items = menus.emplace_back(nlohmann::ordered_json{
            {"frame", {topLeft.x(), topLeft.y(), size.x(), size.y()}},
            {"items", nlohmann::ordered_json::array()}})["items"];
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible()) continue;
            items.push_back({{"title", action->text().remove(QLatin1Char('&')).toStdString()},
                             {"enabled", action->isEnabled()},
                             {"submenu", action->menu() != nullptr},
                             {"at", point(global(menu->actionGeometry(action).center()))}});
        }
    }
    auto& windows = state["windows"] = nlohmann::ordered_json::array();
    for (const mac::SimWorldWindow& window : world.windows) {
        nlohmann::ordered_json entry{
            {"number", window.number},
            {"title", window.title},
            {"frame", frameArray(window.frame)},
            {"spaces", window.spaces},
            {"minimized", window.minimized},
            {"own", window.own},
        };
        // The program's own windows: whether they are ordered in, which one is key, and where their named controls
        // are.
        if (window.own) {
            entry["shown"] = window.ownVisible && window.ownAlpha > 0;
            entry["key"] = window.ownKey;
            auto& controls = entry["controls"] = nlohmann::ordered_json::object();
            for (const auto& [name, at] : desktop.namedControlPoints(window.number))
                if (viewport.rect().contains(at)) controls[name.toStdString()] = point(viewport.mapToGlobal(at));
        }
        const auto titleBar = desktop.titleBarPoint(window.number);
        entry["titleBar"] = titleBar && viewport.rect().contains(*titleBar) ? point(viewport.mapToGlobal(*titleBar))
                                                                             : nlohmann::ordered_json();
        windows.push_back(std::move(entry));
    }
    auto& shown = state["ownWindowsShown"] = nlohmann::ordered_json::array();
    if (showings)
        for (const OwnWindowShowings::Showing& showing : showings->showings())
            shown.push_back({{"order", showing.order},
                             {"number", showing.number},
                             {"title", showing.title},
                             {"frame", frameArray(showing.frame)}});
    return state.dump(2) + "\n";
}

bool writeStandInState(standin::StandInDesktop& desktop, mac::SimulatedMac& simulated,
                       const std::filesystem::path& folder, const OwnWindowShowings* showings) {
    // A reader never sees half a picture: it is written beside and renamed over the last one, and before the
    // state, so a reader waiting for state.json finds the picture that goes with it.
    const std::filesystem::path picture = folder / "state.png";
    const std::filesystem::path partial = folder / "state.png.partial";
    if (!desktop.grab().toImage().save(QString::fromStdString(partial.string()), "PNG")) return false;
    std::error_code error;
    std::filesystem::rename(partial, picture, error);
    if (error) return false;
    return writeFileAtomically(folder / "state.json", standInState(desktop, simulated, showings)).has_value();
}

}  // namespace zorlan
