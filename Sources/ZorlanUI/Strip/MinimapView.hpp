#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Zorlan/Modes/MinimapInteraction.hpp"

namespace zorlan::ui {

// The strip's minimap inside its panel: a row of tiles scaled to fit, the visible part framed, the mode switch and
// the settings button at the right end. Draws what its interaction holds and hands it every press, drag, release,
// scroll and hover; it decides nothing itself. Application icons come from the one icon source (22 × 22 points at
// the window's scale, 2 without a window), symbols from the one symbol table, both cached.
class MinimapView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int iconSide = 22;
    static constexpr std::size_t iconCacheLimit = 64;

    explicit MinimapView(QWidget* parent = nullptr);

    MinimapInteraction& interaction() { return interaction_; }
    const std::optional<StripMinimap>& model() const { return interaction_.model(); }
    void setModel(std::optional<StripMinimap> model) { interaction_.setModel(std::move(model)); }

    // Draws the view's content with `painter` (its own paint, and a benchmark's image).
    void draw(QPainter& painter);
    // How many application icons are cached now.
    std::size_t cachedIconCount() const { return icons_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    const QPixmap* icon(std::int32_t processID);
    const QPixmap* symbol(const std::string& name, double size, double alpha);
    void drawModeSwitch(QPainter& painter, const MinimapGeometry& geometry, const QColor& accent);
    // Draws the tiles (bodies, underlines, icons, dots, the drop marker) into `painter`.
    void drawTiles(QPainter& painter, const MinimapGeometry& geometry, const QColor& accent);

    // The tiles as last drawn and what they showed: a scroll frame only moves the visible frame over them, so the
    // tiles are drawn again only when something they show changes.
    QImage tileLayer_;
    std::string tileLayerKey_;

    MinimapInteraction interaction_;
    std::map<std::int32_t, QPixmap> icons_;  // null pixmaps for processes without an icon
    std::map<std::string, QPixmap> symbols_;
};

}  // namespace zorlan::ui
