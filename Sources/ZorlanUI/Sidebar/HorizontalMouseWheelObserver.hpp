#pragma once

#include "ZorlanUI/Sidebar/ScrollEventGate.hpp"

namespace zorlan::ui {

// Placed behind the content of a row that scrolls only sideways (the folder tabs), inside the row's scroll area: a
// plain vertical wheel turned over the row scrolls it sideways, and the event goes no further. Trackpad gestures,
// mostly horizontal events, a row whose content fits and events elsewhere pass on (horizontalWheelOrigin).
class HorizontalMouseWheelObserver final : public ScrollWheelWatcher {
    Q_OBJECT

public:
    explicit HorizontalMouseWheelObserver(QWidget* parent = nullptr);

protected:
    std::optional<mac::InputEvent> receive(const mac::InputEvent& event) override;
};

}  // namespace zorlan::ui
