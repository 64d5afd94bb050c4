/*
 * Checks the pure function that turns a document, its panel inputs and the pointer and focus state
 * into everything a document card draws. Each test starts from one plain open Word card, changes
 * the few fields it is about, and compares the matching part of the model. No state is kept
 * between calls, so the rows do not depend on their order. Many rows set several conditions at
 * once, because what they check is which condition wins.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Zorlan/Controls/DocumentCardModel.hpp"

namespace zorlan {
namespace {

// The id and windowID differ on purpose of the checks: an identifier ending in 42 can have come
// from the id but not from the window's 142.
OfficeDocument document(OfficeKind kind = OfficeKind::word) {
    OfficeDocument card;
    card.id = 42;
    card.windowID = 142;
    card.kind = kind;
    card.title = "Отчёт";
    return card;
}

// Actions are on by default here, so a test that wants a card without the actions button has to
// switch hasActions off. Selection, dragging and the thumbnail are left at their defaults.
DocumentCardInputs cardModelInputs(OfficeDocument card, CardDisplayMode mode = CardDisplayMode::icons, int columns = 1) {
    DocumentCardInputs made;
    made.document = std::move(card);
    made.displayMode = mode;
    made.columns = columns;
    made.hasActions = true;
    return made;
}

// The two view states used most; hovered sets a single field and leaves both focus flags at their
// defaults.
constexpr CardViewState idle{};
constexpr CardViewState hovered{.hovered = true};

TEST(DocumentCardModelTest, StateIconShowsMinimisedBeforeASheet) {
    auto minimizedWithSheet = document();
    minimizedWithSheet.minimized = true;
    // Both conditions hold for this card, so the row settles the order: the minimised icon hides
    // the sheet's warning.
    minimizedWithSheet.hasSheet = true;
    auto sheet = document();
    sheet.hasSheet = true;
    const struct {
        const char* name;
        OfficeDocument card;
        std::optional<StateIcon> icon;
    } cases[] = {
        {"minimised with a sheet", minimizedWithSheet, StateIcon{"minus.square", ColourRole::secondary, 9}},
        {"a sheet", sheet, StateIcon{"exclamationmark.bubble", ColourRole::orange, 9}},
        {"neither", document(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocumentCardModel::make(cardModelInputs(c.card), idle).stateIcon, c.icon);
    }
}

// The value is a list joined by commas. It starts with the path for a folder, or otherwise with
// the word for a picture or an icon, then adds the pin and the selection when they apply. A
// pinned, selected folder thus gives the path, «закреплено», «выбрано».
TEST(DocumentCardModelTest, AccessibilityValueTellsPathOrPictureThenPinAndSelection) {
    auto folder = document(OfficeKind::folders);
    folder.folderPath = "/Users/me/Проекты";
    folder.pinnedFileID = 7;
    const struct {
        const char* name;
        OfficeDocument card;
        CardDisplayMode mode;
        bool thumbnail;
        bool selected;
        std::string value;
    } cases[] = {
        {"folder, pinned, selected", folder, CardDisplayMode::thumbnails, true, true,
         "/Users/me/Проекты, закреплено, выбрано"},
        {"folder in icons", folder, CardDisplayMode::icons, false, false, "/Users/me/Проекты, закреплено"},
        {"thumbnails without a picture", document(), CardDisplayMode::thumbnails, false, false, "Значок"},
        {"thumbnails with a picture", document(), CardDisplayMode::thumbnails, true, false, "Миниатюра"},
        {"icons with a picture", document(), CardDisplayMode::icons, true, true, "Значок, выбрано"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = cardModelInputs(c.card, c.mode);
        // A picture counts only in thumbnail mode: the last row has one but shows icons, so it
        // still reads «Значок». The first row has one as well, and the folder's path takes its
        // place.
        in.hasThumbnail = c.thumbnail;
        in.selected = c.selected;
        const auto model = DocumentCardModel::make(in, idle);
        EXPECT_EQ(model.accessibilityValue, c.value);
        EXPECT_EQ(model.accessibilitySelected, c.selected);
    }
}

TEST(DocumentCardModelTest, CardButtonNamesTheKindAndTheDocumentAndHintsTheAction) {
    auto minimized = document();
    minimized.minimized = true;
    // A full-screen card has a status text, and that text replaces the usual hint about what a
    // click does.
    auto fullScreen = document();
    fullScreen.fullScreen = true;
    const struct {
        const char* name;
        OfficeDocument card;
        std::string hint;
    } cases[] = {
        {"plain window", document(), "Показать документ в рабочей области"},
        {"minimised window", minimized, "Восстановить окно"},
        {"full screen: its status first", fullScreen, "На весь экран"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = DocumentCardModel::make(cardModelInputs(c.card), idle);
        EXPECT_EQ(model.accessibilityHint, c.hint);
        // Identifiers and labels are the same in each row, so window state may change the hint but
        // must not disturb what names the card.
        EXPECT_EQ(model.identifier, "document-42");
        EXPECT_EQ(model.accessibilityLabel, "Word: Отчёт");
        EXPECT_EQ(model.close.identifier, "document-close-42");
        EXPECT_EQ(model.actions.identifier, "document-actions-42");
        EXPECT_EQ(model.close.label, "Закрыть Отчёт");
        EXPECT_EQ(model.actions.label, "Действия с Отчёт");
    }
}

// Padding and title size shrink with each added column (9, 7, 5 and 11, 10, 9). Minimum height and
// layout change once, between one and two columns. The placeholder keeps 34 until three columns
// bring it to 24. A count of 0 gives the same numbers as 1.
TEST(DocumentCardModelTest, SizesFollowDisplayModeAndColumns) {
    const struct {
        const char* name;
        CardDisplayMode mode;
        int columns;
        DocumentCardModel::Layout layout;
        double padding, minimumHeight, titlePoints, iconSide, placeholder;
    } cases[] = {
        {"icons 1", CardDisplayMode::icons, 1, DocumentCardModel::Layout::iconsSingle, 9, 54, 11, 28, 34},
        {"icons 2", CardDisplayMode::icons, 2, DocumentCardModel::Layout::iconsColumns, 7, 78, 10, 28, 34},
        {"icons 3", CardDisplayMode::icons, 3, DocumentCardModel::Layout::iconsColumns, 5, 78, 9, 16, 24},
        {"thumbnails 1", CardDisplayMode::thumbnails, 1, DocumentCardModel::Layout::thumbnailsSingle, 9, 88, 11, 14,
         34},
        {"thumbnails 2", CardDisplayMode::thumbnails, 2, DocumentCardModel::Layout::thumbnailsColumns, 7, 102, 10, 12,
         34},
        {"thumbnails 3", CardDisplayMode::thumbnails, 3, DocumentCardModel::Layout::thumbnailsColumns, 5, 102, 9, 12,
         24},
        {"below one column counts as one", CardDisplayMode::icons, 0, DocumentCardModel::Layout::iconsSingle, 9, 54, 11,
         28, 34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = DocumentCardModel::make(cardModelInputs(document(), c.mode, c.columns), idle);
        EXPECT_EQ(model.layout, c.layout);
        EXPECT_EQ(model.padding, c.padding);
        EXPECT_EQ(model.minimumHeight, c.minimumHeight);
        EXPECT_EQ(model.titlePoints, c.titlePoints);
        EXPECT_EQ(model.iconSide, c.iconSide);
        EXPECT_EQ(model.placeholderSide, c.placeholder);
        // The box depends on the mode alone, not on whether a picture exists: these inputs never
        // set hasThumbnail.
        EXPECT_EQ(model.hasThumbnailBox, c.mode == CardDisplayMode::thumbnails);
    }
}

TEST(DocumentCardModelTest, OnlyTheOneColumnLayoutsKeepTheStateIconAndRoomForTheActions) {
    auto sheet = document();
    // The sheet gives the card a state icon, without which its opacity would say nothing.
    sheet.hasSheet = true;
    const struct {
        CardDisplayMode mode;
        int columns;
        double stateOpacityHovered;
        double trailing;
    } cases[] = {
        {CardDisplayMode::icons, 1, 1, 18},
        {CardDisplayMode::thumbnails, 1, 1, 18},
        {CardDisplayMode::icons, 2, 0, 0},
        {CardDisplayMode::thumbnails, 3, 0, 0},
    };
    for (const auto& c : cases) {
        // The rows have no name, so the trace is put together from the column count and the mode.
        SCOPED_TRACE(std::to_string(c.columns) + (c.mode == CardDisplayMode::icons ? " icons" : " thumbnails"));
        // On hover the icon stays at full opacity in one column, where 18 points of trailing
        // padding are reserved. With more columns nothing is reserved and the icon fades to 0.
        EXPECT_EQ(DocumentCardModel::make(cardModelInputs(sheet, c.mode, c.columns), hovered).stateIconOpacity,
                  c.stateOpacityHovered);
        EXPECT_EQ(DocumentCardModel::make(cardModelInputs(sheet, c.mode, c.columns), idle).stateIconOpacity, 1);
        EXPECT_EQ(DocumentCardModel::make(cardModelInputs(sheet, c.mode, c.columns), idle).trailingPadding, c.trailing);
    }
}

// The first row is selected, active and hovered at once and gets the accent look with a border of
// 2. The second drops the selection, and active wins over hover with the colour of its kind, green
// for Excel.
TEST(DocumentCardModelTest, FillAndBorderFollowSelectionThenActiveThenHover) {
    auto active = document(OfficeKind::excel);
    active.active = true;
    const struct {
        const char* name;
        OfficeDocument card;
        bool selected;
        CardViewState state;
        bool previewHovered;
        Paint fill, border;
        double width;
    } cases[] = {
        {"selected", active, true, hovered, false, Paint::of(ColourRole::accent, 0.14), Paint::of(ColourRole::accent),
         2},
        {"active", active, false, hovered, false, Paint::ofKind(SystemColor::green, 0.09),
         Paint::ofKind(SystemColor::green, 0.65), 1},
        {"hovered", document(), false, hovered, false, Paint::of(ColourRole::primary, 0.07),
         Paint::of(ColourRole::primary, 0.08), 1},
        {"idle", document(), false, idle, false, Paint::of(ColourRole::primary, 0.025),
         Paint::of(ColourRole::primary, 0.08), 1},
        {"preview hovered keeps the idle fill", document(), false, idle, true, Paint::of(ColourRole::primary, 0.025),
         Paint::of(ColourRole::primary, 0.08), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = cardModelInputs(c.card);
        in.selected = c.selected;
        // Hover in a preview is a separate input from the pointer's own hover. It leaves the fill
        // at 0.025 here, although it does bring up the controls in the test of their visibility.
        in.previewHovered = c.previewHovered;
        const auto model = DocumentCardModel::make(in, c.state);
        EXPECT_EQ(model.background, c.fill);
        EXPECT_EQ(model.border, c.border);
        EXPECT_EQ(model.borderWidth, c.width);
    }
}

TEST(DocumentCardModelTest, CardsThatCannotBeClosedNeverShowAUsableCloseButton) {
    auto folder = document(OfficeKind::folders);
    auto shortcut = document(OfficeKind::applications);
    shortcut.isApplicationShortcut = true;
    auto fullScreen = document();
    fullScreen.fullScreen = true;
    auto savedOnly = document();
    savedOnly.savedOnly = true;
    const struct {
        const char* name;
        OfficeDocument card;
    } cases[] = {{"folder", folder}, {"shortcut", shortcut}, {"full screen", fullScreen}, {"saved only", savedOnly}};
    // The state is hovered, the one in which a closable card would show its button, so an opacity
    // of 0 comes from the card and not from a missing pointer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = DocumentCardModel::make(cardModelInputs(c.card), hovered);
        EXPECT_FALSE(model.closeCapable);
        EXPECT_EQ(model.close.opacity, 0);
        // Opacity alone would leave an invisible button that still takes clicks, so hit testing
        // and enabled are checked as well.
        EXPECT_FALSE(model.close.hitTestable);
        EXPECT_FALSE(model.close.enabled);
        EXPECT_EQ(model.iconOpacity, 1);  // nothing takes the icon's place
        // The actions button does not depend on whether the card can be closed and appears on
        // hover as usual.
        EXPECT_EQ(model.actions.opacity, 1);
        EXPECT_TRUE(model.actions.hitTestable);
    }
}

// Shown, hit-testable and enabled are three separate answers. An open sheet changes just the last
// one and swaps the help text for the reason; without a sheet the help names the action.
TEST(DocumentCardModelTest, ASheetDisablesTheShownCloseButtonAndSaysWhy) {
    auto sheet = document();
    sheet.hasSheet = true;
    const auto model = DocumentCardModel::make(cardModelInputs(sheet), hovered);
    EXPECT_EQ(model.close.opacity, 1);
    EXPECT_TRUE(model.close.hitTestable);
    EXPECT_FALSE(model.close.enabled);
    EXPECT_EQ(model.close.help, "Сначала завершите диалог документа");
    EXPECT_EQ(DocumentCardModel::make(cardModelInputs(document()), hovered).close.help, "Закрыть Отчёт");
}

// The pointer, focus on either button, or hover in a preview is enough to show the controls.
// Dragging overrides both the pointer and menu focus. Having no actions removes that one button
// and leaves showsControls as it was.
TEST(DocumentCardModelTest, ControlsShowWhileHoveredOrFocusedAndNeverWhileDragged) {
    const struct {
        const char* name;
        CardViewState state;
        bool dragging, previewHovered, hasActions;
        bool shows;
    } cases[] = {
        {"idle", idle, false, false, true, false},
        {"hovered", hovered, false, false, true, true},
        {"close focused", {.closeFocused = true}, false, false, true, true},
        {"menu focused", {.menuFocused = true}, false, false, true, true},
        {"preview hovered", idle, false, true, true, true},
        {"dragged under the pointer", hovered, true, false, true, false},
        {"dragged with focus", {.menuFocused = true}, true, false, true, false},
        {"no actions", hovered, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = cardModelInputs(document());
        in.dragging = c.dragging;
        in.previewHovered = c.previewHovered;
        in.hasActions = c.hasActions;
        const auto model = DocumentCardModel::make(in, c.state);
        EXPECT_EQ(model.showsControls, c.shows);
        // The icon and the close button are exact opposites, so one of the two is visible at any
        // time and they do not overlap.
        EXPECT_EQ(model.iconOpacity, c.shows ? 0 : 1);  // the close button takes the icon's place
        EXPECT_EQ(model.close.opacity, c.shows ? 1 : 0);
        EXPECT_EQ(model.close.hitTestable, c.shows);
        EXPECT_EQ(model.actions.present, c.hasActions);  // no builder: no button at all, not a hidden one
        // Both conditions are needed: a hovered card without actions shows its controls but keeps
        // this opacity at 0.
        EXPECT_EQ(model.actions.opacity, c.hasActions && c.shows ? 1 : 0);
    }
}

TEST(DocumentCardModelTest, StatusLineIsOrangeUnlessTheSavedFileIsAvailable) {
    auto fullScreen = document();
    fullScreen.fullScreen = true;
    // Copied from the full-screen card with an available saved file added. The text stays the same
    // while the colour turns secondary, so the colour follows the file's status and not the
    // wording.
    auto fullScreenAvailable = fullScreen;
    fullScreenAvailable.savedFileID = 9;
    fullScreenAvailable.savedStatus = SavedFileStatus::available;
    auto missing = document();
    missing.savedOnly = true;
    missing.savedFileID = 9;
    missing.savedStatus = SavedFileStatus::missing;
    const struct {
        const char* name;
        OfficeDocument card;
        std::optional<std::string> text;
        ColourRole colour;
    } cases[] = {
        {"full screen, no saved file", fullScreen, "На весь экран", ColourRole::orange},
        {"full screen, saved file available", fullScreenAvailable, "На весь экран", ColourRole::secondary},
        {"missing", missing, "Файл не найден", ColourRole::orange},
        {"open window", document(), std::nullopt, ColourRole::orange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = DocumentCardModel::make(cardModelInputs(c.card), idle);
        EXPECT_EQ(model.statusLine, c.text);
        // Without a status line there is nothing to colour, so the orange in the last row is not
        // compared.
        if (c.text) {
            EXPECT_EQ(model.statusColour, c.colour);
        }
    }
}

// The 8 points at the bottom need both a pin and icon mode. A pinned card in thumbnails gets 0, as
// does an unpinned card in icons.
TEST(DocumentCardModelTest, APinnedIconCardLeavesRoomForTheBadge) {
    auto pinned = document();
    pinned.pinnedFileID = 7;
    EXPECT_TRUE(DocumentCardModel::make(cardModelInputs(pinned), idle).showsPinBadge);
    EXPECT_EQ(DocumentCardModel::make(cardModelInputs(pinned), idle).bottomPadding, 8);
    EXPECT_EQ(DocumentCardModel::make(cardModelInputs(pinned, CardDisplayMode::thumbnails), idle).bottomPadding, 0);
    EXPECT_EQ(DocumentCardModel::make(cardModelInputs(document()), idle).bottomPadding, 0);
    EXPECT_FALSE(DocumentCardModel::make(cardModelInputs(document()), idle).showsPinBadge);
}

}  // namespace
}  // namespace zorlan
