#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Zorlan/Controls/MenuModel.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanModeContracts/WorkspaceMode.hpp"
#include "ZorlanStripCore/StripWindowPolicy.hpp"
#include "ZorlanStripRuntime/StripRuntimeControls.hpp"

namespace zorlan {

class ModeCoordinator;

// The strip settings section of floating windows and application rules as plain values: which windows float and
// may rejoin the strip, the rules in force, and what every control shows and sends. Nothing is kept between
// publications; every change goes through the coordinator.
namespace StripRuleControls {

struct Facts {
    WorkspaceMode mode = WorkspaceMode::panel;  // everything is off unless the current desktop runs the strip
    StripRuntimeControls controls;
    StripWindowPolicy policy;
    bool rulesChangeable = false;  // the rules file is writable and usable

    static Facts of(const ModeCoordinator& coordinator);
};

// Where the controls send their changes: the coordinator (`of`, holding it weakly), or a recorder in tests.
struct Target {
    std::function<void()> floatSelected;
    std::function<void(const WindowToken&)> rejoin;
    std::function<void(const std::string& bundleIdentifier, StripAppDisposition)> setDisposition;

    static Target of(std::weak_ptr<ModeCoordinator> coordinator);
};

// An application the add menu offers: its identifier in the rules' lower-case form and its name.
struct Choice {
    std::string id;
    std::string name;

    friend bool operator==(const Choice&, const Choice&) = default;
};

struct FloatingCard {
    WindowToken token;
    std::string title;        // "<application> · окно N", N from 1
    std::string identifier;   // "strip-rejoin-" and the 0-based position
    std::string buttonTitle;  // "Вернуть в Ленту"
    bool enabled = false;
    std::function<void()> rejoin;
};

struct RuleCard {
    std::string bundleIdentifier;
    std::string name;
    std::string deleteLabel;  // "Удалить правило для <name>"
    std::string deleteSymbol;
    std::string pickerLabel;  // "Поведение <name>", the picker's accessibility label
    std::string identifier;   // "strip-app-rule-" and the bundle identifier
    StripAppDisposition disposition = StripAppDisposition::managed;
    std::vector<std::pair<std::string, StripAppDisposition>> options;
    bool enabled = false;
    std::function<void()> remove;  // sets the application to `managed`, which drops its rule
    std::function<void(StripAppDisposition)> choose;
};

struct Section {
    bool enabled = false;  // the current desktop runs the strip
    std::string floatingTitle;
    std::string floatingCaption;
    std::string floatTitle;  // the float button
    std::string floatIdentifier;
    bool floatEnabled = false;
    std::function<void()> floatSelected;
    std::vector<FloatingCard> floating;
    std::optional<std::string> noFloating;  // instead of the list when nothing floats
    std::string rulesTitle;
    std::string addTitle;
    std::string addSymbol;
    std::string addIdentifier;
    bool addEnabled = false;
    std::string rulesCaption;
    std::optional<std::string> warning;  // the rules file cannot be changed
    std::string warningSymbol;
    std::optional<std::string> noRules;  // no rule is in force
    std::vector<RuleCard> rules;
    std::optional<std::string> busy;  // the progress indicator's label while the strip is busy
};

// `applicationName` turns a bundle identifier into the name shown; the default is `applicationName` below.
Section build(const Facts& facts, const Target& target,
              const std::function<std::string(const std::string&)>& applicationName = {});

// "В Ленте", "Плавающие окна", "Исключить из Ленты".
std::string label(StripAppDisposition disposition);

// The name of the installed application with that identifier (its display name without any ".app"), or the
// identifier itself when none is installed.
std::string applicationName(const std::string& bundleIdentifier);

// The regular running applications other than this program, once per valid identifier whatever its letter case
// (the one listed later names it), in the order Finder sorts names.
std::vector<Choice> choices();

// Each choice sets its application to `excluded`; after a separator, "Выбрать приложение…" opens the chooser.
// Every entry is off when `enabled` is false.
MenuModel addMenu(const std::vector<Choice>& choices, const Target& target, bool enabled);

// The platform's open panel for one application bundle, free-standing, starting in "/Applications"; a chosen
// bundle's identifier, exactly as its information file states it, is set to `excluded`. A cancelled panel, an item
// that is no application bundle or a bundle without an identifier does nothing.
void chooseApplication(const Target& target);

// Whether `a` comes before `b` in the order Finder sorts names: letter case ignored, digits by their number.
bool finderOrder(std::string_view a, std::string_view b);

// Calls `changed` whenever one of the values the section reads is published again.
std::vector<Subscription> observe(const ModeCoordinator& coordinator, std::function<void()> changed);

}  // namespace StripRuleControls

}  // namespace zorlan
