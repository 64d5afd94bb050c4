/*
 * Checks how saved windows are bound to live ones by comparing their hints. A first pass binds
 * identical hints, and a second binds what is left by document and bundle identifier; an ambiguous
 * candidate binds nothing in either. Input that breaks a limit or a rule gives an empty result for
 * the whole call.
 */
#include "ZorlanStripCore/StripLayoutMatching.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using fixtures::numberedUuid;
using fixtures::token;
using Live = std::unordered_map<WindowToken, StripWindowHint>;
using Bindings = std::unordered_map<Uuid, WindowToken>;

// The hint of window `n` of one TextEdit process, showing `document` when given.
StripWindowHint hint(std::uint32_t n, std::optional<std::string> document = std::nullopt) {
    // Apart from the document, only the window number depends on n. Two calls with the same
    // arguments therefore give identical hints, which the ambiguity cases rely on.
    return StripWindowHint{"file:///Applications/TextEdit.app/",
                           "com.apple.TextEdit",
                           std::move(document),
                           std::nullopt,
                           numberedUuid(0xB0, 1),
                           812,
                           7.5e8,
                           4000 + n};
}

// The same application and document after a restart of the application: new process, birth and window number.
StripWindowHint restarted(StripWindowHint old) {
    // All three values change so that the exact pass cannot match; window 4001 of process 812
    // becomes window 14001 of process 912. The document and bundle identifier stay for the second
    // pass.
    old.processID += 100;
    old.processBirth += 3600;
    old.windowID += 10'000;
    return old;
}

// Saved ids use their own UUID family, so a saved id can never equal a window token with the same
// number.
StripSavedWindow saved(std::uint32_t n, StripWindowHint h) {
    return StripSavedWindow{numberedUuid(0x5A, n), std::move(h), 600, 400, 600, 400, 1, 0, 0};
}

// Must use the same family byte as saved(), or the expected bindings would name ids that no saved
// window has.
Uuid savedID(std::uint32_t n) {
    return numberedUuid(0x5A, n);
}

// Each row first proves that the pair binds, so the empty result afterwards can come only from the
// spoiling entry. One bad entry discards the good pair too.
TEST(StripLayoutMatchingTest, EntryChecksRefuseEverything) {
    // A pair that would bind on its own, spoiled by one entry anywhere.
    const struct {
        const char* name;
        void (*spoil)(std::vector<StripSavedWindow>&, Live&);
    } cases[] = {
        {"513 live windows",
         [](std::vector<StripSavedWindow>&, Live& live) {
             // Token 0 is already present, so 512 more make 513, one above the limit.
             for (std::uint32_t n = 1; n <= 512; ++n) live[token(n)] = hint(n);
         }},
        {"513 saved windows",
         [](std::vector<StripSavedWindow>& s, Live&) {
             for (std::uint32_t n = 1; n <= 512; ++n) s.push_back(saved(n, hint(n)));
         }},
        {"a live window id 0",
         [](std::vector<StripSavedWindow>&, Live& live) {
             auto h = hint(7);
             h.windowID = 0;
             live[token(7)] = h;
         }},
        {"a saved weight 20",
         [](std::vector<StripSavedWindow>& s, Live&) {
             auto window = saved(7, hint(7));
             window.weight = 20;
             s.push_back(window);
         }},
        {"one saved id twice", [](std::vector<StripSavedWindow>& s, Live&) { s.push_back(saved(0, hint(7))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StripSavedWindow> savedWindows{saved(0, hint(0))};
        Live live{{token(0), hint(0)}};
        ASSERT_EQ(StripLayoutMatching::matches(savedWindows, live).size(), 1u);
        c.spoil(savedWindows, live);
        EXPECT_TRUE(StripLayoutMatching::matches(savedWindows, live).empty());
    }
}

// The counterpart of the 513 cases: exactly 512 on each side is still accepted, and each window
// finds its own twin.
TEST(StripLayoutMatchingTest, FullLimitsOnBothSidesStillMatch) {
    std::vector<StripSavedWindow> savedWindows;
    Live live;
    for (std::uint32_t n = 0; n < 512; ++n) {
        savedWindows.push_back(saved(n, hint(n)));
        live[token(n)] = hint(n);
    }
    const Bindings result = StripLayoutMatching::matches(savedWindows, live);
    ASSERT_EQ(result.size(), 512u);
    EXPECT_EQ(result.at(savedID(511)), token(511));
}

// Uniqueness is needed on both sides, since choosing between equals could put a window in the
// wrong place. The token plays no part in matching, which is why token 9 may carry the hint of
// window 1. In the last row the first pass takes token 1, leaving token 2 as the single document
// candidate for saved window 2.
TEST(StripLayoutMatchingTest, BindsOnlySingleCandidates) {
    const std::string note = "file:///Users/a/Note.txt";
    const struct {
        const char* name;
        std::vector<StripSavedWindow> saved;
        Live live;
        Bindings expected;
    } cases[] = {
        {"nothing saved", {}, {{token(1), hint(1)}}, {}},
        {"nothing live", {saved(1, hint(1))}, {}, {}},
        {"an exact twin binds in pass 1", {saved(1, hint(1))}, {{token(1), hint(1)}}, {{savedID(1), token(1)}}},
        {"a twin without a document binds too", {saved(1, hint(1))}, {{token(9), hint(1)}}, {{savedID(1), token(9)}}},
        {"after a restart the document binds in pass 2",
         {saved(1, hint(1, note))},
         {{token(1), restarted(hint(1, note))}},
         {{savedID(1), token(1)}}},
        {"after a restart a window without a document stays unbound",
         {saved(1, hint(1))},
         {{token(1), restarted(hint(1))}},
         {}},
        {"two live windows with one document bind nothing",
         {saved(1, hint(1, note))},
         {{token(1), restarted(hint(1, note))}, {token(2), restarted(hint(2, note))}},
         {}},
        {"two saved windows with one document bind nothing",
         {saved(1, hint(1, note)), saved(2, hint(2, note))},
         {{token(1), restarted(hint(1, note))}},
         {}},
        {"two live windows with identical hints bind nothing",
         {saved(1, hint(1))},
         {{token(1), hint(1)}, {token(2), hint(1)}},
         {}},
        {"two saved windows with identical hints bind nothing",
         {saved(1, hint(1)), saved(2, hint(1))},
         {{token(1), hint(1)}},
         {}},
        {"another bundle identifier is another document",
         {saved(1, hint(1, note))},
         {{token(1),
           [&] {
               // The document text stays equal here, so only the bundle identifier can prevent the
               // match.
               auto h = restarted(hint(1, note));
               h.bundleIdentifier = "com.example.Other";
               return h;
           }()}},
         {}},
        {"a window still open binds by itself and leaves the reopened twin to the document",
         {saved(1, hint(1, note)), saved(2, hint(2, note))},
         {{token(1), hint(1, note)}, {token(2), restarted(hint(2, note))}},
         {{savedID(1), token(1)}, {savedID(2), token(2)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripLayoutMatching::matches(c.saved, c.live), c.expected);
    }
}

TEST(StripLayoutMatchingTest, APassOneBindingIsNeverHandedOn) {
    const std::string note = "file:///Users/a/Note.txt";
    // Saved 1 is still open as token 1. Saved 2 shows the same document and was reopened nowhere: token 1 is its only
    // document candidate, yet it is taken.
    const std::vector<StripSavedWindow> savedWindows{saved(1, hint(1, note)), saved(2, restarted(hint(2, note)))};
    const Live live{{token(1), hint(1, note)}};
    EXPECT_EQ(StripLayoutMatching::matches(savedWindows, live), (Bindings{{savedID(1), token(1)}}));
}

// The first name holds é as one code point, the second as e plus a combining accent, so a bytewise
// comparison would see two documents. The restart forces the match through the document pass.
TEST(StripLayoutMatchingTest, CanonicallyEquivalentTextsAreTheSameDocument) {
    const StripWindowHint composed = hint(1, "file:///Users/a/Caf\xC3\xA9.txt");
    StripWindowHint decomposed = restarted(hint(1, "file:///Users/a/Cafe\xCC\x81.txt"));
    EXPECT_EQ(StripLayoutMatching::matches({saved(1, composed)}, {{token(1), decomposed}}),
              (Bindings{{savedID(1), token(1)}}));
}

}  // namespace
}  // namespace zorlan
