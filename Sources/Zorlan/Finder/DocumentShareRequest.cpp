/*
 * Decides whether a card's file may be handed to another application, and which sentence the user
 * reads if not. A request first becomes a location, taken from the saved reference or else from
 * the window's URL, and that location passes a series of checks in which the first failure decides
 * the answer. A batch repeats this for one request after another. Refusals are returned as values
 * while cancellation is thrown, so a caller has to handle both.
 */
#include "Zorlan/Finder/DocumentShareRequest.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>

#include "ZorlanFoundation/FileServices.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

namespace {

void throwIfCancelled(const CancellationView& cancellation) {
    if (cancellation.isCancelled()) throw CancelledError();
}

// Whole components only, in exact case: a folder named ".trash" is an ordinary folder.
bool liesInTrash(const std::string& path) {
    // Cuts the path at each slash: "/Users/a/.Trash/b.txt" gives "", "Users", "a" and then
    // ".Trash", which answers true. A name such as "my.Trash" does not match.
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        if (component == ".Trash" || component == ".Trashes") return true;
        // The last component has no slash after it; it has been compared already, so the walk can
        // end.
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return false;
}

// Works byte by byte. The parameter is unsigned char because std::tolower is undefined for
// negative values, which a plain char of a non-ASCII letter can have.
std::string lowercased(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string DocumentShareError::description() const {
    switch (kind) {
        case Case::reference:
            switch (status) {
                case SavedFileStatus::available:
                    return L("Не удалось подготовить файл. Попробуйте ещё раз.");
                case SavedFileStatus::missing:
                    return L("Файл не найден. Найдите его заново через меню карточки.");
                case SavedFileStatus::inTrash:
                    return L("Файл находится в Корзине. Сначала восстановите его.");
                case SavedFileStatus::unavailable:
                    return L("Файл недоступен. Проверьте доступ к нему в Finder и подключение диска.");
                case SavedFileStatus::replaced:
                    return L("По прежнему пути находится другой файл. Найдите нужный через меню карточки.");
            }
            break;
        case Case::unsaved:
            return L("Сначала сохраните документ в его приложении, затем выберите «Поделиться» снова.");
        case Case::notDocument:
            return L("Поделиться можно файлом документа. Программы и обычные папки не отправляются.");
        case Case::notDownloaded:
            return L("Сначала загрузите файл из iCloud через Finder, затем повторите.");
        case Case::unreadable:
            return L("Файл недоступен. Проверьте доступ к нему в Finder и подключение диска.");
    }
    // Reached when the kind or the status matches no case above; the inner break leads here too.
    return L("Не удалось подготовить файл. Попробуйте ещё раз.");
}

std::expected<FileUrl, DocumentShareError> DocumentShareRequest::resolve(const CancellationView& cancellation) const {
    throwIfCancelled(cancellation);
    const FileServices& files = FileServices::current();

    FileUrl location;
    // A reference that fails is final: the window's URL is not tried instead, even when there is
    // one.
    if (reference) {
        const SavedFileResolution resolution = reference->resolve();
        if (resolution.status != SavedFileStatus::available)
            return std::unexpected(DocumentShareError::reference(resolution.status));
        // Available but without a URL is still a failure; passing `available` as the status
        // selects the general "try again" sentence.
        if (!resolution.url) return std::unexpected(DocumentShareError::reference(SavedFileStatus::available));
        location = *resolution.url;
    } else {
        if (!url) return std::unexpected(DocumentShareError::of(DocumentShareError::Case::unsaved));
        // Links are resolved before the checks, so they judge the real file: a link on the desktop
        // to a file in the Trash is refused below.
        const std::string resolved = files.resolvingSymlinks(url->standardized().path());
        const auto found = FileUrl::fromPath(resolved, url->isDirectory());
        if (!found) return std::unexpected(DocumentShareError::of(DocumentShareError::Case::unsaved));
        location = *found;
    }

    // Finding the file can take long on a slow disk, so a request cancelled meanwhile stops before
    // further disk reads.
    throwIfCancelled(cancellation);
    if (liesInTrash(location.path())) return std::unexpected(DocumentShareError::reference(SavedFileStatus::inTrash));

    const auto values = files.resourceValues(location.path());
    if (!values) return std::unexpected(DocumentShareError::of(DocumentShareError::Case::unreadable));
    // An application bundle is a package too; it is refused before the package rule lets it through.
    if (lowercased(location.pathExtension()) == "app")
        return std::unexpected(DocumentShareError::of(DocumentShareError::Case::notDocument));
    // An unknown value counts as no here: an item not known to be a regular file or a package is
    // refused.
    if (!values->isRegularFile.value_or(false) && !values->isPackage.value_or(false))
        return std::unexpected(DocumentShareError::of(DocumentShareError::Case::notDocument));
    // Only an iCloud item expressly marked as not downloaded is refused; other download states
    // pass.
    if (values->isUbiquitousItem.value_or(false) &&
        values->downloadingStatus == FileResourceValues::DownloadingStatus::notDownloaded)
        return std::unexpected(DocumentShareError::of(DocumentShareError::Case::notDownloaded));
    // The opposite default from the type check: unknown readability passes, and only an explicit
    // no is refused.
    if (!values->isReadable.value_or(true))
        return std::unexpected(DocumentShareError::reference(SavedFileStatus::unavailable));
    return location;
}

std::expected<std::vector<FileUrl>, DocumentShareError> DocumentShareRequest::resolveAll(
    const std::vector<DocumentShareRequest>& requests, const CancellationView& cancellation) {
    if (requests.empty()) return std::unexpected(DocumentShareError::of(DocumentShareError::Case::notDocument));
    std::vector<FileUrl> locations;
    std::set<std::string> seen;
    for (const DocumentShareRequest& request : requests) {
        throwIfCancelled(cancellation);
        auto location = request.resolve(cancellation);
        if (!location) return std::unexpected(location.error());
        // Repeats show only after resolving, since two requests can reach one path by different
        // routes. Paths a, b, a give a, b; the repeat is still checked and can still fail the
        // batch.
        if (!seen.insert(location->standardized().path()).second) continue;
        locations.push_back(std::move(*location));
    }
    return locations;
}

}  // namespace zorlan
