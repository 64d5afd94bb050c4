/*
 * Checks the file exchange between the program and its Sublime Text plug-in, from installing the
 * plug-in to answering a single request. Starting the bridge picks an editor folder, copies the
 * script, clears leftovers and writes an active configuration; stopping it marks that
 * configuration inactive. Snapshot tests write the file the plug-in would and check when it is
 * believed. Request tests hold a request open on the manual executor, answer it or not, and check
 * both the outcome and that no files stay behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "ZorlanCore/SublimeResponse.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanTests/Automation/SublimeBridgeFixture.hpp"

namespace zorlan {
namespace {

namespace fs = std::filesystem;
using Outcome = SaveCloseOutcome<std::optional<std::string>>;

// Says that Sublime could not be connected and asks the user to check access to its extensions
// folder. The text must match the bridge's message exactly, since it is compared as a whole.
const std::string failureText = "Не удалось подключить Sublime. Проверьте доступ к папке его расширений.";

TEST(SublimeBridgeEnvironmentTest, TheProgramInstallsThePlugInItShips) {
    // Uses the standard environment instead of the fixture's, so the real resource lookup is
    // tested.
    const auto script = SublimeBridge::standardEnvironment().script();
    ASSERT_TRUE(script.has_value());
    EXPECT_EQ(script->filename(), "ZorlanSublime.py");
    std::ifstream in(*script);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // Sublime Text calls plugin_loaded when its API is ready; finding it shows that the resource
    // is the plug-in's source and not an empty or wrong file.
    EXPECT_NE(text.find("def plugin_loaded()"), std::string::npos);
}

TEST_F(SublimeBridgeTest, StartsOnlyWithTheExtensionOnAndTheEditorInstalled) {
    {
        SCOPED_TRACE("extension off");
        extensionOn = false;
        bridge->start();
        EXPECT_FALSE(bridge->enabled());
        // A start that is turned down must leave the disk alone, down to not creating the support
        // folder.
        EXPECT_FALSE(fs::exists(support));
    }
    {
        SCOPED_TRACE("editor not installed");
        // The extension is switched on again so that the missing editor is the one reason left for
        // staying off.
        extensionOn = true;
        sim.simulatedLaunchServices().removeBundle("/Applications/Sublime Text.app");
        bridge->start();
        EXPECT_FALSE(bridge->enabled());
        EXPECT_FALSE(fs::exists(support));
        // A missing editor is an ordinary state, not a failed installation, so there is no message
        // for the user.
        EXPECT_EQ(bridge->installationError(), std::nullopt);
    }
}

TEST_F(SublimeBridgeTest, TheFirstStartInstallsThePlugInAndSwitchesItOn) {
    fs::create_directories(root());
    // The folder exists with wider permissions than the bridge wants, which shows later that an
    // existing folder is tightened to 0700 too, not just a new one.
    fs::permissions(root(), fs::perms(0755));
    fs::create_directories(support / "Sublime Text 3" / "Packages");
    fs::create_directories(support / "Sublime Text");                         // no "Packages": not the editor's folder
    writeText(root() / "requests" / "0A1B.json", R"({"action":"discard"})");  // left by a crashed run
    writeText(root() / "responses" / "0A1B.json", R"({"ok":true})");

    bridge->start();

    ASSERT_TRUE(bridge->enabled());
    EXPECT_EQ(bridge->installationError(), std::nullopt);
    for (const auto& folder : {root(), root() / "requests", root() / "responses"}) EXPECT_EQ(mode(folder), 0700u);
    // The leftover "discard" request has to go before the plug-in is switched on, or it could be
    // carried out on behalf of a run that is over.
    EXPECT_TRUE(bridgeFilesEmpty());
    const auto package = support / "Sublime Text 3" / "Packages" / "ZorlanBridge";
    EXPECT_EQ(readText(package / "ZorlanSublime.py"), "# the plug-in\n");
    // Sublime Text 4 reads this file to choose the Python version that runs the package.
    EXPECT_EQ(readText(package / ".python-version"), "3.8");
    for (const auto& written : {package / "ZorlanSublime.py", package / ".python-version"})
        EXPECT_EQ(mode(written), 0600u) << written;
    // The folder without "Packages" must stay as it was: choosing another candidate must not
    // create anything inside it.
    EXPECT_FALSE(fs::exists(support / "Sublime Text" / "Packages"));

    const auto config = parseJson(readText(root() / "config.json"));
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(mode(root() / "config.json"), 0600u);
    // The count fixes the configuration to these three keys, so a new key has to be added here as
    // well.
    EXPECT_EQ(config->size(), 3u);
    EXPECT_EQ((*config)["active"], true);
    EXPECT_EQ((*config)["appPID"], sim.workspace().ownProcessIdentifier());
    const std::string token = (*config)["token"];
    EXPECT_EQ(token, bridge->token());
    ASSERT_TRUE(Uuid::parse(token).has_value());
    // Parsing and printing again gives the canonical spelling, so a token written in lower case
    // would differ.
    EXPECT_EQ(Uuid::parse(token)->uuidString(), token);  // upper case

    // Started: a second start writes nothing.
    fs::remove(root() / "config.json");
    // With both files deleted, a start that did its work again would bring them back.
    fs::remove(package / ".python-version");
    bridge->start();
    EXPECT_FALSE(fs::exists(root() / "config.json"));
    EXPECT_FALSE(fs::exists(package / ".python-version"));
}

TEST_F(SublimeBridgeTest, WithoutAnEditorFolderCreatesOneAndLeavesAnIdenticalScriptAlone) {
    bridge->start();
    ASSERT_TRUE(bridge->enabled());
    // With no editor folder to choose from, the bridge creates its package under "Sublime Text".
    const auto script = support / "Sublime Text" / "Packages" / "ZorlanBridge" / "ZorlanSublime.py";
    struct stat before {};
    ASSERT_EQ(::stat(script.c_str(), &before), 0);

    // A start while already running does nothing, so the stop is needed for the next start to
    // compare the installed script with the resource.
    bridge->stop();
    bridge->start();
    struct stat after {};
    ASSERT_EQ(::stat(script.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // an atomic rewrite would have replaced the file

    bridge->stop();
    writeText(resource, "# a newer plug-in\n");
    bridge->start();
    EXPECT_EQ(readText(script), "# a newer plug-in\n");
}

TEST_F(SublimeBridgeTest, AnEditorFolderWhosePackagesCannotBeReachedIsPassedOver) {
    // In both cases "Sublime Text" is there but its "Packages" cannot be used, so the start must
    // go on to "Sublime Text 3" without treating the first folder as an error.
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a dangling link",
         [&] {
             fs::create_directories(support / "Sublime Text");
             fs::create_symlink(support / "gone", support / "Sublime Text" / "Packages");
         }},
        {"a folder that may not be searched",
         [&] {
             fs::create_directories(support / "Sublime Text" / "Packages");
             fs::permissions(support / "Sublime Text", fs::perms::none);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(support);
        c.make();
        fs::create_directories(support / "Sublime Text 3" / "Packages");
        // The bridge is still running after the first case, and without this stop the second start
        // would do nothing.
        bridge->stop();
        {
            // The superuser is not held back by permission bits, so when the tests run as root the
            // unsearchable folder would prove nothing without this guard. Its scope covers the
            // start alone.
            const testing::ScopedFilePermissionsEnforced asAUser;
            bridge->start();
        }
        // Gives access back before the checks, so that the next round's remove_all and the removal
        // of the temporary folder can enter it.
        fs::permissions(support / "Sublime Text", fs::perms::owner_all);
        EXPECT_TRUE(bridge->enabled());
        EXPECT_EQ(bridge->installationError(), std::nullopt);
        EXPECT_TRUE(fs::exists(support / "Sublime Text 3" / "Packages" / "ZorlanBridge" / "ZorlanSublime.py"));
    }
}

// The plug-in knows only where its package is, "<Application Support>/<editor>/Packages/ZorlanBridge", and looks for
// the bridge in "Zorlan/SublimeBridge" beside the editor's folder; the program puts it there whatever the name of the
// folder it keeps its own files in.
TEST_F(SublimeBridgeTest, TheBridgeIsWhereThePlugInLooksWhateverTheProgramFolderIsCalled) {
    // Names the program's own folder "Workspace", so a bridge path derived from that folder would
    // miss the place where the plug-in looks.
    const testing::ScopedEnvironment programFolder("ZORLAN_HOME", (support / "Workspace").string());
    SublimeBridge::Environment environment = SublimeBridge::standardEnvironment();
    // Just the script and the switch are replaced; the support folder stays as the standard
    // environment computed it, because that is what is being tested.
    environment.script = [this] { return std::optional(resource); };
    environment.extensionEnabled = [] { return true; };
    SublimeBridge program(std::move(environment));
    program.start();
    ASSERT_TRUE(program.enabled());

    const fs::path package = support / "Sublime Text" / "Packages" / "ZorlanBridge";
    ASSERT_TRUE(fs::exists(package / "ZorlanSublime.py"));
    // Goes up from "ZorlanBridge" to "Packages", then to "Sublime Text", then to the support
    // folder, the same way the plug-in finds the bridge from its own location.
    const fs::path lookedAt = package.parent_path().parent_path().parent_path() / "Zorlan" / "SublimeBridge";
    EXPECT_EQ(program.root(), lookedAt);
    EXPECT_TRUE(fs::exists(lookedAt / "config.json"));
}

// The three blocks share one bridge and one home and must run in this order: each starts from the
// state the one before it left.
TEST_F(SublimeBridgeTest, AFailedStartKeepsTheBridgeOffWithTheMessage) {
    {
        SCOPED_TRACE("no script resource");
        hasResource = false;
        bridge->start();
        EXPECT_FALSE(bridge->enabled());
        EXPECT_EQ(bridge->installationError(), failureText);
        // Without a script to install, no configuration may be written either, or a plug-in could
        // take the bridge for active.
        EXPECT_FALSE(fs::exists(root() / "config.json"));
    }
    {
        SCOPED_TRACE("an earlier package holding the user's files");
        hasResource = true;
        writeText(support / "Sublime Text" / "Packages" / "VarnelBridge" / "SublimeVarnel.py",
                  "# Varnel bridge v1.2\n");
        // A file the program did not put there makes the earlier package the user's as well, so
        // the start fails instead of deleting it.
        writeText(support / "Sublime Text" / "Packages" / "VarnelBridge" / "mine.py", "");
        bridge->start();
        EXPECT_FALSE(bridge->enabled());
        EXPECT_EQ(bridge->installationError(), failureText);
    }
    {
        SCOPED_TRACE("a later start succeeds and clears the message");
        // With the user's file gone, the earlier package holds just its own script, and the next
        // start may remove the whole folder.
        fs::remove(support / "Sublime Text" / "Packages" / "VarnelBridge" / "mine.py");
        bridge->start();
        EXPECT_TRUE(bridge->enabled());
        EXPECT_EQ(bridge->installationError(), std::nullopt);
        EXPECT_FALSE(fs::exists(support / "Sublime Text" / "Packages" / "VarnelBridge"));
    }
}

TEST_F(SublimeBridgeTest, TheFirstStopSwitchesOffAnEarlierRunsConfigurationOnce) {
    writeText(root() / "config.json", R"({"active":true,"appPID":7,"token":"OLD"})");
    // This bridge was never started, yet its first stop must still deactivate what an earlier run
    // left active.
    bridge->stop();
    // The whole file is replaced, so the old token and process id disappear along with the active
    // flag.
    EXPECT_EQ(readText(root() / "config.json"), R"({"active":false})");
    EXPECT_TRUE(bridge->deactivated());

    // The marker text would be overwritten by a second deactivation. That it survives shows that
    // repeated stops write nothing.
    writeText(root() / "config.json", "untouched");
    bridge->stop();
    EXPECT_EQ(readText(root() / "config.json"), "untouched");

    // A start makes the configuration active again, so the stop after it has to write once more.
    bridge->start();
    bridge->stop();
    EXPECT_EQ(readText(root() / "config.json"), R"({"active":false})");
}

TEST_F(SublimeBridgeTest, AStopWithoutAConfigurationCreatesNone) {
    fs::create_directories(root());
    // There is nothing to switch off, so a stop must not leave a new file behind.
    bridge->stop();
    EXPECT_FALSE(fs::exists(root() / "config.json"));
}

// Plays the plug-in's side of the snapshot file. The bridge is started up front because a stopped
// one returns no snapshot at all.
class SublimeSnapshotReadTest : public SublimeBridgeTest {
public:
    static constexpr std::int32_t editorPID = 40;

    SublimeSnapshotReadTest() { bridge->start(); }

    // A positive age lies in the past, a negative one in the future. The title is a raw piece of
    // JSON with its trailing comma, so passing "" removes the key and still leaves valid JSON.
    std::string snapshotText(double age, std::int64_t version = 1, std::int32_t pid = editorPID,
                             const char* title = R"("title":"a",)") const {
        const double timestamp = Clock::current().wallClock() - age;
        // The timestamp goes through encodeJson because std::to_string would cut it to six
        // decimals.
        return R"({"version":)" + std::to_string(version) + R"(,"session":"S","pid":)" + std::to_string(pid) +
               R"(,"timestamp":)" + encodeJson(Json(timestamp)) +
               R"(,"windows":[{"id":1,"views":[{"session":"S","windowID":1,"viewID":2,"bufferID":3,)" + title +
               R"("revision":1,"active":true,"dirty":false,"readOnly":false}]}]})";
    }
    void writeSnapshot(const std::string& text) const { writeText(root() / "snapshot.json", text); }
};

TEST_F(SublimeSnapshotReadTest, AcceptsOnlyAFreshSnapshotOfTheEditorAsked) {
    // Each refused case changes one thing from the fresh snapshot. The age limit is exclusive:
    // exactly 3.0 s old is already refused, while 2.9 s ahead is tolerated, as clocks may differ
    // slightly.
    const struct {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"fresh", snapshotText(0), true},
        {"2.9 s ahead", snapshotText(-2.9), true},
        {"3.0 s old", snapshotText(3.0), false},
        {"version 2", snapshotText(0, 2), false},
        {"another process", snapshotText(0, 1, editorPID + 1), false},
        {"a view without title", snapshotText(0, 1, editorPID, ""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSnapshot(c.text);
        EXPECT_EQ(bridge->snapshot(editorPID).has_value(), c.accepted);
    }
}

TEST_F(SublimeSnapshotReadTest, RefusesTwoMillionBytesAndAnythingWhileStopped) {
    const std::string text = snapshotText(0);
    // Trailing spaces are valid JSON whitespace, so the content stays the same and size alone
    // decides: 1,999,999 bytes are read, 2,000,000 are refused.
    writeSnapshot(text + std::string(1'999'999 - text.size(), ' '));
    EXPECT_TRUE(bridge->snapshot(editorPID).has_value());
    writeSnapshot(text + std::string(2'000'000 - text.size(), ' '));
    EXPECT_FALSE(bridge->snapshot(editorPID).has_value());

    // Puts back the small snapshot that was accepted before padding, so the refusal that follows
    // can come from the stop alone.
    writeSnapshot(text);
    bridge->stop();
    EXPECT_FALSE(bridge->snapshot(editorPID).has_value());
}

class SublimeRequestTest : public SublimeBridgeTest {
public:
    SublimeRequestTest() { bridge->start(); }

    // Returns with the request file written and the task waiting for its first answer. On a
    // stopped bridge the task has already finished by then.
    Task<Outcome> send(std::optional<std::string> ticket = std::nullopt, SublimeViewReference tab = sampleTab()) {
        auto task = spawn(bridge->request("prepare_save", std::move(tab), std::move(ticket)));
        executor.runUntilIdle();
        return task;
    }
    // The task must have finished, because its result is dereferenced unchecked. The reference
    // points into the task, so the task has to outlive it.
    static const Outcome& outcome(const Task<Outcome>& task) { return *task.result(); }
};

TEST_F(SublimeRequestTest, WritesOnePrivateRequestFileForThePlugIn) {
    const double now = Clock::current().wallClock();
    const auto task = send(std::nullopt, sampleTab(std::nullopt, "untitled"));
    const auto file = requestFile();
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(mode(*file), 0600u);
    const Json body = request();
    EXPECT_EQ(body["action"], "prepare_save");
    EXPECT_EQ(body["token"], bridge->token());
    EXPECT_EQ(body["requestID"], file->stem().string());
    // The plug-in is told to act within 4 s of sending, while the bridge goes on reading for
    // answers a little longer.
    EXPECT_DOUBLE_EQ(body["deadline"].get<double>(), now + 4.0);
    // Missing values are left out of the JSON altogether instead of being written as null.
    EXPECT_FALSE(body.contains("ticket"));
    EXPECT_FALSE(body["reference"].contains("path"));
    EXPECT_EQ(sublimeViewReferenceFromJson(body["reference"]), sampleTab(std::nullopt, "untitled"));
    // Cancelling removes the request's file, so that requestFile finds the second request and not
    // this one.
    task.cancel();
    executor.runUntilIdle();

    const auto withTicket = send("T-1");
    EXPECT_EQ(request()["ticket"], "T-1");
    EXPECT_EQ(request()["reference"]["path"], "/Users/anna/notes.md");
    withTicket.cancel();
    executor.runUntilIdle();
}

TEST_F(SublimeRequestTest, AnAnswerFirstSeenAtTheLastReadingSucceeds) {
    const auto task = send();
    // The last reading falls between 4.35 and 4.45 s, after the 4 s deadline, so an answer written
    // just before the deadline still has time to be seen.
    executor.advance(4.35);
    ASSERT_FALSE(task.isFinished());
    respond({{"ok", true}, {"ticket", "T-9"}});
    executor.advance(0.1);
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(outcome(task), Outcome(std::optional<std::string>("T-9")));
    EXPECT_TRUE(bridgeFilesEmpty());
}

TEST_F(SublimeRequestTest, WithoutAnAnswerFailsAfterTheLastReadingAndRemovesItsFiles) {
    const auto task = send();
    respond({{"requestID", "ANOTHER"}, {"ok", true}});  // another request's answer: read again and again
    // At 4.45 s the last reading is over but one more pause is running, so the failure comes
    // between 4.45 and 4.55 s.
    executor.advance(4.45);
    EXPECT_FALSE(task.isFinished());
    executor.advance(0.1);
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(outcome(task), Outcome(std::unexpected(SaveCloseError::of(SaveCloseFailure::closeFailed))));
    // The foreign answer was stored under this request's file name, so it is removed with the
    // request.
    EXPECT_TRUE(bridgeFilesEmpty());
}

TEST_F(SublimeRequestTest, ARefusalOrABrokenAnswerEndsTheRequestAtOnce) {
    {
        SCOPED_TRACE("ok false");
        const auto task = send();
        respond({{"ok", false}});
        executor.advance(0.1);
        ASSERT_TRUE(task.isFinished());
        // A refusal by the plug-in is reported as a failed save, unlike silence, which is reported
        // as a failed close.
        EXPECT_TRUE(outcome(task).error().is(SaveCloseFailure::saveFailed));
        EXPECT_TRUE(bridgeFilesEmpty());
    }
    // A file over the answers' limit is no answer written whole, however far over it is.
    const struct {
        const char* name;
        std::string text;
    } broken[] = {
        {"half-written JSON", R"({"requestID":"x","o)"},
        {"one byte over the limit", std::string(SublimeResponse::maxBytes + 1, ' ')},
        {"far over the limit", std::string(4 * SublimeResponse::maxBytes, ' ')},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        const auto task = send();
        respondText(c.text);
        // One pause of 0.1 s is enough: a broken answer is not read again in the hope that it
        // becomes complete.
        executor.advance(0.1);
        ASSERT_TRUE(task.isFinished());
        EXPECT_EQ(outcome(task).error().kind, SaveCloseError::Kind::other);
        // Besides checking the cleanup, this makes sure the next case begins with no old request
        // that requestFile could pick up.
        EXPECT_TRUE(bridgeFilesEmpty());
    }
}

TEST_F(SublimeRequestTest, ACancelledRequestRemovesItsFiles) {
    const auto task = send();
    executor.advance(1);
    task.cancel();
    // The clock does not move after the cancellation, so the request must end and clean up without
    // waiting for its next reading.
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(outcome(task).error().kind, SaveCloseError::Kind::cancelled);
    EXPECT_TRUE(bridgeFilesEmpty());
}

TEST_F(SublimeRequestTest, AStopDoesNotEndARequestAndARestartKeepsItsFiles) {
    const auto task = send();
    // The request is already in flight, and stopping the bridge prevents new requests without
    // abandoning this one.
    bridge->stop();
    bridge->start();  // clears what earlier runs left, not this run's request
    ASSERT_TRUE(requestFile().has_value());
    executor.advance(1);
    respond({{"ok", true}});
    executor.advance(0.1);
    ASSERT_TRUE(task.isFinished());
    // An answer without a ticket is still a success: the outcome holds an empty optional, not an
    // error.
    EXPECT_EQ(outcome(task), Outcome(std::optional<std::string>()));
}

TEST_F(SublimeRequestTest, AStoppedBridgeSendsNothing) {
    bridge->stop();
    const auto task = send();
    // Finished without moving the clock, so the refusal comes before any waiting. The folders
    // exist from the start in the constructor, which lets the next check look inside them.
    ASSERT_TRUE(task.isFinished());
    EXPECT_TRUE(outcome(task).error().is(SaveCloseFailure::closeFailed));
    EXPECT_TRUE(bridgeFilesEmpty());
}

}  // namespace
}  // namespace zorlan
