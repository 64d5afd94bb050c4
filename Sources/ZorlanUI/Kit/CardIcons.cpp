/*
 * Chooses an icon for a document kind, a document group or a bundle identifier. Groups that match
 * one kind go through kindIcon(), so both show the same picture; the others get a tinted symbol.
 * Each lookup ends in a fallback picture when no application is found. Tints are taken for the
 * appearance at the time of the call, so an icon kept across a change of appearance keeps its old
 * colour.
 */
#include "ZorlanUI/Kit/CardIcons.hpp"

#include "MacPlatform/LaunchServices.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"

namespace zorlan::ui {

namespace {

// The uniform types whose system icons stand for PDF documents, folders and applications.
constexpr const char* kPdfType = "com.adobe.pdf";
constexpr const char* kFolderType = "public.folder";
constexpr const char* kApplicationType = "com.apple.application-bundle";

}  // namespace

QIcon bundleIcon(const std::string& bundleID) {
    // An empty identifier skips the Launch Services lookup and goes straight to the generic
    // picture.
    const auto path = bundleID.empty()
                          ? std::nullopt
                          : mac::System::current().launchServices().applicationWithBundleIdentifier(bundleID);
    if (path) return applicationIcon(*path);
    return genericApplicationIcon();
}

QIcon kindIcon(OfficeKind kind) {
    switch (kind) {
        case OfficeKind::pdf:
            return contentTypeIcon(kPdfType);
        case OfficeKind::folders:
            return contentTypeIcon(kFolderType);
        case OfficeKind::applications:
            return contentTypeIcon(kApplicationType);
        case OfficeKind::images:
            return symbolIcon("photo.fill", systemColour(accent(kind)));
        // Kinds not listed above are shown by their application, looked up below by the kind's
        // bundle identifier.
        default:
            break;
    }
    const std::string bundle(bundleID(kind));
    if (const auto path = mac::System::current().launchServices().applicationWithBundleIdentifier(bundle))
        return applicationIcon(*path);
    // Only the photo symbol takes the kind's colour; the document symbol is drawn as the system draws it.
    return symbolIcon("doc.text");
}

// Groups are compared one by one, and one that matches none of them falls through to the grid
// symbol. The word group takes the icon of its kind's application where that is found, while
// tables and presentations have symbols of their own whatever is installed.
QIcon groupIcon(const DocumentGroup& group) {
    if (group == DocumentGroup::word()) return kindIcon(OfficeKind::word);
    if (group == DocumentGroup::tables()) return symbolIcon("tablecells.fill", systemColour(SystemColor::green));
    if (group == DocumentGroup::presentations())
        return symbolIcon("rectangle.on.rectangle.fill", systemColour(SystemColor::orange));
    if (group == DocumentGroup::pdf()) return kindIcon(OfficeKind::pdf);
    if (group == DocumentGroup::images()) return kindIcon(OfficeKind::images);
    if (group == DocumentGroup::text()) return symbolIcon("doc.text.fill", systemColour(SystemColor::brown));
    if (group == DocumentGroup::folders()) return kindIcon(OfficeKind::folders);
    if (group == DocumentGroup::applications()) return kindIcon(OfficeKind::applications);
    return symbolIcon("square.grid.2x2.fill", systemColour(SystemColor::indigo));
}

}  // namespace zorlan::ui
