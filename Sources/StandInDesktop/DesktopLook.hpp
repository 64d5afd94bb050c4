#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <map>
#include <string>

namespace zorlan::standin {

// An application's colours: the flat body of its windows and its Dock tile.
struct ApplicationColours {
    QColor body;
    QColor accent;

    friend bool operator==(const ApplicationColours&, const ApplicationColours&) = default;
};

// Hands each application a colour of its own, in the order they are first seen, so the first few never share one;
// an application keeps its colour for the life of the stand-in.
class ApplicationPalette {
public:
    const ApplicationColours& coloursFor(const std::string& key);

private:
    std::map<std::string, std::size_t> assigned_;
};

// The desktop picture behind the windows: one per desktop position, so switching shows at once.
struct Wallpaper {
    QColor top;
    QColor bottom;

    friend bool operator==(const Wallpaper&, const Wallpaper&) = default;
};
Wallpaper wallpaperFor(std::size_t desktopIndex, bool fullScreen);

namespace look {
inline const QColor background{0x1C, 0x1D, 0x21};  // around the displays
inline const QColor titleBar{0xEC, 0xEC, 0xEC};
inline const QColor titleBarLine{0xC9, 0xC9, 0xC9};
inline const QColor titleText{0x26, 0x26, 0x28};
inline const QColor titleTextInactive{0x8C, 0x8C, 0x90};
inline const QColor applicationText{0x6E, 0x6E, 0x73};
inline const QColor close{0xFF, 0x5F, 0x57};
inline const QColor minimize{0xFE, 0xBC, 0x2E};
inline const QColor fullScreen{0x28, 0xC8, 0x40};
inline const QColor buttonInactive{0xD3, 0xD3, 0xD6};
inline const QColor menuBand{0xF5, 0xF5, 0xF7, 0xE6};
inline const QColor menuText{0x1D, 0x1D, 0x1F};
inline const QColor dock{0xFF, 0xFF, 0xFF, 0x59};
inline const QColor dockEdge{0xFF, 0xFF, 0xFF, 0x80};
inline const QColor programTileTop{0x4B, 0x4F, 0xB8};
inline const QColor programTileBottom{0x23, 0x25, 0x6B};
inline const QColor badge{0x00, 0x00, 0x00, 0x8C};
inline const QColor ownWindow{0xF7, 0xF7, 0xF9};
inline const QColor windowEdge{0x6E, 0x70, 0x78};
inline const QColor sheet{0xFB, 0xFB, 0xFB};
}  // namespace look

}  // namespace zorlan::standin
