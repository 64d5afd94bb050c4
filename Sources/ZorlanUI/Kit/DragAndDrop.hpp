#pragma once

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "Zorlan/SavedSets/DropItem.hpp"

class QDropEvent;
class QMimeData;

namespace zorlan::ui {

// The MIME formats a drop is read through, besides the program's own types, which travel under their identifiers.
inline constexpr const char* utf8TextMimeType = "text/plain;charset=utf-8";
inline constexpr const char* uriListMimeType = "text/uri-list";

// The window system's data for a dragged item: its card or folder tab type under its identifier, its plain text, and
// its file URL as a URL list. Representations whose loader does not answer at once are left out.
std::unique_ptr<QMimeData> mimeDataFor(const DropItem& item);

// What a drop hands over, as the program's items: a drag carrying the card or folder tab type is one item (that
// type, the plain text and the file URL); otherwise each URL of the list is one item, and without a list the text is
// one. `fromOwnDrag`: the data belongs to the program's own drag in progress (DragSession::isOwnDrag).
DropInfo dropInfoFrom(const QMimeData& data, bool fromOwnDrag);
// The same for a drop event, asking the installed drag session whose drag it is.
DropInfo dropInfoFrom(const QDropEvent& event);

// Where the program's own drags run. Qt offers no data that only this process can read, so a drop trusts the
// program's own types and payloads only when they come from the drag this session started and that is still in
// progress. Main thread only.
class DragSession {
public:
    virtual ~DragSession() = default;
    // Drags `item` out of `source` with `picture` following the pointer, held at `hotSpot` (the picture's point under
    // the pointer, as where a card was pressed). The real session returns when the drag ends; the scripted one at
    // once, leaving the drag in progress until the test ends it. `ended` is told once when the drag ends, however it
    // ends: dropped anywhere, released over nothing or cancelled.
    virtual void start(QWidget& source, const DropItem& item, const QPixmap& picture, QPoint hotSpot = {},
                       std::function<void()> ended = {}) = 0;
    // Whether `data` is the data of the drag this session has in progress.
    virtual bool isOwnDrag(const QMimeData* data) const = 0;

    // The installed session; the real one (QDrag) when none is installed.
    static DragSession& current();
};

// Installs a session for the scope and puts the previous one back afterwards.
class ScopedDragSession {
public:
    explicit ScopedDragSession(DragSession& session);
    ~ScopedDragSession();
    ScopedDragSession(const ScopedDragSession&) = delete;
    ScopedDragSession& operator=(const ScopedDragSession&) = delete;

private:
    DragSession* previous_;
};

// The window system's drag: QDrag::exec, which returns when the drag ends.
class QtDragSession final : public DragSession {
public:
    void start(QWidget& source, const DropItem& item, const QPixmap& picture, QPoint hotSpot = {},
               std::function<void()> ended = {}) override;
    bool isOwnDrag(const QMimeData* data) const override { return data && data == active_; }

private:
    const QMimeData* active_ = nullptr;
};

// A drag that offscreen tests move, drop and end themselves (offscreen, QDrag::exec ends at once): it sends the
// enter, move and drop events a target widget would receive from the window system.
class ScriptedDragSession final : public DragSession {
public:
    ScriptedDragSession();
    ~ScriptedDragSession() override;

    void start(QWidget& source, const DropItem& item, const QPixmap& picture, QPoint hotSpot = {},
               std::function<void()> ended = {}) override;
    bool isOwnDrag(const QMimeData* data) const override { return data && data == active_.get(); }

    bool inProgress() const { return active_ != nullptr; }
    const QMimeData* data() const { return active_.get(); }
    // The picture the last drag was started with, and its point under the pointer.
    const QPixmap& picture() const { return picture_; }
    QPoint hotSpot() const { return hotSpot_; }
    // Moves the drag over `target` at `point` (the target's coordinates); whether the target accepts it there. Moving
    // onto another target tells the previous one that the drag left.
    bool moveTo(QWidget& target, const QPoint& point);
    // Drops it on `target` at `point` and ends the drag; whether the target took it.
    bool drop(QWidget& target, const QPoint& point);
    // Ends the drag without a drop (Escape, or released over nothing); the target it was over hears that it left.
    void end();

private:
    void leave();

    std::unique_ptr<QMimeData> active_;
    std::function<void()> ended_;
    QPointer<QWidget> over_;
    QPixmap picture_;
    QPoint hotSpot_;
};

}  // namespace zorlan::ui
