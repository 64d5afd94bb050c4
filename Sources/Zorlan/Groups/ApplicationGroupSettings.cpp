/*
 * Builds the rows, headers and menus of a settings page that sorts applications into groups, and
 * passes the user's choices on to the panel's controller. Headers and rows are computed from the
 * controller's current rules on each call, while the application list is a stored copy that a
 * subscription to those rules refreshes. Changes to the page's own state are announced through
 * `changed`. The controller is held weakly throughout, so once it is gone the queries answer empty
 * or false and the commands do nothing.
 */
#include "Zorlan/Groups/ApplicationGroupSettings.hpp"

#include <algorithm>

#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

std::shared_ptr<ApplicationGroupSettings> ApplicationGroupSettings::make(
    const std::shared_ptr<WorkspaceController>& controller) {
    // The constructor is private, which std::make_shared could not call. The subscription is made
    // here and not in the constructor because a weak pointer to the page exists only once a shared
    // pointer owns it.
    std::shared_ptr<ApplicationGroupSettings> page(new ApplicationGroupSettings(controller));
    const std::weak_ptr<ApplicationGroupSettings> weak = page;
    page->applications = controller->groupApplications();
    // The store's subscribers run inside its publication; the new list is read a turn later, once every one of them
    // has seen the new rules.
    page->rulesSubscription_ = controller->applicationGroups.rules.onChange([weak](const ApplicationGroupRules&) {
        // The page can be destroyed between the publication and the posted turn, so the task
        // carries the weak pointer and locks it only when it runs.
        MainExecutor::current().post([weak] {
            if (const auto self = weak.lock()) self->reload();
        });
    });
    return page;
}

ApplicationGroupSettings::ApplicationGroupSettings(const std::shared_ptr<WorkspaceController>& controller)
    : controller_(controller) {}

ApplicationGroupSettings::~ApplicationGroupSettings() = default;

// Replaces the whole list but leaves `expanded` and `dropTarget` alone, so open groups stay open
// across a rule change. If the controller is gone, the last list stays and nothing is announced.
void ApplicationGroupSettings::reload() {
    const auto controller = controller_.lock();
    if (!controller) return;
    applications = controller->groupApplications();
    changed.emit();
}

std::vector<DocumentGroup> ApplicationGroupSettings::groupsOf(const std::string& bundleID,
                                                              const ApplicationGroupRules& rules,
                                                              const std::vector<OfficeDocumentProvider>& providers,
                                                              bool sublimeEnabled) {
    // An assignment wins over the providers: an application they would list under two groups
    // appears only under the assigned one.
    if (const auto assigned = rules.assignments.find(bundleID); assigned != rules.assignments.end())
        return {assigned->second};
    std::vector<DocumentGroup> groups;
    for (const auto& provider : providers) {
        // With the extension off this provider adds no group, so a bundle that has no other
        // provider falls through to the defaults below.
        if (provider.kind == OfficeKind::sublime && !sublimeEnabled) continue;
        // The qualifier is needed because the parameter `bundleID` hides the function of the same
        // name.
        if (zorlan::bundleID(provider.kind) != bundleID) continue;
        const DocumentGroup group = source(provider.kind);
        // Several providers can lead to one group. Keeping the first of each turns A, B, A into A,
        // B, so the order follows the providers and no group repeats.
        if (std::ranges::find(groups, group) == groups.end()) groups.push_back(group);
    }
    if (!groups.empty()) return groups;
    if (bundleID == DocumentGroupRule::finderBundleID) return {DocumentGroup::folders()};
    return {DocumentGroup::applications()};
}

std::vector<ApplicationGroupSettings::Header> ApplicationGroupSettings::headers() const {
    const auto controller = controller_.lock();
    if (!controller) return {};
    const ApplicationGroupRules& rules = controller->applicationGroups.rules.get();
    std::vector<Header> headers;
    for (const auto& group : controller->configurableGroups()) {
        Header header;
        header.group = group;
        header.title = rules.title(group);
        header.enabled = controller->preferences->isEnabled(group);
        header.expanded = expanded.contains(group);
        // An empty `dropTarget` equals no group, so without a drag no header is highlighted.
        header.highlighted = dropTarget == group;
        header.custom = group.isCustom();
        header.checkboxIdentifier = "document-type-" + group.rawValue();
        header.headerIdentifier = "application-group-header-" + group.rawValue();
        header.headerLabel = L("Раскрыть группу %1$@", header.title);
        headers.push_back(std::move(header));
    }
    return headers;
}

// An application with several groups gets a row under each of them. Whether the group is open is
// not checked here; that is left to the caller.
std::vector<ApplicationGroupSettings::Row> ApplicationGroupSettings::rows(const DocumentGroup& group) const {
    const auto controller = controller_.lock();
    if (!controller) return {};
    const ApplicationGroupRules& rules = controller->applicationGroups.rules.get();
    const bool sublimeEnabled = controller->extensionSettings.preferences->isEnabled(ZorlanExtension::sublimeTabs);
    std::vector<Row> rows;
    for (const auto& application : applications) {
        const auto groups = groupsOf(application.id, rules, controller->providers, sublimeEnabled);
        if (std::ranges::find(groups, group) == groups.end()) continue;
        Row row;
        row.application = application;
        // The rules store exclusions, so an application they do not mention counts as included. An
        // excluded one still gets its row, which lets the user switch it back on.
        row.included = !rules.excludedApplications.contains(application.id);
        row.checkboxLabel = L("Учитывать %1$@", application.name);
        row.identifier = "group-application-" + application.id;
        row.menuToolTip = L("Изменить группу %1$@", application.name);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool ApplicationGroupSettings::listEnabled() const {
    const auto controller = controller_.lock();
    return controller && !controller->mutatingDocuments() && controller->applicationGroups.writable();
}

std::optional<std::string> ApplicationGroupSettings::error() const {
    const auto controller = controller_.lock();
    return controller ? controller->applicationGroups.error.get() : std::nullopt;
}

void ApplicationGroupSettings::toggle(const DocumentGroup& group) {
    // `erase` returns how many elements it removed: 1 means the group was open and is now closed,
    // 0 means it was closed and has to be inserted.
    if (!expanded.erase(group)) expanded.insert(group);
    changed.emit();
}

void ApplicationGroupSettings::highlight(const DocumentGroup& group, bool on) {
    std::optional<DocumentGroup> target = dropTarget;
    if (on) {
        target = group;
    } else if (target == group) {
        // Leaving clears the target only if it is still this group. When a drag moves from A to B
        // and B's entry arrives before A's exit, the late exit of A leaves B lit.
        target.reset();
    }
    // Repeated calls for the same header stop here, so they cause no redraw.
    if (target == dropTarget) return;
    dropTarget = std::move(target);
    changed.emit();
}

bool ApplicationGroupSettings::drop(const std::string& bundleID, const DocumentGroup& group) {
    // Only an application on the page's list is accepted, so a dropped identifier that is not
    // among them never reaches the controller.
    if (std::ranges::none_of(applications, [&](const GroupApplication& each) { return each.id == bundleID; }))
        return false;
    const auto controller = controller_.lock();
    // A refused or unsaved assignment leaves the group as it was: nothing moved into it that opening would show.
    if (!controller || !controller->assignApplication(bundleID, group)) return false;
    expanded.insert(group);
    // `rows` reads the rules afresh, so this redraw need not wait for the posted reload of the
    // list.
    changed.emit();
    return true;
}

void ApplicationGroupSettings::setGroupEnabled(const DocumentGroup& group, bool enabled) const {
    if (const auto controller = controller_.lock()) controller->setGroupEnabled(group, enabled);
}

void ApplicationGroupSettings::setIncluded(const std::string& bundleID, bool included) const {
    // The page speaks of inclusion and the controller of exclusion, hence the negation: ticking
    // the box passes false.
    if (const auto controller = controller_.lock()) controller->excludeApplication(bundleID, !included);
}

void ApplicationGroupSettings::addGroup() const {
    // No group is passed to the editor here, whereas the rename item in `groupMenu` passes the one
    // to edit.
    if (const auto controller = controller_.lock()) controller->presentGroupEditor(std::nullopt, std::nullopt, {});
}

void ApplicationGroupSettings::addApplication(const DocumentGroup& group) const {
    if (const auto controller = controller_.lock()) controller->chooseApplication(group);
}

MenuModel ApplicationGroupSettings::groupMenu(const DocumentGroup& group) const {
    MenuModel menu;
    // The actions may run long after this method returns, so they own a copy of the group and lock
    // the controller only when chosen.
    const std::weak_ptr<WorkspaceController> weak = controller_;
    menu.items.push_back({.title = L("Переименовать…"), .identifier = "group-rename", .action = [weak, group] {
                              if (const auto controller = weak.lock())
                                  controller->presentGroupEditor(group, std::nullopt, {});
                          }});
    menu.items.push_back({.title = L("Удалить группу"),
                          .destructive = true,
                          .identifier = "group-delete",
                          .action = [weak, group] {
                              if (const auto controller = weak.lock()) controller->deleteGroup(group);
                          }});
    return menu;
}

MenuModel ApplicationGroupSettings::applicationMenu(const std::string& bundleID) const {
    MenuModel menu;
    const auto controller = controller_.lock();
    if (!controller) return menu;
    const std::weak_ptr<WorkspaceController> weak = controller_;
    // Passes no group where the items below pass one. In `groupsOf`, an application without an
    // assignment is listed by its providers or the defaults.
    menu.items.push_back({.title = L("Автоматически"), .action = [weak, bundleID] {
                              if (const auto panel = weak.lock()) panel->assignApplication(bundleID, std::nullopt);
                          }});
    menu.items.push_back(MenuItem::separatorItem());
    const ApplicationGroupRules& rules = controller->applicationGroups.rules.get();
    // Groups and titles are read while the menu is built, so a later rule change shows only in a
    // newly built menu.
    for (const auto& group : controller->configurableGroups()) {
        menu.items.push_back({.title = rules.title(group), .action = [weak, bundleID, group] {
                                  if (const auto panel = weak.lock()) panel->assignApplication(bundleID, group);
                              }});
    }
    return menu;
}

void ApplicationGroupSettings::done() const {
    if (const auto controller = controller_.lock()) controller->closeSettings();
}

}  // namespace zorlan
