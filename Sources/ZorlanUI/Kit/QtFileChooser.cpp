#include "ZorlanUI/Kit/QtFileChooser.hpp"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

#include "ZorlanFoundation/UniformTypes.hpp"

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

}  // namespace

void QtFileChooser::present(const mac::FileChooserRequest& request,
                            std::function<void(mac::FileChooserAnswer)> completion) {
    QWidget* window = request.sheetWindow != 0 && resolver_ ? resolver_(request.sheetWindow) : nullptr;
    auto* dialog = new FileChooserDialog(request, std::move(completion), window);
    if (window)
        dialog->open();
    else
        dialog->show();
}

FileChooserDialog::FileChooserDialog(const mac::FileChooserRequest& request,
                                     std::function<void(mac::FileChooserAnswer)> completion, QWidget* window)
    : QFileDialog(window), request_(request), completion_(std::move(completion)) {
    setObjectName(QStringLiteral("file-chooser"));
    setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly |
               (request_.canChooseFiles ? QFileDialog::Options() : QFileDialog::ShowDirsOnly));
    setAcceptMode(QFileDialog::AcceptOpen);
    setWindowModality(window ? Qt::WindowModal : Qt::NonModal);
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
