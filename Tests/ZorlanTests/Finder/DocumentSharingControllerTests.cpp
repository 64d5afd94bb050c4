/*
 * Takes whole shares through a DocumentSharingController, from present() and the file checks to
 * the picker, then on to a copy, a system service or the mail chooser, and compares what was
 * shown, copied, opened and reported. The fixture swaps the system, the disk, the presenter and
 * both executors for scripted ones, so queued checks wait until settle() runs them. Tests steer a
 * share by changing the panel, contextValid or the scripted system between those steps, or by
 * calling a stored answer or done callback late. Some tests skip the picker and call the mail and
 * pasteboard helpers directly.
 */
#include "Zorlan/Finder/DocumentSharingController.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/ScriptedSharing.hpp"
#include "Zorlan/Panel/WorkspacePanel.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"

namespace zorlan {
namespace {

// A panel window reduced to what the share flow asks of it.
class FakePanel final : public WorkspacePanel {
public:
    // The defaults describe a panel the user can see. Flipping one of these between queueing a
    // share and settling it plays the panel going out of sight during the checks.
    bool visible = true;
    bool miniaturized = false;
    bool onActiveSpace = true;

    void configure(const WorkspacePanelConfiguration&) override {}
    void setTitle(const std::string&) override {}
    void setDelegate(std::weak_ptr<WorkspacePanelDelegate>) override {}
    std::shared_ptr<WorkspacePanelDelegate> delegate() const override { return nullptr; }
    mac::Rect frame() const override { return {0, 0, 320, 800}; }
    void setFrame(const mac::Rect&) override {}
    mac::ScreenRef screen() const override { return nullptr; }
    std::uint32_t windowNumber() const override { return 1; }
    bool isOnActiveSpace() const override { return onActiveSpace; }
    bool isMiniaturized() const override { return miniaturized; }
    bool isVisible() const override { return visible; }
    double alphaValue() const override { return 1; }
    void setAlphaValue(double) override {}
    void makeKeyAndOrderFront() override {}
    void orderFrontRegardless() override {}
    void orderFront() override {}
    void close() override {}
    void setButtonEnabled(Button, bool) override {}
    bool isButtonEnabled(Button) const override { return true; }

protected:
    void performMiniaturize() override {}
    void performDeminiaturize() override {}
};

constexpr const char* kShareFailed = "Не удалось поделиться";
constexpr const char* kMissing = "Файл не найден. Найдите его заново через меню карточки.";

// One panel, three documents on a scripted disk, file checks held until the test runs them, and a system that
// proposes AirDrop and Messages.
class DocumentSharingTest : public ::testing::Test {
public:
    // Members are destroyed in reverse order, so the scoped installations below go before the
    // executors and the file services they install, and the fixture lets go of the controller
    // before all of them.
    ManualExecutor executor;
    ScopedMainExecutor installedExecutor{executor};
    ManualBackgroundExecutor background;
    ScopedBackgroundExecutor installedBackground{background};
    ScriptedFileServices files;
    ScopedFileServices installedFiles{files};
    std::shared_ptr<testing::ScriptedSharingSystem> system = std::make_shared<testing::ScriptedSharingSystem>();
    std::shared_ptr<testing::RecordingSharingPresenter> presenter =
        std::make_shared<testing::RecordingSharingPresenter>();
    std::shared_ptr<DocumentSharingController> controller = DocumentSharingController::make(system, presenter);
    std::shared_ptr<FakePanel> panel = std::make_shared<FakePanel>();
    std::vector<OperationNotice> notices;
    // The callback given to present() reads this when the controller asks, not when the share
    // starts, so a test can withdraw the context halfway through.
    bool contextValid = true;
    int contextChecks = 0;

    // Three paths exist on the scripted disk; /Users/a/gone.docx is left out on purpose and serves
    // as the failing path. The first string of a service is both the title the picker lists and
    // the name that tests pass to choose().
    DocumentSharingTest() {
        files.addFile("/Users/a/report.docx");
        files.addFile("/Users/a/budget.xlsx");
        files.addFile("/Users/a/talk.key");
        system->services = {{"AirDrop", "airplayaudio"}, {"Сообщения", "message"}};
    }
    // The callbacks given to present() capture this fixture, so the controller is stopped while
    // notices and contextValid are still alive.
    ~DocumentSharingTest() override { controller->stop(); }

    // Fills the second field with a plain location and leaves the first empty. The test about a
    // missing saved file builds the opposite kind, with a saved reference and no location.
    static DocumentShareRequest request(const std::string& path) {
        return {std::nullopt, FileUrl::fromPath(path).value()};
    }
    void share(std::vector<DocumentShareRequest> requests, mac::Rect anchor = {10, 20, 28, 28}) {
        controller->present(
            std::move(requests), panel, anchor,
            [this] {
                ++contextChecks;
                return contextValid;
            },
            [this](OperationNotice notice) { notices.push_back(std::move(notice)); });
    }
    // Lets the file checks and everything waiting for them run.
    void settle() {
        // The main executor runs first because it hands the batch to the background; the
        // background's results then need another main turn, hence the loop. It ends once the
        // background had nothing to run. Ten rounds bound it, so work that keeps queueing more
        // cannot hang a test, and the last runUntilIdle() delivers what the tenth round produced.
        for (int round = 0; round < 10; ++round) {
            executor.runUntilIdle();
            if (background.runAll() == 0) break;
        }
        executor.runUntilIdle();
    }
    void shareOne(const std::string& path = "/Users/a/report.docx") {
        share({request(path)});
        settle();
    }
    // Needs at least one picker, so tests that expect none look at the list itself. The reference
    // is to the object behind the stored pointer, so it stays good when later shares add pickers,
    // as long as the list still holds that entry.
    testing::RecordingSharingPresenter::Picker& picker() { return *presenter->pickers.back(); }
    std::vector<std::string> noticeTitles() const {
        std::vector<std::string> titles;
        for (const auto& notice : notices) titles.push_back(notice.title);
        return titles;
    }
};

TEST_F(DocumentSharingTest, ThePickerListsTheSystemsServicesThenMailThenCopy) {
    shareOne();
    ASSERT_EQ(presenter->pickers.size(), 1u);
    EXPECT_EQ(picker().titles(),
              (std::vector<std::string>{"AirDrop", "Сообщения", "Почтовая программа…", "Скопировать файл"}));
    EXPECT_EQ(picker().anchor, (mac::Rect{10, 20, 28, 28}));
    EXPECT_EQ(picker().panel, panel.get());
    // One share asks for its context once, after the checks, and not once for each stage.
    EXPECT_EQ(contextChecks, 1);
    // An open picker counts as a live session, even though nothing has been chosen yet.
    EXPECT_EQ(controller->sessions().size(), 1u);

    // With two files only the wording of the copy entry changes, from the singular to the plural.
    share({request("/Users/a/report.docx"), request("/Users/a/budget.xlsx")});
    settle();
    EXPECT_EQ(presenter->pickers.back()->titles().back(), "Скопировать файлы");
}

TEST_F(DocumentSharingTest, AFailingCheckShowsOneNoticeAndNoPicker) {
    // The bad path stands between two good ones. A picker for the remaining files, or a notice for
    // each file, would show up in the counts below.
    share({request("/Users/a/report.docx"), request("/Users/a/gone.docx"), request("/Users/a/talk.key")});
    settle();
    EXPECT_TRUE(presenter->pickers.empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, kShareFailed);
    // A plain location that cannot be reached gets the wording about access and the disk. A saved
    // reference whose file went gets kMissing instead.
    EXPECT_EQ(notices[0].detail, "Файл недоступен. Проверьте доступ к нему в Finder и подключение диска.");
    EXPECT_TRUE(notices[0].warning);
    EXPECT_FALSE(notices[0].needsAutomation);
}

TEST_F(DocumentSharingTest, ASavedFileThatWentIsReportedAsMissing) {
    // The reference is made while the file is still on the disk, and the file is removed
    // afterwards, so the check meets a reference whose target has gone.
    auto reference =
        SavedFileReference::make(FileUrl::fromPath("/Users/a/budget.xlsx").value(), "excel", std::nullopt, false);
    ASSERT_TRUE(reference.has_value());
    files.remove("/Users/a/budget.xlsx");
    share({request("/Users/a/report.docx"), {*reference, std::nullopt}, request("/Users/a/talk.key")});
    settle();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].detail, kMissing);
    EXPECT_TRUE(presenter->pickers.empty());
}

// A second share while the first is being checked: whatever the first finds, success or failure, shows nothing.
TEST_F(DocumentSharingTest, ASecondShareWhileTheFirstIsCheckedSilencesTheFirst) {
    // The first share would end in a picker with report.docx and in a notice with gone.docx. Both
    // outcomes have to be dropped, so both are tried.
    for (const char* first : {"/Users/a/report.docx", "/Users/a/gone.docx"}) {
        SCOPED_TRACE(first);
        presenter->pickers.clear();
        notices.clear();
        share({request(first)});
        executor.runUntilIdle();  // the first batch is queued, not yet checked
        share({request("/Users/a/budget.xlsx")});
        settle();
        ASSERT_EQ(presenter->pickers.size(), 1u);
        // Four titles are the two scripted services plus mail and copy, which makes this the
        // ordinary picker of the second share.
        EXPECT_EQ(picker().titles().size(), 4u);
        EXPECT_TRUE(notices.empty());
        // Ends the open session before the next pass. That pass shares through the same
        // controller, so this also shows that a stopped controller accepts new shares.
        controller->stop();
    }
}

// A newer share closes a picker nobody chose from, silently, and leaves an open mail chooser working.
TEST_F(DocumentSharingTest, ANewShareClosesOnlyUnchosenPickers) {
    system->handlers = {{"/Applications/Mail.app", true, "Mail", std::nullopt}};
    shareOne();
    auto& mailPicker = picker();
    // Choosing mail moves the session past its picker. From here on it is waiting for an answer,
    // so the two newer shares below must leave it alone.
    ASSERT_TRUE(mailPicker.choose("share.mail"));
    settle();
    ASSERT_EQ(presenter->choosers.size(), 1u);

    shareOne("/Users/a/budget.xlsx");
    auto& waiting = picker();
    shareOne("/Users/a/talk.key");
    EXPECT_FALSE(waiting.open);
    EXPECT_TRUE(presenter->choosers[0]->open);
    EXPECT_EQ(controller->sessions().size(), 2u);  // the mail session and the newest picker
    EXPECT_TRUE(notices.empty());

    // The first share's chooser answers after two newer shares have come. The subject is still
    // report.docx, so the session kept its own files and did not take those of the latest share.
    presenter->choosers[0]->answer(0);
    ASSERT_EQ(system->openRequests.size(), 1u);
    EXPECT_EQ(system->openRequests[0].address, "mailto:?subject=report.docx");
}

// When the checks end, the panel must still be shown where the user is, and the share still wanted: otherwise
// neither the picker nor even a failure's notice appears.
TEST_F(DocumentSharingTest, NothingIsShownWhenThePanelOrTheContextChangedDuringTheChecks) {
    // Five changes times two paths give ten passes. The good path shows that the picker is held
    // back, the missing one that the failure notice is held back too.
    const struct {
        const char* name;
        std::function<void(DocumentSharingTest&)> change;
    } cases[] = {
        {"hidden", [](DocumentSharingTest& t) { t.panel->visible = false; }},
        {"minimised", [](DocumentSharingTest& t) { t.panel->miniaturized = true; }},
        {"another desktop", [](DocumentSharingTest& t) { t.panel->onActiveSpace = false; }},
        {"context gone", [](DocumentSharingTest& t) { t.contextValid = false; }},
        {"panel gone", [](DocumentSharingTest& t) { t.panel.reset(); }},
    };
    for (const auto& c : cases) {
        for (const char* path : {"/Users/a/report.docx", "/Users/a/gone.docx"}) {
            SCOPED_TRACE(std::string(c.name) + " " + path);
            // The previous pass may have flipped a flag or dropped the panel altogether, so every
            // pass starts with a fresh, visible panel and a valid context.
            panel = std::make_shared<FakePanel>();
            contextValid = true;
            share({request(path)});
            // Runs the main executor alone, so the checks are queued in the background but not
            // done when the change is made.
            executor.runUntilIdle();
            c.change(*this);
            settle();
            // Neither list is cleared between passes, so both have to stay empty over all ten. The
            // preparing flag must still fall, or a silent end would look like a share under way.
            EXPECT_TRUE(presenter->pickers.empty());
            EXPECT_TRUE(notices.empty());
            EXPECT_FALSE(controller->isPreparing());
        }
    }
}

TEST_F(DocumentSharingTest, DismissingThePickerEndsTheSessionSilently) {
    shareOne();
    // Closing without a choice is an ordinary way out, so it ends the session and leaves no
    // notice.
    picker().close();
    EXPECT_TRUE(controller->sessions().empty());
    EXPECT_TRUE(notices.empty());
}

TEST_F(DocumentSharingTest, CopyingWritesTheFilesAndSaysSo) {
    // The success titles follow the number of files, while the failure title stays in the singular
    // even for two. The detail after success is the same for one file and for several.
    const struct {
        std::vector<const char*> paths;
        bool fails;
        const char* title;
        const char* detail;
        bool warning;
    } cases[] = {
        {{"/Users/a/report.docx"},
         false,
         "Файл скопирован",
         "Вставьте скопированное в письмо или чат, который поддерживает вставку файлов.",
         false},
        {{"/Users/a/report.docx", "/Users/a/talk.key"},
         false,
         "Файлы скопированы",
         "Вставьте скопированное в письмо или чат, который поддерживает вставку файлов.",
         false},
        {{"/Users/a/report.docx", "/Users/a/talk.key"},
         true,
         "Не удалось скопировать файл",
         "Попробуйте ещё раз.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        notices.clear();
        system->pasteboardFails = c.fails;
        std::vector<DocumentShareRequest> requests;
        std::vector<FileUrl> expected;
        for (const char* path : c.paths) {
            requests.push_back(request(path));
            expected.push_back(FileUrl::fromPath(path).value());
        }
        share(requests);
        settle();
        // The copy happens inside choose(), so the notice is checked without another settle().
        ASSERT_TRUE(picker().choose("share.copy"));
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].title, c.title);
        EXPECT_EQ(notices[0].detail, c.detail);
        EXPECT_EQ(notices[0].warning, c.warning);
        // The second case leaves two files on the pasteboard, and the failing third case must find
        // it empty. A failed write therefore does not bring back or keep the earlier contents.
        EXPECT_EQ(system->pasteboard, c.fails ? std::vector<FileUrl>{} : expected);
        EXPECT_TRUE(controller->sessions().empty());
    }
}

TEST_F(DocumentSharingTest, CopyingNoFilesLeavesThePasteboardAlone) {
    // An empty list has to be refused before the pasteboard is touched.
    EXPECT_FALSE(DocumentShareSession::copyFiles({}, *system));
    EXPECT_EQ(system->pasteboardWrites, 0u);
    // The scripted pasteboard starts with one entry. Clearing it before noticing that the list is
    // empty would leave 0 here, even with no write counted.
    EXPECT_EQ(system->pasteboard.size(), 1u);
}

// A system service the user cancels says nothing; any other failure is reported with the system's sentence.
TEST_F(DocumentSharingTest, ASystemServiceReportsOnlyRealFailures) {
    // Silence needs both the Cocoa domain and the cancel code. The third case keeps the domain and
    // changes the code, the fourth keeps the code and changes the domain, and both must be
    // reported.
    const struct {
        std::optional<SharingError> error;
        std::vector<std::string> titles;
    } cases[] = {
        {std::nullopt, {}},
        {SharingError{std::string(kCocoaErrorDomain), kUserCancelledError, "Cancelled"}, {}},
        {SharingError{std::string(kCocoaErrorDomain), 4, "Сервис недоступен."}, {kShareFailed}},
        {SharingError{"NSOSStatusErrorDomain", kUserCancelledError, "Другая ошибка."}, {kShareFailed}},
    };
    for (const auto& c : cases) {
        notices.clear();
        // Emptied so that performed[0] below is the request of this pass and not that of an
        // earlier case.
        system->performed.clear();
        shareOne();
        ASSERT_TRUE(picker().choose("AirDrop"));
        ASSERT_EQ(system->performed.size(), 1u);
        EXPECT_EQ(system->performed[0].files, std::vector<FileUrl>{FileUrl::fromPath("/Users/a/report.docx").value()});
        EXPECT_EQ(controller->sessions().size(), 1u);  // the picker went, the service works on
        // The session lives until the service calls back. This call plays that moment, with
        // success, a cancel or a failure, and the session must be gone after each of them.
        system->performed[0].done(c.error);
        EXPECT_EQ(noticeTitles(), c.titles);
        if (!notices.empty()) {
            EXPECT_EQ(notices[0].detail, c.error->description);
        }
        EXPECT_TRUE(controller->sessions().empty());
    }
}

TEST_F(DocumentSharingTest, WithoutAMailApplicationNothingIsCopied) {
    // No handlers are scripted here, so the search for mail applications comes back empty.
    shareOne();
    ASSERT_TRUE(picker().choose("share.mail"));
    // choose() merely starts that search; its result arrives while the executors run.
    settle();
    EXPECT_EQ(noticeTitles(), std::vector<std::string>{"Почтовая программа не найдена"});
    EXPECT_EQ(notices[0].detail,
              "Используйте «Скопировать файл» и вставьте его в письмо в браузере, если сервис "
              "поддерживает вставку файлов.");
    EXPECT_TRUE(presenter->choosers.empty());
    // The notice advises the user to copy the file, which makes sense because choosing mail has
    // not yet done so.
    EXPECT_EQ(system->pasteboardWrites, 0u);
    EXPECT_TRUE(controller->sessions().empty());
}

TEST_F(DocumentSharingTest, MailApplicationsAreListedOnceDefaultFirstInNameOrder) {
    system->defaultHandler = "/Applications/Post.app";
    // The third field wins over the fourth as the name, so the default is listed as Post and not
    // as PostName. With both missing, the file name without its extension is used, as for Bare
    // Mailer. The entry marked false is dropped.
    system->handlers = {
        {"/Applications/Mail 10.app", true, "Mail 10", std::nullopt},
        {"/Applications/Mail 2.app", true, std::nullopt, "Mail 2"},
        {"/Applications/Post.app", true, "Post", "PostName"},
        {"/Applications/Mail 2.app", true, std::nullopt, "Mail 2"},
        {"/Applications/Broken.app", false, std::nullopt, std::nullopt},
        {"/Users/a/Apps/Mail 2.app", true, std::nullopt, "Mail 2"},
        {"/Applications/Bare Mailer.app", true, std::nullopt, std::nullopt},
    };
    const auto clients = DocumentMailClient::available(*system);
    std::vector<std::string> names;
    for (const auto& client : clients) names.push_back(client.name);
    // Seven handlers give five names: the repeated /Applications/Mail 2.app counts once, and
    // Broken is left out. Post leads as the default although B and M sort before P. Numbers inside
    // names compare by value, so Mail 2 precedes Mail 10. The copy in the user's folder stays,
    // because duplicates are judged by location and not by name.
    EXPECT_EQ(names, (std::vector<std::string>{"Post", "Bare Mailer", "Mail 2", "Mail 2", "Mail 10"}));
    EXPECT_EQ(clients[2].location, "/Applications/Mail 2.app");
    EXPECT_EQ(clients[3].location, "/Users/a/Apps/Mail 2.app");
    EXPECT_TRUE(clients[0].isDefault);

    // The mark for the default belongs to the chooser's items alone; the client's own name stays
    // plain. Items keep the order of the clients, so an answer's index can be used for both.
    const auto content = mailChooserContent(clients, 1);
    EXPECT_EQ(content.items,
              (std::vector<std::string>{"Post · по умолчанию", "Bare Mailer", "Mail 2", "Mail 2", "Mail 10"}));
}

TEST_F(DocumentSharingTest, TheChooserNamesOneFileOrTheirNumber) {
    const auto one = mailChooserContent({{"/Applications/Mail.app", "Mail", false}}, 1);
    EXPECT_EQ(one.alert.messageText, "Новое письмо");
    EXPECT_EQ(one.alert.informativeText,
              "Файл будет скопирован. Вставьте его в письмо (⌘V). Учётную запись и "
              "получателя выберите в почтовой программе.");
    EXPECT_EQ(one.alert.buttons, (std::vector<std::string>{"Копировать и открыть", "Отмена"}));
    // The indices refer to the buttons above: Return copies and opens, Escape cancels.
    EXPECT_EQ(one.alert.buttonFor(PanelAlert::Key::returnKey), 0u);
    EXPECT_EQ(one.alert.buttonFor(PanelAlert::Key::escape), 1u);
    EXPECT_EQ(one.choiceLabel, "Почтовая программа");
    // The text depends on the number of files and not on the clients, so an empty client list is
    // enough here.
    EXPECT_EQ(mailChooserContent({}, 3).alert.informativeText,
              "Файлы (3) будут скопированы. Вставьте их в письмо (⌘V). Учётную запись и получателя выберите в "
              "почтовой программе.");
}

// The subject is a value inside the address: nothing in a file name can end it or add a header.
TEST_F(DocumentSharingTest, TheAddressEncodesTheSubject) {
    // A letter of the Cyrillic subject becomes two escaped UTF-8 bytes, such as %D0%94 for the
    // first, and a space becomes %20 and not a plus. In the last case & turns into %26 and = into
    // %3D, so "cc=" stays part of the subject and does not become a header of its own; # and ? are
    // escaped too, while dots stay.
    const struct {
        const char* subject;
        const char* address;
    } cases[] = {
        {"report.docx", "mailto:?subject=report.docx"},
        {"Документы (3)", "mailto:?subject=%D0%94%D0%BE%D0%BA%D1%83%D0%BC%D0%B5%D0%BD%D1%82%D1%8B%20%283%29"},
        {"a&cc=x@y.z#f?.txt", "mailto:?subject=a%26cc%3Dx%40y.z%23f%3F.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(mailAddress(c.subject), c.address) << c.subject;
}

TEST_F(DocumentSharingTest, ChoosingAMailApplicationCopiesThenOpensIt) {
    system->handlers = {{"/Applications/Mail.app", true, "Mail", std::nullopt},
                        {"/Applications/Post.app", true, "Post", std::nullopt}};
    share({request("/Users/a/report.docx"), request("/Users/a/budget.xlsx"), request("/Users/a/talk.key")});
    settle();
    ASSERT_TRUE(picker().choose("share.mail"));
    settle();
    ASSERT_EQ(presenter->choosers.size(), 1u);
    // An open chooser has copied nothing yet, so the user can still back out with the pasteboard
    // as it was.
    EXPECT_EQ(system->pasteboardWrites, 0u);
    // The answer is an index into the listed applications. Without a default the order is Mail,
    // Post, so 1 means Post.
    presenter->choosers[0]->answer(1);
    ASSERT_EQ(system->openRequests.size(), 1u);
    const auto& open = system->openRequests[0];
    EXPECT_EQ(open.application, "/Applications/Post.app");
    EXPECT_EQ(open.address, mailAddress("Документы (3)"));
    EXPECT_EQ(open.pasteboardWritesBefore, 1u);  // copied before the open request
    EXPECT_EQ(system->pasteboard.size(), 3u);
    // Success is not announced when the open request is sent, since it may still fail. The notice
    // waits for done().
    EXPECT_TRUE(notices.empty());

    open.done(std::nullopt);
    executor.runUntilIdle();
    ASSERT_EQ(noticeTitles(), std::vector<std::string>{"Файлы скопированы"});
    EXPECT_EQ(notices[0].detail,
              "Вставьте скопированное в письмо (⌘V). Если вставка не поддерживается, перетащите файлы из Finder.");
    EXPECT_FALSE(notices[0].warning);
    EXPECT_TRUE(controller->sessions().empty());
}

TEST_F(DocumentSharingTest, AFailedOpenLeavesTheFilesOnThePasteboard) {
    system->handlers = {{"/Applications/Mail.app", true, "Mail", std::nullopt}};
    shareOne();
    ASSERT_TRUE(picker().choose("share.mail"));
    settle();
    presenter->choosers[0]->answer(0);
    ASSERT_EQ(system->openRequests.size(), 1u);
    // The system's own sentence becomes the detail of the notice, as it does for a failing
    // service.
    system->openRequests[0].done(SharingError{"NSOSStatusErrorDomain", -10814, "Программа не найдена."});
    executor.runUntilIdle();
    ASSERT_EQ(noticeTitles(), std::vector<std::string>{"Письмо не открыто"});
    EXPECT_EQ(notices[0].detail, "Программа не найдена.");
    // The copy came before the open request and is kept, so the user can still paste the file into
    // a message opened by hand.
    EXPECT_EQ(system->pasteboard, std::vector<FileUrl>{FileUrl::fromPath("/Users/a/report.docx").value()});
}

TEST_F(DocumentSharingTest, AFailedCopyOpensNoMail) {
    system->handlers = {{"/Applications/Mail.app", true, "Mail", std::nullopt}};
    system->pasteboardFails = true;
    shareOne();
    ASSERT_TRUE(picker().choose("share.mail"));
    settle();
    presenter->choosers[0]->answer(0);
    // Without the files on the pasteboard an opened message would have nothing to paste, so a
    // failed copy ends the share before the open request.
    EXPECT_TRUE(system->openRequests.empty());
    ASSERT_EQ(noticeTitles(), std::vector<std::string>{"Не удалось скопировать файл"});
    // The title is that of an ordinary failed copy; the detail adds that no message was opened.
    EXPECT_EQ(notices[0].detail, "Письмо не открыто. Попробуйте ещё раз.");
}

TEST_F(DocumentSharingTest, CancellingTheChooserCopiesNothing) {
    system->handlers = {{"/Applications/Mail.app", true, "Mail", std::nullopt}};
    shareOne();
    ASSERT_TRUE(picker().choose("share.mail"));
    settle();
    // An empty answer means that no application was picked. Because the copy follows the answer,
    // cancelling leaves the pasteboard untouched.
    presenter->choosers[0]->answer(std::nullopt);
    EXPECT_EQ(system->pasteboardWrites, 0u);
    EXPECT_TRUE(system->openRequests.empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(controller->sessions().empty());
}

TEST_F(DocumentSharingTest, ThePanelLeavingWhileMailApplicationsAreListedEndsSilently) {
    system->handlers = {{"/Applications/Mail.app", true, "Mail", std::nullopt}};
    shareOne();
    ASSERT_TRUE(picker().choose("share.mail"));
    // The panel leaves after the choice and before the list is ready. It was fine when the file
    // checks ended, so it has to be looked at again before the chooser is shown.
    panel->onActiveSpace = false;
    settle();
    EXPECT_TRUE(presenter->choosers.empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(controller->sessions().empty());
}

// Stopping the panel closes an open chooser and silences a system service still at work.
TEST_F(DocumentSharingTest, StopEndsEveryShareWithoutAWord) {
    // Four shares are brought to different stages: report.docx has its chooser open, budget.xlsx
    // is with a service, talk.key has a picker, and the last one is still being checked.
    system->handlers = {{"/Applications/Mail.app", true, "Mail", std::nullopt}};
    shareOne();
    ASSERT_TRUE(picker().choose("share.mail"));
    settle();
    shareOne("/Users/a/budget.xlsx");
    ASSERT_TRUE(picker().choose("AirDrop"));
    shareOne("/Users/a/talk.key");
    auto& waiting = picker();
    share({request("/Users/a/report.docx")});  // still being checked

    controller->stop();
    settle();
    EXPECT_FALSE(presenter->choosers[0]->open);
    EXPECT_FALSE(waiting.open);
    EXPECT_TRUE(controller->sessions().empty());
    // The three pickers belong to the first three shares. The fourth was stopped during its check,
    // so settle() must not bring up one for it.
    EXPECT_EQ(presenter->pickers.size(), 3u);
    // Both callbacks arrive after stop(), as a slow service or a late click would. The chooser's
    // answer must open nothing, and the service's failure, which would otherwise be reported, must
    // give no notice.
    presenter->choosers[0]->answer(0);
    system->performed[0].done(SharingError{std::string(kCocoaErrorDomain), 4, "Сбой."});
    executor.runUntilIdle();
    EXPECT_TRUE(system->openRequests.empty());
    EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace zorlan
