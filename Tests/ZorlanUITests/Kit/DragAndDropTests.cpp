#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Zorlan/SavedSets/SavedCardDrag.hpp"
#include "ZorlanUI/Kit/DragAndDrop.hpp"

namespace zorlan::ui {
namespace {

// A widget that takes every drop and keeps what the program made of it.
class DropTargetProbe final : public QWidget {
public:
    std::optional<DropInfo> received;

    DropTargetProbe() { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        received = dropInfoFrom(*event);
        event->acceptProposedAction();
    }
};

std::optional<std::string> dataOf(const DropItem& item, std::string_view type) {
    std::optional<std::string> bytes;
    item.loadData(type, [&](DropData data) { bytes = std::move(data); });
    return bytes;
}

// What a card drag carries, as the panel makes it.
DropItem cardDragItem() {
    const std::string payload = SavedCardDrag{.fileID = std::nullopt,
                                              .fileURL = FileUrl::fromPath("/Users/anna/Отчёт.docx"),
                                              .kind = "word",
                                              .openingRule = std::nullopt}
                                    .encoded();
    DropItem item;
    item.suggestedName = "Отчёт";
    item.registerData(savedCardDragType, payload, true);
    item.registerData(utf8PlainTextType, payload, true);
    item.registerFileURL(*FileUrl::fromPath("/Users/anna/Отчёт.docx"), true);
    return item;
}

TEST(DragAndDropTest, AnOwnCardDragArrivesAsOneTrustedItem) {
    ScriptedDragSession session;
    const ScopedDragSession installed(session);
    QWidget source;
    DropTargetProbe target;
    target.resize(200, 100);
    const DropItem card = cardDragItem();

    session.start(source, card, QPixmap());
    ASSERT_TRUE(session.inProgress());
    EXPECT_TRUE(session.data()->hasFormat("com.zorlan.document-card"));
    EXPECT_EQ(session.data()->data(uriListMimeType).toStdString(),
              FileUrl::fromPath("/Users/anna/Отчёт.docx")->absoluteString() + "\r\n");
    EXPECT_TRUE(session.moveTo(target, {10, 10}));
    ASSERT_TRUE(session.drop(target, {20, 20}));
    EXPECT_FALSE(session.inProgress());

    ASSERT_TRUE(target.received.has_value());
    EXPECT_TRUE(target.received->fromOwnDrag());
    ASSERT_EQ(target.received->items().size(), 1u);
    const DropItem& item = target.received->items().front();
    EXPECT_TRUE(item.fromOwnDrag);
    EXPECT_EQ(dataOf(item, savedCardDragType), dataOf(card, savedCardDragType));
    EXPECT_EQ(dataOf(item, utf8PlainTextType), dataOf(card, savedCardDragType));
    EXPECT_EQ(dataOf(item, fileURLType), dataOf(card, fileURLType));
}

TEST(DragAndDropTest, DataFromElsewhereIsNeverTheProgramsOwn) {
    ScriptedDragSession session;
    const ScopedDragSession installed(session);
    QWidget source;
    session.start(source, cardDragItem(), QPixmap());

    QMimeData files;
    files.setData(uriListMimeType, "file:///a.docx\r\n# note\r\nfile:///b.pdf\r\n");
    QMimeData text;
    text.setText(QStringLiteral("{\"kind\":\"word\"}"));
    QMimeData forgedCard;
    forgedCard.setData("com.zorlan.document-card", "{\"kind\":\"word\"}");
    const struct {
        const char* name;
        const QMimeData* data;
        std::vector<std::vector<std::string>> types;  // of each item
    } cases[] = {
        {"Finder's files", &files, {{"public.file-url"}, {"public.file-url"}}},
        {"text", &text, {{"public.utf8-plain-text"}}},
        {"the card type from another program", &forgedCard, {{"com.zorlan.document-card"}}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(session.isOwnDrag(c.data)) << c.name;
        const DropInfo info = dropInfoFrom(*c.data, session.isOwnDrag(c.data));
        std::vector<std::vector<std::string>> types;
        for (const auto& item : info.items()) {
            EXPECT_FALSE(item.fromOwnDrag) << c.name;
            types.emplace_back();
            for (const auto& representation : item.representations()) types.back().push_back(representation.type);
        }
        EXPECT_EQ(types, c.types) << c.name;
    }
    EXPECT_EQ(dataOf(dropInfoFrom(files, false).items().at(1), fileURLType), "file:///b.pdf");

    // The own drag's data counts only while that drag is in progress.
    const QMimeData* own = session.data();
    EXPECT_TRUE(session.isOwnDrag(own));
    session.end();
    EXPECT_FALSE(session.isOwnDrag(own));
}

TEST(DragAndDropTest, AFolderTabDragCarriesItsIdAsTheTabTypeAndText) {
    DropItem tab;
    tab.registerData(savedSetDragType, std::string("6F1A2B3C-0000-4000-8000-000000000001"), true);
    tab.registerData(utf8PlainTextType, std::string("6F1A2B3C-0000-4000-8000-000000000001"), true);
    const auto data = mimeDataFor(tab);
    EXPECT_EQ(data->data("com.zorlan.saved-set-tab").toStdString(), "6F1A2B3C-0000-4000-8000-000000000001");
    EXPECT_EQ(data->text().toStdString(), "6F1A2B3C-0000-4000-8000-000000000001");
    EXPECT_FALSE(data->hasFormat(uriListMimeType));
    const DropInfo info = dropInfoFrom(*data, true);
    EXPECT_TRUE(info.hasItemsConforming({savedSetDragType}));
}

}  // namespace
}  // namespace zorlan::ui
