#pragma once

#include <cstddef>

#include "MacPlatform/Screens.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"

namespace zorlan {

// The question asked once for all selected cards before they are closed without saving. It stands in a window of
// its own, neither modal nor a sheet, so the panel and the other programs go on while it is open. "Отмена" answers
// Escape and "Закрыть без сохранения" no key at all, so Return answers neither. The completion it was made with runs
// at most once: true for the destructive button, false for "Отмена", Escape or the window's close button.
class SelectionCloseConfirmation {
public:
    virtual ~SelectionCloseConfirmation() = default;
    // Centres the window in the visible frame of `screen` (none: the main screen), shrunk to fit, and makes it the
    // key window in front.
    virtual void show(const mac::ScreenRef& screen) = 0;

    // The alert for `count` cards: warning, its buttons "Отмена" (Escape) then "Закрыть без сохранения" (destructive).
    static PanelAlert alert(std::size_t count);
    // The button whose response means "close without saving".
    static constexpr long confirmResponse = PanelAlert::firstButtonResponse + 1;
    // The window's title.
    static constexpr const char* windowTitle = "Zorlan";
};

}  // namespace zorlan
