#pragma once

#include <QDropEvent>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "Zorlan/SavedSets/DropItem.hpp"

class QMimeData;

namespace zorlan::ui {

// The MIME formats a drop is read through, besides the program's own types, which travel under their identifiers.
inline constexpr const char* utf8TextMimeType = "text/plain;charset=utf-8";
inline constexpr const char* uriListMimeType = "text/uri-list";

// What the window system offers every application for a dragged item: of the representations other processes may
// see, the card or folder tab type under its identifier, the plain text, and the file URL as a URL list.
// Representations whose loader does not answer at once are left out, and so is every one visible to this process
// only: a card or folder tab dragged out to another application carries nothing it can use.
std::unique_ptr<QMimeData> mimeDataFor(const DropItem& item);

// What a drop hands over, as the program's items. The program's own drag in progress (`ownDrag`, the item it
// started with) arrives as that item with all its representations, the ones only this process sees included; an
// item without any carries nothing. From elsewhere: a drag carrying the card or folder tab type is one item (that
// type, the plain text and the file URL), never trusted as the program's own; otherwise each URL of the list is one
// item, and without a list the text is one.
DropInfo dropInfoFrom(const QMimeData& data, const DropItem* ownDrag);
// The same for a drop event, asking the installed drag session whose drag it is.
DropInfo dropInfoFrom(const QDropEvent& event);

// The operations the program's drags offer a drop target: a copy (into a folder) or a move (a reorder); each target
// says which it does.
inline constexpr Qt::DropActions ownDragActions = Qt::CopyAction | Qt::MoveAction;
// A drop target's answer to an entry or a move: accepted with `action`, or, with Qt::IgnoreAction, refused.
void answerDrag(QDropEvent& event, Qt::DropAction action);

// The translucency of a drag picture over what it passes, as a Mac draws a dragged item.
inline constexpr double dragPictureOpacity = 0.7;
// `picture` as it follows the pointer: translucent.
QPixmap translucentDragPicture(const QPixmap& picture);

// Where the program's own drags run. Qt offers no data that only this process can read, so the representations
// visible to this process only stay with the session, and a drop trusts the program's own types and payloads only
// when they come from the drag this session started and that is still in progress. Main thread only.
class DragSession {
public:
    virtual ~DragSession() = default;
    // Drags `item` out of `source` with `picture` following the pointer, held at `hotSpot` (the picture's point under
    // the pointer, as where a card was pressed). The real session returns when the drag ends; the scripted one at
    // once, leaving the drag in progress until the test ends it. `ended` is told once when the drag ends, however it
    // ends: dropped anywhere, released over nothing or cancelled.
    virtual void start(QWidget& source, const DropItem& item, const QPixmap& picture, QPoint hotSpot = {},
                       std::function<void()> ended = {}) = 0;
    // The item of the drag this session has in progress when `data` is that drag's data; else none.
    virtual const DropItem* ownDrag(const QMimeData* data) const = 0;
    bool isOwnDrag(const QMimeData* data) const { return ownDrag(data) != nullptr; }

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
    const DropItem* ownDrag(const QMimeData* data) const override {
        return data && data == active_ ? &item_ : nullptr;
    }

private:
    const QMimeData* active_ = nullptr;
    DropItem item_;
};

// A drag that offscreen tests move, drop and end themselves (offscreen, QDrag::exec ends at once): it sends the
// enter, move and drop events a target widget would receive from the window system.
class ScriptedDragSession final : public DragSession {
public:
    ScriptedDragSession();
    ~ScriptedDragSession() override;

    void start(QWidget& source, const DropItem& item, const QPixmap& picture, QPoint hotSpot = {},
               std::function<void()> ended = {}) override;
    const DropItem* ownDrag(const QMimeData* data) const override {
        return data && data == active_.get() ? &item_ : nullptr;
    }

    bool inProgress() const { return active_ != nullptr; }
    // What the window system offers other applications for the drag in progress.
    const QMimeData* data() const { return active_.get(); }
    // The operation the target answered the last move or drop with (Qt::IgnoreAction: refused).
    Qt::DropAction lastAction() const { return lastAction_; }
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
    DropItem item_;
    Qt::DropAction lastAction_ = Qt::IgnoreAction;
    std::function<void()> ended_;
    QPointer<QWidget> over_;
    QPixmap picture_;
    QPoint hotSpot_;
};

}  // namespace zorlan::ui
