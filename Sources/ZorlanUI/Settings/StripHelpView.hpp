#pragma once

#include <QWidget>

#include "ZorlanStripCore/StripInputPolicy.hpp"

namespace zorlan::ui {

// The strip's help (Zorlan/Modes/StripHelpViewModel): how the strip works, the default chords with the desktop's
// modifier set in front, swipes and the mouse. It shows one modifier set; the settings make a new one when the
// desktop's changes.
class StripHelpView final : public QWidget {
    Q_OBJECT
public:
    explicit StripHelpView(StripNavigationShortcut shortcut, QWidget* parent = nullptr);

    StripNavigationShortcut shortcut() const { return shortcut_; }

private:
    StripNavigationShortcut shortcut_;
};

}  // namespace zorlan::ui
