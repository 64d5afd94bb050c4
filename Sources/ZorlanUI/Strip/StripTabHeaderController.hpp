#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "Zorlan/Modes/StripOverlaySeams.hpp"

namespace zorlan::ui {

class OwnWindow;
class StripTabHeaderView;

// The tab bar of one strip runtime: a non-activating panel at the floating level over the band the strip keeps free
// at the top of a tabbed column. An equal header over a visible bar costs one comparison and no window work; a new
// one moves the same panel and gives it new content. Main thread only.
class StripTabHeaderController final : public StripTabHeaderSeam {
public:
    StripTabHeaderController();
    ~StripTabHeaderController() override;

    void update(const std::optional<StripTabHeader>& header, Select select, Move move) override;

    // The panel's platform window and its content; null while hidden.
    OwnWindow* panelWindow() const { return own_.get(); }
    StripTabHeaderView* view() const;
    QWidget* panel() const { return panel_.get(); }
    const std::optional<StripTabHeader>& previous() const { return previous_; }

private:
    void hideBar();

    std::unique_ptr<QWidget> panel_;
    std::unique_ptr<OwnWindow> own_;
    std::optional<StripTabHeader> previous_;
};

}  // namespace zorlan::ui
