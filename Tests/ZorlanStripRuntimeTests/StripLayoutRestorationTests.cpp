#include "ZorlanStripRuntime/StripLayoutRestoration.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ZorlanStripRuntimeTests/SavedLayoutFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;
using Hints = StripLayoutRestoration::Hints;

const std::string report = "file:///Users/a/Report.txt";
const std::string notes = "file:///Users/a/Notes.txt";

// Two columns, three windows: column 1 holds windows 1 and 2 (2 showing the report), column 2 holds window 3.
StripSavedLayout twoColumns(std::optional<Uuid> selected = savedID(3)) {
    StripSavedLayout layout;
    layout.columns = {savedColumn(1, {savedWindow(1), savedWindow(2, report)}), savedColumn(2, {savedWindow(3)})};
    layout.selected = selected;
    return layout;
}

// The same hint after its application restarted: the document survives, the process and window number do not.
StripWindowHint restarted(StripWindowHint hint) {
    hint.processID += 100;
    hint.processBirth += 3600;
    hint.windowID += 10'000;
    return hint;
}

// The token that holds `id` in the restoration, if any.
std::optional<WindowToken> holderOf(const StripLayoutRestoration& restoration, const Uuid& id) {
    for (const auto& [token, held] : restoration.ids)
        if (held == id) return token;
    return std::nullopt;
}

TEST(StripLayoutRestorationTest, LoadPutsEverySavedWindowUnderAPlaceholder) {
    StripLayoutRestoration restoration;
    restoration.record({{token(9), windowHint(9)}}, {});
    restoration.load(twoColumns());
    EXPECT_EQ(restoration.ids.size(), 3u);
    EXPECT_EQ(restoration.hints.size(), 3u);
    EXPECT_TRUE(restoration.bound.empty());
    EXPECT_EQ(restoration.pending, twoColumns());
    for (const std::uint32_t n : {1u, 2u, 3u}) {
        const auto holder = holderOf(restoration, savedID(n));
        ASSERT_TRUE(holder.has_value());
        EXPECT_EQ(restoration.hints.at(*holder), savedWindow(n, n == 2 ? std::optional(report) : std::nullopt).hint);
    }

    restoration.load(std::nullopt);
    EXPECT_TRUE(restoration.ids.empty());
    EXPECT_TRUE(restoration.hints.empty());
    EXPECT_FALSE(restoration.pending.has_value());
}

TEST(StripLayoutRestorationTest, RecordKeepsTheSavedIdOfAKnownToken) {
    StripLayoutRestoration restoration;
    restoration.record({{token(1), windowHint(1)}}, {});
    const Uuid id = restoration.ids.at(token(1));
    EXPECT_TRUE(restoration.bound.contains(id));

    restoration.record({{token(1), windowHint(1, report)}}, {});
    EXPECT_EQ(restoration.ids.at(token(1)), id);
    EXPECT_EQ(restoration.hints.at(token(1)).document, report);

    restoration.record({{token(1), windowHint(1)}}, {token(1)});  // retired and recorded at once: a fresh id
    EXPECT_NE(restoration.ids.at(token(1)), id);
    EXPECT_FALSE(restoration.bound.contains(id));

    restoration.record({}, {token(1), token(7)});
    EXPECT_TRUE(restoration.ids.empty());
    EXPECT_TRUE(restoration.bound.empty());
}

TEST(StripLayoutRestorationTest, RetireKeepsASlotOnlyForAWindowWithADocument) {
    StripLayoutRestoration restoration;
    restoration.record({{token(1), windowHint(1)}, {token(2), windowHint(2, report)}}, {});
    const Uuid documentID = restoration.ids.at(token(2));

    const auto kept = restoration.retire({token(1), token(2), token(8)});
    ASSERT_EQ(kept.size(), 1u);
    const WindowToken holder = kept.at(token(2));
    EXPECT_EQ(restoration.ids, (std::unordered_map<WindowToken, Uuid>{{holder, documentID}}));
    EXPECT_EQ(restoration.hints.at(holder), windowHint(2, report));
    EXPECT_TRUE(restoration.bound.empty());
}

TEST(StripLayoutRestorationTest, ThePendingLayoutAloneIsProposedOnce) {
    StripLayoutRestoration restoration;
    restoration.load(twoColumns(std::nullopt));
    const auto placeholders = restoration.ids;

    const auto proposal = restoration.proposal({}, std::nullopt);
    ASSERT_TRUE(proposal.has_value());
    StripSavedLayout expected = twoColumns(savedID(1));  // none named: the first column's selected window
    EXPECT_EQ(proposal->saved, expected);
    EXPECT_EQ(proposal->tokens.size(), 3u);
    for (const auto& [token, id] : placeholders) EXPECT_EQ(proposal->tokens.at(id), token);
    EXPECT_FALSE(restoration.pending.has_value());

    EXPECT_FALSE(restoration.proposal({}, std::nullopt).has_value());
}

TEST(StripLayoutRestorationTest, AnInvalidCurrentArrangementProposesNothingAndKeepsThePendingLayout) {
    StripLayoutRestoration restoration;
    restoration.load(twoColumns());
    StripSavedLayout invalid = twoColumns();
    invalid.selected = savedColumnID(1);  // a column's id is no window's
    const StripLayoutRestoration before = restoration;

    EXPECT_FALSE(restoration.proposal({{token(1), windowHint(1)}}, invalid).has_value());
    EXPECT_EQ(restoration.pending, twoColumns());
    EXPECT_EQ(restoration.ids, before.ids);
    EXPECT_EQ(restoration.bound, before.bound);
}

TEST(StripLayoutRestorationTest, AValidCurrentArrangementTakesPrecedenceOverThePendingOne) {
    StripLayoutRestoration restoration;
    restoration.load(twoColumns());
    StripSavedLayout current;
    current.columns = {savedColumn(5, {savedWindow(5)})};
    const auto proposal = restoration.proposal({}, current);
    ASSERT_TRUE(proposal.has_value());
    current.selected = savedID(5);
    EXPECT_EQ(proposal->saved, current);
    EXPECT_FALSE(restoration.pending.has_value());
}

TEST(StripLayoutRestorationTest, LiveWindowsTakeTheirSlotsFromThePlaceholders) {
    StripLayoutRestoration restoration;
    restoration.load(twoColumns());
    const WindowToken reportPlaceholder = *holderOf(restoration, savedID(2));
    // Window 1 is still open; the report was reopened after its application restarted; window 3 is gone.
    const Hints live{{token(1), windowHint(1)}, {token(2), restarted(windowHint(2, report))}};

    const StripLayoutRestoration untouched = restoration;
    StripLayoutRestoration copy = restoration;
    ASSERT_TRUE(copy.proposal(live, std::nullopt).has_value());
    EXPECT_EQ(restoration.ids, untouched.ids);  // asking a copy changes nothing here
    EXPECT_TRUE(restoration.pending.has_value());

    const auto proposal = restoration.proposal(live, std::nullopt);
    ASSERT_TRUE(proposal.has_value());
    EXPECT_EQ(proposal->saved, twoColumns());
    EXPECT_EQ(proposal->tokens.at(savedID(1)), token(1));
    EXPECT_EQ(proposal->tokens.at(savedID(2)), token(2));
    EXPECT_EQ(restoration.ids.at(token(2)), savedID(2));
    EXPECT_EQ(restoration.hints.at(token(2)), restarted(windowHint(2, report)));
    EXPECT_FALSE(restoration.ids.contains(reportPlaceholder));
    EXPECT_FALSE(restoration.hints.contains(reportPlaceholder));
    EXPECT_EQ(restoration.bound, (std::unordered_set<Uuid>{savedID(1), savedID(2)}));
    const WindowToken third = proposal->tokens.at(savedID(3));  // still waiting under a placeholder
    EXPECT_EQ(restoration.ids.at(third), savedID(3));

    // With the pending layout used, a proposal that matches nothing new is no proposal.
    EXPECT_FALSE(restoration.proposal(live, std::nullopt).has_value());
}

TEST(StripLayoutRestorationTest, AWindowThatGainedADocumentMovesIntoItsSavedSlot) {
    // The notes window was saved in a column of its own. It is open again, first recorded before its document was
    // known, in a new column; now it reports the document.
    StripSavedLayout saved;
    saved.columns = {savedColumn(1, {savedWindow(1)}), savedColumn(4, {savedWindow(4, notes)})};
    saved.selected = savedID(1);

    StripLayoutRestoration restoration;
    restoration.load(saved);
    ASSERT_TRUE(restoration.proposal({{token(1), windowHint(1)}}, std::nullopt).has_value());  // pending used
    const StripWindowHint reopened = restarted(windowHint(4));
    restoration.record({{token(1), windowHint(1)}, {token(4), reopened}}, {});
    const Uuid ownSlot = restoration.ids.at(token(4));

    // The strip's own arrangement: window 1, then the notes window's new column, selected.
    StripSavedLayout current = saved;
    StripSavedWindow own = savedWindow(4);
    own.id = ownSlot;
    own.hint = reopened;
    current.columns.push_back(StripSavedColumn{savedColumnID(9), {own}, ownSlot, ColumnPresentation::stack});
    current.selected = ownSlot;
    current.columns[1].windows[0].hint = restarted(windowHint(4, notes));  // the slot as saved for the document
    current.columns[1].windows[0].hint.processID += 1;                     // from another run of the application

    StripWindowHint withDocument = reopened;
    withDocument.document = notes;
    const auto proposal = restoration.proposal({{token(1), windowHint(1)}, {token(4), withDocument}}, current);
    ASSERT_TRUE(proposal.has_value());
    ASSERT_EQ(proposal->saved.columns.size(), 2u);  // the old slot and its emptied column are gone
    EXPECT_EQ(proposal->saved.columns[1].windows[0].id, savedID(4));
    EXPECT_EQ(proposal->saved.selected, savedID(1));  // the displaced selection falls to the first column's
    EXPECT_EQ(proposal->tokens.at(savedID(4)), token(4));
    EXPECT_FALSE(proposal->tokens.contains(ownSlot));
    EXPECT_EQ(restoration.ids.at(token(4)), savedID(4));
    EXPECT_FALSE(restoration.bound.contains(ownSlot));
    EXPECT_FALSE(holderOf(restoration, ownSlot).has_value());
}

}  // namespace
}  // namespace zorlan
