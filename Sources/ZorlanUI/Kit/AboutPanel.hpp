#pragma once

#include <QWidget>

#include <memory>

namespace zorlan::ui {

class OwnWindow;

// The application's standard About panel: a small window of the program's own with the program's icon, its name and
// its version, closed by the close button in its top left corner (or ⌘W or Escape), as a Mac shows it for the
// application menu's first item. It is not modal. Closed, it is done with: its owner lets it go.
class AboutPanel final : public QWidget {
    Q_OBJECT

public:
    AboutPanel(const QString& name, const QString& version);
    ~AboutPanel() override;

    // Centres the panel in the main screen's visible frame and brings it forward as the key window.
    void present();
    OwnWindow& ownWindow() const { return *ownWindow_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<OwnWindow> ownWindow_;
};

}  // namespace zorlan::ui
