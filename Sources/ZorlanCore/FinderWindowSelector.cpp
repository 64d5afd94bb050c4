/*
 * Ties windows visible on a screen to entries of Finder's own window list, by frame first and by
 * title where frames tie. The search goes through the visible windows in the order given and
 * returns at the first clear tie; otherwise the answer depends on whether any of them was on the
 * screen.
 */
#include "ZorlanCore/FinderWindowSelector.hpp"

#include <cmath>
#include <ostream>
#include <vector>

#include "ZorlanCore/PanelGeometry.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

std::ostream& operator<<(std::ostream& stream, const FinderWindowSelection& selection) {
    switch (selection.kind) {
        case FinderWindowSelection::Kind::reuse: return stream << "reuse(" << selection.id << ")";
        case FinderWindowSelection::Kind::create: return stream << "create";
        case FinderWindowSelection::Kind::ambiguous: return stream << "ambiguous";
    }
    return stream;
}

namespace FinderWindowSelector {

namespace {

// False for NaN.
bool within(double a, double b) {
    return std::fabs(a - b) <= frameTolerance;
}

// All four values must agree: left edges at 100 and 132 still match, while 100 and 133 rule the
// pair out.
bool frameMatches(const Rect& visible, const Rect& finder) {
    const Rect a = visible.standardized();
    const Rect b = finder.standardized();
    return within(a.x, b.x) && within(a.y, b.y) && within(a.width, b.width) && within(a.height, b.height);
}

}  // namespace

FinderWindowSelection select(std::span<const WindowCandidate> visibleWindows,
                             std::span<const WindowCandidate> finderWindows, const Rect& screenFrame) {
    bool anyOnScreen = false;
    for (const WindowCandidate& visible : visibleWindows) {
        if (!WorkspaceLayout::belongsToScreen(visible.frame, screenFrame)) continue;
        anyOnScreen = true;

        std::vector<const WindowCandidate*> matches;
        for (const WindowCandidate& finder : finderWindows)
            if (frameMatches(visible.frame, finder.frame)) matches.push_back(&finder);
        if (matches.size() == 1) return FinderWindowSelection::reuse(matches.front()->id);
        // Without a frame match, or without a title to break the tie, the next visible window gets
        // its chance.
        if (matches.size() < 2 || visible.title.empty()) continue;

        const std::string title = nfc(visible.title);
        const WindowCandidate* titled = nullptr;
        int titledCount = 0;
        for (const WindowCandidate* finder : matches) {
            // Normalizing lets an accented letter stored as one code point equal the same letter
            // stored as base plus mark.
            if (finder->title != visible.title && nfc(finder->title) != title) continue;
            titled = finder;
            ++titledCount;
        }
        if (titledCount == 1) return FinderWindowSelection::reuse(titled->id);
    }
    // One window on the screen is enough to prevent `create`, even if no Finder frame matched it.
    return anyOnScreen ? FinderWindowSelection::ambiguous() : FinderWindowSelection::create();
}

}  // namespace FinderWindowSelector

}  // namespace zorlan
