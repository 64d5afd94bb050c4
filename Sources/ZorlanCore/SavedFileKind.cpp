/*
 * Picks a kind for a path by testing for an application first, then a plain folder, then a known
 * extension. Links are resolved before any test, so the target's name and type count, not the
 * link's. The application test builds a whole SavedFileReference and keeps only whether that
 * succeeded.
 */
#include "ZorlanCore/SavedFileKind.hpp"

#include <array>
#include <string>

#include "ZorlanCore/SavedFileReference.hpp"
#include "ZorlanFoundation/FileServices.hpp"
#include "ZorlanFoundation/Text.hpp"
#include "ZorlanFoundation/UniformTypes.hpp"

namespace zorlan {

namespace SavedFileKind {

namespace {

// Compares exactly, so the extension must arrive in lower case, as classify() passes it:
// "Report.DOCX" is looked up as "docx".
bool oneOf(const std::string& extension, std::initializer_list<std::string_view> extensions) {
    for (const auto candidate : extensions)
        if (candidate == extension) return true;
    return false;
}

// The rows are tested in this order; the first that lists the extension decides.
std::optional<OfficeKind> kindForExtension(const std::string& extension) {
    if (extension.empty()) return std::nullopt;
    if (oneOf(extension, {"doc", "docx", "docm", "dot", "dotx", "dotm"})) return OfficeKind::word;
    if (oneOf(extension, {"xls", "xlsx", "xlsm", "xlsb", "xlt", "xltx", "xltm", "csv", "tsv"}))
        return OfficeKind::excel;
    if (extension == "numbers") return OfficeKind::numbers;
    if (oneOf(extension, {"ppt", "pptx", "pptm", "pps", "ppsx", "ppsm", "pot", "potx", "potm"}))
        return OfficeKind::powerPoint;
    if (oneOf(extension, {"key", "keynote"})) return OfficeKind::keynote;
    if (extension == "pdf") return OfficeKind::pdf;
    if (allowedExtensions(OfficeKind::images)->contains(extension)) return OfficeKind::images;
    if (oneOf(extension, {"txt",  "text", "rtf", "rtfd", "md",  "markdown", "log", "json", "xml", "yaml", "yml",
                          "toml", "ini",  "conf", "cfg", "html", "htm",     "css", "scss", "js",  "jsx",  "ts",
                          "tsx",  "py",   "swift", "c",  "h",    "cpp",     "hpp", "cs",   "sh",  "zsh",  "sql",
                          "tex"}))
        return OfficeKind::text;
    // Asked last, so it decides only for extensions that no row above lists.
    if (extensionConformsToPlainText(extension)) return OfficeKind::text;
    return std::nullopt;
}

}  // namespace

std::optional<OfficeKind> classify(const FileUrl& url, std::optional<OfficeKind> preferred) {
    const FileServices& files = FileServices::current();
    if (url.path().empty() || url.path().front() != '/') return std::nullopt;
    const std::string path = files.resolvingSymlinks(url.standardized().path());
    const std::string extension = asciiLowercased(pathExtension(path));

    if (extension == "app") {
        const auto location = FileUrl::fromPath(path);
        if (location && SavedFileReference::make(*location, "applications", std::nullopt, false))
            return OfficeKind::applications;
        // Ends here so that a rejected ".app" directory is not taken for a plain folder below.
        return std::nullopt;
    }

    // When the attributes can't be read, the extension still decides, so an unreadable "/a/b.pdf"
    // is `pdf`. A package also passes on to its extension, which lets an "rtfd" package become
    // `text`.
    if (const auto values = files.resourceValues(path)) {
        if (values->isDirectory.value_or(false) && !values->isPackage.value_or(false)) return OfficeKind::folders;
    }

    const auto found = kindForExtension(extension);
    if (!found) return std::nullopt;
    // `preferred` can only replace a kind that was found; it never supplies one for an unknown
    // extension.
    if (preferred && source(*preferred) == source(*found)) return preferred;
    return found;
}

std::optional<OfficeKind> classify(std::string_view url, std::optional<OfficeKind> preferred) {
    const auto parsed = FileUrl::parse(url);
    if (!parsed) return std::nullopt;
    return classify(*parsed, preferred);
}

}  // namespace SavedFileKind

}  // namespace zorlan
