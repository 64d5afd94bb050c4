/*
 * Checks the requested files away from the main thread, offers ways to share them in a picker and
 * carries the chosen one through: a system service, a copy to the pasteboard, or a copy followed
 * by a new message in a mail application. The controller's present starts the check, and prepare
 * turns its result into a session kept in sessions_ until that session calls its finished
 * callback. Callbacks and coroutines refer to both objects weakly, so a late answer to one that is
 * gone does nothing. The generation, replaced with each new or cancelled check, keeps outdated
 * results off the screen.
 */
#include "Zorlan/Finder/DocumentSharingController.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "Zorlan/Panel/WorkspacePanel.hpp"
#include "ZorlanFoundation/FileServices.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

std::string fileCountText(std::size_t count) {
    return std::to_string(count);
}

// The name an application is listed under: what its bundle calls it, else its file name without the extension.
std::string clientName(const MailHandler& handler) {
    if (handler.displayName) return *handler.displayName;
    if (handler.bundleName) return *handler.bundleName;
    // Trailing slashes go first, or the cut after the last slash would leave nothing:
    // "/Applications/Mail.app/" loses its slash, then becomes "Mail.app", then "Mail". A dot in
    // first position is kept, so a name such as ".app" stays whole.
    std::string name = handler.location;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace

// ---- Mail clients ----

std::vector<DocumentMailClient> DocumentMailClient::available(SharingSystem& system) {
    const std::optional<std::string> defaultLocation = system.defaultMailHandler();
    std::vector<DocumentMailClient> clients;
    std::set<std::string> seen;
    for (const MailHandler& handler : system.mailHandlers()) {
        // The location is recorded before the bundle check, so the first entry for a location
        // decides for its repeats too.
        if (!seen.insert(handler.location).second) continue;
        if (!handler.hasBundle) continue;
        clients.push_back({handler.location, clientName(handler),
                           defaultLocation.has_value() && *defaultLocation == handler.location});
    }
    // The default flag outranks the name. Applications whose names compare equal stay in the order
    // the system listed them, because the sort is stable.
    std::ranges::stable_sort(clients, [](const DocumentMailClient& a, const DocumentMailClient& b) {
        if (a.isDefault != b.isDefault) return a.isDefault;
        return compareInFinderOrder(a.name, b.name) < 0;
    });
    return clients;
}

// items[i] labels clients[i]. The chooser answers with a bare index that mailClientChosen looks up
// in the client list, so neither list may be filtered or reordered without the other.
MailChooserContent mailChooserContent(const std::vector<DocumentMailClient>& clients, std::size_t fileCount) {
    MailChooserContent content;
    content.alert.style = PanelAlert::Style::informational;
    content.alert.messageText = L("Новое письмо");
    content.alert.informativeText =
        fileCount == 1
            ? L("Файл будет скопирован. Вставьте его в письмо (⌘V). Учётную запись и получателя выберите в почтовой "
                "программе.")
            : L("Файлы (%1$@) будут скопированы. Вставьте их в письмо (⌘V). Учётную запись и получателя выберите в "
                "почтовой программе.",
                fileCountText(fileCount));
    content.alert.buttons = {L("Копировать и открыть"), L("Отмена")};
    content.alert.buttonKeys = {PanelAlert::Key::returnKey, PanelAlert::Key::escape};
    for (const DocumentMailClient& client : clients)
        content.items.push_back(client.isDefault ? client.name + " · " + L("по умолчанию") : client.name);
    content.choiceLabel = L("Почтовая программа");
    return content;
}

std::string mailAddress(const std::string& subject) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string address = "mailto:?subject=";
    for (const char c : subject) {
        // The cast matters for UTF-8 bytes from 0x80 up: where char is signed they are negative,
        // which isalnum does not accept and which would make the shifted value a negative index
        // into hex. A space, 0x20, becomes "%20"; "é", bytes C3 A9, becomes "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            address += c;
        } else {
            address += '%';
            address += hex[byte >> 4];
            address += hex[byte & 0xF];
        }
    }
    return address;
}

// ---- Session ----

std::shared_ptr<DocumentShareSession> DocumentShareSession::make(std::vector<FileUrl> urls,
                                                                 std::weak_ptr<WorkspacePanel> window, Report report,
                                                                 Finished finished,
                                                                 std::shared_ptr<SharingSystem> system,
                                                                 std::shared_ptr<SharingPresenter> presenter) {
    // The constructor is private, so make_shared cannot reach it. Shared ownership is required:
    // the callbacks use weak_from_this, and end() calls shared_from_this, which throws when no
    // shared_ptr owns the object.
    return std::shared_ptr<DocumentShareSession>(new DocumentShareSession(std::move(urls), std::move(window),
                                                                          std::move(report), std::move(finished),
                                                                          std::move(system), std::move(presenter)));
}

DocumentShareSession::DocumentShareSession(std::vector<FileUrl> urls, std::weak_ptr<WorkspacePanel> window,
                                           Report report, Finished finished, std::shared_ptr<SharingSystem> system,
                                           std::shared_ptr<SharingPresenter> presenter)
    : urls_(std::move(urls)),
      window_(std::move(window)),
      report_(std::move(report)),
      finished_(std::move(finished)),
      system_(std::move(system)),
      presenter_(std::move(presenter)) {}

// Runs the finished callback at most once: it is moved out first, and the explicit nullptr is
// needed because a moved-from std::function has an unspecified state. The callback receives a
// reference to the session's own id and erases the session by it, so `keep` also keeps that
// reference valid.
void DocumentShareSession::end() {
    const auto keep = shared_from_this();  // the controller may let go of the session here
    auto finished = std::move(finished_);
    finished_ = nullptr;
    if (finished) finished(id);
}

void DocumentShareSession::notify(std::string title, std::string detail, bool warning) {
    if (!report_) return;
    OperationNotice notice;
    notice.title = std::move(title);
    notice.detail = std::move(detail);
    notice.warning = warning;
    report_(std::move(notice));
}

MenuModel DocumentShareSession::pickerMenu() {
    MenuModel menu;
    const std::weak_ptr<DocumentShareSession> weak = weak_from_this();
    std::size_t index = 0;
    for (SystemSharingService& service : system_->proposedServices(urls_)) {
        // Title and symbol are read before the service is moved into the action below. Numbers
        // follow the system's order: three services become share.service.0 to share.service.2.
        MenuItem item{.title = service.title, .identifier = "share.service." + std::to_string(index++)};
        if (!service.symbol.empty()) item.image = MenuImage::symbolNamed(service.symbol);
        item.action = [weak, service = std::move(service)] {
            if (const auto session = weak.lock()) session->chooseSystemService(service);
        };
        menu.items.push_back(std::move(item));
    }
    menu.items.push_back(MenuItem{.title = L("Почтовая программа…"),
                                  .image = MenuImage::symbolNamed("envelope"),
                                  .identifier = "share.mail",
                                  .action = [weak] {
                                      if (const auto session = weak.lock()) session->chooseMailClient();
                                  }});
    menu.items.push_back(MenuItem{.title = urls_.size() == 1 ? L("Скопировать файл") : L("Скопировать файлы"),
                                  .image = MenuImage::symbolNamed("doc.on.doc"),
                                  .identifier = "share.copy",
                                  .action = [weak] {
                                      if (const auto session = weak.lock()) session->copyChosen();
                                  }});
    return menu;
}

void DocumentShareSession::showPicker(WorkspacePanel& panel, const mac::Rect& anchor) {
    const std::weak_ptr<DocumentShareSession> weak = weak_from_this();
    picker_ = presenter_->showPicker(panel, anchor, pickerMenu(), [weak] {
        if (const auto session = weak.lock()) session->pickerClosed();
    });
}

// Runs after the action of a chosen item, so chosen_ already tells the cases apart: false is a
// dismissal and ends the session, true leaves the ending to the share, which may still be at work.
void DocumentShareSession::pickerClosed() {
    picker_.reset();
    if (!chosen_) end();
}

void DocumentShareSession::closePicker() {
    // Moved out before close(), because closing can run pickerClosed, whose reset would otherwise
    // drop the picker in the middle of its own call.
    if (auto picker = std::move(picker_)) picker->close();
}

void DocumentShareSession::detach() {
    // The callbacks go before anything is closed: closing the picker can run pickerClosed and
    // end(), which then find nobody to tell. listMailClients also takes an empty finished_ as its
    // sign to stop.
    report_ = nullptr;
    finished_ = nullptr;
    mailTask_ = ScopedTask();
    if (auto chooser = std::move(mailChooser_)) chooser->dismiss();
    closePicker();
}

bool DocumentShareSession::copyFiles(const std::vector<FileUrl>& urls, SharingSystem& system) {
    if (urls.empty()) return false;
    return system.writeFiles(urls);
}

void DocumentShareSession::chooseSystemService(const SystemSharingService& service) {
    // Set before perform, so the closing picker does not end a session whose service is still
    // working. A service without a perform function ends the session with no notice.
    chosen_ = true;
    if (!service.perform) return end();
    const std::weak_ptr<DocumentShareSession> weak = weak_from_this();
    service.perform(urls_, [weak](std::optional<SharingError> error) {
        if (const auto session = weak.lock()) session->systemServiceFinished(error);
    });
}

void DocumentShareSession::systemServiceFinished(const std::optional<SharingError>& error) {
    // A system service's late answer must not end the session once a copy or a mail share has
    // taken over.
    if (customActionInFlight_) return;
    // Both domain and code must match for a cancellation: code 3072 from another domain is still
    // reported.
    if (error && !(error->domain == kCocoaErrorDomain && error->code == kUserCancelledError))
        notify(L("Не удалось поделиться"), error->description, true);
    end();
}

void DocumentShareSession::copyChosen() {
    chosen_ = true;
    customActionInFlight_ = true;
    if (copyFiles(urls_, *system_)) {
        notify(urls_.size() == 1 ? L("Файл скопирован") : L("Файлы скопированы"),
               L("Вставьте скопированное в письмо или чат, который поддерживает вставку файлов."), false);
    } else {
        notify(L("Не удалось скопировать файл"), L("Попробуйте ещё раз."), true);
    }
    end();
}

// Only starts the listing and returns. chosen_ stops pickerClosed from ending the session
// meanwhile, and mailTask_ owns the listing so that detach can cancel it.
void DocumentShareSession::chooseMailClient() {
    chosen_ = true;
    customActionInFlight_ = true;
    mailTask_ = spawn(listMailClients(weak_from_this()), "DocumentShareSession.mailClients");
}

bool DocumentShareSession::windowShowsPanel() const {
    const auto window = window_.lock();
    return window && window->isVisible() && !window->isMiniaturized() && window->isOnActiveSpace();
}

// Holds only the system across the wait, not the session, so a session let go of in the meantime
// is not kept alive by a slow listing.
Task<> DocumentShareSession::listMailClients(std::weak_ptr<DocumentShareSession> weak) {
    std::shared_ptr<SharingSystem> system;
    if (const auto session = weak.lock()) system = session->system_;
    if (!system) co_return;
    auto listing =
        runInBackground([system](const CancellationView&) { return DocumentMailClient::available(*system); });
    const std::vector<DocumentMailClient> clients = co_await std::move(listing);

    const auto session = weak.lock();
    if (!session) co_return;
    // finished_ is empty once the session has ended or been detached, which can happen while the
    // listing runs.
    if (isCancelled() || !session->finished_) co_return;
    if (!session->windowShowsPanel()) co_return session->end();
    if (clients.empty()) {
        session->notify(L("Почтовая программа не найдена"),
                        L("Используйте «Скопировать файл» и вставьте его в письмо в браузере, если сервис "
                          "поддерживает вставку файлов."),
                        true);
        co_return session->end();
    }
    const auto window = session->window_.lock();
    const mac::ScreenRef screen = window ? window->screen() : mac::ScreenRef();
    // The callback carries its own copy of the list, so the index it gets refers to the clients
    // the items were built from.
    session->mailChooser_ = session->presenter_->showMailChooser(
        mailChooserContent(clients, session->urls_.size()), screen, [weak, clients](std::optional<std::size_t> index) {
            if (const auto chosen = weak.lock()) chosen->mailClientChosen(clients, index);
        });
}

void DocumentShareSession::mailClientChosen(const std::vector<DocumentMailClient>& clients,
                                            std::optional<std::size_t> index) {
    mailChooser_.reset();
    // No index means the user cancelled; that and an index past the end finish the share without a
    // notice.
    if (!index || *index >= clients.size()) return end();
    const std::string subject =
        urls_.size() == 1 ? urls_.front().lastPathComponent() : L("Документы (%1$@)", fileCountText(urls_.size()));
    // For one file named "Plan 1.pdf" the subject is that name and the address ends in
    // "Plan%201.pdf"; for several files the subject gives their number instead.
    const std::string address = mailAddress(subject);
    // The copy comes before the mail application is opened, so a failed write stops here and no
    // message appears that has nothing to paste into it.
    if (!copyFiles(urls_, *system_)) {
        notify(L("Не удалось скопировать файл"), L("Письмо не открыто. Попробуйте ещё раз."), true);
        return end();
    }
    MainExecutor& main = MainExecutor::current();
    const std::weak_ptr<DocumentShareSession> weak = weak_from_this();
    // The completion may come on any thread, so it only posts. The session is locked on the main
    // executor, where the rest of its state is used.
    system_->openMail(address, clients[*index].location, [&main, weak](std::optional<SharingError> error) {
        main.post([weak, error = std::move(error)] {
            if (const auto session = weak.lock()) session->mailOpened(error);
        });
    });
}

// The files are already on the pasteboard in both cases; the error concerns the opening of the
// message alone.
void DocumentShareSession::mailOpened(const std::optional<SharingError>& error) {
    if (error) {
        notify(L("Письмо не открыто"), error->description, true);
    } else {
        notify(urls_.size() == 1 ? L("Файл скопирован") : L("Файлы скопированы"),
               L("Вставьте скопированное в письмо (⌘V). Если вставка не поддерживается, перетащите файлы из Finder."),
               false);
    }
    end();
}

// ---- Controller ----

std::shared_ptr<DocumentSharingController> DocumentSharingController::make(
    std::shared_ptr<SharingSystem> system, std::shared_ptr<SharingPresenter> presenter) {
    return std::shared_ptr<DocumentSharingController>(
        new DocumentSharingController(std::move(system), std::move(presenter)));
}

DocumentSharingController::DocumentSharingController(std::shared_ptr<SharingSystem> system,
                                                     std::shared_ptr<SharingPresenter> presenter)
    : system_(std::move(system)), presenter_(std::move(presenter)) {}

DocumentSharingController::~DocumentSharingController() = default;

void DocumentSharingController::present(std::vector<DocumentShareRequest> requests, std::weak_ptr<WorkspacePanel> panel,
                                        const mac::Rect& anchor, std::function<bool()> contextValid,
                                        std::function<void(OperationNotice)> report) {
    // Comes before the cancellation: an empty request leaves a running check and the open pickers
    // as they are.
    if (requests.empty()) return;
    cancelPreparation();
    // Pickers still waiting for a choice give way; shares already under way go on.
    std::vector<std::shared_ptr<DocumentShareSession>> waiting;
    // Collected first because closePicker can lead through pickerClosed and end() to an erase in
    // sessions_, which would invalidate the iterator of this loop.
    for (const auto& [id, session] : sessions_)
        if (!session->chosen()) waiting.push_back(session);
    for (const auto& session : waiting) session->closePicker();
    // generation_ is read after cancelPreparation has replaced it, so this check carries the value
    // prepare will compare with.
    preparation_ = spawn(prepare(weak_from_this(), std::move(requests), generation_, std::move(panel), anchor,
                                 std::move(contextValid), std::move(report)),
                         "DocumentSharingController.prepare");
}

// Two guards work together: replacing the task cancels a check that is running, and the new
// generation makes prepare drop a result that was ready before the cancellation reached it.
void DocumentSharingController::cancelPreparation() {
    generation_ = Uuid::random();
    preparation_ = ScopedTask();
}

void DocumentSharingController::stop() {
    cancelPreparation();
    // Detached sessions no longer have a finished callback, so none of them tries to erase itself
    // while the loop below runs.
    auto taken = std::move(sessions_);
    sessions_.clear();
    for (const auto& [id, session] : taken) session->detach();
}

Task<> DocumentSharingController::prepare(std::weak_ptr<DocumentSharingController> weak,
                                          std::vector<DocumentShareRequest> requests, Uuid generation,
                                          std::weak_ptr<WorkspacePanel> panel, mac::Rect anchor,
                                          std::function<bool()> contextValid,
                                          std::function<void(OperationNotice)> report) {
    std::optional<SerialQueue> resolver;
    if (const auto self = weak.lock()) resolver = self->resolver_;
    if (!resolver) co_return;
    auto checks = runOn(*resolver, [requests = std::move(requests)](const CancellationView& cancellation) {
        return DocumentShareRequest::resolveAll(requests, cancellation);
    });
    // Three outcomes: no value after a cancellation, an error from the checks, or the files to
    // share.
    std::optional<std::expected<std::vector<FileUrl>, DocumentShareError>> outcome;
    try {
        auto checked = co_await std::move(checks);
        outcome = std::move(checked);
    } catch (const CancelledError&) {
        // Superseded, stopped, or the checks saw the cancellation: nothing is shown.
    }

    const auto self = weak.lock();
    if (!self) co_return;
    // Tested before preparation_ is touched, or a superseded check would let go of the task that
    // belongs to its successor.
    if (self->generation_ != generation || isCancelled()) co_return;
    self->preparation_.release();
    if (!outcome) co_return;

    const auto window = panel.lock();
    // The panel may have gone out of sight while the files were checked; then neither the picker
    // nor an error is shown.
    if (!window || !window->isVisible() || window->isMiniaturized() || !window->isOnActiveSpace()) co_return;
    if (!contextValid || !contextValid()) co_return;

    if (!*outcome) {
        if (report) {
            OperationNotice notice;
            notice.title = L("Не удалось поделиться");
            notice.detail = outcome->error().description();
            notice.warning = true;
            report(std::move(notice));
        }
        co_return;
    }
    if (!self->system_ || !self->presenter_) co_return;
    // The controller owns its sessions, so a strong reference in their callback would form a cycle
    // that keeps both alive.
    const std::weak_ptr<DocumentSharingController> owner = self;
    auto session = DocumentShareSession::make(
        std::move(**outcome), panel, std::move(report),
        [owner](const Uuid& id) {
            if (const auto controller = owner.lock()) controller->sessions_.erase(id);
        },
        self->system_, self->presenter_);
    // Entered before the picker is shown: the map keeps the session alive after this coroutine
    // returns, and a picker that closes at once finds its entry to erase.
    self->sessions_[session->id] = session;
    session->showPicker(*window, anchor);
}

}  // namespace zorlan
