#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Zorlan/Modes/StripRuleControls.hpp"
#include "ZorlanFoundation/Signal.hpp"

class QMenu;
class QVBoxLayout;

namespace zorlan {
class ModeCoordinator;
}

namespace zorlan::ui {

// The section of floating windows and application rules: the float button and a card per floating window, then the
// rules in force with the add menu, each rule a card with its disposition picker and delete button. It keeps
// nothing: every publication of the coordinator's mode, strip controls, rules or notice rebuilds it.
class StripRuleView final : public QWidget {
    Q_OBJECT

public:
    using ApplicationName = std::function<std::string(const std::string&)>;

    // Follows the coordinator; changes go to its float, rejoin and application-rule methods. `applicationName`
    // none: the installed application's name.
    explicit StripRuleView(std::shared_ptr<ModeCoordinator> coordinator, ApplicationName applicationName = {},
                           QWidget* parent = nullptr);
    // Shows what `present` is given; nothing until then.
    explicit StripRuleView(ApplicationName applicationName = {}, QWidget* parent = nullptr);

    void present(const StripRuleControls::Facts& facts, StripRuleControls::Target target);
    const StripRuleControls::Section& section() const { return section_; }
    // Builds the add menu afresh from the running applications and pops it up under its button; the menu while it
    // is open.
    QMenu* openAddMenu();
    QMenu* addMenu() const;

private:
    void rebuild();

    std::weak_ptr<ModeCoordinator> coordinator_;
    ApplicationName applicationName_;
    std::vector<Subscription> subscriptions_;
    StripRuleControls::Section section_;
    StripRuleControls::Target target_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* addButton_ = nullptr;
    QPointer<QMenu> menu_;
};

}  // namespace zorlan::ui
