/*
 * Builds the settings section for floating windows and application rules as plain values with
 * callbacks, and supplies the menu and chooser that add rules. Facts::of copies the coordinator's
 * state, build turns that copy into titles, cards and enabled flags, and the callbacks send
 * changes through Target back to the coordinator. observe reports when that state is published
 * again, so the caller can take new facts and build anew. The section itself is never edited in
 * place, so what is shown follows the coordinator.
 */
#include "Zorlan/Modes/StripRuleControls.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "MacPlatform/FileChooser.hpp"
#include "MacPlatform/LaunchServices.hpp"
#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"
#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "ZorlanCore/SavedFileReference.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan::StripRuleControls {

namespace {

constexpr StripAppDisposition ruleDispositions[] = {StripAppDisposition::managed, StripAppDisposition::floating,
                                                    StripAppDisposition::excluded};

// Only ASCII digits count, so every byte of a multi-byte UTF-8 character falls in a text run and a
// character is never split.
bool ruleNameDigit(char c) { return c >= '0' && c <= '9'; }

// The run of digits or of other characters starting at `at`.
std::string_view ruleNameChunk(std::string_view text, std::size_t at) {
    // Needs at < text.size(). The result then holds at least one character, which is what lets the
    // loop in finderOrder advance. "Foo 12b" splits into "Foo ", "12" and "b".
    const bool digits = ruleNameDigit(text[at]);
    std::size_t end = at;
    while (end < text.size() && ruleNameDigit(text[end]) == digits) ++end;
    return text.substr(at, end - at);
}

}  // namespace

Facts Facts::of(const ModeCoordinator& coordinator) {
    const StripRulePreferences& store = coordinator.rulePreferences();
    return Facts{
        .mode = *coordinator.mode,
        .controls = *coordinator.stripControls,
        .policy = *coordinator.windowPolicy,
        .rulesChangeable = store.writable() && store.isUsable(),
    };
}

// Each callback locks the coordinator anew when it is called, so controls that outlive the
// coordinator do nothing and do not keep it alive.
Target Target::of(std::weak_ptr<ModeCoordinator> coordinator) {
    return Target{
        .floatSelected =
            [coordinator] {
                if (const auto live = coordinator.lock()) live->floatSelectedWindow();
            },
        .rejoin =
            [coordinator](const WindowToken& token) {
                if (const auto live = coordinator.lock()) live->rejoinFloatingWindow(token);
            },
        .setDisposition =
            [coordinator](const std::string& bundleIdentifier, StripAppDisposition disposition) {
                if (const auto live = coordinator.lock()) live->setAppDisposition(bundleIdentifier, disposition);
            },
    };
}

std::string label(StripAppDisposition disposition) {
    switch (disposition) {
        case StripAppDisposition::managed:
            return L("В Ленте");
        case StripAppDisposition::floating:
            return L("Плавающие окна");
        case StripAppDisposition::excluded:
            return L("Исключить из Ленты");
    }
    // Reached only by a value outside the cases above.
    return {};
}

std::string applicationName(const std::string& bundleIdentifier) {
    auto& launchServices = mac::System::current().launchServices();
    const std::optional<std::string> path = launchServices.applicationWithBundleIdentifier(bundleIdentifier);
    if (!path) return bundleIdentifier;
    std::string name = launchServices.displayName(*path);
    // Every ".app", not only a trailing one: "Foo.app Helper.app" is "Foo Helper".
    for (std::size_t at = name.find(".app"); at != std::string::npos; at = name.find(".app", at)) name.erase(at, 4);
    return name;
}

// Walks both names run by run and lets the first unequal pair decide. "Window 9" precedes "Window
// 10": the text runs match, then one significant digit is fewer than two.
bool finderOrder(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const std::string_view left = ruleNameChunk(a, i);
        const std::string_view right = ruleNameChunk(b, j);
        i += left.size();
        j += right.size();
        if (ruleNameDigit(left.front()) && ruleNameDigit(right.front())) {
            // Numbers by value: fewer significant digits is smaller, then digit by digit.
            const std::string_view l = left.substr(std::min(left.find_first_not_of('0'), left.size()));
            // A run of zeros alone gives npos, which is clamped to the run's size; it becomes
            // empty and so sorts before any other number.
            const std::string_view r = right.substr(std::min(right.find_first_not_of('0'), right.size()));
            // Comparing lengths and then text avoids converting to an integer, so a digit run of
            // any length cannot overflow.
            if (l.size() != r.size()) return l.size() < r.size();
            if (l != r) return l < r;
            continue;
        }
        // Also reached when a digit run meets a text run; the two are then compared as text.
        const int order = compareCaseInsensitive(left, right);
        if (order != 0) return order < 0;
    }
    // At least one name is used up here, so the one with nothing left comes first: "App" precedes
    // "App 2". "App 07" and "App 7" both have nothing left and count as equal.
    return a.size() - i < b.size() - j;
}

std::vector<Choice> choices() {
    auto& workspace = mac::System::current().workspace();
    const std::string own = workspace.ownBundleIdentifier();
    // Keyed by the normalised identifier, which merges several running copies of an application
    // and gives the list a fixed order before sorting.
    std::map<std::string, std::string> named;
    for (const mac::RunningApplicationRef& application : workspace.runningApplications()) {
        if (!application || application->isTerminated() ||
            application->activationPolicy() != mac::ActivationPolicy::regular)
            continue;
        const std::optional<std::string> bundle = application->bundleIdentifier();
        if (!bundle || *bundle == own) continue;
        const std::optional<std::string> id = StripWindowPolicy::identifier(*bundle);
        if (!id) continue;
        const std::optional<std::string> name = application->localizedName();
        // Assignment overwrites an earlier entry, and an application without a usable name is
        // listed by its identifier.
        named[*id] = name && !name->empty() ? *name : *id;
    }
    std::vector<Choice> list;
    list.reserve(named.size());
    for (auto& [id, name] : named) list.push_back(Choice{id, std::move(name)});
    // The stable sort keeps applications with equal names in identifier order, so the menu does
    // not depend on the order in which they were launched.
    std::ranges::stable_sort(list, [](const Choice& a, const Choice& b) { return finderOrder(a.name, b.name); });
    return list;
}

// The actions capture copies of the callbacks and identifiers, so the menu may outlive both
// arguments. With no choices it still holds the separator and the chooser entry.
MenuModel addMenu(const std::vector<Choice>& choices, const Target& target, bool enabled) {
    MenuModel menu;
    menu.items.reserve(choices.size() + 2);
    for (const Choice& choice : choices)
        menu.items.push_back(MenuItem{
            .title = choice.name,
            .enabled = enabled,
            .action = [set = target.setDisposition, id = choice.id] {
                if (set) set(id, StripAppDisposition::excluded);
            },
        });
    menu.items.push_back(MenuItem::separatorItem());
    menu.items.push_back(MenuItem{
        .title = L("Выбрать приложение…"),
        .enabled = enabled,
        .action = [target] { chooseApplication(target); },
    });
    return menu;
}

void chooseApplication(const Target& target) {
    auto request = mac::FileChooserRequest::chooseApplication(false);
    request.directory = "/Applications";
    request.prompt = L("Добавить");
    request.sheetWindow = 0;
    // The callback is copied into the handler because target is a reference that may be gone by
    // the time the panel answers.
    mac::System::current().fileChooser().present(request, [set = target.setDisposition](mac::FileChooserAnswer answer) {
        if (!answer.confirmed || answer.paths.empty() || !set) return;
        // Only a real application bundle's information file, read within its size and depth limits, names it.
        std::optional<std::string> identifier = SavedFileReference::applicationBundleIdentifier(answer.paths.front());
        if (!identifier) return;
        auto apply = [set, identifier = std::move(*identifier)] { set(identifier, StripAppDisposition::excluded); };
        // With a current main executor the change is posted to it instead of running inside the
        // panel's handler; without one it is applied at once.
        if (MainExecutor::hasCurrent())
            MainExecutor::current().post(std::move(apply));
        else
            apply();
    });
}

// Three nested conditions drive the enabled flags: strip, then idle, then changeable. While the
// strip is busy the section stays enabled, but its float, rejoin and rule controls are all off;
// with an unusable rules file only the rule controls are.
Section build(const Facts& facts, const Target& target,
              const std::function<std::string(const std::string&)>& applicationName) {
    const StripRuntimeControls& controls = facts.controls;
    const bool strip = facts.mode == WorkspaceMode::strip;
    const bool idle = strip && !controls.isBusy;
    const bool changeable = idle && facts.rulesChangeable;

    Section section;
    section.enabled = strip;
    section.floatingTitle = L("Плавающие окна");
    section.floatingCaption = L("Плавающие окна остаются свободными и не двигаются при прокрутке Ленты.");
    section.floatTitle = L("Сделать выбранное окно плавающим");
    section.floatIdentifier = "strip-float-selected";
    section.floatEnabled = idle && controls.selection.has_value();
    // The wrapper keeps the section's callback callable even when the target left its own empty.
    // The card callbacks below do the same.
    section.floatSelected = [floatSelected = target.floatSelected] {
        if (floatSelected) floatSelected();
    };
    if (controls.floatingWindows.empty()) section.noFloating = L("Плавающих окон на этом экране пока нет.");
    section.floating.reserve(controls.floatingWindows.size());
    for (std::size_t p = 0; p < controls.floatingWindows.size(); ++p) {
        const StripFloatingWindow& window = controls.floatingWindows[p];
        // The number and identifier follow the position, so they shift when an earlier window
        // leaves the list: the second card, "strip-rejoin-1", becomes "strip-rejoin-0". The action
        // therefore captures the token.
        section.floating.push_back(FloatingCard{
            .token = window.token,
            .title = L("%1$@ · окно %2$@", window.applicationName, std::to_string(p + 1)),
            .identifier = "strip-rejoin-" + std::to_string(p),
            .buttonTitle = L("Вернуть в Ленту"),
            .enabled = idle && window.canRejoin,
            .rejoin = [rejoin = target.rejoin, token = window.token] {
                if (rejoin) rejoin(token);
            },
        });
    }

    section.rulesTitle = L("Правила приложений");
    section.addTitle = L("Добавить");
    section.addSymbol = "plus";
    section.addIdentifier = "strip-add-app-rule";
    section.addEnabled = changeable;
    section.rulesCaption = L("«Исключить» оставляет приложение вне Ленты. «Плавающие окна» открывает его окна свободно; "
                             "отдельное окно можно вернуть в ряд. Правила сохраняются только для режима Ленты.");
    section.warningSymbol = "exclamationmark.triangle";
    // Depends on the rules file alone, so the warning also appears when the desktop is not running
    // the strip.
    if (!facts.rulesChangeable)
        section.warning = L("Файл правил недоступен или имеет неподдерживаемый формат. Он сохранён без изменений; "
                            "размещение не начинается при повреждённом файле.");
    const auto& rules = facts.policy.rules();
    if (rules.empty())
        section.noRules =
            L("Все обычные приложения включаются в Ленту. Добавьте исключения или выберите плавающий режим.");
    std::vector<std::pair<std::string, StripAppDisposition>> options;
    for (StripAppDisposition disposition : ruleDispositions) options.emplace_back(label(disposition), disposition);
    section.rules.reserve(rules.size());
    for (const StripApplicationRule& rule : rules) {
        const std::string& bundle = rule.bundleIdentifier;
        // The parameter hides the function of the same name, hence the qualified call for the
        // default.
        std::string name = applicationName ? applicationName(bundle) : StripRuleControls::applicationName(bundle);
        section.rules.push_back(RuleCard{
            .bundleIdentifier = bundle,
            .name = name,
            .deleteLabel = L("Удалить правило для %1$@", name),
            .deleteSymbol = "trash",
            .pickerLabel = L("Поведение %1$@", name),
            .identifier = "strip-app-rule-" + bundle,
            .disposition = rule.disposition,
            .options = options,
            .enabled = changeable,
            .remove = [set = target.setDisposition, bundle] {
                if (set) set(bundle, StripAppDisposition::managed);
            },
            .choose = [set = target.setDisposition, bundle, current = rule.disposition](StripAppDisposition chosen) {
                // current is the disposition at build time, so picking the value already shown
                // sends nothing. A card has to be rebuilt after its rule changes, or this
                // comparison uses the old value.
                if (set && chosen != current) set(bundle, chosen);
            },
        });
    }
    if (controls.isBusy) section.busy = L("Применяем настройки окон");
    return section;
}

// The published values are ignored, so changed must read the state again itself. It must not be
// empty, since it is called unchecked, and it may run several times for one action that publishes
// several values.
std::vector<Subscription> observe(const ModeCoordinator& coordinator, std::function<void()> changed) {
    std::vector<Subscription> subscriptions;
    subscriptions.push_back(coordinator.mode.onChange([changed](const auto&) { changed(); }));
    subscriptions.push_back(coordinator.stripControls.onChange([changed](const auto&) { changed(); }));
    subscriptions.push_back(coordinator.windowPolicy.onChange([changed](const auto&) { changed(); }));
    // A failed rule change may leave the rules file unusable: the notice and the strip's stop say so.
    subscriptions.push_back(coordinator.notice.onChange([changed](const auto&) { changed(); }));
    subscriptions.push_back(coordinator.stripRunning.onChange([changed](const auto&) { changed(); }));
    return subscriptions;
}

}  // namespace zorlan::StripRuleControls
