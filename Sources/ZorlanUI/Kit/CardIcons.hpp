#pragma once

#include <QIcon>

#include <string>

#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanCore/OfficeKind.hpp"

namespace zorlan::ui {

// The pictures of the kinds and groups, over the one icon source: the system's type icons for PDF, folders and
// applications, a photo symbol tinted with the kind's colour for images, the kind's application where it is
// installed, else a plain document symbol.
QIcon kindIcon(OfficeKind kind);
QIcon groupIcon(const DocumentGroup& group);
// The icon of the application with this bundle identifier where Launch Services finds it, else the generic
// application picture: never blank.
QIcon bundleIcon(const std::string& bundleID);

}  // namespace zorlan::ui
