/*
 * Derives a card's texts, and whether it may join a batch close, from the fields of one
 * OfficeDocument without changing it. The only state kept between calls is the home path.
 * cardHelpText combines the others: it asks savedStatusText first and falls back on cardActionHint
 * only when there is no status, so a tooltip never carries both.
 */
#include "ZorlanCore/OfficeDocument.hpp"

#include <algorithm>
#include <vector>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {
namespace {

// The static is initialised once, on the first call and safely across threads; a home folder that
// changes later is not noticed.
const std::string& homePathOnce() {
    static const std::string home = homeDirectory();
    return home;
}

// Splits at slashes and drops empty pieces, so "/a//b/" gives "a" and "b". The views point into
// the caller's text, which must outlive them.
std::vector<std::string_view> pieces(std::string_view path) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start <= path.size()) {
        // Without a further slash, find returns npos and min turns it into the end of the path.
        // The last piece is then taken, and start moves past size, which ends the loop.
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) result.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace

bool OfficeDocument::canBatchClose() const {
    return !fullScreen && !savedOnly && kind != OfficeKind::folders && !isApplicationShortcut &&
           kind != OfficeKind::applications;
}

std::optional<std::string> OfficeDocument::compactFolderPath() const { return compactFolderPath(homePathOnce()); }

std::optional<std::string> OfficeDocument::compactFolderPath(std::string_view homePath) const {
    if ((kind != OfficeKind::folders && kind != OfficeKind::applications) || !folderPath) return std::nullopt;
    // Trailing slashes go first, or the last slash would be the folder's own: "/a/b/" has to give
    // "/a", not "/a/b".
    std::string parent = *folderPath;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const std::size_t slash = parent.rfind('/');
    parent = slash == std::string::npos ? std::string() : parent.substr(0, slash);
    // "/a", "/" and a bare name leave nothing before the last slash and count as lying in the
    // root.
    if (parent.empty()) parent = "/";

    // The home folder must match whole components: with home "/Users/a", the parent "/Users/ab"
    // stays as it is because the next character is not a slash.
    std::string result = parent;
    if (!homePath.empty() && parent == homePath) {
        result = "~";
    } else if (!homePath.empty() && parent.size() > homePath.size() && parent.starts_with(homePath) &&
               parent[homePath.size()] == '/') {
        result = "~" + parent.substr(homePath.size());
    }
    const auto parts = pieces(result);
    // The "~" counts as a piece, so "~/a/b" has three and stays whole, while "/a/b/c" becomes
    // "…/b/c".
    if (parts.size() < 3 || (result.starts_with("~") && parts.size() == 3)) return result;
    return "…/" + std::string(parts[parts.size() - 2]) + "/" + std::string(parts.back());
}

std::optional<std::string> OfficeDocument::savedStatusText() const {
    if (fullScreen) return L("На весь экран");
    // An open window's card gets a status only when its saved file is known to be other than
    // available. This test precedes savedNote, so otherwise a note on such a card is not shown
    // either.
    if (!savedOnly && (!savedFileID || !savedStatus || *savedStatus == SavedFileStatus::available))
        return std::nullopt;
    if (savedNote) return *savedNote;
    // Selects the wording for a file, a folder or a program; each table below must keep that
    // column order.
    const int column = kind == OfficeKind::applications ? 2 : kind == OfficeKind::folders ? 1 : 0;
    static constexpr const char* unknown[] = {"Проверяем файл…", "Проверяем папку…", "Проверяем программу…"};
    static constexpr const char* missing[] = {"Файл не найден", "Папка не найдена", "Программа не найдена"};
    static constexpr const char* inTrash[] = {"Файл в Корзине", "Папка в Корзине", "Программа в Корзине"};
    static constexpr const char* unavailable[] = {"Файл недоступен", "Папка недоступна", "Программа недоступна"};
    static constexpr const char* replaced[] = {"Файл заменён", "Папка заменена", "Программа заменена"};
    if (!savedStatus) return L(unknown[column]);
    switch (*savedStatus) {
        case SavedFileStatus::available:
            return std::nullopt;
        case SavedFileStatus::missing:
            return L(missing[column]);
        case SavedFileStatus::inTrash:
            return L(inTrash[column]);
        case SavedFileStatus::unavailable:
            return L(unavailable[column]);
        case SavedFileStatus::replaced:
            return L(replaced[column]);
    }
    return std::nullopt;
}

std::optional<std::string> OfficeDocument::cardActionHint() const {
    if (fullScreen) return L("Перейти к полноэкранному окну");
    if (!savedFileID) return std::nullopt;
    // An empty optional never equals a value, so a status not yet known gives no hint either.
    if (savedStatus != SavedFileStatus::available) return std::nullopt;
    if (kind == OfficeKind::folders) return L("Открыть в Finder");
    if (kind == OfficeKind::applications) return savedOnly ? L("Запустить программу") : L("Показать окно программы");
    if (!savedOnly) return std::nullopt;
    if (!openingApplication) return L("Открыть");
    return L(launchOnly ? "Открыть в %1$@ · Только открытие" : "Открыть в %1$@", openingApplication->name);
}

std::string OfficeDocument::cardHelpText() const {
    std::string text = title;
    const auto addLine = [&text](const std::string& line) { text += "\n" + line; };
    if (pinnedFileID) addLine(L("Закреплено во «Все»"));
    if (folderPath) {
        addLine(*folderPath);
    } else if (kind == OfficeKind::applications && fileURL) {
        addLine(fileURL->path());
    }
    if (auto status = savedStatusText()) {
        addLine(*status);
    } else if (auto hint = cardActionHint()) {
        addLine(*hint);
    }
    return text;
}

}  // namespace zorlan
