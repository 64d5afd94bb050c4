#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Zorlan/Controls/ColourRole.hpp"
#include "Zorlan/Panel/WideWindowNoticeItem.hpp"
#include "ZorlanCore/OperationNotice.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

class WorkspaceController;

// The measures of the footer at the bottom of the side panel and the spring its entries come and go with.
namespace sidebarFooter {
inline constexpr double spacing = 8, compactHorizontalPadding = 10, regularHorizontalPadding = 12;
inline constexpr double verticalPadding = 8;
inline constexpr double springResponse = 0.38, springDamping = 0.78;
// How far a spring of these values has come `seconds` after it started (0 at the start, about 1
// once it settles; an underdamped spring passes 1 a little on the way).
double springProgress(double seconds, double response = springResponse, double damping = springDamping);
// When the spring is within a thousandth of its target for good.
double springSettleTime(double response = springResponse, double damping = springDamping);
}  // namespace sidebarFooter

// The card of the panel's last operation notice: a warning in orange with an exclamation mark, else green with a
// check mark; the title, the detail and, when the notice offers it, a link to the Automation settings. Only a notice
// without that link closes itself.
struct NoticeCardModel {
    static constexpr double spacing = 5, padding = 9, cornerRadius = 9, fillOpacity = 0.07;
    static constexpr double textPoints = 10, closePoints = 8;
    static constexpr const char* automationAnchor = "Privacy_Automation";

    Uuid id;
    std::string key;  // the notice id's text: a new one restarts the attention sequence
    ColourRole tint = ColourRole::green;
    std::string symbol;
    std::string title;
    std::string detail;
    bool showsAutomationLink = false;
    bool autoDismiss = true;
    std::string automationLinkTitle;
    std::string closeHelp;

    static NoticeCardModel make(const OperationNotice& notice);
    friend bool operator==(const NoticeCardModel&, const NoticeCardModel&) = default;
};

// The status or error line: `message`, else the discovery notice. It always closes itself.
struct MessageLineModel {
    static constexpr double spacing = 4, horizontalPadding = 6, verticalPadding = 4;
    static constexpr double textPoints = 10, closePoints = 8;

    std::string text;
    std::string closeHelp;

    static std::optional<MessageLineModel> make(const std::optional<std::string>& message,
                                                const std::optional<std::string>& discoveryNotice);
    friend bool operator==(const MessageLineModel&, const MessageLineModel&) = default;
};

// The footer's last line: a dot and a text telling whether the panel has the permissions it needs, and the program's
// version ("—" when it has none).
struct StatusRowModel {
    static constexpr double dotSide = 5, spacing = 4, textPoints = 9;

    ColourRole dot = ColourRole::green;
    std::string text;
    std::string version;

    static StatusRowModel make(bool displayAccessAllowed, std::string_view version);
    friend bool operator==(const StatusRowModel&, const StatusRowModel&) = default;
};

// The signed-in account above the status row: the e-mail with a person symbol, an offline mark while the service
// cannot be reached; nothing while signed out. A click opens the account settings.
struct AccountBadgeModel {
    static constexpr double spacing = 4, textPoints = 10, offlinePoints = 8;
    static constexpr const char* identifier = "panel-account";

    bool visible = false;
    std::string email;
    bool offline = false;
    std::string offlineHelp;  // the offline mark's tooltip
    std::string help;         // the badge's tooltip
    std::string label;        // its accessibility label

    static AccountBadgeModel make(const std::optional<std::string>& email, bool offline, const std::string& host);
    friend bool operator==(const AccountBadgeModel&, const AccountBadgeModel&) = default;
};

// What the footer shows, top to bottom: the notice card, the wide-window notice, the message line (each only when
// there is something to show), the account badge and the status row.
struct FooterModel {
    double horizontalPadding = sidebarFooter::regularHorizontalPadding;
    std::optional<NoticeCardModel> notice;
    std::vector<WideWindowNoticeItem> wideWindows;
    std::optional<MessageLineModel> message;
    StatusRowModel status;

    static FooterModel make(const WorkspaceController& controller, bool compact, std::string_view version);
    // The keys of the notices it shows (the notice card's and the message line's), whose attention goes on.
    std::vector<std::string> attentionKeys() const;
};

// What the notice card's controls do: its close button, its automatic dismiss (with the id of the notice it was
// started for, acting only while the panel still shows that notice) and its link to the Automation settings.
struct NoticeCardActions {
    std::function<void(const std::optional<Uuid>& onlyIfShowing)> close;
    std::function<void()> openAutomationSettings;
};

// What the message line's close button and automatic dismiss do (the latter with the text it was started for).
struct MessageLineActions {
    std::function<void(const std::optional<std::string>& onlyIfShowing)> close;
};

// What the footer's controls do.
struct FooterActions {
    NoticeCardActions notice;
    MessageLineActions message;
    std::function<void()> dismissWideWindows;
    std::function<void()> showAccountSettings;
};

// The footer's actions on a panel, each acting while the panel lives.
FooterActions panelFooterActions(std::weak_ptr<WorkspaceController> controller);

// What the footer's controls do to the panel. An automatic dismiss acts only while the panel still shows what it
// was started for, so a newer notice or message outlives the countdown of an older one.
void closeOperationNotice(WorkspaceController& controller, const std::optional<Uuid>& onlyIfShowing = std::nullopt);
// Closes the message line: no message, no collection report, no discovery notice (which then stays away until its
// windows can be told apart). The two flags publish nothing, so they are set before the published values, whose
// observers then read them already changed. With `shownText`, only while the line still shows that text.
void closeMessage(WorkspaceController& controller, const std::optional<std::string>& shownText = std::nullopt);
void dismissWideWindowNotice(WorkspaceController& controller);

}  // namespace zorlan
