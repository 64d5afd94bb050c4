#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mac {

// The keyboard layout the user types with, as the Text Input Sources name one key: the text a virtual key code gives
// with no modifier held (UCKeyTranslate, "display" action). The host desktop types on a US layout; a simulated Mac
// starts on it and switches between the two layouts it knows.
class KeyboardLayout {
public:
    enum class Kind { us, russian };

    virtual ~KeyboardLayout() = default;
    // None for a key that gives no text on its own: a dead key, a modifier, a key the layout does not map.
    virtual std::optional<std::string> text(std::uint16_t keyCode) const = 0;
    virtual Kind kind() const = 0;
    virtual void select(Kind kind) = 0;
};

}  // namespace mac
