/*
 * Turns the permission states and the progress of a setup request into the finished texts, symbols
 * and flags of the card, with no state kept between calls.
 */
#include "Zorlan/Controls/PermissionCardModel.hpp"

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

// The symbol, colour and accessibility label all follow from the one flag, so they can't disagree
// as long as lines are built here.
PermissionStatusLine PermissionStatusLine::make(const std::string& title, bool allowed) {
    return PermissionStatusLine{
        .title = title,
        .allowed = allowed,
        .symbol = allowed ? "checkmark.circle.fill" : "circle",
        .colour = allowed ? ColourRole::green : ColourRole::secondary,
        .accessibilityLabel = allowed ? L("%1$@: разрешено", title) : L("%1$@: нужен доступ", title),
    };
}

PermissionCardModel PermissionCardModel::make(bool accessibilityAllowed, bool captureAllowed, bool thumbnails,
                                              const std::optional<std::string>& requestDescription,
                                              bool helpVisible) {
    PermissionCardModel model;
    model.title = L("Настройка доступа");
    model.statuses.push_back(PermissionStatusLine::make(L("Управление окнами"), accessibilityAllowed));
    // Without thumbnails the capture permission is left out altogether, and captureAllowed has no
    // effect on the card.
    if (thumbnails) model.statuses.push_back(PermissionStatusLine::make(L("Миниатюры документов"), captureAllowed));
    // Chosen by the same flag as the second status line, so the text asks for screen recording
    // just when that line is listed.
    model.explanation =
        thumbnails
            ? L("Включите универсальный доступ и запись экрана для Zorlan. Миниатюры появятся автоматически.")
            : L("Включите универсальный доступ для управления окнами документов.");
    model.progress = requestDescription;
    model.setupTitle = L("Настроить доступ");
    // Depends on whether a description is present, not on its text: an empty string still disables
    // the button.
    model.setupEnabled = !requestDescription.has_value();
    model.settingsTitle = L("Открыть настройки");
    model.helpToggleTitle = L("Доступ уже включён?");
    model.helpVisible = helpVisible;
    model.helpText = L("Проверьте, что разрешена именно запущенная копия. После обновления тестовой сборки удалите "
                       "старую запись Zorlan кнопкой «−» и добавьте приложение заново кнопкой «+».");
    model.showCopyTitle = L("Показать эту копию");
    model.checkTitle = L("Проверить доступ");
    return model;
}

}  // namespace zorlan
