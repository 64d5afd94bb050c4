/*
 * Checks how the tile of an application is derived from its card, its inputs and the hover and
 * focus state. Each test builds a card, wraps it with inputs() and passes it with a CardViewState
 * to ApplicationTileModel::make, then reads the texts, opacities, paints and controls of the
 * result. The tests share no state, and most run a table of cases whose name is put in the trace,
 * so a failure tells which row broke.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Zorlan/Controls/ApplicationTileModel.hpp"

namespace zorlan {
namespace {

// A running application with no pin, no saved status and no special window state. Tests set just
// the fields they are about, so any difference in the model comes from those.
OfficeDocument application() {
    OfficeDocument card;
    card.id = 5;
    card.kind = OfficeKind::applications;
    card.title = "Заметки";
    card.applicationBundleID = "com.apple.Notes";
    return card;
}

// Both controls are allowed by default. Where a table row expects no close button, the reason
// therefore lies in the card and not in these inputs.
ApplicationTileInputs inputs(OfficeDocument card) {
    return {.document = std::move(card), .dragging = false, .selected = false, .hasClose = true, .hasActions = true};
}

// savedOnly marks a card that is not running and switches off the open dot. The pin is independent
// of it: it adds a badge and a suffix to the spoken value, so all four combinations are listed.
TEST(ApplicationTileModelTest, AnnouncesRunningStateAndPin) {
    auto remembered = application();
    remembered.savedOnly = true;
    auto pinned = application();
    pinned.pinnedFileID = 3;
    auto pinnedRemembered = remembered;
    pinnedRemembered.pinnedFileID = 3;
    const struct {
        const char* name;
        OfficeDocument card;
        std::string value;
        double dot;
    } cases[] = {
        {"running", application(), "Запущена", 1},
        {"not running", remembered, "Не запущена", 0},
        {"running, pinned", pinned, "Запущена, закреплено", 1},
        {"not running, pinned", pinnedRemembered, "Не запущена, закреплено", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = ApplicationTileModel::make(inputs(c.card), {});
        EXPECT_EQ(model.accessibilityValue, c.value);
        EXPECT_EQ(model.openDotOpacity, c.dot);
        EXPECT_EQ(model.accessibilityLabel, "Программа: Заметки");
        // The identifier is built from the card's id, here 5.
        EXPECT_EQ(model.identifier, "document-5");
        EXPECT_EQ(model.showsPinBadge, c.card.pinnedFileID.has_value());
    }
}

// A card without a status and one marked available look the same. The other four statuses dim the
// icon to 0.45 and show the warning badge, though the card is not marked savedOnly.
TEST(ApplicationTileModelTest, AnApplicationThatCannotBeOpenedAsRememberedIsDimmedWithABadge) {
    const struct {
        const char* name;
        std::optional<SavedFileStatus> status;
        bool impaired;
    } cases[] = {
        {"live", std::nullopt, false},
        {"available", SavedFileStatus::available, false},
        {"missing", SavedFileStatus::missing, true},
        {"in the Trash", SavedFileStatus::inTrash, true},
        {"unavailable", SavedFileStatus::unavailable, true},
        {"replaced", SavedFileStatus::replaced, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = application();
        card.savedStatus = c.status;
        const auto model = ApplicationTileModel::make(inputs(card), {});
        EXPECT_EQ(model.iconOpacity, c.impaired ? 0.45 : 1);
        EXPECT_EQ(model.showsWarningBadge, c.impaired);
    }
}

// Hover reveals both controls, while keyboard focus reveals just the control that has it. Dragging
// hides both even under the pointer. A sheet leaves the close button visible but disabled; full
// screen, a shortcut or an application that is not running removes it and keeps the actions.
TEST(ApplicationTileModelTest, ControlsAre16PointsAndFollowHoverFocusAndDrag) {
    auto sheet = application();
    sheet.hasSheet = true;
    auto fullScreen = application();
    fullScreen.fullScreen = true;
    auto shortcut = application();
    shortcut.isApplicationShortcut = true;
    auto remembered = application();
    remembered.savedOnly = true;
    const struct {
        const char* name;
        OfficeDocument card;
        CardViewState state;
        bool dragging;
        // In rows with closePresent false, closeShown and closeEnabled are not checked.
        bool closePresent, closeShown, closeEnabled, actionsShown;
    } cases[] = {
        {"idle", application(), {}, false, true, false, true, false},
        {"hovered", application(), {.hovered = true}, false, true, true, true, true},
        {"close focused", application(), {.closeFocused = true}, false, true, true, true, false},
        {"menu focused", application(), {.menuFocused = true}, false, true, false, true, true},
        {"dragged", application(), {.hovered = true}, true, true, false, true, false},
        {"sheet", sheet, {.hovered = true}, false, true, true, false, true},
        {"full screen", fullScreen, {.hovered = true}, false, false, false, true, true},
        {"shortcut", shortcut, {.hovered = true}, false, false, false, true, true},
        {"not running", remembered, {.hovered = true}, false, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = inputs(c.card);
        in.dragging = c.dragging;
        const auto model = ApplicationTileModel::make(in, c.state);
        EXPECT_EQ(model.close.present, c.closePresent);
        if (c.closePresent) {
            EXPECT_EQ(model.close.opacity, c.closeShown ? 1 : 0);
            // Opacity and hit testing must change together, or an invisible button would still
            // take clicks meant for the tile.
            EXPECT_EQ(model.close.hitTestable, c.closeShown);
            EXPECT_EQ(model.close.enabled, c.closeEnabled);
            EXPECT_EQ(model.close.side, 16);
            EXPECT_EQ(model.close.help, "Закрыть окно");
        }
        EXPECT_EQ(model.actions.opacity, c.actionsShown ? 1 : 0);
        EXPECT_EQ(model.actions.side, 16);
    }
    // Without a handler for them, both controls are absent even under hover, which would otherwise
    // reveal them.
    auto without = inputs(application());
    without.hasClose = false;
    without.hasActions = false;
    const auto bare = ApplicationTileModel::make(without, {.hovered = true});
    EXPECT_FALSE(bare.close.present);
    EXPECT_FALSE(bare.actions.present);
}

// The first row is selected, active and hovered at once and gets the selection's fill, so
// selection wins over the other two. It is also the one state with a border. Dragging suppresses
// the hover fill, leaving the tile as plain as an idle one.
TEST(ApplicationTileModelTest, FillAndBorderFollowSelectionActiveAndHover) {
    auto active = application();
    active.active = true;
    const struct {
        const char* name;
        OfficeDocument card;
        bool selected, dragging;
        CardViewState state;
        Paint fill, border;
    } cases[] = {
        {"selected",
         active,
         true,
         false,
         {.hovered = true},
         Paint::of(ColourRole::accent, 0.16),
         Paint::of(ColourRole::accent)},
        {"active", active, false, false, {}, Paint::ofKind(accent(OfficeKind::applications), 0.12), Paint::none()},
        {"hovered",
         application(),
         false,
         false,
         {.hovered = true},
         Paint::of(ColourRole::primary, 0.07),
         Paint::none()},
        {"hovered while dragged", application(), false, true, {.hovered = true}, Paint::none(), Paint::none()},
        {"idle", application(), false, false, {}, Paint::none(), Paint::none()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = inputs(c.card);
        in.selected = c.selected;
        in.dragging = c.dragging;
        const auto model = ApplicationTileModel::make(in, c.state);
        EXPECT_EQ(model.background, c.fill);
        EXPECT_EQ(model.border, c.border);
        // The spoken selected state follows the input alone, not the paint that was chosen.
        EXPECT_EQ(model.accessibilitySelected, c.selected);
    }
}

// A status that stops the application from opening replaces the action hint. For an available one
// the hint depends on whether it is running: launch it if remembered, show its window if live.
TEST(ApplicationTileModelTest, HintPrefersStatusThenActionHint) {
    auto missing = application();
    missing.savedOnly = true;
    missing.savedFileID = 4;
    missing.savedStatus = SavedFileStatus::missing;
    auto remembered = application();
    remembered.savedOnly = true;
    remembered.savedFileID = 4;
    remembered.savedStatus = SavedFileStatus::available;
    EXPECT_EQ(ApplicationTileModel::make(inputs(missing), {}).accessibilityHint, "Программа не найдена");
    EXPECT_EQ(ApplicationTileModel::make(inputs(remembered), {}).accessibilityHint, "Запустить программу");
    EXPECT_EQ(ApplicationTileModel::make(inputs(application()), {}).accessibilityHint, "Показать окно программы");
}

}  // namespace
}  // namespace zorlan
