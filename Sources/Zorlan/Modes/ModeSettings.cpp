/*
 * Turns the coordinator's published values into a flat list of settings items and routes each
 * control's change back to the coordinator. Facts::of takes a snapshot, general builds the list
 * from it with callbacks out of a Target, and observe tells the owner when a new snapshot is due.
 * The callbacks capture the values shown when the list was built, so the list has to be rebuilt
 * after every publication; an old list would compare and step from outdated values. The section
 * flags and picker at the top choose between this page and the other sections and do not touch the
 * coordinator.
 */
#include "Zorlan/Modes/ModeSettings.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "MacPlatform/System.hpp"
#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan::ModeSettings {

namespace {

// One press of the gap stepper moves by this much, and the result is held between 0 and
// settingsGapMaximum. From 12 the presses lead to 16 or 8; from 38 a press up gives 40, not 42.
constexpr double settingsGapStep = 4;
constexpr double settingsGapMaximum = 40;

Item settingsItem(std::string key, Item::Kind kind, std::string text = {}) {
    Item item;
    item.key = std::move(key);
    item.kind = kind;
    item.text = std::move(text);
    return item;
}

Item settingsDivider(std::string key) {
    return settingsItem(std::move(key), Item::Kind::divider);
}

// The heading is localized in here, so callers pass the source string. settingsNote below takes
// text that has already been through L, because some notes have arguments filled in first.
Item settingsHeading(std::string key, std::string_view text) {
    Item item = settingsItem(std::move(key), Item::Kind::heading, L(text));
    item.font = Font::headline;
    return item;
}

Item settingsNote(std::string key, std::string text) {
    Item item = settingsItem(std::move(key), Item::Kind::note, std::move(text));
    item.font = Font::caption;
    item.secondary = true;
    item.wraps = true;
    return item;
}

// The title goes through L here, so callers pass the source string and must not localize it
// themselves. The item comes back enabled; a caller that has to block it, as "30" and "38" do,
// sets enabled before adding it to the list.
Item settingsToggle(std::string key, std::string_view title, std::string identifier, bool on,
                    std::function<void(bool)> change) {
    Item item = settingsItem(std::move(key), Item::Kind::toggle, L(title));
    item.identifier = std::move(identifier);
    item.on = on;
    item.toggle = std::move(change);
    return item;
}

// A picker's change: the chosen value unless it is the one shown.
template <typename Value>
std::function<void(int)> settingsChoice(int shown, std::function<void(Value)> send) {
    // Both the shown value and the callback are copied into the closure, so it outlives the Facts
    // and Target it came from. With 0 shown, choosing 2 sends the enumerator numbered 2 and
    // choosing 0 sends nothing. The cast relies on the picker's rows having been built from the
    // same enumeration.
    return [shown, send = std::move(send)](int value) {
        if (value != shown && send) send(static_cast<Value>(value));
    };
}

template <typename... Args>
std::function<void(Args...)> orNothing(const std::function<void(Args...)>& send) {
    // Calling an empty std::function throws std::bad_function_call. This wrapper makes a control
    // whose Target member was left unset do nothing instead, and it holds its own copy of the
    // callback.
    return [send](Args... args) {
        if (send) send(args...);
    };
}

}  // namespace

// The order of the tests settles what is shown if several flags are set directly, since the fields
// are public: account wins, then windowRules, then arrangement, then help.
Section SectionFlags::shown() const {
    if (account) return Section::account;
    if (windowRules) return Section::windows;
    if (arrangement) return Section::arrangement;
    if (help) return Section::help;
    return Section::general;
}

void SectionFlags::choose(int number) {
    // Each flag is assigned from its own comparison, not just the matching one set, so choose(3)
    // after choose(2) clears account and leaves arrangement alone. Zero matches none of the four
    // and so leads to the general section.
    account = number == static_cast<int>(Section::account);
    windowRules = number == static_cast<int>(Section::windows);
    arrangement = number == static_cast<int>(Section::arrangement);
    help = number == static_cast<int>(Section::help);
}

std::array<Choice, 5> sectionPicker() {
    // The order here is the display order, while the numbers are those of Section, which choose
    // compares against. They are written as literals, so renumbering the enumeration means
    // changing them here too.
    return {{{L("Общие"), 0}, {L("Раскладка"), 3}, {L("Окна"), 1}, {L("Справка"), 4}, {L("Аккаунт"), 2}}};
}

std::string sectionPickerTitle() {
    return L("Раздел");
}

std::string doneTitle() {
    return L("Готово");
}

Facts Facts::of(const ModeCoordinator& coordinator) {
    // Designated initializers must follow the declaration order of Facts, so a new field goes to
    // the same position in both places. Everything is copied, and later publications do not alter
    // a snapshot already taken.
    Facts facts{
        .mode = *coordinator.mode,
        .stripDisplayID = *coordinator.stripDisplayID,
        .stripScopeDescription = *coordinator.stripScopeDescription,
        .stripPersistenceAvailable = *coordinator.stripPersistenceAvailable,
        .stripSessionCount = *coordinator.stripSessionCount,
        .stripWorkspaceEnabled = *coordinator.stripWorkspaceEnabled,
        .status = *coordinator.status,
        .controls = *coordinator.stripControls,
        .terminating = *coordinator.terminating,
        .stripRunning = *coordinator.stripRunning,
        .running = *coordinator.running,
        .navigationShortcut = *coordinator.navigationShortcut,
        .swipeFingers = *coordinator.swipeFingers,
        .centreMode = *coordinator.centreMode,
        .stripGap = *coordinator.stripGap,
        .alwaysShowIndicator = *coordinator.alwaysShowIndicator,
        .groupWindowsByType = *coordinator.groupWindowsByType,
        .focusBorder = *coordinator.focusBorder,
        .dimInactive = *coordinator.dimInactive,
        .fillHeight = *coordinator.fillHeight,
        .screens = {},
    };
    // Null entries in the system's list are skipped. A screen whose number cannot be read is still
    // listed, with 0 as its displayID.
    for (const auto& screen : mac::System::current().screens().screens())
        if (screen) facts.screens.push_back({screen->localizedName, mac::screenNumber(*screen).value_or(0)});
    return facts;
}

Target Target::of(std::weak_ptr<ModeCoordinator> coordinator) {
    // Each control calls one coordinator method, and only while the coordinator is there.
    const auto call = [coordinator](auto method) {
        // Only a weak pointer is captured, so the settings page does not keep the coordinator
        // alive. The lock holds it for the length of the call, even if the last other owner lets
        // go meanwhile. Once it is gone the control does nothing, and whatever the method returns
        // is dropped.
        return [coordinator, method](auto... args) {
            if (const auto live = coordinator.lock()) ((*live).*method)(args...);
        };
    };
    return Target{
        .chooseStripDisplay = call(&ModeCoordinator::chooseStripDisplay),
        .collect = call(&ModeCoordinator::collect),
        .navigate = call(&ModeCoordinator::navigate),
        .setNavigationShortcut = call(&ModeCoordinator::setNavigationShortcut),
        .setSwipeFingers = call(&ModeCoordinator::setSwipeFingers),
        .setStripWidth = call(&ModeCoordinator::setStripWidth),
        .setCentreMode = call(&ModeCoordinator::setCentreMode),
        .setStripGap = call(&ModeCoordinator::setStripGap),
        .setAlwaysShowIndicator = call(&ModeCoordinator::setAlwaysShowIndicator),
        .setGroupWindowsByType = call(&ModeCoordinator::setGroupWindowsByType),
        .setDecoration = call(&ModeCoordinator::setDecoration),
        .setFillHeight = call(&ModeCoordinator::setFillHeight),
        .closeSettings = call(&ModeCoordinator::closeSettings),
    };
}

std::string shortcutSymbols(StripNavigationShortcut shortcut) {
    // Every value other than controlCommand gets the three-key form, so a further shortcut would
    // need its own case here.
    return shortcut == StripNavigationShortcut::controlCommand ? "⌃⌘" : "⌃⌥⌘";
}

// Rows that exist only in strip mode have lettered keys ("3a" to "3d", "6a" to "6c"), so the
// numbered rows around them keep the same key in both modes. Keep that when inserting a row:
// renumbering would change the identity of the items that follow.
std::vector<Item> general(const Facts& facts, const std::optional<std::vector<StripMacSetup::Issue>>& setupIssues,
                          const Target& target) {
    using Kind = Item::Kind;
    const bool strip = facts.mode == WorkspaceMode::strip;
    // Busy blocks the screen picker, the collect and navigation buttons, the gap stepper, and the
    // grouping and full-height toggles. The shortcut, swipe and position pickers and the
    // indicator, border and dimming toggles stay usable meanwhile.
    const bool busy = facts.controls.isBusy;
    std::vector<Item> items;
    // The largest fixed list has 45 items: 39 numbered rows and 6 lettered ones in strip mode. The
    // check result adds one or more "3b" rows, so 48 covers three issues; more than that only
    // costs a reallocation.
    items.reserve(48);

    items.push_back(settingsItem("1", Kind::modePicker));
    items.push_back(settingsDivider("2"));

    if (strip) {
        items.push_back(settingsHeading("3a", "Проверка Mac"));
        // The check runs in the background: "nothing found" is said only once it has answered.
        if (setupIssues && setupIssues->empty()) {
            // Key "3b" stands for the good result and "3b-" plus the issue's id for each warning.
            // An empty result and a list of issues exclude each other, so the two forms do not
            // appear together.
            Item fine = settingsItem("3b", Kind::label, L("Помех для Ленты не найдено."));
            fine.symbol = "checkmark.circle";
            fine.font = Font::callout;
            items.push_back(std::move(fine));
        }
        if (setupIssues)
            for (const auto& issue : *setupIssues) {
                // The key comes from the issue's id, not its position, so a warning keeps its key
                // when another one before it disappears after a new check.
                Item warning = settingsItem("3b-" + issue.id, Kind::label, issue.text);
                warning.symbol = "exclamationmark.triangle";
                warning.font = Font::callout;
                warning.wraps = true;
                items.push_back(std::move(warning));
            }
        // The check itself belongs to the view (it runs in a task); the button only asks for it.
        Item check = settingsItem("3c", Kind::button, L("Проверить ещё раз"));
        check.identifier = "strip-mac-setup";
        items.push_back(std::move(check));
        items.push_back(settingsDivider("3d"));
    }

    items.push_back(settingsHeading("4", "Попробовать ленту"));
    Item about = settingsItem(
        "5", Kind::text,
        L("Здесь — настройки Ленты этого рабочего стола; у каждого стола они свои. Края стола с Лентой слегка "
          "подсвечены. При включении Ленты и при запуске окна размещаются автоматически; окна больше экрана "
          "уменьшаются до его размера. Порядок, размеры, стеки и вкладки сохраняются; отсутствующие окна не "
          "открываются."));
    about.font = Font::callout;
    about.wraps = true;
    items.push_back(std::move(about));

    if (strip) {
        Item screens = settingsItem("6a", Kind::menuPicker, L("Экран Ленты"));
        screens.identifier = "strip-display";
        // Without a display the selected value below falls back to 0. This extra row gives that
        // value something to show; otherwise the picker would have a selection matching no waiting
        // entry.
        if (!facts.stripDisplayID) screens.choices.push_back({L("Ожидаем рабочий стол…"), 0});
        for (const auto& screen : facts.screens)
            screens.choices.push_back({screen.name, static_cast<int>(screen.displayID)});
        // Display numbers are unsigned 32-bit but picker values are int. The conversion wraps and
        // choose converts back, so a number above 2147483647 shows up here as negative and still
        // reaches the coordinator unchanged: 4294967295 becomes -1 and then 4294967295 again.
        screens.selected = static_cast<int>(facts.stripDisplayID.value_or(0));
        screens.enabled = facts.stripDisplayID && !facts.terminating && !busy;
        screens.choose = [shown = screens.selected, send = target.chooseStripDisplay](int value) {
            if (value != shown && send) send(static_cast<std::uint32_t>(value));
        };
        items.push_back(std::move(screens));

        Item scope = settingsItem("6b", Kind::text, facts.stripScopeDescription);
        scope.font = Font::subheadline;
        scope.secondary = true;
        scope.identifier = "strip-workspace";
        items.push_back(std::move(scope));

        std::string persistence;
        // The order matters: a missing display is reported first, whatever the persistence flag
        // says. The session count is mentioned only when a display is there and layouts are being
        // saved.
        if (!facts.stripDisplayID)
            persistence = L("Ожидаем обычный рабочий стол. Сохранённые раскладки остаются на месте.");
        else if (facts.stripPersistenceAvailable)
            persistence = L("Раскладки сохраняются автоматически. Лент в текущем сеансе: %1$@. Управление "
                            "клавиатурой и жестами относится к экрану под указателем.",
                            std::to_string(facts.stripSessionCount));
        else
            persistence = L("Сохранение раскладок недоступно. Текущие ленты продолжают работать; прежний файл не "
                            "перезаписывается.");
        items.push_back(settingsNote("6c", std::move(persistence)));
    }

    Item collect = settingsItem("7", Kind::button, L("Разместить окна"));
    collect.identifier = "strip-collect";
    // The button is listed in both modes, and strip mode itself is not tested here;
    // stripWorkspaceEnabled decides, together with busy and terminating.
    collect.enabled = facts.stripWorkspaceEnabled && !busy && !facts.terminating;
    collect.press = orNothing(target.collect);
    items.push_back(std::move(collect));

    Item navigation = settingsItem("8", Kind::buttonRow);
    // The state is worked out once for the row and copied into each child below, so the row and
    // its two buttons cannot disagree.
    navigation.enabled = facts.controls.arrangementAvailable && !busy && !facts.terminating;
    for (const auto& [key, title, symbol, offset] :
         {std::tuple{"8-previous", "Предыдущее", "arrow.left", -1}, std::tuple{"8-next", "Следующее", "arrow.right", 1}}) {
        Item button = settingsItem(key, Kind::button, L(title));
        button.symbol = symbol;
        button.enabled = navigation.enabled;
        // The offset is copied into the closure because the tuple it is bound to lives only as
        // long as the loop. The previous button sends -1 and the next one 1.
        button.press = [send = target.navigate, by = offset] {
            if (send) send(by);
        };
        navigation.children.push_back(std::move(button));
    }
    items.push_back(std::move(navigation));

    Item hint = settingsItem("9", Kind::text,
                             L("Из любого приложения: %1$@ ← / →. Все сочетания — в разделе «Справка».",
                               shortcutSymbols(facts.navigationShortcut)));
    hint.font = Font::caption;
    hint.secondary = true;
    items.push_back(std::move(hint));

    Item status = settingsItem("10", Kind::text, facts.status);
    status.font = Font::callout;
    status.wraps = true;
    status.identifier = "strip-status";
    items.push_back(std::move(status));

    // With no windows the line is left out, as there is no position to name. The index counts from
    // zero and the text from one, so selectedIndex 2 with windowCount 5 reads as window 3 of 5.
    if (facts.controls.windowCount >= 1) {
        Item selection = settingsItem("11", Kind::text,
                                      L("Окно %1$@ из %2$@", std::to_string(facts.controls.selectedIndex + 1),
                                        std::to_string(facts.controls.windowCount)));
        selection.font = Font::caption;
        selection.secondary = true;
        selection.identifier = "strip-selection";
        items.push_back(std::move(selection));
    }

    items.push_back(settingsDivider("12"));
    items.push_back(settingsHeading("13", "Клавиатура"));
    Item shortcut = settingsItem("14", Kind::menuPicker, L("Клавиши-модификаторы Ленты"));
    shortcut.identifier = "strip-navigation-shortcut";
    shortcut.choices = {{"Control + Option + Command", static_cast<int>(StripNavigationShortcut::controlOptionCommand)},
                        {"Control + Command", static_cast<int>(StripNavigationShortcut::controlCommand)}};
    shortcut.selected = static_cast<int>(facts.navigationShortcut);
    // The closure takes the shown value from shortcut.selected, so selected has to be set before
    // this line. The same order holds for the swipe and position pickers further down. The item is
    // moved into the list only afterwards.
    shortcut.choose = settingsChoice<StripNavigationShortcut>(shortcut.selected, target.setNavigationShortcut);
    items.push_back(std::move(shortcut));
    items.push_back(settingsNote(
        "15", L("С этих клавиш начинаются все команды Ленты: переход, порядок, стеки, ширина (полный список — "
                "«Справка»). Выберите вариант, не занятый в macOS. Caps Lock и раскладка текста не влияют.")));

    items.push_back(settingsDivider("16"));
    items.push_back(settingsHeading("17", "Свайп между окнами"));
    Item swipe = settingsItem("18", Kind::segmentedPicker, L("Горизонтальный свайп"));
    swipe.identifier = "strip-swipe-fingers";
    swipe.choices = {{L("Системный"), static_cast<int>(StripSwipeFingers::system)},
                     {L("3 пальца"), static_cast<int>(StripSwipeFingers::three)},
                     {L("4 пальца"), static_cast<int>(StripSwipeFingers::four)}};
    swipe.selected = static_cast<int>(facts.swipeFingers);
    swipe.choose = settingsChoice<StripSwipeFingers>(swipe.selected, target.setSwipeFingers);
    items.push_back(std::move(swipe));
    items.push_back(settingsNote(
        "19", L("Выбранный горизонтальный жест прокручивает Ленту под указателем. В пустой или отключённой Ленте "
                "жест остаётся системным. Для перехода между рабочими столами используйте другой жест macOS. "
                "Вертикальные свайпы не меняются.")));

    items.push_back(settingsDivider("20"));
    // This row carries just a key and a kind, like the mode picker at "1" and the glow controls at
    // "33". Nothing from Facts or Target is attached to it here.
    items.push_back(settingsItem("21", Kind::widthControls));
    items.push_back(settingsDivider("22"));

    items.push_back(settingsHeading("23", "Положение выбранного окна"));
    Item centre = settingsItem("24", Kind::radioPicker, L("Положение выбранного окна"));
    centre.identifier = "strip-centre-mode";
    centre.choices = {{L("Всегда по центру"), static_cast<int>(CentreMode::always)},
                      {L("По центру, если ряд шире экрана"), static_cast<int>(CentreMode::overflow)},
                      {L("Сдвигать, только чтобы было видно"), static_cast<int>(CentreMode::never)},
                      {L("Не докручивать: свайп останавливается где отпустили"), static_cast<int>(CentreMode::free)}};
    centre.selected = static_cast<int>(facts.centreMode);
    centre.choose = settingsChoice<CentreMode>(centre.selected, target.setCentreMode);
    items.push_back(std::move(centre));

    const double gap = facts.stripGap;
    // The label drops the fraction, so a gap of 12.7 reads as 12 while the steps still start from
    // 12.7. A value that is not finite is shown as 0, because converting it to an integer would be
    // undefined.
    Item stepper = settingsItem(
        "25", Kind::stepper,
        L("Зазор между окнами: %1$@ пт", std::isfinite(gap) ? std::to_string(static_cast<long long>(std::trunc(gap)))
                                                            : std::string("0")));
    stepper.identifier = "strip-gap";
    // Unlike the collect button, the stepper is tied to strip mode: in panel mode it stays in the
    // list, but disabled.
    stepper.enabled = strip && !busy && !facts.terminating;
    // Both halves include the enabled state, so the step closure needs no other check. At 40 only
    // down is left and at 0 only up; a NaN gap fails both comparisons and turns both off.
    stepper.canStepUp = stepper.enabled && gap < settingsGapMaximum;
    stepper.canStepDown = stepper.enabled && gap > 0;
    // The step starts from the gap captured when the list was built, and the new value is sent as
    // an absolute gap. Two presses on the same list at 12 therefore both send 16; the second step
    // needs a rebuilt list. Going down from 3 sends 0, and a direction of 0 sends nothing.
    stepper.step = [gap, up = stepper.canStepUp, down = stepper.canStepDown, send = target.setStripGap](int direction) {
        if (!send) return;
        if (direction > 0 && up) send(std::min(gap + settingsGapStep, settingsGapMaximum));
        if (direction < 0 && down) send(std::max(gap - settingsGapStep, 0.0));
    };
    items.push_back(std::move(stepper));
    items.push_back(settingsNote("26", L("Новый зазор применяется сразу: окна текущей Ленты размещаются заново. "
                                         "Другие столы получат его при следующем размещении.")));

    items.push_back(settingsDivider("27"));
    items.push_back(settingsHeading("28", "Индикатор и порядок окон"));
    items.push_back(settingsToggle("29", "Всегда показывать индикатор", "strip-always-show-indicator",
                                   facts.alwaysShowIndicator, orNothing(target.setAlwaysShowIndicator)));
    Item grouping = settingsToggle("30", "Группировать окна по типам", "strip-group-windows-by-type",
                                   facts.groupWindowsByType, orNothing(target.setGroupWindowsByType));
    // Grouping is held back while the strip is busy or the coordinator is terminating, but the
    // indicator toggle before it is not.
    grouping.enabled = !busy && !facts.terminating;
    items.push_back(std::move(grouping));
    items.push_back(settingsNote("31", L("Перетаскивайте значки в индикаторе, чтобы менять порядок окон. При "
                                         "группировке перемещается весь тип. Стеки и вкладки остаются вместе.")));

    items.push_back(settingsDivider("32"));
    items.push_back(settingsItem("33", Kind::glowControls));
    items.push_back(settingsDivider("34"));

    items.push_back(settingsHeading("35", "Оформление"));
    // setDecoration takes border and dimming together, so each of the two toggles sends its own
    // new state with the other's state from the snapshot. With dimming on, switching the border on
    // sends (true, true). On an outdated list the captured half would undo a change made to the
    // other toggle in between.
    items.push_back(settingsToggle("36", "Рамка вокруг выбранного окна", "strip-focus-border", facts.focusBorder,
                                   [send = target.setDecoration, dim = facts.dimInactive](bool border) {
                                       if (send) send(border, dim);
                                   }));
    items.push_back(settingsToggle("37", "Затемнять остальные окна", "strip-dim-inactive", facts.dimInactive,
                                   [send = target.setDecoration, border = facts.focusBorder](bool dim) {
                                       if (send) send(border, dim);
                                   }));
    Item fill = settingsToggle("38", "Окна на всю высоту экрана", "strip-fill-height", facts.fillHeight,
                               orNothing(target.setFillHeight));
    fill.enabled = !busy && !facts.terminating;
    items.push_back(std::move(fill));
    items.push_back(settingsNote("39", L("Без «всей высоты» окна сохраняют высоту, с которой открылись. Рамка и "
                                         "затемнение не перехватывают клики.")));

    items.push_back(settingsDivider("40"));
    items.push_back(settingsNote(
        "41", L("Окна стоят в одном ряду и уходят за край при прокрутке. Выбранный свайп остаётся в Ленте у обоих "
                "краёв ряда. При обычном выходе окна Ленты возвращаются в центр своего рабочего стола. Размеры "
                "сохраняются; доступ к окнам через меню их приложений остаётся. Стеки, вкладки и порядок окон "
                "доступны в разделе «Раскладка».")));
    return items;
}

// The published value is ignored: the callback only says that something changed, and the receiver
// is expected to take a fresh Facts. It is called without an emptiness check, so changed must hold
// a function.
std::vector<Subscription> observe(const ModeCoordinator& coordinator, std::function<void()> changed) {
    std::vector<Subscription> subscriptions;
    const auto later = [changed](const auto&) { changed(); };
    // There is one subscription for each coordinator value that Facts::of copies. A field added
    // there needs its line here as well, or the page would go on showing the old value until
    // something else is published.
    subscriptions.push_back(coordinator.mode.onChange(later));
    subscriptions.push_back(coordinator.stripDisplayID.onChange(later));
    subscriptions.push_back(coordinator.stripScopeDescription.onChange(later));
    subscriptions.push_back(coordinator.stripPersistenceAvailable.onChange(later));
    subscriptions.push_back(coordinator.stripSessionCount.onChange(later));
    subscriptions.push_back(coordinator.stripWorkspaceEnabled.onChange(later));
    subscriptions.push_back(coordinator.status.onChange(later));
    subscriptions.push_back(coordinator.stripControls.onChange(later));
    subscriptions.push_back(coordinator.terminating.onChange(later));
    subscriptions.push_back(coordinator.stripRunning.onChange(later));
    subscriptions.push_back(coordinator.running.onChange(later));
    subscriptions.push_back(coordinator.navigationShortcut.onChange(later));
    subscriptions.push_back(coordinator.swipeFingers.onChange(later));
    subscriptions.push_back(coordinator.centreMode.onChange(later));
    subscriptions.push_back(coordinator.stripGap.onChange(later));
    subscriptions.push_back(coordinator.alwaysShowIndicator.onChange(later));
    subscriptions.push_back(coordinator.groupWindowsByType.onChange(later));
    subscriptions.push_back(coordinator.focusBorder.onChange(later));
    subscriptions.push_back(coordinator.dimInactive.onChange(later));
    subscriptions.push_back(coordinator.fillHeight.onChange(later));
    return subscriptions;
}

}  // namespace zorlan::ModeSettings
