/*
 * Answers fixed questions about a kind, such as its names, application, colour, group and file
 * extensions, through switches that hold no state. officeKindFromString inverts toString by
 * searching allOfficeKinds, so the names are written down only once. Most switches have no
 * default, which lets a compiler warn about a kind that was added but not handled; the return
 * after them serves values outside the enumeration. applicationTitle and allowedExtensions do have
 * a default, so a new kind passes through them without a warning and has to be checked by hand.
 */
#include "ZorlanCore/OfficeKind.hpp"

#include <ostream>

#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

// These names are also what officeKindFromString accepts, so renaming one makes text stored under
// the old name unreadable. The views refer to literals and stay valid for the whole run.
std::string_view toString(OfficeKind kind) {
    switch (kind) {
        case OfficeKind::word:
            return "word";
        case OfficeKind::excel:
            return "excel";
        case OfficeKind::numbers:
            return "numbers";
        case OfficeKind::powerPoint:
            return "powerPoint";
        case OfficeKind::keynote:
            return "keynote";
        case OfficeKind::pdf:
            return "pdf";
        case OfficeKind::images:
            return "images";
        case OfficeKind::text:
            return "text";
        case OfficeKind::sublime:
            return "sublime";
        case OfficeKind::folders:
            return "folders";
        case OfficeKind::applications:
            return "applications";
    }
    return "applications";
}

// The comparison is exact, so "Word" gives none while "word" matches. A kind left out of
// allOfficeKinds would never be recognised, even with a name in toString.
std::optional<OfficeKind> officeKindFromString(std::string_view rawValue) {
    for (OfficeKind kind : allOfficeKinds) {
        if (toString(kind) == rawValue) return kind;
    }
    return std::nullopt;
}

// The identifier cannot be turned back into one kind, because pdf and images return the same one.
// Callers must be ready for the empty text that applications gives.
std::string_view bundleID(OfficeKind kind) {
    switch (kind) {
        case OfficeKind::word:
            return "com.microsoft.Word";
        case OfficeKind::excel:
            return "com.microsoft.Excel";
        case OfficeKind::numbers:
            return "com.apple.iWork.Numbers";
        case OfficeKind::powerPoint:
            return "com.microsoft.Powerpoint";
        case OfficeKind::keynote:
            return "com.apple.iWork.Keynote";
        case OfficeKind::pdf:
        case OfficeKind::images:
            return "com.apple.Preview";
        case OfficeKind::text:
            return "com.apple.TextEdit";
        case OfficeKind::sublime:
            return "com.sublimetext.4";
        case OfficeKind::folders:
            return "com.apple.finder";
        case OfficeKind::applications:
            return "";
    }
    return "";
}

// Product names are returned as they are, while the generic words pass through L on each call.
// That is why the result is an owned string and not a view.
std::string title(OfficeKind kind) {
    switch (kind) {
        case OfficeKind::word:
            return "Word";
        case OfficeKind::excel:
            return "Excel";
        case OfficeKind::numbers:
            return "Numbers";
        case OfficeKind::powerPoint:
            return "PowerPoint";
        case OfficeKind::keynote:
            return "Keynote";
        case OfficeKind::pdf:
            return "PDF";
        case OfficeKind::images:
            return L("Изображения");
        case OfficeKind::text:
            return "TextEdit";
        case OfficeKind::sublime:
            return "Sublime Text";
        case OfficeKind::folders:
            return L("Папка");
        case OfficeKind::applications:
            return L("Программа");
    }
    return L("Программа");
}

// Differs from title only where the card names the content and not the program: pdf has the title
// "PDF" but the application title "Просмотр", while numbers gives "Numbers" in both.
std::string applicationTitle(OfficeKind kind) {
    switch (kind) {
        case OfficeKind::pdf:
        case OfficeKind::images:
            return L("Просмотр");
        case OfficeKind::folders:
            return "Finder";
        default:
            return title(kind);
    }
}

std::string_view toString(SystemColor color) {
    switch (color) {
        case SystemColor::blue:
            return "systemBlue";
        case SystemColor::green:
            return "systemGreen";
        case SystemColor::orange:
            return "systemOrange";
        case SystemColor::cyan:
            return "systemCyan";
        case SystemColor::red:
            return "systemRed";
        case SystemColor::purple:
            return "systemPurple";
        case SystemColor::brown:
            return "systemBrown";
        case SystemColor::indigo:
            return "systemIndigo";
    }
    return "systemIndigo";
}

// Colours are shared: word and folders are both blue, excel and numbers green, text and sublime
// brown. A colour alone therefore does not identify a kind.
SystemColor accent(OfficeKind kind) {
    switch (kind) {
        case OfficeKind::word:
        case OfficeKind::folders:
            return SystemColor::blue;
        case OfficeKind::excel:
        case OfficeKind::numbers:
            return SystemColor::green;
        case OfficeKind::powerPoint:
            return SystemColor::orange;
        case OfficeKind::keynote:
            return SystemColor::cyan;
        case OfficeKind::pdf:
            return SystemColor::red;
        case OfficeKind::images:
            return SystemColor::purple;
        case OfficeKind::text:
        case OfficeKind::sublime:
            return SystemColor::brown;
        case OfficeKind::applications:
            return SystemColor::indigo;
    }
    return SystemColor::indigo;
}

// Folds the eleven kinds into eight groups: excel and numbers share tables, powerPoint and keynote
// share presentations, and text and sublime share text. The kind cannot be recovered from its
// group.
DocumentGroup source(OfficeKind kind) {
    switch (kind) {
        case OfficeKind::word:
            return DocumentGroup::word();
        case OfficeKind::excel:
        case OfficeKind::numbers:
            return DocumentGroup::tables();
        case OfficeKind::powerPoint:
        case OfficeKind::keynote:
            return DocumentGroup::presentations();
        case OfficeKind::pdf:
            return DocumentGroup::pdf();
        case OfficeKind::images:
            return DocumentGroup::images();
        case OfficeKind::text:
        case OfficeKind::sublime:
            return DocumentGroup::text();
        case OfficeKind::folders:
            return DocumentGroup::folders();
        case OfficeKind::applications:
            return DocumentGroup::applications();
    }
    return DocumentGroup::applications();
}

// An empty optional means no restriction, which is not the same as an empty set, which would admit
// nothing. The set is built anew on each call, so keep the result when testing many names.
std::optional<std::set<std::string>> allowedExtensions(OfficeKind kind) {
    switch (kind) {
        case OfficeKind::pdf:
            return std::set<std::string>{"pdf"};
        case OfficeKind::images:
            // Entries are lower case and have no dot, and a set lookup is exact: "JPG" or ".jpg"
            // would not be found unless brought to that form first. Camera raw formats such as
            // dng, cr2 and nef stand beside the ordinary image types.
            return std::set<std::string>{
                "jpg",  "jpeg", "jpe",  "png", "heic", "heif", "heics", "heifs", "tif", "tiff", "gif",
                "webp", "bmp",  "avif", "ico", "icns", "jp2",  "jpf",   "jpx",   "jxl", "tga",  "psd",
                "exr",  "hdr",  "pbm",  "pgm", "ppm",  "pnm",  "pict",  "pct",   "sgi", "rgb",  "dng",
                "cr2",  "cr3",  "crw",  "nef", "nrw",  "arw",  "sr2",   "srf",   "orf", "raf",  "rw2",
                "rwl",  "pef",  "srw",  "3fr", "fff",  "iiq",  "kdc",   "mos",   "mrw", "x3f",
            };
        // Covers the other document applications as well as folders and applications; a kind added
        // later is unrestricted until it gets a case of its own.
        default:
            return std::nullopt;
    }
}

// Writes the raw name and not the translated title, so the output does not depend on the language
// and officeKindFromString can read it back.
std::ostream& operator<<(std::ostream& stream, OfficeKind kind) {
    return stream << toString(kind);
}

}  // namespace zorlan
