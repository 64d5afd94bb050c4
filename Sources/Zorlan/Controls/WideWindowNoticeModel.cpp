/*
 * Builds the notice in one pass: the localized texts, the height of the list, and one entry per
 * window in the order given.
 */
#include "Zorlan/Controls/WideWindowNoticeModel.hpp"

#include <algorithm>

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

WideWindowNoticeModel WideWindowNoticeModel::make(const std::vector<WideWindowNoticeItem>& items) {
    WideWindowNoticeModel model;
    model.count = L("Вне колонок: %1$@", std::to_string(items.size()));
    model.details = L("Список окон");
    model.detailsHelp = L("Эти окна не могут уменьшиться до ширины колонки");
    model.closeHelp = L("Закрыть уведомление");
    model.heading = L("Окна вне колонок");
    model.explanation = L("Эти приложения ограничивают минимальную ширину окон. Окна занимают всю рабочую область; "
                          "остальные остаются в колонках.");
    // Three windows give 52 * 3 = 156; five would give 260 and are cut to 240. No windows give 0.
    model.listHeight = std::min(entryHeight * static_cast<double>(items.size()), listHeightLimit);
    for (const auto& item : items) {
        Entry entry{.id = item.id, .application = item.application, .title = std::nullopt};
        // The comparison is exact: a title that differs from the application name only in letter
        // case is kept.
        if (!item.title.empty() && item.title != item.application) entry.title = item.title;
        model.entries.push_back(std::move(entry));
    }
    return model;
}

}  // namespace zorlan
