#pragma once

class QAbstractScrollArea;

namespace zorlan::ui {

// Scroll bars as a Mac draws them: thin knobs laid over the content's edge, without arrows or a track, that show
// while the content scrolls or the pointer is over them and fade away after. The area and its two bars take the
// look; the area's content keeps its whole width.
void useOverlayScrollBars(QAbstractScrollArea& area);

}  // namespace zorlan::ui
