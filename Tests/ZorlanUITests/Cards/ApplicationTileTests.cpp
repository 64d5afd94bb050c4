/*
 * Builds application tiles in a Qt window over a simulated Mac and checks them from three sides:
 * their accessibility texts, the pixels of a screenshot and the tile's model. The fixture looks up
 * each card's icon in the simulated Launch Services and hands it to the tile together with actions
 * that count their calls. Tests add their tiles first and then call show(), which lays out the
 * window; geometry, pictures, hovers and clicks depend on that having happened.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QGridLayout>
#include <QIcon>

#include <vector>

#include "CardTestSupport.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Cards/ApplicationTile.hpp"
#include "ZorlanUI/Cards/CardControlButtons.hpp"
#include "ZorlanUI/Cards/CardPictures.hpp"

namespace zorlan::ui {
namespace {

using testing::clickThroughWindow;
using testing::hasColour;
using testing::hover;
using zorlan::testing::accessibleChildren;
using zorlan::testing::accessibleHint;
using zorlan::testing::accessibleName;
using zorlan::testing::accessibleRole;
using zorlan::testing::accessibleSelected;
using zorlan::testing::accessibleValue;
using zorlan::testing::control;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

// The image is 32 by 32 pixels of four bytes, 4096 in all, with alpha 255. Being one flat colour,
// it can be found again in a screenshot by that colour.
mac::Image solid(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    mac::Image image;
    image.width = image.height = 32;
    for (int i = 0; i < 32 * 32; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
    return image;
}

// The id ends up in the control identifiers, such as document-3 or document-close-5, so it must
// differ between the tiles of a test.
OfficeDocument application(std::uint64_t id, std::string title, std::string bundle) {
    OfficeDocument card;
    card.id = id;
    card.kind = OfficeKind::applications;
    card.title = std::move(title);
    card.applicationBundleID = std::move(bundle);
    return card;
}

class ApplicationTileTest : public ::testing::Test {
public:
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    // The layout, the tiles and elsewhere are children of this window, which deletes them. It is
    // declared after the simulator, so they go while the simulated system is still installed.
    QWidget window;
    QGridLayout* grid = new QGridLayout(&window);
    QWidget* elsewhere = new QWidget(&window);
    int actions = 0, closes = 0;

    ApplicationTileTest() {
        // One application with its own (violet) icon, one without.
        sim.simulatedLaunchServices().installBundle(
            {"/Applications/Notes.app", "com.apple.Notes", "Notes", {}, {}, solid(150, 60, 220)});
        sim.simulatedLaunchServices().installBundle({"/Applications/Tool.app", "com.example.Tool", "Tool", {}, {}});
        grid->setContentsMargins(8, 8, 8, 8);
        grid->setSpacing(6);
        // Takes the keyboard focus so that it does not rest on a tile and alter its picture. With
        // no size of its own, this widget adds nothing to the drawing.
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        elsewhere->setFixedSize(0, 0);
        elsewhere->setFocus();
    }

    // The icon the panel hands the tile: its application's, as the window discovery fetched it from the bundle;
    // none for an application Launch Services does not know.
    static std::optional<mac::Image> applicationIconOf(const OfficeDocument& card) {
        mac::LaunchServices& services = mac::System::current().launchServices();
        const auto path = services.applicationWithBundleIdentifier(card.applicationBundleID.value_or(""));
        // An unknown bundle has no path and so no icon, while a known one without its own picture
        // still goes on to iconForFile().
        if (!path) return std::nullopt;
        return services.iconForFile(*path);
    }

    // The returned tile belongs to the window. All tiles of a test share the two counters, so a
    // count tells that an action ran but not on which tile.
    ApplicationTile& add(const OfficeDocument& card, int column, bool selected = false, bool dragging = false) {
        auto* tile = new ApplicationTile(&window);
        tile->setInputs(
            {.document = card, .dragging = dragging, .selected = selected},
            CardPictures{.cardIcon = cardIcon(card, applicationIconOf(card)), .thumbnail = {}},
            CardActions{
                .action = [this] { ++actions; }, .close = [this] { ++closes; }, .actions = [] { return MenuModel(); }});
        tile->setFixedWidth(64);
        grid->addWidget(tile, 0, column, Qt::AlignTop);
        return *tile;
    }

    void show() {
        // The pointer is parked in the screen corner, away from the window at 400, 300, so no tile
        // starts out hovered.
        QCursor::setPos(0, 0);
        window.move(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        settle();
    }
};

TEST_F(ApplicationTileTest, ShowsRunningStateWarningBadgeSelectionAndOwnIcons) {
    auto running = application(1, "Заметки", "com.apple.Notes");
    running.active = true;
    auto missing = application(2, "Tool", "com.example.Tool");
    missing.savedOnly = true;
    missing.savedFileID = 20;
    missing.savedStatus = SavedFileStatus::missing;
    auto pinned = application(3, "Заметки", "com.apple.Notes");
    pinned.pinnedFileID = 30;
    auto unknown = application(4, "Нет такой", "com.example.Gone");
    ApplicationTile& runningTile = add(running, 0);
    ApplicationTile& missingTile = add(missing, 1);
    ApplicationTile& pinnedTile = add(pinned, 2, true);
    ApplicationTile& unknownTile = add(unknown, 3);
    show();

    QWidget* pinnedButton = control(pinnedTile, "document-3");
    ASSERT_NE(pinnedButton, nullptr);
    EXPECT_EQ(accessibleName(*pinnedButton), "Программа: Заметки");
    EXPECT_EQ(accessibleValue(*pinnedButton), "Запущена, закреплено");
    EXPECT_TRUE(accessibleSelected(*pinnedButton));
    EXPECT_EQ(accessibleValue(*control(missingTile, "document-2")), "Не запущена");
    EXPECT_EQ(accessibleHint(*control(missingTile, "document-2")), "Программа не найдена");
    EXPECT_EQ(accessibleHint(*control(runningTile, "document-1")), "Показать окно программы");

    const QImage image = screenshot(window, "ApplicationTile", "tiles");
    // A tile's geometry is relative to the window, its parent, so it can cut the tile out of the
    // window's picture.
    const auto part = [&](const QWidget& tile) { return image.copy(tile.geometry()); };
    // Notes shows its own icon; the application without one shows the generic picture, never a blank.
    EXPECT_TRUE(hasColour(part(runningTile), runningTile.rect(), QColor(150, 60, 220), 4));
    EXPECT_FALSE(hasColour(part(missingTile), missingTile.rect(), QColor(150, 60, 220), 30));
    const QImage unknownPart = part(unknownTile);
    // The square searched is 40 by 40 and centred in the 64 wide tile, (64 - 40) / 2 = 12 from its
    // left edge. More than 200 of its 1600 pixels must differ from the window background, which
    // shows that something was drawn without fixing what.
    int inked = 0;
    for (int y = 7; y < 47; ++y)
        for (int x = 12; x < 52; ++x)
            if (unknownPart.pixelColor(x, y) != window.palette().color(QPalette::Window)) ++inked;
    EXPECT_GT(inked, 200);
    // The missing application: the orange badge over its dimmed icon.
    EXPECT_TRUE(hasColour(part(missingTile), missingTile.rect(), QColor(255, 149, 0), 20));
    EXPECT_FALSE(hasColour(part(runningTile), runningTile.rect(), QColor(255, 149, 0), 20));
    EXPECT_EQ(missingTile.model().iconOpacity, 0.45);
    // The selected tile's 2-point accent border.
    const int middle = pinnedTile.height() / 2;
    // A 2-point border covers the first two pixels from the left edge, so the strip checked is
    // just 2 by 1 at half height.
    EXPECT_TRUE(hasColour(part(pinnedTile), QRect(0, middle, 2, 1), QColor(0, 122, 255), 10));
}

TEST_F(ApplicationTileTest, ControlsAre16PointsAtTheTopCornersAndFollowHoverSheetAndDrag) {
    auto sheet = application(5, "Заметки", "com.apple.Notes");
    sheet.hasSheet = true;
    auto remembered = application(6, "Tool", "com.example.Tool");
    remembered.savedOnly = true;
    ApplicationTile& sheetTile = add(sheet, 0);
    ApplicationTile& rememberedTile = add(remembered, 1);
    ApplicationTile& dragged = add(application(7, "Заметки", "com.apple.Notes"), 2, false, true);
    show();
    auto* close = control<DocumentCloseButton>(sheetTile, "document-close-5");
    auto* actionsButton = control<DocumentActionsButton>(sheetTile, "document-actions-5");
    ASSERT_TRUE(close && actionsButton);
    EXPECT_EQ(close->geometry(), QRect(0, 0, 16, 16));
    EXPECT_EQ(actionsButton->geometry(), QRect(sheetTile.width() - 16, 0, 16, 16));
    EXPECT_EQ(close->opacity(), 0);
    // One element around the tile button and both controls, which stay reachable while they are not drawn.
    EXPECT_EQ(accessibleRole(sheetTile), QAccessible::Grouping);
    const QStringList inside = accessibleChildren(sheetTile);
    for (const char* identifier : {"document-5", "document-close-5", "document-actions-5"})
        EXPECT_TRUE(inside.contains(identifier)) << identifier;

    hover(sheetTile, true);
    EXPECT_EQ(close->opacity(), 1);
    // An open sheet leaves the close button visible on hover but disabled, unlike the remembered
    // application below, which has no such button.
    EXPECT_FALSE(close->isEnabled());
    EXPECT_EQ(close->toolTip(), "Закрыть окно");
    EXPECT_EQ(actionsButton->opacity(), 1);
    // Not running: no close button at all.
    hover(rememberedTile, true);
    EXPECT_EQ(rememberedTile.findChild<QWidget*>("document-close-6"), nullptr);
    // Dragged: nothing shows and the hover fill stays off.
    hover(dragged, true);
    EXPECT_EQ(control<DocumentActionsButton>(dragged, "document-actions-7")->opacity(), 0);
    EXPECT_TRUE(dragged.model().background.isClear());
    screenshot(window, "ApplicationTile", "hovered");

    // A press on the tile runs its action; one on the disabled close button runs nothing.
    clickThroughWindow(sheetTile, close->geometry().center());
    // A press on the disabled button must not fall through to the tile either: if it did, actions
    // would be 2 after the second press.
    EXPECT_EQ(closes, 0);
    clickThroughWindow(sheetTile, sheetTile.rect().center());
    EXPECT_EQ(actions, 1);
}

}  // namespace
}  // namespace zorlan::ui
