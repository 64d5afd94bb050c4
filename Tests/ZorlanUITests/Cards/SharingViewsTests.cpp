/*
 * Exercises document sharing from the widgets down to the Linux system layer. The picker tests run
 * a share session against a scripted system, then read back its notices, its end count and the
 * files put on the pasteboard. The mail chooser tests collect answers in a list, where an index is
 * a choice and nullopt a cancellation. The Linux tests cover splitting a command line, filling the
 * clipboard and finding mail handlers; the last one redirects the process's environment to
 * temporary folders and puts it back at its end.
 */
#include "ZorlanUI/Cards/SharingViews.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ScriptedSharing.hpp"
#include "Support/ViewTestKit.hpp"
#include "Zorlan/Finder/DocumentSharingController.hpp"
#include "ZorlanUI/Cards/LinuxSharingSystem.hpp"
#include "ZorlanUI/Kit/AlertView.hpp"
#include "ZorlanUI/Kit/ConfirmationWindow.hpp"
#include "ZorlanUITests/Kit/QtPanelStub.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::control;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

// Keeps the given order, which matters because the pasteboard is compared with such a list element
// by element.
std::vector<FileUrl> files(std::initializer_list<const char*> paths) {
    std::vector<FileUrl> result;
    for (const char* path : paths) result.push_back(FileUrl::fromPath(path).value());
    return result;
}

// A popup menu is a window of its own, so the picker is sought among the top-level widgets and not
// under the panel. Hidden menus are passed over, since a closed picker can linger until its
// deferred deletion. Returns null when none is showing.
QMenu* openPicker() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "sharing-picker" && widget->isVisible()) return qobject_cast<QMenu*>(widget);
    return nullptr;
}

// A separator would show up here as an empty title, so comparing the whole list also checks that
// nothing but the named entries is in the menu.
QStringList titlesOf(QMenu& menu) {
    QStringList titles;
    for (QAction* action : menu.actions()) titles << action->text();
    return titles;
}

// A share session's picker on a panel window: the system's services, the mail service, the copy service, popped
// up under the button that asked.
TEST(SharingPickerTest, ListsTheServicesUnderTheAnchorAndGoesAfterAChoice) {
    mac::SimulatedMac sim;
    mac::ScopedSystem installed(sim);
    zorlan::testing::QtPanelStub panel;
    panel.window.move(100, 80);
    panel.window.show();
    auto system = std::make_shared<zorlan::testing::ScriptedSharingSystem>();
    system->services = {{"AirDrop", "arrow.right.arrow.left"}, {"Сообщения", "exclamationmark.bubble"}};
    auto presenter = std::make_shared<QtSharingPresenter>();
    std::vector<OperationNotice> notices;
    int ended = 0;
    // The empty weak_ptr locks to null, so no workspace panel takes part and the outcome is seen
    // through the two callbacks alone.
    auto session = DocumentShareSession::make(
        files({"/Users/a/report.docx"}), std::weak_ptr<WorkspacePanel>(),
        [&](OperationNotice n) { notices.push_back(n); }, [&](const Uuid&) { ++ended; }, system, presenter);
    // The anchor is x 20, y 40, width 28, height 24 in window coordinates. Its lower edge is at 40
    // + 24 = 64, which gives the point (20, 64) expected for the menu's corner below.
    session->showPicker(panel, {20, 40, 28, 24});
    settle();
    // QPointer turns null when the menu is deleted, which is how the end of this test can ask
    // about it without touching a dead object.
    QPointer<QMenu> menu = openPicker();
    ASSERT_TRUE(menu);
    EXPECT_EQ(titlesOf(*menu), (QStringList{"AirDrop", "Сообщения", "Почтовая программа…", "Скопировать файл"}));
    const QPoint topLeft = menu->mapToGlobal(QPoint(0, 0));
    const QPoint anchorBottom = panel.window.mapToGlobal(QPoint(20, 64));
    EXPECT_EQ(topLeft, anchorBottom) << "opens at the lower edge of the anchor";
    for (QAction* action : menu->actions()) EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
    screenshot(*menu, "SharingPicker", "one-file");

    // Triggering the action in code runs the copy but does not close the popup as a user's click
    // would, so the menu is hidden by hand afterwards. That gives the session both events, the
    // choice and then the closing.
    for (QAction* action : menu->actions())
        if (action->objectName() == "share.copy") action->trigger();
    menu->hide();
    settle();
    // Qt holds deleteLater() requests back from ordinary event processing at the same loop level,
    // so they are delivered explicitly before the menu is expected to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "Файл скопирован");
    EXPECT_EQ(system->pasteboard, files({"/Users/a/report.docx"}));
    EXPECT_EQ(ended, 1) << "the copy ends the session once; the closing after it adds nothing";
}

TEST(SharingPickerTest, ClosingItUnchosenEndsTheSessionSilently) {
    mac::SimulatedMac sim;
    mac::ScopedSystem installed(sim);
    zorlan::testing::QtPanelStub panel;
    panel.window.show();
    auto system = std::make_shared<zorlan::testing::ScriptedSharingSystem>();
    int ended = 0;
    int notices = 0;
    // No services are scripted here, so just the mail and copy entries are left, and with two
    // files the copy title turns plural.
    auto session = DocumentShareSession::make(
        files({"/Users/a/a.docx", "/Users/a/b.docx"}), std::weak_ptr<WorkspacePanel>(),
        [&](OperationNotice) { ++notices; }, [&](const Uuid&) { ++ended; }, system,
        std::make_shared<QtSharingPresenter>());
    session->showPicker(panel, {0, 0, 1, 1});
    settle();
    QPointer<QMenu> menu = openPicker();
    ASSERT_TRUE(menu);
    EXPECT_EQ(titlesOf(*menu), (QStringList{"Почтовая программа…", "Скопировать файлы"}));
    screenshot(*menu, "SharingPicker", "two-files");
    // Closing through the session stands for leaving the menu without a choice: the end is
    // reported once, but there is no notice and nothing is written to the pasteboard.
    session->closePicker();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(system->pasteboardWrites, 0u);
}

// The third field marks the default application. Chooser answers are indexes into this list, so
// the order is part of what the tests below expect.
std::vector<DocumentMailClient> threeClients() {
    return {{"/Applications/Post.app", "Post", true},
            {"/Applications/Mail 2.app", "Mail 2", false},
            {"/Applications/Mail 10.app", "Mail 10", false}};
}

TEST(MailChooserTest, ShowsTheApplicationsInAWindowOfItsOwn) {
    mac::SimulatedMac sim;
    mac::ScopedSystem installed(sim);
    sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
    sim.addApplication(999, "com.zorlan.app", "Zorlan").setFrontmostApplication(999);
    // A list tells three outcomes apart that a single optional would blur: no answer at all, an
    // answer of nullopt for a cancel, and an answer given twice.
    std::vector<std::optional<std::size_t>> answers;
    MailChooser chooser(mailChooserContent(threeClients(), 1), [&](auto index) { answers.push_back(index); });
    chooser.show(nullptr);
    settle();
    ConfirmationWindow& window = chooser.window();
    EXPECT_EQ(window.windowTitle(), "Zorlan");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowModality(), Qt::NonModal);
    auto* choice = control<QComboBox>(window, "mail-client");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->size(), QSize(300, 28));
    EXPECT_EQ(choice->accessibleName(), "Почтовая программа");
    EXPECT_EQ(choice->count(), 3);
    EXPECT_EQ(choice->itemText(0), "Post · по умолчанию");
    EXPECT_EQ(choice->currentIndex(), 0);
    EXPECT_EQ(control<QPushButton>(window, "alert-button-0")->text(), "Копировать и открыть");
    EXPECT_EQ(control<QPushButton>(window, "alert-button-1")->text(), "Отмена");
    const QRect frame = window.geometry();
    // The simulated display is 1440 points wide, so its middle is 720. The tolerance of 1 is
    // needed because QRect::center() rounds down for an even width: 400 points from 520 end at
    // 919, and the centre comes out as 719.
    EXPECT_NEAR(frame.center().x(), 720, 1) << "centred on the screen";
    screenshot(window, "MailChooser", "one-file");
    EXPECT_TRUE(answers.empty());
    // Dismissing is the caller's way to take the window down and stays silent, whereas a user's
    // cancel calls the handler with nullopt.
    chooser.dismiss();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(answers.empty()) << "a dismissed chooser answers nothing";

    MailChooser several(mailChooserContent(threeClients(), 3), [](auto) {});
    several.show(nullptr);
    settle();
    screenshot(several.window(), "MailChooser", "three-files");
    several.dismiss();
}

TEST(MailChooserTest, ReturnChoosesEscapeCancelAndTheCloseButtonCancel) {
    // Each case is one way to finish the window and the single answer it must give. An answer of 0
    // is the preselected first item; nullopt is a cancel, which differs from no answer.
    const struct {
        const char* name;
        std::function<void(MailChooser&)> act;
        std::optional<std::size_t> answer;
    } cases[] = {
        {"Return", [](MailChooser& c) { QTest::keyClick(&c.window(), Qt::Key_Return); }, 0},
        {"the second item, then the button",
         [](MailChooser& c) {
             // Index 2 is the third client, "Mail 10", so an answer of 2 shows that the button
             // reads the current item and not the preselected one.
             c.choice().setCurrentIndex(2);
             zorlan::testing::click(*control<QPushButton>(c.window(), "alert-button-0"));
         },
         2},
        // The pop-up turns the wheel away, as a Mac's does: Return still answers the first item.
        {"a notch down over the pop-up, then Return",
         [](MailChooser& c) {
             // An ordinary QComboBox may step to the next item on a wheel notch, and Return would
             // then answer 1 instead of 0.
             zorlan::testing::wheel(c.choice());
             QTest::keyClick(&c.window(), Qt::Key_Return);
         },
         0},
        {"Отмена", [](MailChooser& c) { zorlan::testing::click(*control<QPushButton>(c.window(), "alert-button-1")); },
         std::nullopt},
        {"Escape", [](MailChooser& c) { QTest::keyClick(&c.window(), Qt::Key_Escape); }, std::nullopt},
        {"the close button", [](MailChooser& c) { c.window().close(); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mac::SimulatedMac sim;
        mac::ScopedSystem installed(sim);
        std::vector<std::optional<std::size_t>> answers;
        MailChooser chooser(mailChooserContent(threeClients(), 1), [&](auto index) { answers.push_back(index); });
        chooser.show(nullptr);
        settle();
        c.act(chooser);
        settle();
        // Exactly one answer is required because finishing also hides the window, and that must
        // not be reported as a cancel on top of the choice. The vector is declared before the
        // chooser and so outlives it.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], c.answer);
        EXPECT_FALSE(chooser.window().isVisible());
    }
}

// The session lets go of its chooser from inside the chooser's own answer.
TEST(MailChooserTest, MayBeReleasedFromItsOwnAnswer) {
    mac::SimulatedMac sim;
    mac::ScopedSystem installed(sim);
    std::shared_ptr<MailChooser> chooser;
    std::optional<std::size_t> heard;
    // This is the only owner, so the reset destroys the chooser while its handler is still
    // running. The answer is stored first, and nothing captured is used after the reset.
    chooser = std::make_shared<MailChooser>(mailChooserContent(threeClients(), 1), [&](auto index) {
        heard = index;
        chooser.reset();
    });
    chooser->show(nullptr);
    settle();
    // The pointer is taken before the key press, because chooser is null once the answer has been
    // handled.
    QPointer<ConfirmationWindow> window = &chooser->window();
    QTest::keyClick(window.data(), Qt::Key_Return);
    EXPECT_EQ(heard, std::optional<std::size_t>(0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(LinuxSharingSystemTest, CommandsKeepTheAddressOneArgumentAndNeverUseAShell) {
    // The address has percent signs of its own, so it must go in whole and not be searched again
    // for field codes.
    const QString address = "mailto:?subject=a%3Bb%20%24%28rm%29";
    // %u and %U are replaced by the address, while %i and %c drop out. A line without a place for
    // the address gets it at the end, so "mail 100%%" becomes mail, 100% and the address. Quotes
    // keep spaces inside one argument, and $1 stays literal text. An unclosed quote or an empty
    // program gives nullopt; in the last case %i vanishes and leaves the empty string in first
    // place.
    const struct {
        const char* exec;
        std::optional<QStringList> command;
    } cases[] = {
        {"thunderbird -compose %u", QStringList{"thunderbird", "-compose", address}},
        {"\"/opt/My Mail/mail\" %U --new", QStringList{"/opt/My Mail/mail", address, "--new"}},
        {"evolution %i %c", QStringList{"evolution", address}},
        {"sh -c \"echo \\\"$1\\\"\" %u", QStringList{"sh", "-c", "echo \"$1\"", address}},
        {"mail 100%%", QStringList{"mail", "100%", address}},
        {"\"unterminated %u", std::nullopt},
        {"", std::nullopt},
        {"\"\" x %u", std::nullopt},  // no program to run
        {"\"\"", std::nullopt},
        {"%i \"\" x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LinuxSharingSystem::command(c.exec, address), c.command) << c.exec;
}

TEST(LinuxSharingSystemTest, FilesGoToTheClipboardAsAUriList) {
    LinuxSharingSystem system;
    ASSERT_TRUE(system.writeFiles(files({"/Users/a/Отчёт 1.docx", "/Users/a/b.pdf"})));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
    // The space and the Cyrillic letters of the first path must survive being encoded into the URI
    // list and read back, with the order of the files kept.
    EXPECT_EQ(data->urls(),
              (QList<QUrl>{QUrl::fromLocalFile("/Users/a/Отчёт 1.docx"), QUrl::fromLocalFile("/Users/a/b.pdf")}));
}

TEST(LinuxSharingSystemTest, MailHandlersAreTheDesktopEntriesOfTheMailtoScheme) {
    QTemporaryDir home;
    QTemporaryDir config;
    // qgetenv gives an empty array for an unset variable, so restore() unsets the variable when
    // the saved value is empty.
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    const QByteArray previousDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // The folder does not exist, which keeps the machine's own applications out of the result. An
    // empty value would not do, as the XDG rules then fall back to the system folders.
    qputenv("XDG_DATA_DIRS", (home.path() + "/none").toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QDir(home.path()).mkpath("applications");
    // QFile closes when the lambda returns, so the text is on disk before mailHandlers() looks for
    // it.
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    const QString apps = home.path() + "/applications/";
    write(apps + "post.desktop",
          "[Desktop Entry]\nName=Post\nExec=post %u\nMimeType=text/plain;x-scheme-handler/mailto;\n");
    write(apps + "viewer.desktop", "[Desktop Entry]\nName=Viewer\nExec=viewer %f\nMimeType=image/png;\n");
    // This entry has no Name, and its MimeType lacks the closing semicolon; it must still count as
    // a mail handler.
    write(apps + "mailer.desktop", "[Desktop Entry]\nExec=mailer\nMimeType=x-scheme-handler/mailto\n");
    write(config.path() + "/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=post.desktop;\n");

    LinuxSharingSystem system;
    const auto handlers = system.mailHandlers();
    ASSERT_EQ(handlers.size(), 2u);
    // The viewer is left out for want of the mailto scheme, and mailer comes before post although
    // it was written later. The missing Name is passed on as nullopt, not as an empty string.
    EXPECT_EQ(handlers[0].location, (apps + "mailer.desktop").toStdString());
    EXPECT_FALSE(handlers[0].displayName.has_value());
    EXPECT_EQ(handlers[1].displayName, std::optional<std::string>("Post"));
    EXPECT_EQ(system.defaultMailHandler(), std::optional<std::string>((apps + "post.desktop").toStdString()));
    std::vector<std::string> names;
    // The client list turns the handlers' order round, with the default Post in front, and the
    // entry without a Name still gets one to show.
    for (const auto& client : DocumentMailClient::available(system)) names.push_back(client.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Post", "mailer"}));

    const auto restore = [](const char* name, const QByteArray& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("XDG_DATA_HOME", previousData);
    restore("XDG_DATA_DIRS", previousDirs);
    restore("XDG_CONFIG_HOME", previousConfig);
}

}  // namespace
}  // namespace zorlan::ui
