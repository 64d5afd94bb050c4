/*
 * Turns the panel's published state into plain values for the footer to draw, and carries the
 * footer's clicks and timed dismissals back to the panel. FooterModel::make reads the controller
 * and hands the notice, the message and the permission state to the smaller models, while the
 * account badge is built apart from it. The actions hold the controller weakly and end in the
 * close functions, which clear the values the next model is made from. Two spring functions give
 * the curve and length of the entries' animation.
 */
#include "Zorlan/Controls/FooterModel.hpp"

#include <cmath>
#include <numbers>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace sidebarFooter {

// Closed-form step response of a damped spring starting at rest, so any moment can be computed
// without stepping through earlier ones.
double springProgress(double seconds, double response, double damping) {
    // Written as a negation so that a NaN time also gives 0, as zero and negative times do.
    if (!(seconds > 0)) return 0;
    const double omega = 2 * std::numbers::pi / response;
    // Damping above 1 is treated as exactly 1. The formula below would take the root of a negative
    // number there, and at 1 it would divide by a zero ringing frequency.
    if (damping >= 1) return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    const double decay = damping * omega;
    const double ringing = omega * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-decay * seconds) *
                   (std::cos(ringing * seconds) + decay / ringing * std::sin(ringing * seconds));
}

double springSettleTime(double response, double damping) {
    const double omega = 2 * std::numbers::pi / response;
    // At ωt = 9.3 the remainder is 10.3·e^(−9.3), about 0.00094; at 9.2 it would still be about
    // 0.00103.
    if (damping >= 1) return 9.3 / omega;  // (1 + ωt)·e^(−ωt) falls below a thousandth there
    const double decay = damping * omega;
    const double ringing = omega * std::sqrt(1 - damping * damping);
    // The envelope of the ringing, A·e^(−decay·t), falls below a thousandth.
    const double amplitude = std::sqrt(1 + (decay / ringing) * (decay / ringing));
    // Solves A·e^(−decay·t) = 1/1000 for t. With the default 0.38 and 0.78, decay is about 12.9
    // and A about 1.6, which gives roughly 0.57 seconds.
    return std::log(1000 * amplitude) / decay;
}

}  // namespace sidebarFooter

NoticeCardModel NoticeCardModel::make(const OperationNotice& notice) {
    NoticeCardModel model;
    model.id = notice.id;
    model.key = notice.id.uuidString();
    model.tint = notice.warning ? ColourRole::orange : ColourRole::green;
    model.symbol = notice.warning ? "exclamationmark.circle.fill" : "checkmark.circle.fill";
    model.title = notice.title;
    model.detail = notice.detail;
    model.showsAutomationLink = notice.needsAutomation;
    // A notice that offers the Automation settings stays until the user closes it.
    model.autoDismiss = !notice.needsAutomation;
    model.automationLinkTitle = L("Открыть настройки");
    model.closeHelp = L("Закрыть уведомление");
    return model;
}

std::optional<MessageLineModel> MessageLineModel::make(const std::optional<std::string>& message,
                                                       const std::optional<std::string>& discoveryNotice) {
    // A present message wins even when its text is empty, and hides the discovery notice.
    // closeMessage repeats this choice, so the two must change together.
    const std::optional<std::string>& text = message ? message : discoveryNotice;
    if (!text) return std::nullopt;
    return MessageLineModel{.text = *text, .closeHelp = L("Закрыть сообщение")};
}

StatusRowModel StatusRowModel::make(bool displayAccessAllowed, std::string_view version) {
    return StatusRowModel{
        .dot = displayAccessAllowed ? ColourRole::green : ColourRole::orange,
        .text = displayAccessAllowed ? L("Готово к работе") : L("Нужен доступ"),
        .version = version.empty() ? std::string("—") : std::string(version),
    };
}

AccountBadgeModel AccountBadgeModel::make(const std::optional<std::string>& email, bool offline,
                                         const std::string& host) {
    AccountBadgeModel model;
    // Signed out, the badge keeps its defaults: it stays hidden and the offline flag is dropped.
    if (!email) return model;
    model.visible = true;
    model.email = *email;
    model.offline = offline;
    // The whole text, host included, is the key, as the account's other texts that name the service are.
    if (offline) model.offlineHelp = L("Нет связи с " + host);
    model.help = L("Аккаунт Zorlan: %1$@. Нажмите, чтобы открыть настройки аккаунта.", *email);
    model.label = L("Аккаунт Zorlan %1$@", *email);
    return model;
}

FooterModel FooterModel::make(const WorkspaceController& controller, bool compact, std::string_view version) {
    FooterModel model;
    model.horizontalPadding =
        compact ? sidebarFooter::compactHorizontalPadding : sidebarFooter::regularHorizontalPadding;
    if (const auto& notice = controller.operationNotice.get()) model.notice = NoticeCardModel::make(*notice);
    model.wideWindows = controller.wideWindowNotice.get();
    model.message = MessageLineModel::make(controller.message.get(), controller.discoveryNotice.get());
    model.status = StatusRowModel::make(controller.displayAccessAllowed(), version);
    return model;
}

// The notice's key comes before the message's text, and wide windows add no key. The message has
// no id, so two messages with equal text give the same key.
std::vector<std::string> FooterModel::attentionKeys() const {
    std::vector<std::string> keys;
    if (notice) keys.push_back(notice->key);
    if (message) keys.push_back(message->text);
    return keys;
}

// Each callback holds its own weak pointer and locks it for the length of one call. Stored
// callbacks therefore do not keep the panel alive, and a call after it has gone does nothing.
FooterActions panelFooterActions(std::weak_ptr<WorkspaceController> controller) {
    return FooterActions{
        .notice = {.close =
                       [controller](const std::optional<Uuid>& onlyIfShowing) {
                           if (const auto panel = controller.lock()) closeOperationNotice(*panel, onlyIfShowing);
                       },
                   .openAutomationSettings =
                       [controller] {
                           if (const auto panel = controller.lock())
                               panel->openPrivacy(NoticeCardModel::automationAnchor);
                       }},
        .message = {.close =
                        [controller](const std::optional<std::string>& onlyIfShowing) {
                            if (const auto panel = controller.lock()) closeMessage(*panel, onlyIfShowing);
                        }},
        .dismissWideWindows =
            [controller] {
                if (const auto panel = controller.lock()) dismissWideWindowNotice(*panel);
            },
        .showAccountSettings =
            [controller] {
                if (const auto panel = controller.lock()) panel->showSettings(SettingsSection::account);
            },
    };
}

void closeOperationNotice(WorkspaceController& controller, const std::optional<Uuid>& onlyIfShowing) {
    const auto& shown = controller.operationNotice.get();
    if (!shown) return;
    // Without an id whatever is shown gets closed. With one, a countdown started for notice A
    // leaves notice B alone if B has replaced it.
    if (onlyIfShowing && shown->id != *onlyIfShowing) return;
    controller.operationNotice = std::nullopt;
}

void dismissWideWindowNotice(WorkspaceController& controller) {
    // The panel keeps the set of wide windows it last saw, so the notice stays away until that set changes.
    controller.wideWindowNotice = std::vector<WideWindowNoticeItem>{};
}

void closeMessage(WorkspaceController& controller, const std::optional<std::string>& shownText) {
    if (shownText) {
        const auto& message = controller.message.get();
        const std::optional<std::string>& current = message ? message : controller.discoveryNotice.get();
        // An empty line differs from any given text too, so a late countdown returns here without
        // touching the flags.
        if (current != shownText) return;
    }
    // Both sources of the line are cleared together; otherwise closing a message would uncover the
    // discovery notice waiting behind it.
    controller.showingCollectionReport = false;
    controller.discoveryNoticeDismissed = true;
    controller.message = std::nullopt;
    controller.discoveryNotice = std::nullopt;
}

}  // namespace zorlan
