#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Geometry.hpp"
#include "Zorlan/Controls/MenuModel.hpp"
#include "Zorlan/Finder/DocumentShareRequest.hpp"
#include "Zorlan/Finder/DocumentSharingSystem.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"
#include "ZorlanCore/OperationNotice.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// One installed application that takes "mailto:" addresses.
struct DocumentMailClient {
    std::string location;
    std::string name;
    bool isDefault = false;

    // Every such application once, by location, named as its bundle names itself (else by its file name without
    // the extension); the default one first, the rest in Finder's name order ("Mail 2" before "Mail 10").
    // Blocks: call it off the main thread.
    static std::vector<DocumentMailClient> available(SharingSystem& system);

    friend bool operator==(const DocumentMailClient&, const DocumentMailClient&) = default;
};

// The chooser for `clients` and the number of files it will copy.
MailChooserContent mailChooserContent(const std::vector<DocumentMailClient>& clients, std::size_t fileCount);

// The new message's address: "mailto:" with the subject as its one query item, every character but the unreserved
// ones percent-encoded, so a file name can never add a recipient or another header.
std::string mailAddress(const std::string& subject);

// One sharing picker for one list of checked files, and the share it leads to: a system service, the copy of the
// files to the pasteboard, or a new message in a mail application the user chooses. Main thread.
class DocumentShareSession final : public std::enable_shared_from_this<DocumentShareSession> {
public:
    using Report = std::function<void(OperationNotice)>;
    using Finished = std::function<void(const Uuid&)>;

    // `urls` is never empty.
    static std::shared_ptr<DocumentShareSession> make(std::vector<FileUrl> urls, std::weak_ptr<WorkspacePanel> window,
                                                      Report report, Finished finished,
                                                      std::shared_ptr<SharingSystem> system,
                                                      std::shared_ptr<SharingPresenter> presenter);
    DocumentShareSession(const DocumentShareSession&) = delete;
    DocumentShareSession& operator=(const DocumentShareSession&) = delete;

    const Uuid id = Uuid::random();
    const std::vector<FileUrl>& urls() const { return urls_; }
    // Whether a service was picked.
    bool chosen() const { return chosen_; }
    bool hasMailChooser() const { return mailChooser_ != nullptr; }

    // The picker's entries: the system's services, then the mail service, then the copy service.
    MenuModel pickerMenu();
    // Shows the picker next to `anchor` in the window's content.
    void showPicker(WorkspacePanel& panel, const mac::Rect& anchor);
    // Closes the picker; unless a service was chosen the session then ends.
    void closePicker();
    // Silences the session and closes whatever it shows: nothing it does later reaches the panel.
    void detach();

    // Clears the general pasteboard and writes the files to it; false for no files (the pasteboard is not touched)
    // or a failed write.
    static bool copyFiles(const std::vector<FileUrl>& urls, SharingSystem& system);

private:
    DocumentShareSession(std::vector<FileUrl> urls, std::weak_ptr<WorkspacePanel> window, Report report,
                         Finished finished, std::shared_ptr<SharingSystem> system,
                         std::shared_ptr<SharingPresenter> presenter);

    void end();
    void notify(std::string title, std::string detail, bool warning);
    void pickerClosed();
    void chooseSystemService(const SystemSharingService& service);
    void systemServiceFinished(const std::optional<SharingError>& error);
    void copyChosen();
    void chooseMailClient();
    static Task<> listMailClients(std::weak_ptr<DocumentShareSession> weak);
    void mailClientChosen(const std::vector<DocumentMailClient>& clients, std::optional<std::size_t> index);
    void mailOpened(const std::optional<SharingError>& error);
    bool windowShowsPanel() const;

    std::vector<FileUrl> urls_;
    std::weak_ptr<WorkspacePanel> window_;
    Report report_;
    Finished finished_;
    std::shared_ptr<SharingSystem> system_;
    std::shared_ptr<SharingPresenter> presenter_;
    std::shared_ptr<SharingPicker> picker_;
    bool chosen_ = false;
    bool customActionInFlight_ = false;
    ScopedTask mailTask_;
    std::shared_ptr<MailChooserWindow> mailChooser_;
};

// The share flow of one panel instance: at most one check of files at a time, and the sessions of the pickers it
// has shown. Main thread.
class DocumentSharingController final : public DocumentSharing,
                                        public std::enable_shared_from_this<DocumentSharingController> {
public:
    // `system` none: nothing can be shared; `presenter` none: nothing is shown.
    static std::shared_ptr<DocumentSharingController> make(std::shared_ptr<SharingSystem> system,
                                                           std::shared_ptr<SharingPresenter> presenter);
    ~DocumentSharingController() override;

    void present(std::vector<DocumentShareRequest> requests, std::weak_ptr<WorkspacePanel> panel,
                 const mac::Rect& anchor, std::function<bool()> contextValid,
                 std::function<void(OperationNotice)> report) override;
    void cancelPreparation() override;
    void stop() override;

    bool isPreparing() const { return preparation_.isRunning(); }
    const std::map<Uuid, std::shared_ptr<DocumentShareSession>>& sessions() const { return sessions_; }

private:
    DocumentSharingController(std::shared_ptr<SharingSystem> system, std::shared_ptr<SharingPresenter> presenter);

    static Task<> prepare(std::weak_ptr<DocumentSharingController> weak, std::vector<DocumentShareRequest> requests,
                          Uuid generation, std::weak_ptr<WorkspacePanel> panel, mac::Rect anchor,
                          std::function<bool()> contextValid, std::function<void(OperationNotice)> report);

    std::shared_ptr<SharingSystem> system_;
    std::shared_ptr<SharingPresenter> presenter_;
    // The files of one panel are checked one batch at a time, away from the main thread.
    SerialQueue resolver_;
    ScopedTask preparation_;
    Uuid generation_ = Uuid::random();
    std::map<Uuid, std::shared_ptr<DocumentShareSession>> sessions_;
};

}  // namespace zorlan
