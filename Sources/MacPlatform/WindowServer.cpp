#include "MacPlatform/WindowServer.hpp"

#include <cmath>

namespace mac {

Dictionary rectDictionary(const Rect& rect) {
    return Dictionary{{"X", rect.x}, {"Y", rect.y}, {"Width", rect.width}, {"Height", rect.height}};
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
