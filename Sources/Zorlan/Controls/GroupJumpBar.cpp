/*
 * Works out what the group jump bar shows and how it fits the panel's width. GroupJumpBarModel::of
 * collects the buttons and the document count from the controller; GroupJumpLayout::make then
 * needs only the number of groups and the count's text, with no access to the panel. Widths are
 * estimated from character counts, not measured.
 */
#include "Zorlan/Controls/GroupJumpBar.hpp"

#include <algorithm>
#include <cmath>

#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

// Characters, not bytes: a UTF-8 continuation byte starts no character.
std::size_t jumpSummaryCharacters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

}  // namespace

double GroupJumpLayout::summaryWidth(std::string_view summary) {
    // For example "3/12" has four characters: 4 · 6.2 + 12 = 36.8.
    return summaryCharacterWidth * double(jumpSummaryCharacters(summary)) + summaryPadding;
}

GroupJumpLayout GroupJumpLayout::make(bool compact, double width, std::size_t groups, std::string_view summary) {
    GroupJumpLayout layout;
    layout.pad = compact ? 8 : 10;
    const double inner = width - 2 * layout.pad;
    const double textWidth = summaryWidth(summary);
    const double n = double(groups);
    const bool wide = width >= titledWidth;
    // One group is titled at any width, and so are up to two in the regular panel. The next branch
    // is thus left with zero or two groups in a compact one.
    if (groups <= 2 && (groups == 1 || !compact)) {
        layout.titled = true;
        layout.summaryShown = true;
    } else if (compact && groups <= 2) {
        layout.summaryShown = true;
        layout.titled = wide;
    } else if (compact) {
        layout.summaryShown = false;
        layout.titled = wide && groups < titledGroupLimit;
    } else if (wide && groups < titledGroupLimit) {
        layout.titled = true;
        layout.summaryShown = true;
    } else {
        layout.titled = false;
        // The count shows only if all icons still fit in one row beside it. At regular width 300
        // with "3/12", 239.2 remains: enough for 8 groups (224), not for 9 (252).
        layout.summaryShown = inner - textWidth - summaryGap >= n * cellStride;
    }
    layout.reserved = layout.summaryShown ? textWidth + summaryGap : 0;
    // The added gap makes up for the last column needing no spacing after it. In the 8-group case,
    // (280 − 40.8 + 4) / 28 gives 8 columns.
    const double capacity = std::trunc((inner - layout.reserved + summaryGap) / cellStride);
    // Keeps at least one column when there are no groups or the panel is too narrow for a cell.
    layout.columns = std::max(1, int(std::min(capacity, n)));
    return layout;
}

GroupJumpSummary GroupJumpSummary::make(std::size_t total, std::optional<std::size_t> matching) {
    const std::string all = std::to_string(total);
    if (!matching) return GroupJumpSummary{.text = all, .accessibilityLabel = L("Всего документов: %1$@", all)};
    const std::string found = std::to_string(*matching);
    return GroupJumpSummary{.text = found + "/" + all,
                            .accessibilityLabel = L("Найдено документов: %1$@ из %2$@", found, all)};
}

GroupJumpBarModel GroupJumpBarModel::of(const WorkspaceController& controller) {
    GroupJumpBarModel model;
    const auto& rules = *controller.applicationGroups.rules;
    const auto cards = controller.documentsInSavedSet(controller.activeSavedSetID());
    for (const auto& group : controller.cardGroups(cards)) {
        const std::string title = rules.title(group);
        model.buttons.push_back(
            GroupJumpButton{.group = group, .title = title, .help = L("Перейти к группе %1$@", title)});
    }
    // Stays empty without an active search, which gives "12"; a search that finds nothing gives
    // "0/12" instead.
    std::optional<std::size_t> matching;
    if (controller.cardSearch.isActive())
        matching = std::size_t(std::count_if(cards.begin(), cards.end(), [&](const OfficeDocument& card) {
            return controller.cardSearch.matches(card.title);
        }));
    model.summary = GroupJumpSummary::make(cards.size(), matching);
    return model;
}

}  // namespace zorlan
