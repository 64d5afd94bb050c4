/*
 * Checks what shrinks or keeps the controller's card selection. Collapsing a group drops its
 * cards, including those a search hides; a new search text clears the selection, and the same text
 * given again leaves it alone. The fixture starts with three selected cards, and keys() builds the
 * expected set from window ids. The last test checks that choosing a window column count empties
 * the wide window notice.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Zorlan/Controls/CardSelection.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

// Two Word cards and a PDF card in «Все», all three selected.
class SectionSelectionTest : public SavedCardWorld {
public:
    SectionSelectionTest() {
        auto report = window(1, OfficeKind::word, "/Users/me/1.docx");
        report.title = "Отчёт";
        auto letter = window(2, OfficeKind::word, "/Users/me/2.docx");
        letter.title = "Письмо";
        auto paper = window(3, OfficeKind::pdf, "/Users/me/3.pdf");
        paper.title = "Отчёт.pdf";
        instance->documents = {report, letter, paper};
        // Nothing is selected at this point, so one toggle per card selects all three.
        for (const auto& card : *instance->documents) instance->toggleCardSelection(card);
    }
    static std::set<CardSelectionKey> keys(std::initializer_list<std::uint64_t> ids) {
        std::set<CardSelectionKey> result;
        for (const auto id : ids) result.insert(CardSelectionKey::window(id));
        return result;
    }
};

TEST_F(SectionSelectionTest, CollapsingDeselectsTheGroupsCardsHiddenOnesToo) {
    ASSERT_EQ(*instance->selectedCardKeys, keys({1, 2, 3}));
    // The search hides card 2; the fields are set directly because a new search text clears the selection.
    instance->searchQuery = std::string("Отчёт");
    instance->cardSearch = DocumentSearch("Отчёт");

    // Cards 1 and 2 are Word cards, so {1, 2, 3} becomes {3}. Card 2 is titled «Письмо» and does
    // not match the search, yet it must go too.
    instance->setGroupCollapsed(DocumentGroup::word(), true);
    EXPECT_EQ(*instance->selectedCardKeys, keys({3}));
    instance->setGroupCollapsed(DocumentGroup::pdf(), false);  // expanding touches no selection
    EXPECT_EQ(*instance->selectedCardKeys, keys({3}));
}

TEST_F(SectionSelectionTest, TheSameSearchTextKeepsTheSelection) {
    instance->setSearchQuery("Отчёт");  // a new text clears it
    EXPECT_TRUE(instance->selectedCardKeys->empty());
    // The cards at positions 0 and 2 have ids 1 and 3, and both titles contain the search text.
    instance->toggleCardSelection(instance->documents->at(0));
    instance->toggleCardSelection(instance->documents->at(2));
    instance->setSearchQuery("Отчёт");
    EXPECT_EQ(*instance->selectedCardKeys, keys({1, 3}));
}

TEST_F(SectionSelectionTest, ChoosingWindowColumnsDismissesTheWideWindowNotice) {
    // A single default item is enough: the test needs the notice to be non-empty beforehand.
    instance->wideWindowNotice = std::vector<WideWindowNoticeItem>{WideWindowNoticeItem{}};
    instance->setWindowColumnCount(2);
    EXPECT_TRUE(instance->wideWindowNotice->empty());
}

}  // namespace
}  // namespace zorlan
