#pragma once

#include <memory>

#include "Zorlan/Controls/ScrollSearch.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanUI/Sidebar/ScrollEventGate.hpp"

namespace zorlan::ui {

class SidebarView;

// Sits invisibly behind the card list's content and watches every scroll-wheel event of the program: those over the
// list in the panel's window go to the scroll routing (pull-to-search and the folder swipe with its live preview,
// ScrollSearchRouter); every other event passes on unchanged and ends a swipe in progress. The program going to the
// background ends a swipe too.
class ScrollSearchObserver final : public ScrollWheelWatcher {
    Q_OBJECT

public:
    ScrollSearchObserver(SidebarView& sidebar, QWidget* parent);
    ~ScrollSearchObserver() override;

    ScrollSearchRouter& router() { return *router_; }

protected:
    std::optional<mac::InputEvent> receive(const mac::InputEvent& event) override;
    void monitoringStopped() override;

private:
    SidebarView& sidebar_;
    QScrollArea* area_ = nullptr;
    std::unique_ptr<ScrollSearchRouter> router_;
    Subscription resignActive_;
};

}  // namespace zorlan::ui
