/*
 * Checks how a file request becomes a Qt dialog and how the dialog's outcome comes back as an
 * answer. A test fills in a request, hands it to the chooser with a completion that records
 * answers, finds the resulting dialog among the widgets, and then confirms, rejects or destroys
 * its window. Comparing the whole record with a one-element list shows both what was answered and
 * that it was answered once. Two tests build the dialog directly instead, to look at its rules
 * without showing it. Events must be settled between an action and its check, because dialogs
 * open, close and answer through the event loop.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Screens.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"
#include "ZorlanUI/Kit/QtFileChooser.hpp"

namespace zorlan::ui {
namespace {

using testing::screenshot;
using testing::settle;

// A folder with a document, a text file, a plain folder and an application bundle.
struct Disk {
    // The temporary directory is removed with its contents when the Disk is destroyed, so a test
    // keeps its Disk for as long as a dialog looks at these paths.
    QTemporaryDir root;
    QString path(const QString& name) const { return root.path() + "/" + name; }
    Disk() {
        for (const char* file : {"Отчёт.docx", "notes.txt"}) {
            QFile created(path(file));
            // Opening for writing is enough to create an empty file; the QFile closes it at the
            // end of each pass.
            created.open(QIODevice::WriteOnly);
        }
        QDir(root.path()).mkpath("Проекты");
        // mkpath makes both levels. On disk the bundle is therefore an ordinary directory, and
        // only its name and inner folder set it apart from «Проекты».
        QDir(root.path()).mkpath("Pages.app/Contents");
    }
};

// Collects answers in a list rather than a single value, so a second answer to one request would
// show. The completion captures this object's address, so the object must stay in place while a
// request can still answer.
struct ChooserAnswers {
    std::vector<mac::FileChooserAnswer> heard;
    std::function<void(mac::FileChooserAnswer)> completion() {
        return [this](mac::FileChooserAnswer answer) { heard.push_back(std::move(answer)); };
    }
};

FileChooserDialog* openDialog() {
    settle();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<FileChooserDialog*>(window); dialog && dialog->isVisible()) return dialog;
    // The second pass looks at widgets of every kind, for a dialog that Qt does not count among
    // its top-level windows. Null means that no visible dialog was found in either pass.
    for (QWidget* window : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<FileChooserDialog*>(window); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// Types `path` into the dialog's name field and presses its confirming button; answers whether the dialog closed.
bool choose(FileChooserDialog& dialog, const QString& path) {
    // This is the object name Qt gives the field in its own, non-native dialog, so the helper
    // depends on that dialog being used.
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    EXPECT_NE(name, nullptr);
    if (!name) return false;
    name->setText(path);
    const QPointer<FileChooserDialog> open(&dialog);  // a closed dialog is let go
    // The button is looked up by its standard role, so the request's own label on it does not
    // matter. A click on a disabled button does nothing, and the dialog then counts as still open.
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open), Qt::LeftButton);
    settle();
    // Closed means either destroyed, which empties the QPointer, or merely hidden; both are
    // accepted.
    return !open || !open->isVisible();
}

TEST(QtFileChooserTest, AFreeStandingDialogTakesTheRequestsOptionsAndConfirmsOnlyWhatItAllows) {
    Disk disk;
    QtFileChooser chooser;
    ChooserAnswers answers;
    mac::FileChooserRequest request = mac::FileChooserRequest::openFiles({"public.plain-text"}, false);
    request.title = "Найти файл «Заметки»";
    request.prompt = "Выбрать файл";
    request.directory = disk.root.path().toStdString();
    chooser.present(request, answers.completion());
    // Held through a QPointer because a confirmed dialog may be deleted while the test still has
    // its variable.
    QPointer<FileChooserDialog> dialog = openDialog();
    ASSERT_TRUE(dialog);

    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Выбрать файл");
    EXPECT_EQ(dialog->windowTitle(), "Найти файл «Заметки»");
    EXPECT_EQ(dialog->directory().path(), disk.root.path());
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal) << "a panel of its own blocks nothing";
    EXPECT_FALSE(dialog->findChild<QWidget*>("fileTypeCombo")->isVisible()) << "the request decides the types";
    screenshot(*dialog, "QtFileChooser", "plain-text");

    EXPECT_FALSE(choose(*dialog, disk.path("Отчёт.docx"))) << "not plain text";
    // Confirming a folder here moves the dialog into it, which the next check sees. The last
    // choice still works from there because disk.path gives a full path.
    EXPECT_FALSE(choose(*dialog, disk.path("Проекты"))) << "a folder is opened, not chosen";
    EXPECT_EQ(dialog->directory().path(), disk.path("Проекты"));
    // Neither refusal may have reached the completion; otherwise the final comparison could not
    // tell a refusal from a choice.
    EXPECT_TRUE(answers.heard.empty());
    EXPECT_TRUE(choose(*dialog, disk.path("notes.txt")));
    EXPECT_EQ(answers.heard, std::vector<mac::FileChooserAnswer>{
                                 mac::FileChooserAnswer::chose({disk.path("notes.txt").toStdString()})});
}

// Asks the dialog's own filter about each item on the disk, once per kind of request. The bundle
// is the telling item: although it is a directory, it counts as a file or an application and is
// refused where a folder is wanted.
TEST(QtFileChooserTest, EachWayOfAskingAllowsItsOwnItems) {
    Disk disk;
    const struct {
        const char* name;
        mac::FileChooserRequest request;
        QFileDialog::FileMode mode;
        std::vector<const char*> allowed;
        std::vector<const char*> refused;
    } cases[] = {
        {"any file, a bundle included",
         mac::FileChooserRequest::openFiles({}, false),
         QFileDialog::ExistingFile,
         {"Отчёт.docx", "notes.txt", "Pages.app"},
         {"Проекты"}},
        {"several files",
         mac::FileChooserRequest::openFiles({}, true),
         QFileDialog::ExistingFiles,
         {"notes.txt"},
         {"Проекты"}},
        {"an application",
         mac::FileChooserRequest::chooseApplication(false),
         QFileDialog::ExistingFile,
         {"Pages.app"},
         {"Отчёт.docx", "notes.txt", "Проекты"}},
        {"a folder",
         mac::FileChooserRequest::chooseFolder(),
         QFileDialog::Directory,
         {"Проекты"},
         {"Отчёт.docx", "notes.txt", "Pages.app"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileChooserDialog dialog(c.request, {}, nullptr);
        EXPECT_EQ(dialog.fileMode(), c.mode);
        // Files are hidden from view exactly when the request cannot choose them.
        EXPECT_EQ(dialog.testOption(QFileDialog::ShowDirsOnly), !c.request.canChooseFiles);
        for (const char* name : c.allowed) EXPECT_TRUE(dialog.allows(disk.path(name))) << name;
        for (const char* name : c.refused) EXPECT_FALSE(dialog.allows(disk.path(name))) << name;
        // A path with nothing behind it is refused whatever kind of item is asked for.
        EXPECT_FALSE(dialog.allows(disk.path("missing.txt")));
    }
}

TEST(QtFileChooserTest, ASheetRequestIsWindowModalOnItsWindowAndCancellingAnswersCancelled) {
    Disk disk;
    QWidget panel;
    panel.resize(260, 600);
    panel.show();
    QtFileChooser chooser;
    std::vector<std::uint32_t> asked;
    // Stands in for the lookup from window number to widget. It records each number asked for and
    // knows only 7, so a wrong number would leave the dialog without its window.
    chooser.setWindowResolver([&](std::uint32_t number) -> QWidget* {
        asked.push_back(number);
        return number == 7 ? &panel : nullptr;
    });
    ChooserAnswers answers;
    mac::FileChooserRequest request = mac::FileChooserRequest::chooseApplication(true);
    request.sheetWindow = 7;
    request.prompt = "Добавить";
    request.directory = disk.root.path().toStdString();
    chooser.present(request, answers.completion());
    // Searching below the panel, not among all windows, also proves that the sheet was made a
    // child of the window it belongs to.
    QPointer<FileChooserDialog> dialog = panel.findChild<FileChooserDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(asked, std::vector<std::uint32_t>{7});
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->reject();
    settle();
    EXPECT_EQ(answers.heard, std::vector<mac::FileChooserAnswer>{mac::FileChooserAnswer::cancelled()});
    // Runs any deletion still queued by deleteLater, so that the next check sees the dialog really
    // destroyed and not just hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

// In a scaled scene (the stand-in desktop's) the dialogs are drawn inside the scene as the menus are: a sheet under
// its window's title bar, centred across the window; a panel of its own through the pop-up parent, centred on the
// simulated screen's usable area. Either stays a dialog a person answers.
TEST(QtFileChooserTest, InASceneASheetHangsFromItsWindowAndAPanelOfItsOwnIsCentredOnTheScreen) {
    mac::SimulatedMac sim;
    mac::ScopedSystem installed(sim);
    sim.addDisplay(1, {0, 0, 1600, 1000}).addSpace(101);
    QGraphicsScene scene(0, 0, 1600, 1000);
    QGraphicsView view(&scene);
    // At half scale the 1600 × 1000 scene takes 800 × 500 pixels, so the 820 × 520 view shows all
    // of it with a little to spare. Positions below are compared in scene units, which the scale
    // does not change.
    view.setTransform(QTransform::fromScale(0.5, 0.5));
    view.resize(820, 520);
    auto* popUpParent = new QWidget;
    popUpParent->resize(1, 1);
    // Adding a widget to the scene hands it to its proxy, which deletes it with the scene; that is
    // why both widgets are made with new and never deleted here.
    scene.addWidget(popUpParent)->setPos(0, 0);
    auto* panel = new QWidget;
    panel->resize(300, 900);
    QGraphicsProxyWidget* panelProxy = scene.addWidget(panel);
    // The panel spans 1200 to 1500 across, so a sheet centred on it has its middle at 1350, well
    // away from the screen's middle at 800.
    panelProxy->setPos(1200, 60);
    view.show();
    settle();

    QtFileChooser chooser;
    chooser.setPopUpParent(popUpParent);
    chooser.setWindowResolver([&](std::uint32_t number) -> QWidget* { return number == 7 ? panel : nullptr; });
    const struct {
        const char* name;
        std::uint32_t sheetWindow;
        Qt::WindowModality modality;
    } cases[] = {{"a sheet", 7, Qt::WindowModal}, {"a panel of its own", 0, Qt::NonModal}};
    // One chooser serves both cases, so each pass must end its dialog and receive the answer
    // before the next request is presented.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChooserAnswers answers;
        mac::FileChooserRequest request = mac::FileChooserRequest::chooseFolder();
        request.sheetWindow = c.sheetWindow;
        chooser.present(request, answers.completion());
        settle();
        FileChooserDialog* dialog = nullptr;
        // The dialog is looked for only under the parent its case calls for: the panel for a
        // sheet, the pop-up parent for a free-standing one.
        for (auto* made : (c.sheetWindow ? panel : popUpParent)->findChildren<FileChooserDialog*>())
            if (made->isVisible()) dialog = made;
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowModality(), c.modality);
        ASSERT_NE(dialog->graphicsProxyWidget(), nullptr) << "drawn in the scene";
        // A proxy's frame rectangle grows beyond its own rectangle when Qt draws window
        // decoration, so equal rectangles mean there is none.
        EXPECT_EQ(dialog->graphicsProxyWidget()->windowFrameRect(), dialog->graphicsProxyWidget()->rect())
            << "no title bar of Qt's own round it";
        const QRectF shown = dialog->graphicsProxyWidget()->sceneBoundingRect();
        if (c.sheetWindow) {
            EXPECT_NEAR(shown.center().x(), panelProxy->sceneBoundingRect().center().x(), 2);
            // 60 is the panel's top in the scene and 28 the height of its title bar, so the sheet
            // should start at 88.
            EXPECT_NEAR(shown.top(), 60 + 28, 2);
        } else {
            // The usable area is given with y running upwards and must be turned into Qt's
            // downward coordinates before the two centres can be compared.
            const QRectF screen = ui::toQt(sim.screens().screens().front()->visibleFrame, primaryScreenTop());
            EXPECT_NEAR(shown.center().x(), screen.center().x(), 2);
            EXPECT_NEAR(shown.center().y(), screen.center().y(), 2);
            screenshot(view, "QtFileChooser", "panel-in-a-scene");
        }
        dialog->reject();
        settle();
        EXPECT_EQ(answers.heard, std::vector<mac::FileChooserAnswer>{mac::FileChooserAnswer::cancelled()});
    }
}

TEST(QtFileChooserTest, SeveralFoldersCanBeChosenAtOnceWhenAsked) {
    Disk disk;
    QDir(disk.root.path()).mkpath("Архив");
    mac::FileChooserRequest request = mac::FileChooserRequest::chooseFolder();
    request.allowsMultipleSelection = true;
    FileChooserDialog dialog(request, {}, nullptr);
    // The dialog shows its contents through several item views, and each has to accept a multiple
    // selection, whichever one the person uses.
    for (auto* view : dialog.findChildren<QAbstractItemView*>())
        EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST(QtFileChooserTest, ADialogWhoseWindowGoesAnswersCancelledOnALaterTurn) {
    auto panel = std::make_unique<QWidget>();
    panel->show();
    QtFileChooser chooser;
    chooser.setWindowResolver([&](std::uint32_t) { return panel.get(); });
    ChooserAnswers answers;
    mac::FileChooserRequest request = mac::FileChooserRequest::chooseFolder();
    request.sheetWindow = 3;
    chooser.present(request, answers.completion());
    settle();
    // Destroying the window takes its child dialog along without anyone pressing a button. The
    // request still has to be answered, but not from inside the destruction: the record is empty
    // right after it and holds the cancellation once events have run.
    panel.reset();
    EXPECT_TRUE(answers.heard.empty());
    settle();
    EXPECT_EQ(answers.heard, std::vector<mac::FileChooserAnswer>{mac::FileChooserAnswer::cancelled()});
}

}  // namespace
}  // namespace zorlan::ui
