/*
 * Puts document cards on a WorkspaceController running on a simulated Mac, and checks that clicks
 * change the panel's selection and that a card's pictures come from the panel's data. build()
 * starts the panel, gives it one document and connects a card and its selection hit area to it;
 * clicks then go through the window, and the result is read back from the controller. The picture
 * tests send no clicks: they fill the controller's thumbnails or the store's images and ask
 * panelPictures() again. The last test skips build() and takes its document from the discovery's
 * scan.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QVBoxLayout>

#include <memory>

#include "CardTestSupport.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "Support/QtPump.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"
#include "ZorlanUI/Cards/CardPictures.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"
#include "ZorlanUI/Cards/SelectionControls.hpp"
#include "ZorlanUI/Kit/CardIcons.hpp"

namespace zorlan::ui {
namespace {

using testing::clickThroughWindow;
using zorlan::testing::settle;

// The pictures of a card as the panel has them: the window's thumbnail by card id, else the saved file's picture by
// file id; the opening application's icon from the catalog.
CardPictures panelPictures(const WorkspaceController& panel, const OfficeDocument& card) {
    return cardPictures(card, cardPictureSource(panel, card));
}

// Every pixel is opaque and alike, so reading one is enough to recognise the image. An 8 by 6
// image gets 48 pixels, 192 bytes in red, green, blue, alpha order.
mac::Image controllerSolid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    mac::Image image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
    return image;
}

// A card wired as its section wires it, to a started panel instance on the simulated Mac.
class CardsOnTheControllerTest : public PanelWorld {
public:
    // Declared before the window, so the window and its card are destroyed while the fixture still
    // holds the controller.
    std::shared_ptr<WorkspaceController> instance;
    OfficeDocument document = testing::wordCard(1, "Отчёт");
    QWidget window;
    DocumentCard* card = new DocumentCard(&window);
    int activations = 0;

    void build() {
        instance = started();
        instance->documents = {document};
        // The hit area's callbacks hold the controller weakly: they don't keep it alive, and do
        // nothing once it is gone.
        const std::weak_ptr<WorkspaceController> weak = instance;
        const OfficeDocument shown = document;
        // The selected flag is read once, here, and no later call refreshes the card. That is why
        // the tests ask the controller, not the card, whether it is selected.
        card->setInputs({.document = document, .selected = instance->isCardSelected(document)},
                        panelPictures(*instance, document),
                        CardActions{.action = [this] { ++activations; }, .close = {}, .actions = {}});
        auto* hitArea = new CardSelectionHitArea(*card);
        hitArea->toggle = [weak, shown] {
            if (const auto panel = weak.lock()) panel->toggleCardSelection(shown);
        };
        hitArea->bringForward = [weak] {
            if (const auto panel = weak.lock()) panel->bringPanelForward();
        };
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(card);
        layout->addStretch(1);
        window.resize(236, 100);
        // The pointer goes to the screen's corner before the window appears at (400, 300), so the
        // card does not start under it.
        QCursor::setPos(0, 0);
        window.move(400, 300);
        window.show();
        settle();
    }
};

TEST_F(CardsOnTheControllerTest, ACommandClickInAnInactiveProgramBringsThePanelForwardAndTogglesTheCard) {
    // Before macOS 14 the program may bring itself forward from the background.
    sim.setOperatingSystemVersion({13, 6, 0});
    build();
    sim.addApplication(500, "com.apple.TextEdit", "TextEdit");
    sim.setFrontmostApplication(500);
    // Taken after build(), so key orders made while the panel was starting do not count; the check
    // below looks at the difference.
    const int keyOrders = panelOf(*instance).keyOrders;

    clickThroughWindow(*card, card->rect().center(), Qt::MetaModifier);
    // Coming forward is not expected to be done when the click returns, so the executor is pumped
    // until the simulated workspace names the test's own process as frontmost instead of 500.
    ASSERT_TRUE(zorlan::testing::pumpUntil(executor, [&] {
        const auto front = sim.workspace().frontmostApplication();
        return front && front->processIdentifier() == ownPID;
    }));
    EXPECT_TRUE(instance->isCardSelected(document));
    EXPECT_EQ(panelOf(*instance).keyOrders, keyOrders + 1);
    EXPECT_EQ(activations, 0);

    // The same click again takes the selection back. The unmodified click after it reaches the
    // card's own action, which the two modified clicks must have left at zero.
    clickThroughWindow(*card, card->rect().center(), Qt::MetaModifier);
    EXPECT_FALSE(instance->isCardSelected(document));
    clickThroughWindow(*card, card->rect().center());
    EXPECT_EQ(activations, 1);
}

TEST_F(CardsOnTheControllerTest, PicturesComeFromTheWindowsThumbnailsOrTheSavedFilesImages) {
    build();
    OfficeDocument saved = testing::wordCard(2, "План");
    saved.savedOnly = true;
    saved.savedFileID = 70;
    // The two images differ in both key and colour: saved file 70 is green in the store, card 1 is
    // red among the thumbnails. A lookup in the wrong place would give the wrong colour or
    // nothing.
    store->images = std::map<std::uint64_t, mac::Image>{{70, controllerSolid(8, 6, 0, 200, 0)}};
    instance->cardThumbnails = std::map<std::uint64_t, std::shared_ptr<const mac::Image>>{
        {1, std::make_shared<const mac::Image>(controllerSolid(8, 6, 200, 0, 0))}};

    const QImage window = panelPictures(*instance, document).thumbnail;
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window.pixelColor(0, 0), QColor(200, 0, 0));
    const QImage file = panelPictures(*instance, saved).thumbnail;
    ASSERT_FALSE(file.isNull());
    EXPECT_EQ(file.pixelColor(0, 0), QColor(0, 200, 0));
    // Card 3 has an entry in neither map, so its thumbnail is a null image.
    EXPECT_TRUE(panelPictures(*instance, testing::wordCard(3, "Нет")).thumbnail.isNull());
    EXPECT_FALSE(panelPictures(*instance, document).cardIcon.isNull());
}

// An application's window shows the icon the discovery fetched for it; the same application remembered in a folder
// shows the picture the store keeps for its reference, whichever icon its bundle has.
TEST_F(CardsOnTheControllerTest, AnApplicationCardDrawsTheDiscoverysIconOrItsReferencesStoredPicture) {
    sim.simulatedLaunchServices().installBundle(
        {"/Applications/Заметки.app", "com.example.notes", "Заметки", {}, {}, controllerSolid(4, 4, 30, 120, 220)});
    sim.addApplication(50, "com.example.notes", "Заметки");
    mac::SimWindow shown;
    shown.number = 7;
    shown.ownerPID = 50;
    shown.spaces = {101};
    shown.title = "Заметка";
    shown.frame = {0, 0, 800, 600};
    sim.addWindow(shown);
    instance = started();
    executor.advance(2.0);  // the discovery's scan, then a pass that reads it
    ASSERT_EQ(instance->documents->size(), 1u);
    const OfficeDocument window = instance->documents->front();
    ASSERT_EQ(window.kind, OfficeKind::applications);
    // Icons are compared by the single pixel at (8, 8), which is enough to tell the flat-coloured
    // images made here apart.
    const auto colourOf = [](const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8); };
    EXPECT_EQ(colourOf(panelPictures(*instance, window).cardIcon), QColor(30, 120, 220));

    SavedFileReference notes;
    // The shift needs the 64-bit type, as shifting a plain int by 63 is undefined. The same id
    // keys the stored picture below.
    notes.id = (std::uint64_t{1} << 63) | 5;
    notes.bookmark = {1};
    notes.lastPath = "/Applications/Заметки.app";
    notes.name = "Заметки.app";
    notes.kind = "applications";
    notes.applicationBundleID = "com.example.notes";
    const Uuid folder = folderOf({notes});
    const auto inFolder = instance->documentsInSavedSet(folder);
    ASSERT_EQ(inFolder.size(), 1u);
    EXPECT_EQ(colourOf(panelPictures(*instance, inFolder.front()).cardIcon), colourOf(kindIcon(OfficeKind::applications)))
        << "no picture stored yet: the kind's";
    // The card is the same one as before; adding a picture under its reference's id is enough to
    // change the icon, as panelPictures() looks it up anew. Green tells it from the bundle's own
    // blue icon.
    store->images = std::map<std::uint64_t, mac::Image>{{notes.id, controllerSolid(4, 4, 0, 200, 0)}};
    EXPECT_EQ(colourOf(panelPictures(*instance, inFolder.front()).cardIcon), QColor(0, 200, 0));
}

}  // namespace
}  // namespace zorlan::ui
