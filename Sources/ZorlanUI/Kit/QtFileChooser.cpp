#include "ZorlanUI/Kit/QtFileChooser.hpp"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <algorithm>
#include <optional>

#include "MacPlatform/Screens.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/UniformTypes.hpp"
#include "ZorlanUI/Kit/DefaultButton.hpp"
#include "ZorlanUI/Kit/PlatformGeometry.hpp"

namespace zorlan::ui {

namespace {

bool isPackage(const QFileInfo& info) {
    return info.isDir() && isPackageExtension(info.suffix().toStdString());
}

bool conformsToAny(const QFileInfo& info, const std::vector<std::string>& types) {
    if (types.empty()) return true;
    const auto type = uniformTypeForExtension(info.suffix().toStdString());
    if (!type) return false;
    for (const auto& allowed : types)
        if (typeConforms(*type, allowed)) return true;
    return false;
}

// Hides the files (bundles included) the request does not allow; folders stay, to be opened.
class ContentTypeFilter final : public QSortFilterProxyModel {
public:
    ContentTypeFilter(const FileChooserDialog& dialog, QObject* parent)
        : QSortFilterProxyModel(parent), dialog_(dialog) {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files) return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return (info.isDir() && !isPackage(info)) || dialog_.allows(info.filePath());
    }

private:
    const FileChooserDialog& dialog_;
};

// A sheet comes out from under its window's title bar.
constexpr double sheetTopInset = 28;

// A dialog drawn inside a scene goes where a Mac puts an open panel: a sheet under its window's title bar, centred
// across the window; a panel of its own centred on the usable area of the screen holding the scene's point `over`.
// Qt would place it by the host screen, which the scene's screens do not match.
void placeInScene(QDialog& dialog, QWidget* sheetWindow, QPointF over) {
    QGraphicsProxyWidget* proxy = dialog.graphicsProxyWidget();
    if (!proxy) return;
    const QRectF shown = proxy->sceneBoundingRect();
    QPointF topLeft;
    if (QGraphicsProxyWidget* window = sheetWindow ? sheetWindow->graphicsProxyWidget() : nullptr) {
        const QRectF frame = window->sceneBoundingRect();
        topLeft = QPointF(frame.center().x() - shown.width() / 2, frame.top() + sheetTopInset);
    } else {
        const double top = primaryScreenTop();
        std::optional<QRectF> area;
        for (const mac::ScreenRef& screen : mac::System::current().screens().screens())
            if (screen && (!area || toQt(screen->frame, top).contains(over))) area = toQt(screen->visibleFrame, top);
        if (!area) return;
        topLeft = QPointF(area->center().x() - shown.width() / 2,
                          std::max(area->top(), area->center().y() - shown.height() / 2));
    }
    proxy->setPos(proxy->pos() + (topLeft - shown.topLeft()));
}

// Keeps a dialog drawn in a scene where it belongs: Qt moves and resizes a dialog by itself after showing it (its
// own placement by the host screen, the file dialog's layout), so the placement is made again after each of those,
// on a later turn, a few times at most.
class ScenePlacement final : public QObject {
public:
    ScenePlacement(QDialog& dialog, QWidget* sheetWindow, QPointF over)
        : QObject(&dialog), dialog_(dialog), sheetWindow_(sheetWindow), over_(over) {
        dialog.installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const bool moved = event->type() == QEvent::Move || event->type() == QEvent::Resize;
        if (moved && !pending_ && placements_ < 10) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] { place(); });
        }
        return false;
    }

private:
    void place() {
        pending_ = false;
        ++placements_;
        placeInScene(dialog_, sheetWindow_, over_);
    }

    QDialog& dialog_;
    QPointer<QWidget> sheetWindow_;
    QPointF over_;
    bool pending_ = false;
    int placements_ = 0;
};

}  // namespace

void QtFileChooser::present(const mac::FileChooserRequest& request,
                            std::function<void(mac::FileChooserAnswer)> completion) {
    QWidget* window = request.sheetWindow != 0 && resolver_ ? resolver_(request.sheetWindow) : nullptr;
    QWidget* parent = window ? window : popUpParent_.data();
    auto* dialog = new FileChooserDialog(request, std::move(completion), parent, window != nullptr);
    // Inside a scene it would open at its smallest; an open panel's usual size shows a list one can read.
    if (parent && parent->graphicsProxyWidget()) dialog->setMinimumSize(640, 420);
    if (window)
        dialog->open();
    else
        dialog->show();
    if (QGraphicsProxyWidget* proxy = dialog->graphicsProxyWidget()) {
        // The scene would draw Qt's own title bar round it; a Mac's open panel has none, only its shadow.
        proxy->setWindowFlags(proxy->windowFlags() | Qt::FramelessWindowHint);
        auto* shadow = new QGraphicsDropShadowEffect;
        shadow->setBlurRadius(28);
        shadow->setOffset(0, 8);
        shadow->setColor(QColor(0, 0, 0, 90));
        proxy->setGraphicsEffect(shadow);
    }
    // The program's windows are where its pop-up parent's scene shows the program: the screen of its key window.
    QPointF over;
    if (QGraphicsProxyWidget* scene = parent ? parent->graphicsProxyWidget() : nullptr)
        if (scene->scene())
            if (QGraphicsItem* focused = scene->scene()->focusItem()) over = focused->sceneBoundingRect().center();
    if (dialog->graphicsProxyWidget()) new ScenePlacement(*dialog, window, over);
}

FileChooserDialog::FileChooserDialog(const mac::FileChooserRequest& request,
                                     std::function<void(mac::FileChooserAnswer)> completion, QWidget* window,
                                     bool sheet)
    : QFileDialog(window), request_(request), completion_(std::move(completion)) {
    setObjectName(QStringLiteral("file-chooser"));
    setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly |
               (request_.canChooseFiles ? QFileDialog::Options() : QFileDialog::ShowDirsOnly));
    setAcceptMode(QFileDialog::AcceptOpen);
    setWindowModality(window && sheet ? Qt::WindowModal : Qt::NonModal);
    if (request_.canChooseFiles)
        setFileMode(request_.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    else
        setFileMode(QFileDialog::Directory);
    if (!request_.canChooseFiles && request_.allowsMultipleSelection)
        for (auto* view : findChildren<QAbstractItemView*>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (!request_.title.empty()) setWindowTitle(QString::fromStdString(request_.title));
    if (!request_.prompt.empty()) setLabelText(QFileDialog::Accept, QString::fromStdString(request_.prompt));
    if (!request_.directory.empty()) setDirectory(QString::fromStdString(request_.directory));
    if (request_.canChooseFiles && !request_.allowedContentTypes.empty())
        setProxyModel(new ContentTypeFilter(*this, this));
    // The request decides the types; a choice of name patterns would only contradict it.
    for (const char* name : {"fileTypeCombo", "fileTypeLabel"})
        if (auto* widget = findChild<QWidget*>(name)) widget->hide();
    // Its confirming button is the panel's default button, drawn as every default button of the program is.
    if (auto* buttons = findChild<QDialogButtonBox*>())
        if (QPushButton* open = buttons->button(QDialogButtonBox::Open)) useDefaultButtonLook(*open);
    connect(this, &QDialog::finished, this, [this](int result) {
        answer(result == QDialog::Accepted ? mac::FileChooserAnswer::chose(chosen_)
                                           : mac::FileChooserAnswer::cancelled());
        deleteLater();
    });
}

FileChooserDialog::~FileChooserDialog() {
    // Gone with its window before the user answered: cancelled, on a later turn.
    if (auto completion = std::move(completion_))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [completion = std::move(completion)] { completion(mac::FileChooserAnswer::cancelled()); },
            Qt::QueuedConnection);
}

bool FileChooserDialog::allows(const QString& path) const {
    const QFileInfo info(path);
    if (!info.exists()) return false;
    if (info.isDir() && !isPackage(info)) return request_.canChooseDirectories;
    return request_.canChooseFiles && conformsToAny(info, request_.allowedContentTypes);
}

void FileChooserDialog::accept() {
    const QStringList selected = selectedFiles();
    if (selected.isEmpty()) return;
    if (selected.size() > 1 && !request_.allowsMultipleSelection) return;
    std::vector<std::string> paths;
    for (const QString& path : selected) {
        if (!allows(path)) {
            const QFileInfo info(path);
            if (selected.size() == 1 && info.isDir()) setDirectory(path);  // a folder to look into, not to choose
            return;
        }
        paths.push_back(QFileInfo(path).absoluteFilePath().toStdString());
    }
    chosen_ = std::move(paths);
    QDialog::accept();
}

void FileChooserDialog::answer(mac::FileChooserAnswer answer) {
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(std::move(answer));
}

}  // namespace zorlan::ui
