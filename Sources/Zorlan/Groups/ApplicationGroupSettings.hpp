#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Zorlan/Controls/MenuModel.hpp"
#include "Zorlan/Groups/GroupApplication.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanCore/OfficeDocumentProvider.hpp"
#include "ZorlanFoundation/Signal.hpp"

namespace zorlan {

class WorkspaceController;

// The settings page "Группы и программы" of one panel: which groups it shows, in which order, and which
// applications go into which group. It keeps only the page's own state (the open groups, the header an application
// is dragged over, the applications it lists); the rest is read from the panel and the shared group store on every
// call. The list of applications is read again a main turn after every publication of the group rules, never
// inside it. Main thread only; made with `make`, as the reload holds it weakly.
class ApplicationGroupSettings : public std::enable_shared_from_this<ApplicationGroupSettings> {
public:
    static constexpr double spacing = 12, headerHeight = 42, titleMinimumHeight = 38, rowHeight = 30;
    static constexpr double rowIndent = 28, addIndent = 38, listCornerRadius = 9, blockCornerRadius = 7;
    static constexpr double highlightOpacity = 0.08, listFillOpacity = 0.035;

    struct Header {
        DocumentGroup group = DocumentGroup::word();
        std::string title;
        bool enabled = false;  // shown in this panel
        bool expanded = false;
        bool highlighted = false;  // an application is dragged over it
        bool custom = false;       // has the "ellipsis" menu
        std::string checkboxIdentifier;  // "document-type-" and the key
        std::string headerIdentifier;    // "application-group-header-" and the key
        std::string headerLabel;         // "Раскрыть группу …"

        friend bool operator==(const Header&, const Header&) = default;
    };
    struct Row {
        GroupApplication application;
        bool included = true;  // not excluded from the panels
        std::string checkboxLabel;  // "Учитывать …"
        std::string identifier;     // "group-application-" and the bundle identifier
        std::string menuToolTip;    // "Изменить группу …"

        friend bool operator==(const Row&, const Row&) = default;
    };

    static std::shared_ptr<ApplicationGroupSettings> make(const std::shared_ptr<WorkspaceController>& controller);
    ~ApplicationGroupSettings();
    ApplicationGroupSettings(const ApplicationGroupSettings&) = delete;
    ApplicationGroupSettings& operator=(const ApplicationGroupSettings&) = delete;

    // The page's own state; `changed` tells the page to draw again after any of it changed.
    std::set<DocumentGroup> expanded;
    std::optional<DocumentGroup> dropTarget;
    std::vector<GroupApplication> applications;
    Signal<> changed{"ApplicationGroupSettings.changed"};

    // The groups an application is listed under: its assignment alone; else the groups of the panel's providers
    // for its bundle (the editor's only while its extension is on); else folders for Finder, applications for the
    // rest.
    static std::vector<DocumentGroup> groupsOf(const std::string& bundleID, const ApplicationGroupRules& rules,
                                               const std::vector<OfficeDocumentProvider>& providers,
                                               bool sublimeEnabled);

    std::vector<Header> headers() const;
    // The applications listed under an open group, in the order of `applications`.
    std::vector<Row> rows(const DocumentGroup& group) const;
    // Off while the panel changes documents or the store cannot be written.
    bool listEnabled() const;
    std::optional<std::string> error() const;

    void toggle(const DocumentGroup& group);
    // The owner's side of an application drag: the header it is over lights up, and goes dark when it leaves.
    void highlight(const DocumentGroup& group, bool on);
    // An application row dropped on a group's header: assigned and the group opened, only when the assignment is
    // stored. Answers whether the drop was taken.
    bool drop(const std::string& bundleID, const DocumentGroup& group);

    void setGroupEnabled(const DocumentGroup& group, bool enabled) const;
    void setIncluded(const std::string& bundleID, bool included) const;
    void addGroup() const;
    void addApplication(const DocumentGroup& group) const;
    // The custom group's "ellipsis" menu and an application's group menu.
    MenuModel groupMenu(const DocumentGroup& group) const;
    MenuModel applicationMenu(const std::string& bundleID) const;
    void done() const;

    const std::weak_ptr<WorkspaceController>& controller() const { return controller_; }

private:
    explicit ApplicationGroupSettings(const std::shared_ptr<WorkspaceController>& controller);
    void reload();

    std::weak_ptr<WorkspaceController> controller_;
    Subscription rulesSubscription_;
};

}  // namespace zorlan
