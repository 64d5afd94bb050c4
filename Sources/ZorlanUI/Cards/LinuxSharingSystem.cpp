/*
 * Finds and starts mail programs through freedesktop desktop entries, and puts files on the
 * clipboard as URLs. The lookups share one small parser: readGroup loads a file and entries picks
 * the keys of one group. defaultMailHandler follows the mimeapps.list files to an installed entry,
 * while mailHandlers scans the application folders. Both give the path of a desktop entry, which
 * openMail expects as its application; it reads that entry's Exec line again and has command split
 * it into a program and arguments. Nothing is cached between calls.
 */
#include "ZorlanUI/Cards/LinuxSharingSystem.hpp"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <map>
#include <utility>

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan::ui {

namespace {

constexpr const char* kMailScheme = "x-scheme-handler/mailto";

// A file that cannot be opened gives an empty map, just like a missing group. At most 1 MiB (1 <<
// 20 bytes) is read, so keys beyond that are not seen.
std::map<QString, QString> readGroup(const QString& path, const QString& group) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return LinuxSharingSystem::entries(QString::fromUtf8(file.read(1 << 20)), group);
}

QStringList applicationFolders() {
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

// The desktop entry file of a desktop id ("org.example.Mail.desktop"), the first folder that has it.
std::optional<QString> entryPath(const QString& desktopID) {
    // An id is a bare file name: one with a slash could point outside the folder it is looked up
    // in.
    if (desktopID.contains('/') || !desktopID.endsWith(".desktop")) return std::nullopt;
    for (const QString& folder : applicationFolders()) {
        const QString path = QDir(folder).filePath(desktopID);
        if (QFileInfo(path).isFile()) return path;
    }
    return std::nullopt;
}

// The order is the priority: defaultMailHandler takes the first usable answer, so lists in the
// configuration folders win over those beside the applications.
QStringList mimeappsLists() {
    QStringList lists;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << QDir(folder).filePath("mimeapps.list");
    for (const QString& folder : applicationFolders()) lists << QDir(folder).filePath("mimeapps.list");
    return lists;
}

}  // namespace

std::map<QString, QString> LinuxSharingSystem::entries(const QString& text, const QString& group) {
    std::map<QString, QString> values;
    bool inGroup = false;
    for (const QString& raw : text.split('\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            // Any other header ends the group, so the keys of a later "[Desktop Action new]" do
            // not mix with those of "[Desktop Entry]".
            inGroup = line == '[' + group + ']';
            continue;
        }
        if (!inGroup) continue;
        // Split at the first equals sign: "Exec=app --to=%u" gives the key "Exec" and the value
        // "app --to=%u". A line without a sign, or with nothing before it, is skipped.
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0) continue;
        values.emplace(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());  // the first of a key counts
    }
    return values;
}

std::vector<SystemSharingService> LinuxSharingSystem::proposedServices(const std::vector<FileUrl>&) {
    return {};
}

bool LinuxSharingSystem::writeFiles(const std::vector<FileUrl>& files) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    clipboard->clear();
    QList<QUrl> urls;
    for (const FileUrl& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file.path()));
    auto* data = new QMimeData;
    data->setUrls(urls);
    // The clipboard takes ownership of the data here, so it must not be deleted or used
    // afterwards.
    clipboard->setMimeData(data);
    // setMimeData reports no result, so success is judged by reading the URLs back and comparing
    // them, order included.
    const QMimeData* written = clipboard->mimeData();
    return written != nullptr && written->urls() == urls;
}

std::optional<std::string> LinuxSharingSystem::defaultMailHandler() {
    for (const QString& list : mimeappsLists()) {
        const auto defaults = readGroup(list, "Default Applications");
        const auto found = defaults.find(kMailScheme);
        if (found == defaults.end()) continue;
        // The value may name several ids separated by semicolons; the first with an installed
        // entry is taken. If none is installed, the search goes on to the next list.
        for (const QString& id : found->second.split(';', Qt::SkipEmptyParts))
            if (const auto path = entryPath(id.trimmed())) return path->toStdString();
    }
    return std::nullopt;
}

std::vector<MailHandler> LinuxSharingSystem::mailHandlers() {
    std::vector<MailHandler> handlers;
    std::map<QString, bool> seenIDs;  // an entry in an earlier folder hides one of the same id in a later one
    for (const QString& folder : applicationFolders()) {
        const QDir directory(folder);
        for (const QString& name : directory.entryList({"*.desktop"}, QDir::Files, QDir::Name)) {
            // The name is recorded before the type and Hidden checks, so an entry that fails them
            // still hides its namesakes in later folders.
            if (!seenIDs.emplace(name, true).second) continue;
            const QString path = directory.filePath(name);
            const auto entry = readGroup(path, "Desktop Entry");
            const auto types = entry.find("MimeType");
            if (types == entry.end() || !types->second.split(';', Qt::SkipEmptyParts).contains(kMailScheme)) continue;
            if (const auto hidden = entry.find("Hidden"); hidden != entry.end() && hidden->second == "true") continue;
            MailHandler handler;
            handler.location = path.toStdString();
            handler.hasBundle = entry.contains("Exec");
            if (const auto title = entry.find("Name"); title != entry.end())
                handler.displayName = title->second.toStdString();
            handlers.push_back(std::move(handler));
        }
    }
    return handlers;
}

// Splits an Exec value into a program and its arguments without a shell, putting the address where
// a file or URL code stands. With address A, "app --to=%u -n" becomes "app", "--to=A", "-n". Gives
// nullopt when no program can be read from the value.
std::optional<QStringList> LinuxSharingSystem::command(const QString& exec, const QString& address) {
    QStringList arguments;
    QString current;
    // Kept apart from the text in current, so that an empty pair of quotes between two arguments
    // still counts as one, while repeated spaces make none.
    bool inArgument = false;
    bool quoted = false;
    bool usedAddress = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                current += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            inArgument = true;
        } else if (c == ' ' || c == '\t') {
            if (inArgument) arguments << current;
            current.clear();
            inArgument = false;
        } else if (c == '%' && i + 1 < exec.size()) {
            const QChar code = exec[++i];
            if (code == '%') {
                current += '%';
                inArgument = true;
            } else if (code == 'u' || code == 'U' || code == 'f' || code == 'F') {
                current += address;
                usedAddress = true;
                inArgument = true;
            }
            // Other codes stand for nothing: alone they make no argument.
        } else {
            current += c;
            inArgument = true;
        }
    }
    // A quote still open at the end leaves the argument bounds unknown, so the whole line is
    // refused.
    if (quoted) return std::nullopt;
    if (inArgument && !current.isEmpty()) arguments << current;
    // An empty quoted first argument names no program: nothing can be started.
    if (arguments.isEmpty() || arguments.front().isEmpty()) return std::nullopt;
    // Without a code to replace, the address goes last: "app -n" becomes "app", "-n", A.
    if (!usedAddress) arguments << address;
    return arguments;
}

void LinuxSharingSystem::openMail(const std::string& address, const std::string& application, SharingCompletion done) {
    const auto entry = readGroup(QString::fromStdString(application), "Desktop Entry");
    const auto exec = entry.find("Exec");
    // An entry that cannot be read, one without Exec and one whose Exec cannot be split all end in
    // the same "not found" error.
    const auto arguments = exec == entry.end() ? std::nullopt : command(exec->second, QString::fromStdString(address));
    if (!arguments) {
        if (done) done(SharingError{"NSOSStatusErrorDomain", -10814, L("Почтовая программа не найдена.")});
        return;
    }
    QStringList rest = *arguments;
    // command never returns an empty list, so there is always a first element to take as the
    // program.
    const QString program = rest.takeFirst();
    // The program runs on independently, and true means only that it was started. The completion,
    // if given, is called once, before openMail returns.
    const bool started = QProcess::startDetached(program, rest);
    if (done)
        done(started ? std::nullopt
                     : std::optional<SharingError>(SharingError{"NSOSStatusErrorDomain", -10810,
                                                                L("Не удалось запустить почтовую программу.")}));
}

}  // namespace zorlan::ui
