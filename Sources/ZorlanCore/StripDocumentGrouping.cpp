/*
 * Works out a strip window's group key: the reported document is reduced to a path, the
 * application's identifier yields candidate kinds, path and title choose among them, and the
 * user's rules have the last word.
 */
#include "ZorlanCore/StripDocumentGrouping.hpp"

#include <vector>

#include "ZorlanCore/DocumentTypeFilter.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanFoundation/FileUrl.hpp"

namespace zorlan {

namespace {

std::optional<std::string> documentPath(const std::optional<std::string>& document) {
    if (!document) return std::nullopt;
    // The slash check only sees text that did not parse as a file URL; a relative path passes
    // neither and counts as no document.
    if (const auto url = FileUrl::parse(*document)) return url->path();
    if (document->starts_with('/')) return *document;
    return std::nullopt;
}

}  // namespace

std::string StripDocumentGrouping::group(const std::optional<std::string>& bundleID,
                                         const std::optional<std::string>& document, std::string_view title,
                                         const ApplicationGroupRules& rules) {
    // The viewer shows both PDFs and pictures, so it has two candidate kinds and the document decides.
    std::vector<DocumentTypeRule<OfficeKind>> candidates;
    if (bundleID)
        for (const OfficeKind kind : allOfficeKinds) {
            const std::string_view identifier = zorlan::bundleID(kind);
            if (!identifier.empty() && identifier == *bundleID) candidates.push_back({kind, allowedExtensions(kind)});
        }
    const auto resolution = DocumentTypeFilter::resolve(documentPath(document), title, candidates);
    // Without a resolved kind the window starts from the applications group, which the rules may
    // still replace.
    const DocumentGroup fallback = resolution.kind ? source(*resolution.kind) : DocumentGroup::applications();
    return rules.group(bundleID, fallback).rawValue();
}

}  // namespace zorlan
