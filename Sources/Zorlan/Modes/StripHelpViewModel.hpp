#pragma once

#include <string>
#include <vector>

#include "Zorlan/Controls/ColourRole.hpp"
#include "ZorlanStripCore/StripInputPolicy.hpp"

namespace zorlan {

// What the strip's help shows, top to bottom: how the strip works, the reference table of the default chords (each
// prefixed with the desktop's modifier set), swipes and the mouse. Headings and group titles keep to one line; every
// other text wraps.
namespace StripHelpViewModel {

inline constexpr double spacing = 16;      // between blocks
inline constexpr double groupSpacing = 6;  // between a group's title and its lines
inline constexpr double lineSpacing = 12;  // between a line's keys and its action
inline constexpr double keysWidth = 150;   // the keys column
inline constexpr double headlinePoints = 13, calloutPoints = 12, captionPoints = 10, subheadlinePoints = 11;

// One text of the help in its font: the headline is semibold, the rest regular unless `semibold`.
struct Text {
    std::string text;
    double points = calloutPoints;
    bool semibold = false;
    ColourRole colour = ColourRole::primary;
    bool wraps = true;

    friend bool operator==(const Text&, const Text&) = default;
};

// One line of a group: the modifier symbols, a space and the keys (rounded, monospaced digits, in the keys column),
// then what they do. Read by assistive technologies as one element.
struct Line {
    std::string keys;
    std::string action;

    friend bool operator==(const Line&, const Line&) = default;
};

struct Block {
    enum class Kind { text, divider, group };
    Kind kind = Kind::text;
    Text text;                // a text's, or a group's title
    std::vector<Line> lines;  // a group's

    friend bool operator==(const Block&, const Block&) = default;
};

std::vector<Block> blocks(StripNavigationShortcut shortcut);

}  // namespace StripHelpViewModel

}  // namespace zorlan
