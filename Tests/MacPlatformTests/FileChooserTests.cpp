/*
 * Covers how file-choosing requests are built and how the choosers answer them. The simulated
 * chooser takes its answers from a script in order and delivers them through the main executor, so
 * a completion runs only after present() has returned and the executor has been run. The host's
 * chooser cancels in the same deferred way until the application installs its own. The tests
 * therefore create a ManualExecutor first, present, check that nothing has arrived, and then run
 * it until idle.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/FileChooser.hpp"
#include "MacPlatform/HostSystem.hpp"
#include "MacPlatform/Simulated/SimulatedFileChooser.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {
namespace {

// Presents `request` and keeps what the completion hears.
struct Asked {
    std::vector<FileChooserAnswer> answers;
    void present(FileChooser& chooser, const FileChooserRequest& request) {
        // The completion captures this object, so an Asked must stay alive and in place until its
        // answers have arrived.
        chooser.present(request, [this](FileChooserAnswer answer) { answers.push_back(std::move(answer)); });
    }
};

TEST(FileChooserRequestTest, TheThreeWaysOfAskingStartFromThePlatformsDefaults) {
    const FileChooserRequest defaults;
    EXPECT_TRUE(defaults.canChooseFiles);
    EXPECT_FALSE(defaults.canChooseDirectories);
    EXPECT_FALSE(defaults.allowsMultipleSelection);
    EXPECT_TRUE(defaults.allowedContentTypes.empty());
    EXPECT_EQ(defaults.sheetWindow, 0u);

    // The expected requests start as copies of the defaults and spell out just the fields that the
    // factory changes.
    FileChooserRequest files = defaults;
    files.allowedContentTypes = {"public.plain-text"};
    files.allowsMultipleSelection = true;
    EXPECT_EQ(FileChooserRequest::openFiles({"public.plain-text"}, true), files);

    FileChooserRequest application = defaults;  // a bundle counts as a file
    application.allowedContentTypes = {"com.apple.application-bundle"};
    EXPECT_EQ(FileChooserRequest::chooseApplication(false), application);

    FileChooserRequest folder = defaults;
    // Files can be chosen by default, so a folder request has to switch them off as well as switch
    // directories on.
    folder.canChooseFiles = false;
    folder.canChooseDirectories = true;
    EXPECT_EQ(FileChooserRequest::chooseFolder(), folder);
}

TEST(SimulatedFileChooserTest, RecordsEveryRequestAndAnswersFromTheScriptOnALaterTurnThenCancels) {
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    // Makes the simulation the platform that System::current() returns below; without it the
    // chooser asked would not be the scripted one.
    ScopedSystem installed(sim);
    sim.simulatedFileChooser()
        .scriptAnswer(FileChooserAnswer::chose({"/Applications/Pages.app", "/Applications/Numbers.app"}))
        .scriptAnswer(FileChooserAnswer::cancelled());

    auto request = FileChooserRequest::chooseApplication(true);
    request.prompt = "Добавить";
    request.directory = "/Applications";
    request.sheetWindow = 12;
    Asked asked;
    FileChooser& chooser = System::current().fileChooser();
    // All three requests are waiting before the executor runs, so the answers below also prove
    // that the script is used in the order of presenting.
    for (int i = 0; i < 3; ++i) asked.present(chooser, i == 0 ? request : FileChooserRequest::chooseFolder());
    EXPECT_TRUE(asked.answers.empty()) << "the panel answers after present() returned";

    executor.runUntilIdle();
    EXPECT_EQ(asked.answers, (std::vector<FileChooserAnswer>{
                                 FileChooserAnswer::chose({"/Applications/Pages.app", "/Applications/Numbers.app"}),
                                 FileChooserAnswer::cancelled(),
                                 FileChooserAnswer::cancelled(),  // the script ran out: the user cancels
                             }));
    // Requests are kept as presented, with the prompt, directory and sheet window that the first
    // one was given.
    EXPECT_EQ(sim.simulatedFileChooser().requests(),
              (std::vector<FileChooserRequest>{request, FileChooserRequest::chooseFolder(),
                                               FileChooserRequest::chooseFolder()}));
    // An answered request no longer counts as open, and neither does one cancelled for want of a
    // script.
    EXPECT_TRUE(sim.simulatedFileChooser().openRequests().empty());
}

TEST(SimulatedFileChooserTest, ARequestScriptedToStayOpenWaitsForTheTestsAnswerWhileLaterOnesGoOn) {
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    ScopedSystem installed(sim);
    SimulatedFileChooser& chooser = sim.simulatedFileChooser();
    // One script entry goes to each request in turn: the first request stays open and the second
    // gets the file.
    chooser.scriptStaysOpen().scriptAnswer(FileChooserAnswer::chose({"/Users/me/Отчёт.docx"}));
    EXPECT_FALSE(chooser.answerOpen(FileChooserAnswer::cancelled())) << "nothing is open yet";

    Asked first;
    Asked second;
    first.present(chooser, FileChooserRequest::chooseFolder());
    second.present(chooser, FileChooserRequest::openFiles({}, false));
    // The executor becomes idle although the first request is unanswered, so an open panel neither
    // keeps a task queued nor holds up the request behind it.
    executor.runUntilIdle();
    EXPECT_TRUE(first.answers.empty());
    EXPECT_EQ(second.answers, std::vector<FileChooserAnswer>{FileChooserAnswer::chose({"/Users/me/Отчёт.docx"})});
    EXPECT_EQ(chooser.openRequests(), std::vector<FileChooserRequest>{FileChooserRequest::chooseFolder()});

    // True means that an open request took the answer; its completion still has to wait for the
    // executor.
    EXPECT_TRUE(chooser.answerOpen(FileChooserAnswer::chose({"/Users/me/Проекты"})));
    EXPECT_TRUE(first.answers.empty()) << "the answer arrives on a later turn";
    executor.runUntilIdle();
    EXPECT_EQ(first.answers, std::vector<FileChooserAnswer>{FileChooserAnswer::chose({"/Users/me/Проекты"})});
    EXPECT_TRUE(chooser.openRequests().empty());
    // The request left the open list with its first answer, so a second one finds nothing to go to
    // and no completion is called twice.
    EXPECT_FALSE(chooser.answerOpen(FileChooserAnswer::cancelled()));
}

// An open panel of the application's own, standing in for the views' dialog.
struct ConfirmingChooser final : FileChooser {
    std::vector<FileChooserRequest> requests;
    void present(const FileChooserRequest& request, std::function<void(FileChooserAnswer)> completion) override {
        requests.push_back(request);
        // Answers before present() returns, unlike the simulated chooser and the host's own, which
        // is why the last check of the test below needs no run of the executor.
        completion(FileChooserAnswer::chose({"/srv/chosen"}));
    }
};

TEST(HostFileChooserTest, CancelsOnALaterTurnUntilTheApplicationInstallsItsOwnPanel) {
    zorlan::ManualExecutor executor;
    HostSystem host;
    Asked asked;
    asked.present(host.fileChooser(), FileChooserRequest::chooseFolder());
    EXPECT_TRUE(asked.answers.empty());
    executor.runUntilIdle();
    EXPECT_EQ(asked.answers, std::vector<FileChooserAnswer>{FileChooserAnswer::cancelled()});

    // The test keeps its own shared reference so that it can read the recorded requests after
    // handing the chooser to the host.
    auto own = std::make_shared<ConfirmingChooser>();
    host.setFileChooser(own);
    // The chooser is asked for again after the installation, because a reference taken earlier
    // would belong to the one that was replaced.
    asked.present(host.fileChooser(), FileChooserRequest::chooseFolder());
    EXPECT_EQ(own->requests, std::vector<FileChooserRequest>{FileChooserRequest::chooseFolder()});
    EXPECT_EQ(asked.answers.back(), FileChooserAnswer::chose({"/srv/chosen"}));
}

}  // namespace
}  // namespace mac
