/*
 * Supplies the settings window with values computed from the panel's controller and passes the
 * user's changes back to it. The static functions work out the section list, the height and the
 * percentage without a controller; generalSettings reads the controller afresh, so a result is a
 * snapshot that does not follow later changes. The remaining methods forward to the controller,
 * and a slider drag is expected to run as beginWidthEditing, widthChanged, endWidthEditing.
 */
#include "Zorlan/Controls/SettingsModel.hpp"

#include <algorithm>
#include <cmath>

#include "MacPlatform/System.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanCore/RemoteConnectionStatus.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

std::vector<SettingsModel::SectionItem> SettingsModel::sections() {
    return {
        {SettingsSection::general, L("Общие")},
        {SettingsSection::documentTypes, L("Группы")},
        {SettingsSection::opening, L("Открытие файлов")},
        {SettingsSection::extensions, L("Расширения")},
        {SettingsSection::account, L("Аккаунт")},
    };
}

double SettingsModel::contentHeight(std::optional<double> mainScreenVisibleHeight) {
    if (!mainScreenVisibleHeight) return maximumHeight;
    // A visible height of 700 gives 600, while 900 would give 800 and is held to 650.
    return std::min(*mainScreenVisibleHeight - screenAllowance, maximumHeight);
}

std::optional<double> SettingsModel::mainScreenVisibleHeight() {
    const auto screens = mac::System::current().screens().screens();
    // An empty list and a null first entry both count as no screen, which contentHeight answers
    // with its maximum.
    if (screens.empty() || !screens.front()) return std::nullopt;
    return screens.front()->visibleFrame.height;
}

// 0.125 becomes 12.5 and then 13, where a plain cast would cut it to 12.
int SettingsModel::widthPercent(double fraction) {
    // std::lround rounds halves away from zero.
    return static_cast<int>(std::lround(fraction * 100));
}

namespace {

// Shared by statusDetailTexts and generalSettings, so the text that room is kept for is the very
// text shown.
std::string companionIconsRequest() {
    return L("Для управления этой панелью с iPhone или iPad выберите вид карточек «Значки».");
}

}  // namespace

std::vector<std::string> SettingsModel::statusDetailTexts() {
    std::vector<std::string> texts{companionIconsRequest()};
    // Must cover each text generalSettings can pick for the detail line; one left out could be
    // taller than the room kept.
    for (const RemoteConnectionStatus status : allRemoteConnectionStatuses) texts.push_back(detailText(status));
    return texts;
}

SettingsModel::General SettingsModel::generalSettings() const {
    General general;
    general.showsHostHeader = controller.hostSettingsHeader.get() != nullptr;
    const RemoteConnectionStatus status = *controller.remoteConnectionStatus;
    general.statusTitle = title(status);
    // The thumbnails view takes precedence over the link's state here, but the title and the retry
    // button still follow the state.
    general.statusDetail =
        controller.preferences->cardDisplayMode == CardDisplayMode::thumbnails ? companionIconsRequest() : detailText(status);
    general.showsRetry = status != RemoteConnectionStatus::online;
    general.cardDisplayMode = controller.preferences->cardDisplayMode;
    general.showsGroupNavigation = controller.preferences->showsGroupNavigation;
    general.panelEdge = controller.preferences->panelEdge;
    general.widthPercent = widthPercent(controller.preferences->panelFraction());
    general.widthText = L("%1$@%%", std::to_string(general.widthPercent));
    // Read once, so the disabled controls and the note explaining them cannot disagree within one
    // result.
    const bool busy = controller.mutatingDocuments();
    general.panelControlsEnabled = !busy;
    general.showsBusyNote = busy;
    return general;
}

void SettingsModel::choose(SettingsSection section) const {
    controller.settingsSection.setIfChanged(section);
}

void SettingsModel::sectionChanged(SettingsSection section) const {
    if (section == SettingsSection::opening) controller.prepareOpeningSettings();
}

void SettingsModel::applicationResignedActive() const {
    controller.draggedGroup = std::nullopt;
    controller.groupDropTarget = std::nullopt;
}

void SettingsModel::retryConnection() const {
    controller.retryRemoteConnection();
}

void SettingsModel::beginWidthEditing() const {
    // A drag of the panel's grip that runs already keeps its own begin; the slider's end still ends it.
    (void)controller.beginPanelResize();
}

void SettingsModel::widthChanged(int percent) const {
    // Keeps the value within 15 to 50 before it reaches the controller: 10 becomes 0.15 and 62
    // becomes 0.5. The divisor is a double because integer division would turn each of these
    // percentages into 0.
    const int clamped = std::clamp(percent, General::minimumPercent, General::maximumPercent);
    controller.setPanelFraction(clamped / 100.0);
}

void SettingsModel::endWidthEditing() const {
    controller.endPanelResize();
}

void SettingsModel::done() const {
    controller.closeSettings();
}

}  // namespace zorlan
