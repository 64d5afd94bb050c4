#pragma once

#include <string>

#include "Zorlan/Controls/CardControls.hpp"
#include "Zorlan/Controls/ColourRole.hpp"
#include "Zorlan/Controls/DocumentCardModel.hpp"
#include "ZorlanCore/OfficeDocument.hpp"

namespace zorlan {

// What an application tile is given by its section.
struct ApplicationTileInputs {
    OfficeDocument document;
    bool dragging = false;
    bool selected = false;
    bool hasClose = false;    // the section gave a close action
    bool hasActions = false;  // the section gave an actions menu builder
};

// Everything an application tile shows: the icon (dimmed with a warning badge when the remembered application can
// no longer be opened as remembered), the open dot while it runs, its look and its two small controls.
struct ApplicationTileModel : CardAccessibility {
    static constexpr double iconSide = 40, spacing = 3, topPadding = 7, bottomPadding = 3, cornerRadius = 9;
    static constexpr double badgePoints = 13;

    double iconOpacity = 1;
    bool showsWarningBadge = false;
    double openDotOpacity = 1;  // the dot keeps its place while the application is not running

    Paint background;
    Paint border;
    static constexpr double borderWidth = 2;

    CardControlModel close;
    CardControlModel actions;
    bool showsPinBadge = false;

    static ApplicationTileModel make(const ApplicationTileInputs& inputs, const CardViewState& state);
};

}  // namespace zorlan
