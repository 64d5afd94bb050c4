/*
 * Judges a document by the last extension in its path or, when there is no path, in its title.
 * Both go through the same helper, and both sides of the comparison are lowercased first.
 */
#include "ZorlanCore/DocumentTypeFilter.hpp"

#include "ZorlanFoundation/Text.hpp"

namespace zorlan::DocumentTypeFilter {

namespace {

std::string lowercasedPathExtension(std::string_view path) {
    // Trailing slashes do not start an empty last component ("/a/Archive.zip/" names Archive.zip).
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Only the last dot of the last component counts: "/a.b/x.tar.GZ" gives "gz", while "notes"
    // and "notes." both give an empty string.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    return zorlan::lowercased(name.substr(dot + 1));
}

}  // namespace

DocumentTypeMatch match(const std::optional<std::string>& path, std::string_view title,
                        const std::optional<std::set<std::string>>& extensions) {
    if (!extensions) return DocumentTypeMatch::accepted;
    std::set<std::string> allowed;
    for (const std::string& extension : *extensions) allowed.insert(zorlan::lowercased(extension));

    if (path && !path->empty()) {
        // A non-empty path is final: with {pdf} allowed, a path ending in .txt is rejected even if
        // the title ends in .pdf.
        return allowed.contains(lowercasedPathExtension(*path)) ? DocumentTypeMatch::accepted
                                                                : DocumentTypeMatch::rejected;
    }
    const std::string extension = lowercasedPathExtension(zorlan::trimmed(title));
    if (extension.empty()) return DocumentTypeMatch::unknown;
    return allowed.contains(extension) ? DocumentTypeMatch::accepted : DocumentTypeMatch::rejected;
}

}  // namespace zorlan::DocumentTypeFilter
