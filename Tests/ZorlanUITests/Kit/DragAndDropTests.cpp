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

// A folder tab's drag, as the panel makes it.
DropItem tabDragItem() {
    DropItem tab;
    tab.registerData(savedSetDragType, std::string("6F1A2B3C-0000-4000-8000-000000000001"), true);
    tab.registerData(utf8PlainTextType, std::string("6F1A2B3C-0000-4000-8000-000000000001"), true);
    return tab;
}

std::vector<std::string> typesOf(const DropItem& item) {
    std::vector<std::string> types;
    for (const auto& representation : item.representations()) types.push_back(representation.type);
    return types;
}

// The program's own drags carry everything to a drop in the program and nothing to any other application, which
// the window system offers only what is not the program's alone.
TEST(DragAndDropTest, AnOwnDragArrivesWholeAndTrustedYetOffersOtherApplicationsOnlyWhatIsNotItsOwn) {
    DropItem mixed;  // the card type for this process, a file URL for anyone
    mixed.registerData(savedCardDragType, std::string(R"({"kind":"word"})"), true);
    mixed.registerFileURL(*FileUrl::fromPath("/Users/anna/Письмо.docx"));
    const struct {
        const char* name;
        DropItem item;
        QStringList offered;  // the formats every application is offered
    } cases[] = {
        {"a card", cardDragItem(), {}},
        {"a folder tab", tabDragItem(), {}},
        {"a card type with a public file URL", mixed, {QString::fromLatin1(uriListMimeType)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDragSession session;
        const ScopedDragSession installed(session);
        QWidget source;
        DropTargetProbe target;
        target.resize(200, 100);

        session.start(source, c.item, QPixmap());
        ASSERT_TRUE(session.inProgress());
        EXPECT_EQ(session.data()->formats(), c.offered);
        EXPECT_EQ(mimeDataFor(c.item)->formats(), c.offered);
        EXPECT_TRUE(session.moveTo(target, {10, 10}));
        ASSERT_TRUE(session.drop(target, {20, 20}));
        EXPECT_FALSE(session.inProgress());

        ASSERT_TRUE(target.received.has_value());
        EXPECT_TRUE(target.received->fromOwnDrag());
        ASSERT_EQ(target.received->items().size(), 1u);
        const DropItem& item = target.received->items().front();
        EXPECT_TRUE(item.fromOwnDrag);
        EXPECT_EQ(typesOf(item), typesOf(c.item));
        for (const std::string_view type : {savedCardDragType, savedSetDragType, utf8PlainTextType, fileURLType})
            EXPECT_EQ(dataOf(item, type), dataOf(c.item, type)) << type;
    }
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
        const DropInfo info = dropInfoFrom(*c.data, session.ownDrag(c.data));
        std::vector<std::vector<std::string>> types;
        for (const auto& item : info.items()) {
            EXPECT_FALSE(item.fromOwnDrag) << c.name;
            types.emplace_back();
            for (const auto& representation : item.representations()) types.back().push_back(representation.type);
        }
        EXPECT_EQ(types, c.types) << c.name;
    }
    EXPECT_EQ(dataOf(dropInfoFrom(files, nullptr).items().at(1), fileURLType), "file:///b.pdf");

    // The own drag's data counts only while that drag is in progress.
    const QMimeData* own = session.data();
    EXPECT_TRUE(session.isOwnDrag(own));
    session.end();
    EXPECT_FALSE(session.isOwnDrag(own));
}

// A drag that carries nothing (a folder tab while folders cannot be edited) arrives with no items.
TEST(DragAndDropTest, AnOwnDragWithoutRepresentationsHandsOverNoItems) {
    ScriptedDragSession session;
    const ScopedDragSession installed(session);
    QWidget source;
    session.start(source, DropItem(), QPixmap());
    const DropInfo info = dropInfoFrom(*session.data(), session.ownDrag(session.data()));
    EXPECT_TRUE(info.fromOwnDrag());
    EXPECT_TRUE(info.items().empty());
}

}  // namespace
}  // namespace zorlan::ui
