/*
 * Turns a snapshot of the coordinator into plain values that describe the section, with closures
 * that send the user's edits back. `Facts::of` copies the state, `build` makes cards and rows from
 * it, and `actionsMenu` later makes a menu from one row alone. The closures hold copies of tokens
 * and of the target's functions, so a section does not depend on the facts it was built from. An
 * edit changes nothing in the section itself; `observe` reports the next publication, and the
 * caller builds again.
 */
#include "Zorlan/Modes/StripArrangementControls.hpp"

#include <algorithm>
#include <utility>

#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan::StripArrangementControls {

namespace {

// A step up and a step down use the same factor, so they cancel out unless a limit cuts in: 1 goes
// to 1.25 and back to 1, but 9 goes to 10 and then to 8.
constexpr double arrangementWeightStep = 1.25;
constexpr double arrangementMaximumWeight = 10;
constexpr double arrangementMinimumWeight = 0.1;

MenuItem arrangementHeader(const char* title) {
    return MenuItem{.title = L(title), .enabled = false};
}

MenuItem arrangementItem(const char* title, bool enabled, std::function<void()> action) {
    return MenuItem{.title = L(title), .enabled = enabled, .action = std::move(action)};
}

}  // namespace

// Copies each value, so the facts stay as they were when the coordinator publishes again and can
// be compared with a later set.
Facts Facts::of(const ModeCoordinator& coordinator) {
    return Facts{
        .controls = *coordinator.stripControls,
        .status = *coordinator.status,
        .changingScope = *coordinator.switching,
        .terminating = *coordinator.terminating,
    };
}

// Each closure locks the weak pointer when it is called. Controls still on screen therefore don't
// keep the coordinator alive, and pressing one after it has gone does nothing.
Target Target::of(std::weak_ptr<ModeCoordinator> coordinator) {
    return Target{
        .arrange =
            [coordinator](const StripArrangementAction& action) {
                if (const auto live = coordinator.lock()) live->arrange(action);
            },
        .select =
            [coordinator](const WindowToken& token) {
                if (const auto live = coordinator.lock()) live->selectStripWindow(token);
            },
        .group =
            [coordinator](const WindowToken& token, int toward, ColumnPresentation as) {
                if (const auto live = coordinator.lock()) live->groupStripWindow(token, toward, as);
            },
    };
}

// A weight of 8 or more lands on 10, because 8 × 1.25 is exactly the maximum.
double grownWeight(double weight) { return std::min(weight * arrangementWeightStep, arrangementMaximumWeight); }

// A weight of 0.125 or less lands on 0.1, so repeated steps never reach zero.
double shrunkWeight(double weight) { return std::max(weight / arrangementWeightStep, arrangementMinimumWeight); }

Section build(const Facts& facts, const Target& target) {
    const StripRuntimeControls& controls = facts.controls;
    Section section{
        .identifier = "strip-arrangement",
        .title = L("Колонки и окна"),
        .explanation = L("Объединяйте окна в вертикальный стек или вкладки. Перетаскивание между колонками меняет "
                         "порядок колонок, внутри группы — порядок окон."),
        .note = L("Группы и порядок сохраняются отдельно для этого экрана и рабочего стола. Объединение меняет "
                  "размеры только участвующих окон; извлечение возвращает прежний размер."),
        .emptyLabel = std::nullopt,
        .emptySymbol = "rectangle.dashed",
        .cards = {},
        .status = facts.status,
    };
    if (controls.columns.empty()) section.emptyLabel = L("На этом рабочем столе пока нет окон Ленты.");

    // One flag for the whole section: a strip that can't be arranged, a scope change or
    // termination disables every button, picker and row together, while the columns stay listed.
    const bool enabled = controls.arrangementAvailable && !facts.changingScope && !facts.terminating;
    const std::optional<WindowToken> selected =
        controls.selection ? std::optional<WindowToken>(controls.selection->token) : std::nullopt;
    const std::size_t count = controls.columns.size();
    section.cards.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const StripColumnControl& column = controls.columns[i];
        const std::string number = std::to_string(i + 1);
        // Column edits name a column by its selected window, because `moveColumn` and
        // `presentation` are given a window token and not the column's id.
        const WindowToken front = column.selected;
        // The arrows follow the position: of three columns the first can only go right and the
        // last only left, and a single column has both arrows disabled.
        Card card{
            .id = column.id,
            .title = L("Колонка %1$@", number),
            .enabled = enabled,
            .left = Button{.symbol = "arrow.left",
                           .accessibilityLabel = L("Переместить колонку %1$@ влево", number),
                           .enabled = enabled && i > 0,
                           .press = [arrange = target.arrange, front] {
                               // Calling an empty `std::function` throws, so a target that leaves
                               // out a handler needs this test.
                               if (arrange) arrange(StripArrangementAction::moveColumn(front, -1));
                           }},
            .right = Button{.symbol = "arrow.right",
                            .accessibilityLabel = L("Переместить колонку %1$@ вправо", number),
                            .enabled = enabled && i + 1 < count,
                            .press = [arrange = target.arrange, front] {
                                if (arrange) arrange(StripArrangementAction::moveColumn(front, 1));
                            }},
            .picker = std::nullopt,
            .rows = {},
        };
        // A column of one window has nothing to stack or tab, so its card keeps an empty picker.
        if (column.windows.size() >= 2) {
            const ColumnPresentation current = column.presentation;
            card.picker = Picker{
                .label = L("Вид группы"),
                .accessibilityLabel = L("Вид колонки %1$@", number),
                .options = {{L("Стек"), ColumnPresentation::stack}, {L("Вкладки"), ColumnPresentation::tabs}},
                .current = current,
                .enabled = enabled,
                .choose =
                    [arrange = target.arrange, front, current](ColumnPresentation chosen) {
                        // `current` is the presentation at the time of the build. A choice is
                        // compared with the published state, not with an earlier choice that has
                        // not been published yet.
                        if (chosen != current && arrange) arrange(StripArrangementAction::presentation(front, chosen));
                    },
            };
        }
        card.rows.reserve(column.windows.size());
        for (std::size_t j = 0; j < column.windows.size(); ++j) {
            const StripColumnWindowControl& window = column.windows[j];
            const bool isSelected = selected && *selected == window.token;
            // This text serves the identifier and the drag, and `dropSource` parses it back into a
            // token, so it must stay a bare UUID. Moving it into `dragText` below is sound because
            // designated initialisers run in declaration order, and `identifier` has read it by
            // then.
            std::string uuid = window.token.rawValue.uuidString();
            // The position, counts, presentation and weight are copied into the row because
            // `actionsMenu` sees neither the column nor the section.
            card.rows.push_back(Row{
                .token = window.token,
                .identifier = "strip-window-" + uuid,
                .title = window.title,
                .accessibilityLabel = L("Выбрать окно: %1$@", window.title),
                .menuAccessibilityLabel = L("Действия с окном: %1$@", window.title),
                .selected = isSelected,
                .symbol = isSelected ? "checkmark.circle.fill" : "macwindow",
                .enabled = enabled,
                .dragText = std::move(uuid),
                .column = i,
                .columnCount = count,
                .position = j,
                .windowCount = column.windows.size(),
                .presentation = column.presentation,
                .heightWeight = window.heightWeight,
            });
        }
        section.cards.push_back(std::move(card));
    }
    return section;
}

// Builds everything from the row's snapshot. The two local factories return closures that own
// their data, so the menu may outlive both `row` and `target`.
MenuModel actionsMenu(const Row& row, const Target& target) {
    const WindowToken token = row.token;
    const bool on = row.enabled;
    const bool first = row.column == 0;
    // Adding on the left avoids subtracting from an unsigned count. A default row, with column 0
    // of 0, counts as both first and last and so offers no neighbour.
    const bool last = row.column + 1 >= row.columnCount;
    const auto group = [group = target.group, token](int toward, ColumnPresentation as) {
        return [group, token, toward, as] {
            if (group) group(token, toward, as);
        };
    };
    // The action is complete when the menu is built; choosing the item only sends it.
    const auto arrange = [arrange = target.arrange](StripArrangementAction action) {
        return [arrange, action = std::move(action)] {
            if (arrange) arrange(action);
        };
    };

    MenuModel menu;
    // `toward` is -1 for the left neighbour and 1 for the right one. In a strip of one column all
    // four items are shown but disabled.
    menu.items = {
        arrangementHeader("Объединить с соседней колонкой"),
        arrangementItem("Стек слева", on && !first, group(-1, ColumnPresentation::stack)),
        arrangementItem("Стек справа", on && !last, group(1, ColumnPresentation::stack)),
        arrangementItem("Вкладки слева", on && !first, group(-1, ColumnPresentation::tabs)),
        arrangementItem("Вкладки справа", on && !last, group(1, ColumnPresentation::tabs)),
    };
    // Extracting and reordering need a second window in the column, so a lone window's menu ends
    // with the items above.
    if (row.windowCount >= 2) {
        menu.items.push_back(MenuItem::separatorItem());
        menu.items.push_back(arrangementHeader("Окно в группе"));
        // The flag of `ungroup` is the side: false puts the window on the left, true on the right.
        menu.items.push_back(
            arrangementItem("Извлечь слева", on, arrange(StripArrangementAction::ungroup(token, false))));
        menu.items.push_back(
            arrangementItem("Извлечь справа", on, arrange(StripArrangementAction::ungroup(token, true))));
        // In a group of three, position 0 can only move later, position 2 only earlier, and
        // position 1 both ways.
        menu.items.push_back(arrangementItem("Раньше в группе", on && row.position > 0,
                                             arrange(StripArrangementAction::moveWithin(token, -1))));
        menu.items.push_back(arrangementItem("Позже в группе", on && row.position + 1 < row.windowCount,
                                             arrange(StripArrangementAction::moveWithin(token, 1))));
        if (row.presentation == ColumnPresentation::stack) {
            menu.items.push_back(MenuItem::separatorItem());
            menu.items.push_back(arrangementHeader("Высота в стеке"));
            // The weights are worked out from the row as published: 1 offers 1.25 and 0.8. At a
            // limit the item stays enabled and sends the limit again.
            menu.items.push_back(arrangementItem(
                "Увеличить высоту", on, arrange(StripArrangementAction::height(token, grownWeight(row.heightWeight)))));
            menu.items.push_back(arrangementItem(
                "Уменьшить высоту", on, arrange(StripArrangementAction::height(token, shrunkWeight(row.heightWeight)))));
            menu.items.push_back(
                arrangementItem("Выровнять высоты", on, arrange(StripArrangementAction::equalize(token))));
        }
    }
    return menu;
}

std::optional<WindowToken> dropSource(const std::vector<std::string>& items, const StripRuntimeControls& controls) {
    if (items.size() != 1 || !controls.arrangementAvailable) return std::nullopt;
    // A drag can bring any text, so whatever does not parse as a UUID is refused here.
    const std::optional<Uuid> uuid = Uuid::parse(items.front());
    if (!uuid) return std::nullopt;
    const WindowToken token{*uuid};
    // A well-formed UUID must still belong to a listed window; a drag whose window has left the
    // strip in the meantime finds no match.
    for (const StripColumnControl& column : controls.columns)
        for (const StripColumnWindowControl& window : column.windows)
            if (window.token == token) return token;
    return std::nullopt;
}

// Whether the drop is accepted depends on `controls`, not on `row.enabled`, so the caller should
// pass the current controls. The row only supplies the window to move before.
bool drop(const Row& row, const std::vector<std::string>& items, const StripRuntimeControls& controls,
          const Target& target) {
    const std::optional<WindowToken> dropped = dropSource(items, controls);
    if (!dropped) return false;
    if (target.arrange) target.arrange(StripArrangementAction::move(*dropped, row.token));
    return true;
}

// Subscribes to the four values that `Facts::of` reads; a value added there needs a subscription
// here, or the section goes stale. `changed` gets no value and must read the facts afresh. It must
// not be empty, and the caller takes over the subscriptions.
std::vector<Subscription> observe(const ModeCoordinator& coordinator, std::function<void()> changed) {
    std::vector<Subscription> subscriptions;
    subscriptions.push_back(coordinator.stripControls.onChange([changed](const auto&) { changed(); }));
    subscriptions.push_back(coordinator.status.onChange([changed](const auto&) { changed(); }));
    subscriptions.push_back(coordinator.switching.onChange([changed](const auto&) { changed(); }));
    subscriptions.push_back(coordinator.terminating.onChange([changed](const auto&) { changed(); }));
    return subscriptions;
}

}  // namespace zorlan::StripArrangementControls
