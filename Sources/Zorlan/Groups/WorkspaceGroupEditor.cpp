// The panel's edits of the application groups beyond single assignments: the group editor sheet, the application
// chooser, the list of applications the group settings show, and the notice of a change that was not stored.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MacPlatform/FileChooser.hpp"
#include "MacPlatform/LaunchServices.hpp"
#include "MacPlatform/OwnWindows.hpp"
#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"
#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

// The save caption stands first in `alert.buttons`, so the first-button response means save.
// Swapping the two captions would store a group on cancel.
constexpr long saveGroupResponse = PanelAlert::firstButtonResponse;

// The bundle identifier of a chosen item: from the platform for a bundle, none for anything else.
std::optional<std::string> chosenBundleIdentifier(const std::string& path) {
    // An empty identifier becomes none, so callers need one test only. An empty key among the
    // assignments fails `isValid`, which refuses the whole update and with it every other
    // application chosen in the same go.
    auto identifier = mac::System::current().launchServices().bundleIdentifier(path);
    if (identifier && identifier->empty()) return std::nullopt;
    return identifier;
}

// A bundle's name from its path: the last component without its extension.
std::string bundleName(const std::string& path) {
    // For "/Applications/Notes.app" the last component is "Notes.app" (9 characters) and the
    // extension "app" (3). The extra 1 is the dot, so 9 - 3 - 1 = 5 characters remain: "Notes".
    const std::string last = lastPathComponent(standardizedPath(path));
    const std::string extension = pathExtension(last);
    return extension.empty() ? last : last.substr(0, last.size() - extension.size() - 1);
}

// Where the editor and the chooser hang: the window the user works in (the settings window, say), which is the
// program's key window; 0 while it has none, and then they hang from the panel.
std::uint32_t groupSheetWindow() {
    return mac::System::current().ownWindows().keyWindow();
}

}  // namespace

void WorkspaceController::groupStorageError() {
    // The store's own text comes first: the failed save, or on a read-only store the failed read,
    // since `update` returns there without setting a new one. The general text fills in when there
    // is none.
    const auto& stored = *applicationGroups.error;
    operationNotice = OperationNotice{
        .id = Uuid::random(),
        .title = L("Группы не сохранены"),
        .detail = stored && !stored->empty() ? *stored : L("Повторите изменение."),
        .warning = true,
        .needsAutomation = false,
    };
}

// Names a new group (`group` none) or renames a custom one. The sheet only collects the name; the
// completion stores it together with the assignments of `assigning` and `applications` in one
// update, so either all of it is stored or none.
void WorkspaceController::presentGroupEditor(const std::optional<DocumentGroup>& group,
                                             const std::optional<std::string>& assigning,
                                             const std::vector<std::string>& applications) {
    // A read-only store is refused here, before the user types a name that could not be stored.
    if (!canChangeGroups() || !applicationGroups.writable()) return;
    // Only custom groups have names of their own: a built-in key stored as one would make the file unreadable.
    if (group && !group->isCustom()) return;
    const std::uint32_t key = groupSheetWindow();
    // With no key window the sheet needs the panel. This test is what allows the `key == 0` branch
    // at the end to dereference `panel`.
    if ((key == 0 && !panel) || !environment_.alerts) return;

    PanelAlert alert;
    alert.style = PanelAlert::Style::informational;
    alert.messageText = group ? L("Название группы") : L("Новая группа");
    alert.informativeText = L("Группы объединяют карточки внутри всех папок Zorlan.");
    alert.buttons = {L("Сохранить"), L("Отмена")};
    alert.buttonKeys = {PanelAlert::Key::returnKey, PanelAlert::Key::escape};
    alert.textField = PanelAlert::TextField{
        .text = group ? applicationGroups.rules->title(*group) : std::string(),
        .placeholder = L("Например, Браузеры"),
        .width = 280,
        .height = 24,
    };

    // The answer may come after the controller is gone, so the completion holds it weakly. It also
    // holds copies of the arguments, because the caller's references need not live that long.
    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    auto completion = [weak, group, assigning, applications](PanelAlertAnswer answer) {
        if (answer.response != saveGroupResponse) return;
        const auto self = weak.lock();
        if (!self) return;
        // Cut by characters, never inside one: a byte cut would leave a broken letter of a Cyrillic name.
        const std::string name = prefixCharacters(trimmed(answer.text), groupNameLimit);
        // A blank name ends the edit quietly. Passed on, it would fail `isValid` and show up as a
        // failed save.
        if (name.empty()) return;
        // A new group gets a random key, so two groups may bear the same name and still be told
        // apart.
        const DocumentGroup target = group.value_or(DocumentGroup::custom(Uuid::random()));
        const bool stored = self->applicationGroups.update([&](ApplicationGroupRules& rules) {
            // The search runs over the rules as they are at the answer, not as they were when the
            // sheet opened. A group deleted in between is not found and comes back under its old
            // key with the new name.
            const auto existing = std::ranges::find(rules.groups, target, &NamedDocumentGroup::id);
            if (existing != rules.groups.end())
                existing->name = name;
            else
                rules.groups.push_back(NamedDocumentGroup{target, name});
            // `isValid` checks the finished copy and refuses an assignment to a group the rules
            // lack. The new group and its assignments must therefore stay in the same mutation.
            if (assigning) rules.assign(*assigning, target);
            for (const auto& bundle : applications) rules.assign(bundle, target);
        });
        if (!stored) self->groupStorageError();
    };
    // The panel may itself be the key window. It then takes the same path as when there is no key
    // window, and only another window is addressed by its number.
    if (key == 0 || (panel && key == panel->windowNumber()))
        environment_.alerts->beginSheet(*panel, std::move(alert), std::move(completion));
    else
        environment_.alerts->beginSheet(key, std::move(alert), std::move(completion));
}

// Lets the user choose applications and assigns them to `group` in one update. It returns once the
// chooser is presented; the assignment happens in the answer's callback.
void WorkspaceController::chooseApplication(const DocumentGroup& group) {
    // A read-only store is not asked here: its save fails and says why.
    const std::uint32_t key = groupSheetWindow();
    if (!canChangeGroups() || (key == 0 && !panel)) return;
    auto request = mac::FileChooserRequest::chooseApplication(true);
    request.directory = "/Applications";
    request.prompt = L("Добавить");
    request.sheetWindow = key != 0 ? key : panel->windowNumber();

    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    mac::System::current().fileChooser().present(request, [weak, group](mac::FileChooserAnswer answer) {
        if (!answer.confirmed) return;
        const auto self = weak.lock();
        if (!self) return;
        const std::string own = mac::System::current().workspace().ownBundleIdentifier();
        std::vector<std::string> bundles;
        // Items without a bundle identifier and the program itself are skipped without a notice.
        // Of three chosen items, one of them Zorlan and one no bundle, a single one is assigned.
        for (const auto& chosen : answer.paths) {
            const auto identifier = chosenBundleIdentifier(chosen);
            if (identifier && *identifier != own) bundles.push_back(*identifier);
        }
        const bool stored = self->applicationGroups.update([&](ApplicationGroupRules& rules) {
            for (const auto& bundle : bundles) rules.assign(bundle, group);
        });
        if (!stored) self->groupStorageError();
    });
}

// Gathers identifiers from the running applications, the providers, the assignments and the
// exclusions, then finds a name and an icon for each. The last two sources keep an application in
// the list while it is not running, so its rule can still be changed.
std::vector<GroupApplication> WorkspaceController::groupApplications() const {
    auto& system = mac::System::current();
    auto& workspace = system.workspace();
    const std::string own = workspace.ownBundleIdentifier();

    std::vector<mac::RunningApplicationRef> running;
    for (const auto& application : workspace.runningApplications()) {
        if (!application || application->activationPolicy() != mac::ActivationPolicy::regular) continue;
        const auto bundle = application->bundleIdentifier();
        // The loop that feeds `consider` dereferences the identifier without asking again, relying
        // on this test.
        if (!bundle || *bundle == own) continue;
        running.push_back(application);
    }

    std::vector<std::string> candidates;
    std::set<std::string> seen;
    // Each identifier is taken once, at its first source, so two running copies of an application
    // give one row. Empty identifiers are dropped, which the name fallback below relies on.
    const auto consider = [&](const std::string& bundle) {
        if (!bundle.empty() && seen.insert(bundle).second) candidates.push_back(bundle);
    };
    for (const auto& application : running) consider(*application->bundleIdentifier());
    for (const auto& provider : providers) consider(std::string(zorlan::bundleID(provider.kind)));
    const ApplicationGroupRules& rules = applicationGroups.rules.get();
    for (const auto& [bundle, assigned] : rules.assignments) consider(bundle);
    for (const auto& bundle : rules.excludedApplications) consider(bundle);

    auto& launchServices = system.launchServices();
    std::vector<GroupApplication> list;
    list.reserve(candidates.size());
    for (const auto& bundle : candidates) {
        const auto found = std::ranges::find_if(running, [&](const mac::RunningApplicationRef& application) {
            return application->bundleIdentifier() == bundle;
        });
        const mac::RunningApplicationRef application = found == running.end() ? nullptr : *found;

        // The running copy's own location is preferred, since another copy with the same
        // identifier may be installed elsewhere. The lookup by identifier serves applications that
        // are not running or give no usable URL.
        std::optional<std::string> path;
        if (application)
            if (const auto url = application->bundleURL())
                if (const auto parsed = FileUrl::parse(*url)) path = parsed->path();
        if (!path) path = launchServices.applicationWithBundleIdentifier(bundle);

        // The name falls back from the localized one to the bundle's file name and then to the
        // identifier. The identifier is not empty here, so every row has a name.
        std::string name;
        if (application) name = application->localizedName().value_or("");
        if (name.empty() && path) name = bundleName(*path);
        if (name.empty()) name = bundle;

        std::optional<mac::Image> icon;
        if (application && path) icon = launchServices.iconForFile(*path);
        list.push_back(GroupApplication{.id = bundle, .name = std::move(name), .icon = std::move(icon)});
    }
    // Rows whose names compare equal keep the order of the candidates, so a running application
    // comes before a namesake known only from the rules.
    std::ranges::stable_sort(list, [](const GroupApplication& a, const GroupApplication& b) {
        return compareInFinderOrder(a.name, b.name) < 0;
    });
    return list;
}

}  // namespace zorlan
