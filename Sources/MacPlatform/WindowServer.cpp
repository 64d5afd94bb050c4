#include "MacPlatform/WindowServer.hpp"

#include <cmath>

namespace mac {

Dictionary rectDictionary(const Rect& rect) {
    // Key by key: a braced list copies every entry once more, and every window-list row has bounds.
    Dictionary bounds;
    bounds.reserve(4);
    bounds.set("X", rect.x);
    bounds.set("Y", rect.y);
    bounds.set("Width", rect.width);
    bounds.set("Height", rect.height);
    return bounds;
}

std::optional<Rect> rectFromDictionary(const Dictionary& dictionary) {
    const Number* x = dictionary.number("X");
    const Number* y = dictionary.number("Y");
    const Number* width = dictionary.number("Width");
    const Number* height = dictionary.number("Height");
    if (!x || !y || !width || !height) return std::nullopt;
    return Rect{x->doubleValue(), y->doubleValue(), width->doubleValue(), height->doubleValue()};
}

}  // namespace mac
