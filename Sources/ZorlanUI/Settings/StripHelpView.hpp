#pragma once

#include <QWidget>

#include "ZorlanStripCore/StripInputPolicy.hpp"

class QVBoxLayout;

namespace zorlan::ui {

// The strip's help (Zorlan/Modes/StripHelpViewModel): how the strip works, the default chords with the desktop's
// modifier set in front, swipes and the mouse.
class StripHelpView final : public QWidget {
    Q_OBJECT
public:
    explicit StripHelpView(StripNavigationShortcut shortcut, QWidget* parent = nullptr);

    StripNavigationShortcut shortcut() const { return shortcut_; }
    // Shows the chords with another modifier set in front (the desktop's changed, or another desktop's is shown);
    // the same set changes nothing.
    void present(StripNavigationShortcut shortcut);

private:
    void build();

    StripNavigationShortcut shortcut_;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace zorlan::ui
