#include "ZorlanUI/Kit/DragAndDrop.hpp"

#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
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

std::unique_ptr<QMimeData> mimeDataFor(const DropItem& item) {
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

DropInfo dropInfoFrom(const QMimeData& data, bool fromOwnDrag) {
    std::vector<DropItem> items;
    const QString card = QString::fromUtf8(savedCardDragType.data(), savedCardDragType.size());
    const QString tab = QString::fromUtf8(savedSetDragType.data(), savedSetDragType.size());
    const auto urls = data.hasFormat(uriListMimeType) ? uriListEntries(textOf(data.data(uriListMimeType)))
                                                      : std::vector<std::string>{};
    if (data.hasFormat(card) || data.hasFormat(tab)) {
        // The program's own drag: one item with all it carries.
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
    return DropInfo(std::move(items), fromOwnDrag);
}

DropInfo dropInfoFrom(const QDropEvent& event) {
    const QMimeData* data = event.mimeData();
    if (!data) return DropInfo({}, false);
    return dropInfoFrom(*data, DragSession::current().isOwnDrag(data));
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
    drag->setMimeData(data.release());
    if (!picture.isNull()) {
        drag->setPixmap(picture);
        drag->setHotSpot(hotSpot);
    }
    // Runs its own event loop until the drag ends; drops on the program's own widgets happen inside it.
    drag->exec(Qt::CopyAction);
    active_ = nullptr;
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
    ended_ = std::move(ended);
    picture_ = picture;
    hotSpot_ = hotSpot;
}

bool ScriptedDragSession::moveTo(QWidget& target, const QPoint& point) {
    if (!active_) return false;
    // As the window system does: the widget the drag was over hears that it left, a new one is entered, and a move
    // follows every entry; the widget the drag is still over only hears the move.
    if (over_ != &target) {
        leave();
        over_ = &target;
        QDragEnterEvent enter(point, Qt::CopyAction, active_.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &enter);
        if (!enter.isAccepted()) return false;
    }
    QDragMoveEvent move(point, Qt::CopyAction, active_.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &move);
    return move.isAccepted();
}

bool ScriptedDragSession::drop(QWidget& target, const QPoint& point) {
    if (!active_) return false;
    bool taken = false;
    if (moveTo(target, point)) {
        QDropEvent dropped(QPointF(point), Qt::CopyAction, active_.get(), Qt::LeftButton, Qt::NoModifier);
        over_ = nullptr;  // a drop ends the visit without a leave
        QCoreApplication::sendEvent(&target, &dropped);
        taken = dropped.isAccepted();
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
    if (const auto ended = std::exchange(ended_, nullptr)) ended();
}

}  // namespace zorlan::ui
