#pragma once

#include <QWidget>

#include <memory>

namespace zorlan::ui {

class OwnWindow;

// The application's standard About panel, as a Mac shows it for the application menu's item: a small titled window
// of the program's own, its title bar holding only the close button (minimising is greyed out), and under it the
// program's icon, its name, its version and its copyright line, centred, the window as tall as they need. Closed by
// the close button, ⌘W or Escape. It is not modal. Closed, it is done with: its owner lets it go.
class AboutPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 280;

    AboutPanel(const QString& name, const QString& version, const QString& copyright);
    ~AboutPanel() override;

    // Centres the panel in the main screen's visible frame and brings it forward as the key window, the program
    // coming forward with it (where the platform lets it, as right after the person chose it from a menu).
    void present();
    OwnWindow& ownWindow() const { return *ownWindow_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<OwnWindow> ownWindow_;
};

}  // namespace zorlan::ui
