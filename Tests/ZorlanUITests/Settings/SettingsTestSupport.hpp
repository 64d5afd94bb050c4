#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <string>

#include "Support/ViewTestKit.hpp"
#include "Zorlan/Account/AccountController.hpp"
#include "ZorlanCoreTests/AccountSessionFixtures.hpp"
#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"
#include "ZorlanUI/Settings/SettingsViewWidget.hpp"

namespace zorlan::ui::testing {

using zorlan::testing::settle;

// A mouse event as the window system hands it to `widget`, at `local` in its coordinates.
inline void settingsMouse(QWidget& widget, QEvent::Type type, QPointF local, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
    // Window coordinates are what the drags measure.
    QMouseEvent placed(type, local, widget.mapTo(widget.window(), local), widget.mapToGlobal(local), button, buttons,
                       Qt::NoModifier);
    QApplication::sendEvent(&widget, &placed);
}

// A panel instance (made, not started) whose settings windows are the real ones, over an account controller that
// reaches a scripted service.
class SettingsWorld : public PanelWorld {
public:
    std::shared_ptr<zorlan::testing::MemorySecretStore> secrets = std::make_shared<zorlan::testing::MemorySecretStore>();
    std::shared_ptr<zorlan::testing::ScriptedTransport> transport =
        std::make_shared<zorlan::testing::ScriptedTransport>();
    std::shared_ptr<AccountController> account;
    std::shared_ptr<WorkspaceController> instance;

    SettingsWorld() {
        sim.setOwnProcess(ownPID, "com.zorlan.app");
        AccountController::Dependencies dependencies;
        dependencies.configuration = AccountConfiguration{"https://account.example.test"};
        dependencies.store = secrets;
        dependencies.transport = transport;
        account = AccountController::create(std::move(dependencies));
        instance = makeWithRealSettings();
    }
    std::shared_ptr<WorkspaceController> makeWithRealSettings() {
        auto seams = environment();
        seams.makeSettingsWindow = QtSettingsWindow::factory(*account);
        return WorkspaceController::make(2, defaults, owner, true, collaborators(), std::move(seams));
    }
    // The instance's settings window, shown.
    QtSettingsWindow& window() {
        if (!instance->settingsWindow) instance->showSettings();
        settle();
        return dynamic_cast<QtSettingsWindow&>(*instance->settingsWindow);
    }
    SettingsViewWidget& view() { return window().content(); }
    // Lets the queued redraws and the executor's work run.
    void pump() {
        for (int i = 0; i < 3; ++i) {
            executor.runUntilIdle();
            settle();
        }
    }
};

}  // namespace zorlan::ui::testing
