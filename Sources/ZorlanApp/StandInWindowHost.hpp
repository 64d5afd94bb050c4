#pragma once

#include <cstdint>

#include "ZorlanUI/Kit/OwnWindow.hpp"

namespace zorlan::standin {
class StandInDesktop;
}

namespace zorlan {

// Puts the program's own windows into the stand-in desktop, which draws them among the simulated Mac's windows at
// their frames and levels, instead of as top-level windows of the Linux desktop. Installed while it lives; the
// desktop must outlive it.
class StandInWindowHost final : public ui::OwnWindowHost {
public:
    explicit StandInWindowHost(standin::StandInDesktop& desktop);
    ~StandInWindowHost() override;
    StandInWindowHost(const StandInWindowHost&) = delete;
    StandInWindowHost& operator=(const StandInWindowHost&) = delete;

    bool host(QWidget& window, std::uint32_t number) override;
    void unhost(QWidget& window) override;

private:
    standin::StandInDesktop& desktop_;
};

}  // namespace zorlan
