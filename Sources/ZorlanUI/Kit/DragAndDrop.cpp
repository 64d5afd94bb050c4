#include "ZorlanUI/Kit/DragAndDrop.hpp"

#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <string>
#include <utility>

#include "Zorlan/SavedSets/SavedCardDrag.hpp"

namespace zorlan::ui {

namespace {

DragSession* installedDragSession = nullptr;

// The bytes of a representation that answers at once; none for one that fails or answers later.
std::optional<std::string> immediateData(const DropItem& item, std::string_view type) {
    std::optional<std::string> bytes;
    item.loadData(type, [&](DropData data) { bytes = std::move(data); });
    return bytes;
}

QByteArray bytesOf(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string textOf(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The text of a drop: its UTF-8 form when offered, else Qt's reading of its plain text.
std::optional<std::string> droppedText(const QMimeData& data) {
    if (data.hasFormat(utf8TextMimeType)) return textOf(data.data(utf8TextMimeType));
    if (data.hasText()) return data.text().toStdString();
    return std::nullopt;
}

}  // namespace

std::unique_ptr<QMimeData> mimeDataFor(const DropItem& ownItem) {
    // Only what other processes may see goes to the window system, which offers it to every application.
    DropItem item;
    for (const auto& representation : ownItem.representations())
        if (!representation.ownProcessOnly) item.registerData(representation.type, representation.load);
    auto data = std::make_unique<QMimeData>();
    for (const std::string_view type : {savedCardDragType, savedSetDragType})
        if (const auto bytes = immediateData(item, type))
            data->setData(QString::fromUtf8(type.data(), type.size()), bytesOf(*bytes));
    if (const auto text = immediateData(item, utf8PlainTextType)) {
        data->setData(utf8TextMimeType, bytesOf(*text));
        data->setText(QString::fromStdString(*text));
    }
    if (const auto url = immediateData(item, fileURLType)) data->setData(uriListMimeType, bytesOf(*url + "\r\n"));
    return data;
}

DropInfo dropInfoFrom(const QMimeData& data, const DropItem* ownDrag) {
    if (ownDrag) {
        std::vector<DropItem> items;
        if (!ownDrag->representations().empty()) items.push_back(*ownDrag);
        return DropInfo(std::move(items), true);
    }
    std::vector<DropItem> items;
    const QString card = QString::fromUtf8(savedCardDragType.data(), savedCardDragType.size());
    const QString tab = QString::fromUtf8(savedSetDragType.data(), savedSetDragType.size());
    const auto urls = data.hasFormat(uriListMimeType) ? uriListEntries(textOf(data.data(uriListMimeType)))
                                                      : std::vector<std::string>{};
    if (data.hasFormat(card) || data.hasFormat(tab)) {
        // The program's types from elsewhere: one item with all it carries, read as text another program made up.
        DropItem item;
        if (data.hasFormat(card)) item.registerData(savedCardDragType, textOf(data.data(card)), true);
        if (data.hasFormat(tab)) item.registerData(savedSetDragType, textOf(data.data(tab)), true);
        if (const auto text = droppedText(data)) item.registerData(utf8PlainTextType, *text, true);
        if (!urls.empty()) item.registerData(fileURLType, urls.front(), true);
        items.push_back(std::move(item));
    } else if (!urls.empty()) {
        for (const auto& url : urls) {
            DropItem item;
            item.registerData(fileURLType, url);
            items.push_back(std::move(item));
        }
    } else if (const auto text = droppedText(data)) {
        DropItem item;
        item.registerData(utf8PlainTextType, *text);
        items.push_back(std::move(item));
    }
    return DropInfo(std::move(items), false);
}

DropInfo dropInfoFrom(const QDropEvent& event) {
    const QMimeData* data = event.mimeData();
    if (!data) return DropInfo({}, false);
    return dropInfoFrom(*data, DragSession::current().ownDrag(data));
}

void answerDrag(QDropEvent& event, Qt::DropAction action) {
    if (action == Qt::IgnoreAction) {
        event.ignore();
        return;
    }
    event.setDropAction(action);
    event.accept();
}

QPixmap translucentDragPicture(const QPixmap& picture) {
    if (picture.isNull()) return picture;
    QPixmap translucent(picture.size());
    translucent.setDevicePixelRatio(picture.devicePixelRatio());
    translucent.fill(Qt::transparent);
    QPainter painter(&translucent);
    painter.setOpacity(dragPictureOpacity);
    painter.drawPixmap(0, 0, picture);
    return translucent;
}

DragSession& DragSession::current() {
    static QtDragSession real;
    return installedDragSession ? *installedDragSession : real;
}

ScopedDragSession::ScopedDragSession(DragSession& session) : previous_(installedDragSession) {
    installedDragSession = &session;
}

ScopedDragSession::~ScopedDragSession() {
    installedDragSession = previous_;
}

void QtDragSession::start(QWidget& source, const DropItem& item, const QPixmap& picture, QPoint hotSpot,
                          std::function<void()> ended) {
    const QPointer<QDrag> drag = new QDrag(&source);
    auto data = mimeDataFor(item);
    active_ = data.get();
    item_ = item;
    drag->setMimeData(data.release());
    if (!picture.isNull()) {
        drag->setPixmap(translucentDragPicture(picture));
        drag->setHotSpot(hotSpot);
    }
    // Runs its own event loop until the drag ends; drops on the program's own widgets happen inside it.
    drag->exec(ownDragActions, Qt::CopyAction);
    active_ = nullptr;
    item_ = DropItem();
    // The source may have gone during the drag, taking the drag with it.
    if (drag) drag->deleteLater();
    if (ended) ended();
}

ScriptedDragSession::ScriptedDragSession() = default;
ScriptedDragSession::~ScriptedDragSession() = default;

void ScriptedDragSession::start(QWidget&, const DropItem& item, const QPixmap& picture, QPoint hotSpot,
                                std::function<void()> ended) {
    end();
    active_ = mimeDataFor(item);
    item_ = item;
    lastAction_ = Qt::IgnoreAction;
    ended_ = std::move(ended);
    picture_ = translucentDragPicture(picture);
    hotSpot_ = hotSpot;
}

bool ScriptedDragSession::moveTo(QWidget& target, const QPoint& point) {
    if (!active_) return false;
    // As the window system does: the widget the drag was over hears that it left, a new one is entered, and a move
    // follows every entry; the widget the drag is still over only hears the move.
    lastAction_ = Qt::IgnoreAction;
    if (over_ != &target) {
        leave();
        over_ = &target;
        QDragEnterEvent enter(point, ownDragActions, active_.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &enter);
        if (!enter.isAccepted()) return false;
    }
    QDragMoveEvent move(point, ownDragActions, active_.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &move);
    if (move.isAccepted()) lastAction_ = move.dropAction();
    return move.isAccepted();
}

bool ScriptedDragSession::drop(QWidget& target, const QPoint& point) {
    if (!active_) return false;
    bool taken = false;
    if (moveTo(target, point)) {
        QDropEvent dropped(QPointF(point), ownDragActions, active_.get(), Qt::LeftButton, Qt::NoModifier);
        over_ = nullptr;  // a drop ends the visit without a leave
        QCoreApplication::sendEvent(&target, &dropped);
        taken = dropped.isAccepted();
        lastAction_ = taken ? dropped.dropAction() : Qt::IgnoreAction;
    }
    end();
    return taken;
}

void ScriptedDragSession::leave() {
    if (QWidget* left = std::exchange(over_, nullptr)) {
        QDragLeaveEvent leaving;
        QCoreApplication::sendEvent(left, &leaving);
    }
}

void ScriptedDragSession::end() {
    if (!active_) return;
    leave();
    active_.reset();
    item_ = DropItem();
    if (const auto ended = std::exchange(ended_, nullptr)) ended();
}

}  // namespace zorlan::ui
