#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "Zorlan/Controls/SelectionCloseConfirmation.hpp"

namespace zorlan::ui {

class ConfirmationWindow;

// The selected cards' close confirmation in a window of its own (see ConfirmationWindow). Letting it go closes the
// window without an answer; it may be let go from inside its own completion, so the window itself goes a turn later.
class SelectionCloseWindow final : public SelectionCloseConfirmation {
public:
    SelectionCloseWindow(std::size_t count, std::function<void(bool confirmed)> completion);
    ~SelectionCloseWindow() override;
    SelectionCloseWindow(const SelectionCloseWindow&) = delete;
    SelectionCloseWindow& operator=(const SelectionCloseWindow&) = delete;

    void show(const mac::ScreenRef& screen) override;
    ConfirmationWindow& window() const { return *window_; }

    // The panel's factory of these windows.
    static SelectionCloseConfirmationFactory factory();

private:
    std::unique_ptr<ConfirmationWindow> window_;
};

}  // namespace zorlan::ui
