#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ZorlanCore/DocumentGroup.hpp"

namespace zorlan {

// The kind of a panel card or tracked window: the document applications, Finder folders and any other
// application. The raw value is the case name; older versions stored per-kind settings under it.
enum class OfficeKind {
    word,
    excel,
    numbers,
    powerPoint,
    keynote,
    pdf,
    images,
    text,
    sublime,
    folders,
    applications,
};

inline constexpr std::array<OfficeKind, 11> allOfficeKinds = {
    OfficeKind::word,    OfficeKind::excel,   OfficeKind::numbers,      OfficeKind::powerPoint,
    OfficeKind::keynote, OfficeKind::pdf,     OfficeKind::images,       OfficeKind::text,
    OfficeKind::sublime, OfficeKind::folders, OfficeKind::applications,
};

std::string_view toString(OfficeKind kind);
// Exactly the eleven raw values, letter case included.
std::optional<OfficeKind> officeKindFromString(std::string_view rawValue);

// The bundle identifier of the kind's application; pdf and images share the viewer's, applications has none ("").
std::string_view bundleID(OfficeKind kind);

// The name of the kind on cards; "Изображения", "Папка" and "Программа" come through the string table.
std::string title(OfficeKind kind);
// The application that shows such a document, for card texts ("Просмотр" through the string table).
std::string applicationTitle(OfficeKind kind);

// The system colours the kinds' symbol images are tinted with.
enum class SystemColor { blue, green, orange, cyan, red, purple, brown, indigo };
std::string_view toString(SystemColor color);
SystemColor accent(OfficeKind kind);

// The kind's own built-in document group: the fallback of the group rule.
DocumentGroup source(OfficeKind kind);

// The file name extensions a document of the kind may have; no set means any document.
std::optional<std::set<std::string>> allowedExtensions(OfficeKind kind);

std::ostream& operator<<(std::ostream& stream, OfficeKind kind);

}  // namespace zorlan
