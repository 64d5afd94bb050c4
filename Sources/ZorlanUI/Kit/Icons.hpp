#pragma once

#include <QColor>
#include <QIcon>

#include <span>
#include <string>
#include <string_view>

#include "MacPlatform/ScreenCapture.hpp"

namespace zorlan::ui {

// The one source of pictures for the views: the desktop's icon theme (Adwaita when the desktop names none), picture
// files and the pixels the platform hands out. A missing picture never leaves a control blank: what cannot be found
// is drawn (a framed first letter) and logged once. Icons are kept in a bounded cache. Main thread only.

// The icon of the application bundle at `bundlePath`, as the platform's Launch Services gives it (iconForFile); the
// generic application picture where the platform has no icons. Launch Services is asked on the calling thread: a
// view showing many applications loads their images in the background (as the application catalog does) and draws
// them with `imageIcon`.
QIcon applicationIcon(const std::string& bundlePath);
// What the platform shows for an application it has no icon for, or cannot find.
QIcon genericApplicationIcon();
// The system's icon for items of a uniform type ("public.folder", "com.adobe.pdf", …), through Launch Services.
QIcon contentTypeIcon(const std::string& uniformType);
// A picture the platform handed out: its pixels, the theme icon it names or the picture file it names.
QIcon imageIcon(const mac::Image& image);

// A system symbol by the name the views use ("xmark", "checkmark.circle.fill", …), tinted with `tint` when it is valid.
QIcon symbolIcon(const std::string& symbolName, const QColor& tint = QColor());

// One row of the symbol table: the theme icon drawn for a symbol, struck through with a slash when the theme has no
// crossed-out form of it.
struct SymbolPicture {
    std::string_view symbol;
    std::string_view themeName;
    bool struck = false;
};
// Every symbol the views use, by name.
std::span<const SymbolPicture> symbolTable();

// Makes the icon theme Adwaita when the desktop names none, and Adwaita the theme to fall back on for an icon the
// desktop's theme lacks. Every function above calls it first.
void ensureIconTheme();

}  // namespace zorlan::ui
