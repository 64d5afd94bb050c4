#include "ZorlanApp/StandInWindowHost.hpp"

#include "StandInDesktop/StandInDesktop.hpp"

namespace zorlan {

StandInWindowHost::StandInWindowHost(standin::StandInDesktop& desktop) : desktop_(desktop) {
    ui::OwnWindowHost::install(this);
}

StandInWindowHost::~StandInWindowHost() {
    // A host installed after this one keeps its place; uninstalling unconditionally would remove
    // it.
    if (ui::OwnWindowHost::installed() == this) ui::OwnWindowHost::install(nullptr);
}

bool StandInWindowHost::host(QWidget& window, std::uint32_t number) {
    desktop_.hostWindow(&window, number);
    return true;
}

void StandInWindowHost::unhost(QWidget& window) {
    desktop_.unhostWindow(&window);
}

}  // namespace zorlan
