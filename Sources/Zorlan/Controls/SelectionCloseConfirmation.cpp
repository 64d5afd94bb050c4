#include "Zorlan/Controls/SelectionCloseConfirmation.hpp"

#include <string>

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

PanelAlert SelectionCloseConfirmation::alert(std::size_t count) {
    PanelAlert alert;
    alert.style = PanelAlert::Style::warning;
    alert.messageText = L("Закрыть выбранные без сохранения?");
    alert.informativeText = L("Документов: %1$@. Несохранённые изменения будут потеряны.", std::to_string(count)) +
                            "\n\n" + L("Уже автоматически сохранённые редактором изменения останутся в файлах.");
    alert.buttons = {L("Отмена"), L("Закрыть без сохранения")};
    alert.destructiveButton = 1;
    // Return must not close anything without saving: only Escape has a key, and it cancels.
    alert.buttonKeys = {PanelAlert::Key::escape, PanelAlert::Key::none};
    return alert;
}

}  // namespace zorlan
