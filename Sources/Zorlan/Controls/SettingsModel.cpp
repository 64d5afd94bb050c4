#include "Zorlan/Controls/SettingsModel.hpp"

#include <algorithm>
#include <cmath>

#include "MacPlatform/System.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/Program/ProgramInfo.hpp"
#include "ZorlanCore/RemoteConnectionStatus.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

std::vector<SettingsView::SectionItem> SettingsView::sections() {
    return {
        {SettingsSection::general, L("Общие")},
        {SettingsSection::documentTypes, L("Группы")},
        {SettingsSection::opening, L("Открытие файлов")},
        {SettingsSection::extensions, L("Расширения")},
        {SettingsSection::account, L("Аккаунт")},
    };
}

double SettingsView::contentHeight(std::optional<double> mainScreenVisibleHeight) {
    if (!mainScreenVisibleHeight) return maximumHeight;
    return std::min(*mainScreenVisibleHeight - screenAllowance, maximumHeight);
}

std::optional<double> SettingsView::mainScreenVisibleHeight() {
    const auto screens = mac::System::current().screens().screens();
    if (screens.empty() || !screens.front()) return std::nullopt;
    return screens.front()->visibleFrame.height;
}

int SettingsView::widthPercent(double fraction) {
    // std::lround rounds halves away from zero.
    return static_cast<int>(std::lround(fraction * 100));
}

SettingsView::General SettingsView::generalSettings() const {
    General general;
    general.showsHostHeader = controller.hostSettingsHeader.get() != nullptr;
    general.showsLink = ProgramInfo::relayEnabled();
    const RemoteConnectionStatus status = *controller.remoteConnectionStatus;
    general.statusTitle = title(status);
    general.statusDetail = controller.preferences->cardDisplayMode == CardDisplayMode::thumbnails
                               ? L("Для управления этой панелью с iPhone или iPad выберите вид карточек «Значки».")
                               : detailText(status);
    general.showsRetry = status != RemoteConnectionStatus::online;
    general.cardDisplayMode = controller.preferences->cardDisplayMode;
    general.showsGroupNavigation = controller.preferences->showsGroupNavigation;
    general.panelEdge = controller.preferences->panelEdge;
    general.widthPercent = widthPercent(controller.preferences->panelFraction());
    general.widthText = L("%1$@%%", std::to_string(general.widthPercent));
    const bool busy = controller.mutatingDocuments();
    general.panelControlsEnabled = !busy;
    general.showsBusyNote = busy;
    return general;
}

void SettingsView::choose(SettingsSection section) const {
    controller.settingsSection.setIfChanged(section);
}

void SettingsView::sectionChanged(SettingsSection section) const {
    if (section == SettingsSection::opening) controller.prepareOpeningSettings();
}

void SettingsView::applicationResignedActive() const {
    controller.draggedGroup = std::nullopt;
    controller.groupDropTarget = std::nullopt;
}

void SettingsView::retryConnection() const {
    controller.retryRemoteConnection();
}

void SettingsView::beginWidthEditing() const {
    // A drag of the panel's grip that runs already keeps its own begin; the slider's end still ends it.
    (void)controller.beginPanelResize();
}

void SettingsView::widthChanged(int percent) const {
    const int clamped = std::clamp(percent, General::minimumPercent, General::maximumPercent);
    controller.setPanelFraction(clamped / 100.0);
}

void SettingsView::endWidthEditing() const {
    controller.endPanelResize();
}

void SettingsView::done() const {
    controller.closeSettings();
}

}  // namespace zorlan
