/*
 * Exercises the per-desktop strip settings: which entry a lookup finds, what a commit accepts, and
 * what reaches the JSON file. Entries with a workspace key are written to disk, while entries for
 * a session alone stay in memory. The tests write files by hand through row and fileOf, open a
 * store on them, then compare its answers with the raw bytes. A second store opened on the same
 * path shows what really was saved, because it shares no memory with the first.
 */
#include "Zorlan/Modes/StripDesktopPreferences.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "StripPreferenceTestSupport.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"

namespace zorlan {
namespace {

using namespace zorlan::testing;

// Leaves the other settings at their defaults; the gap serves as a label that tells which entry a
// lookup returned.
StripDesktopSettings settingsWithGap(double gap) {
    StripDesktopSettings settings;
    settings.gap = gap;
    return settings;
}

// A row as the file holds it, with the given gap and any further settings keys.
Json row(const StripWorkspaceKey& key, double gap, const Json& extra = Json::object()) {
    Json settings = toJson(settingsWithGap(gap));
    // Extra keys replace whole top-level values and are not merged: an extra "glow" object stands
    // exactly as given, so a case can leave out one of its fields.
    for (auto entry = extra.begin(); entry != extra.end(); ++entry) settings[entry.key()] = entry.value();
    Json object = Json::object();
    object["key"] = toJson(key);
    object["settings"] = std::move(settings);
    return object;
}

// Rows are written in the given order, without sorting or removing duplicates, so tests can build
// files that contain them. The version can be changed to make a file of another schema.
std::string fileOf(const std::vector<Json>& rows, int version = 1) {
    Json root = Json::object();
    root["schemaVersion"] = version;
    root["desktops"] = Json(rows);
    return encodeJson(root);
}

class StripDesktopPreferencesTest : public ::testing::Test {
public:
    // Must be declared before url, whose initializer reads the directory's path; members are
    // initialized in order of declaration.
    TemporaryDirectory dir;
    std::filesystem::path url = dir.path() / "Modes" / "StripDesktops.json";
    // The defaults stand out by their gap.
    StripDesktopPreferences::Defaults defaults = [] { return settingsWithGap(21); };

    // Reads the keys back from disk and not from a store. A missing or undecodable file gives an
    // empty list.
    std::vector<StripWorkspaceKey> keysInFile() const {
        std::vector<StripWorkspaceKey> keys;
        const auto decoded = StripDesktopPreferences::decode(bytesOf(url).value_or(""));
        if (decoded)
            for (const auto& [key, settings] : *decoded) keys.push_back(key);
        return keys;
    }
};

// With a key, the lookup goes from the stored entry straight to the defaults; without one, it goes
// to the session's entry.
TEST_F(StripDesktopPreferencesTest, LooksUpTheStoredEntryThenTheSessionOnlyWithoutAKeyThenTheDefaults) {
    StripDesktopPreferences store(url, defaults);
    const auto key = keyNumbered(1, 1);
    EXPECT_EQ(store.settings(key, 5).gap, 21);
    ASSERT_TRUE(store.commit(settingsWithGap(3), std::nullopt, 5));
    EXPECT_FALSE(std::filesystem::exists(url)) << "session entries stay in memory";
    EXPECT_EQ(store.settings(std::nullopt, 5).gap, 3);
    EXPECT_EQ(store.settings(key, 5).gap, 21) << "a key without an entry never takes the session's";
    // With neither a key nor a session there is nowhere to keep the settings, so the commit is
    // refused.
    EXPECT_FALSE(store.commit(settingsWithGap(3), std::nullopt, std::nullopt));

    ASSERT_TRUE(store.commit(settingsWithGap(4), key, 5));
    EXPECT_EQ(store.settings(key, 5).gap, 4);
    EXPECT_FALSE(std::filesystem::exists(backupPath(url))) << "the first write has nothing to back up";
    // Owner may read and write, nobody else may do either.
    EXPECT_EQ(permissionsOf(url), 0600u);
    // A fresh store has no session entries, so the 4 can only come from the file.
    EXPECT_EQ(StripDesktopPreferences(url, defaults).settings(key, std::nullopt).gap, 4);
}

// Both ends of the range are allowed. NaN has to be refused as well, although it compares as
// neither below 0 nor above 40.
TEST_F(StripDesktopPreferencesTest, TheGapMustLieWithinZeroToFortyForACommit) {
    StripDesktopPreferences store(url, defaults);
    const auto key = keyNumbered(1, 1);
    const struct {
        double gap;
        bool stored;
    } cases[] = {{40, true}, {0, true}, {40.01, false}, {-0.5, false}, {std::nan(""), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        // Taken before the commit, so a refused gap can be shown to leave the file's bytes as they
        // were.
        const auto before = bytesOf(url);
        EXPECT_EQ(store.commit(settingsWithGap(c.gap), key, 1), c.stored);
        // A session entry never reaches the file, yet its gap is held to the same range.
        EXPECT_EQ(store.commit(settingsWithGap(c.gap), std::nullopt, 1), c.stored);
        if (!c.stored) {
            EXPECT_EQ(bytesOf(url), before);
        }
    }
    // 0 was the last gap accepted, after 40; the three refused ones have not replaced it.
    EXPECT_EQ(store.settings(key, 1).gap, 0);
}

// One broken row makes the whole file unusable, unlike a gap out of range, which costs its own row
// alone. The store then answers with defaults and refuses commits with a key, so the file it could
// not read is not overwritten.
TEST_F(StripDesktopPreferencesTest, AFileItCannotUseLoadsNothingAndOnlySessionCommitsWork) {
    std::vector<Json> rows;
    for (std::uint32_t n = 1; n <= 256; ++n) rows.push_back(row(keyNumbered(1, n), 12));
    std::vector<Json> tooMany = rows;
    tooMany.push_back(row(keyNumbered(2, 1), 41));  // a row that would be skipped still counts
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"1,048,577 bytes", paddedTo(fileOf({row(keyNumbered(1, 1), 12)}), 1'048'577)},
        {"257 rows", fileOf(tooMany)},
        {"schema 2", fileOf({row(keyNumbered(1, 1), 12)}, 2)},
        {"no bindings",
         [] {
             Json bad = row(keyNumbered(1, 1), 12);
             bad["settings"].erase("bindings");
             return fileOf({bad});
         }()},
        {"a bad UUID",
         [] {
             Json bad = row(keyNumbered(1, 1), 12);
             bad["key"]["space"] = "not-a-uuid";
             return fileOf({bad});
         }()},
        {"fingers 2", fileOf({row(keyNumbered(1, 1), 12, {{"fingers", 2}})})},
        {"glow without opacity",
         fileOf({row(keyNumbered(1, 1), 12, {{"glow", {{"enabled", true}, {"thickness", 8}}}})})},
        {"type order of numbers", fileOf({row(keyNumbered(1, 1), 12, {{"typeGroupOrder", {1, 2}}})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(url, c.bytes);
        // Clears the path so that the check at the end of the round speaks for this case alone.
        std::filesystem::remove(backupPath(url));
        StripDesktopPreferences store(url, defaults);
        EXPECT_FALSE(store.writable());
        EXPECT_TRUE(store.stored().empty());
        EXPECT_EQ(store.settings(keyNumbered(1, 1), 1).gap, 21);
        // The same settings are refused with a key and accepted for the session, so it is the
        // unusable file that blocks the commit and not the values.
        EXPECT_FALSE(store.commit(settingsWithGap(5), keyNumbered(1, 1), 1));
        EXPECT_TRUE(store.commit(settingsWithGap(5), std::nullopt, 1));
        EXPECT_EQ(store.settings(std::nullopt, 1).gap, 5);
        EXPECT_EQ(bytesOf(url), c.bytes);
        EXPECT_FALSE(std::filesystem::exists(backupPath(url)));
    }

    // The same 256 rows without the extra one show that the row limit is inclusive.
    writeBytes(url, fileOf(rows));
    EXPECT_TRUE(StripDesktopPreferences(url, defaults).writable()) << "256 rows are allowed";
    // The key "bindings" must be there, but it may hold nothing; the case above that erases it is
    // refused.
    writeBytes(url, fileOf({row(keyNumbered(1, 1), 12, {{"bindings", Json::object()}})}));
    EXPECT_TRUE(StripDesktopPreferences(url, defaults).writable()) << "empty bindings are valid";
}

// Row a has gap 41 and is skipped without making the file unusable. Key b appears with 3 and then
// 4, so 4 stays and a single entry is left from three rows.
TEST_F(StripDesktopPreferencesTest, OutOfRangeRowsAreSkippedAndTheLaterOfTwoRowsWins) {
    const auto a = keyNumbered(1, 1);
    const auto b = keyNumbered(1, 2);
    const std::string old = fileOf({row(a, 41), row(b, 3), row(b, 4)});
    writeBytes(url, old);
    StripDesktopPreferences store(url, defaults);
    ASSERT_TRUE(store.writable());
    EXPECT_EQ(store.stored().size(), 1u);
    EXPECT_EQ(store.settings(a, std::nullopt).gap, 21);
    EXPECT_EQ(store.settings(b, std::nullopt).gap, 4);

    // The commit writes out the entries the store holds, so the skipped row and the first row of b
    // are gone from the file.
    ASSERT_TRUE(store.commit(settingsWithGap(6), keyNumbered(0, 9), std::nullopt));
    EXPECT_EQ(keysInFile(), (std::vector<StripWorkspaceKey>{keyNumbered(0, 9), b}));
    // The backup keeps the file byte for byte as it was before the commit, including the rows that
    // were dropped.
    EXPECT_EQ(bytesOf(backupPath(url)), old);
}

// The commits come in mixed order. Display 1 comes before display 2, and within display 1 the
// spaces run 2, 3, 0xA0.
TEST_F(StripDesktopPreferencesTest, RowsAreOrderedByDisplayThenSpaceWhateverTheOrderOfCommits) {
    StripDesktopPreferences store(url, defaults);
    const std::vector<StripWorkspaceKey> committed = {keyNumbered(2, 1), keyNumbered(1, 3), keyNumbered(1, 0xA0),
                                                      keyNumbered(1, 2)};
    for (const auto& key : committed) ASSERT_TRUE(store.commit(settingsWithGap(1), key, std::nullopt));
    EXPECT_EQ(keysInFile(), (std::vector<StripWorkspaceKey>{keyNumbered(1, 2), keyNumbered(1, 3), keyNumbered(1, 0xA0),
                                                            keyNumbered(2, 1)}));
}

// The limit counts entries after the commit: replacing key 7 keeps 256, while a new key would make
// 257 and is refused.
TEST_F(StripDesktopPreferencesTest, AtTheLimitAKeyIsReplacedButANewOneNeedsARowDropped) {
    std::vector<Json> rows;
    for (std::uint32_t n = 1; n <= 256; ++n) rows.push_back(row(keyNumbered(1, n), 12));
    writeBytes(url, fileOf(rows));
    StripDesktopPreferences store(url, defaults);
    ASSERT_EQ(store.stored().size(), 256u);
    EXPECT_TRUE(store.commit(settingsWithGap(2), keyNumbered(1, 7), std::nullopt));
    const auto before = bytesOf(url);
    EXPECT_FALSE(store.commit(settingsWithGap(2), keyNumbered(9, 9), std::nullopt));
    EXPECT_EQ(bytesOf(url), before);
    // The last argument names keys to drop in the same commit. Key 8, 8 is not among the rows, so
    // the count would still reach 257.
    EXPECT_FALSE(store.commit(settingsWithGap(2), keyNumbered(9, 9), std::nullopt, {keyNumbered(8, 8)}))
        << "dropping a key that is not stored frees nothing";
    // Dropping a stored key and adding the new one happen in one commit: 256 less 1 plus 1 is 256
    // again.
    EXPECT_TRUE(store.commit(settingsWithGap(2), keyNumbered(9, 9), std::nullopt, {keyNumbered(1, 1)}));
    EXPECT_EQ(store.stored().size(), 256u);
    EXPECT_FALSE(store.stored().contains(keyNumbered(1, 1)));
    // The file must hold the same entries as memory, with the dropped key gone from both.
    EXPECT_EQ(StripDesktopPreferences(url, defaults).stored(), store.stored());
}

// A store that changed its memory before the write succeeded would answer 2 here while the file
// still said 1.
TEST_F(StripDesktopPreferencesTest, AFailedWriteChangesNothing) {
    StripDesktopPreferences store(url, defaults);
    ASSERT_TRUE(store.commit(settingsWithGap(1), keyNumbered(1, 1), std::nullopt));
    const auto before = bytesOf(url);
    // A commit over an existing file has a backup to make besides the new content, so the failure
    // is placed at two different points.
    for (int nth : {1, 2}) {
        // Lives for one round, so the second round starts with a new injection.
        ScopedFileFaultInjection fails(nth);
        EXPECT_FALSE(store.commit(settingsWithGap(2), keyNumbered(1, 1), std::nullopt));
    }
    EXPECT_EQ(store.settings(keyNumbered(1, 1), std::nullopt).gap, 1);
    EXPECT_EQ(bytesOf(url), before);
    // A failed write is not treated like an unreadable file: later commits remain possible.
    EXPECT_TRUE(store.writable());
}

// glowStyle() gives the usable form: opacity held within 0.1 to 1, thickness within 2 to 24, and
// an unreadable colour removed. Opacity 5 with thickness 0.5 becomes 1 and 2; 0 with 30 becomes
// 0.1 and 24. The colour with a leading blank and no hash sign counts as readable and keeps its
// text unchanged.
TEST_F(StripDesktopPreferencesTest, TheGlowIsNormalisedWhenReadAndStoredAsItWas) {
    const struct {
        const char* name;
        std::optional<StripGlowStyle> glow;
        StripGlowStyle style;
    } cases[] = {
        {"none", std::nullopt, StripGlowStyle{true, std::nullopt, 0.7, 8}},
        {"too strong and too thin", StripGlowStyle{true, "#1E90FF", 5, 0.5}, StripGlowStyle{true, "#1E90FF", 1, 2}},
        {"too faint and too thick", StripGlowStyle{false, std::nullopt, 0, 30},
         StripGlowStyle{false, std::nullopt, 0.1, 24}},
        {"a colour that is not one", StripGlowStyle{true, "#12345", 0.5, 8},
         StripGlowStyle{true, std::nullopt, 0.5, 8}},
        {"a colour with blanks", StripGlowStyle{true, " 1e90ff", 0.5, 8}, StripGlowStyle{true, " 1e90ff", 0.5, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripDesktopSettings settings;
        settings.glow = c.glow;
        EXPECT_EQ(settings.glowStyle(), c.style);
    }

    writeBytes(
        url,
        fileOf({row(keyNumbered(1, 1), 12,
                    {{"glow", {{"enabled", true}, {"colorHex", "#12345"}, {"opacity", 5}, {"thickness", 0.5}}}})}));
    StripDesktopPreferences store(url, defaults);
    ASSERT_TRUE(store.writable());
    // The loaded settings keep the raw glow; the limits are applied when the style is asked for.
    const auto loaded = store.settings(keyNumbered(1, 1), std::nullopt);
    ASSERT_TRUE(loaded.glow.has_value());
    EXPECT_EQ(loaded.glow->colorHex, "#12345");
    EXPECT_EQ(loaded.glowStyle(), (StripGlowStyle{true, std::nullopt, 1, 2}));
    // Committing another key rewrites the whole file, so the first row has to be written out again
    // with its raw values for the comparison below to hold.
    ASSERT_TRUE(store.commit(settingsWithGap(1), keyNumbered(1, 2), std::nullopt));
    EXPECT_EQ(StripDesktopPreferences(url, defaults).settings(keyNumbered(1, 1), std::nullopt), loaded)
        << "the stored colour text is carried on";
}

TEST_F(StripDesktopPreferencesTest, SettingsWriteBackToTheSameValue) {
    StripDesktopSettings settings;
    settings.centreMode = CentreMode::never;
    settings.fingers = StripSwipeFingers::three;
    settings.shortcut = StripNavigationShortcut::controlCommand;
    // A command name that is not known is carried through both directions and not dropped.
    settings.bindings = {{"no-such-command", StripKeyChord{1, true}}};
    settings.glow = StripGlowStyle{false, "#ABCDEF", 0.4, 6};
    settings.alwaysShowIndicator = true;
    settings.groupWindowsByType = false;
    settings.typeGroupOrder = std::vector<std::string>{"pdf", "word"};
    EXPECT_EQ(stripDesktopSettingsFromJson(toJson(settings)), settings);
    // Optional settings that are unset are left out of the object altogether, not written as null.
    const Json encoded = toJson(StripDesktopSettings{});
    for (const char* absent : {"glow", "alwaysShowIndicator", "groupWindowsByType", "typeGroupOrder"})
        EXPECT_FALSE(encoded.contains(absent)) << absent;
}

TEST(StripDesktopPreferencesNamingTest, TheFileLiesBesideTheModeSelectionFile) {
    // The known file name is replaced within its directory; any other name, as in the next case,
    // is kept and gets a suffix, which gives each such file its own neighbour.
    EXPECT_EQ(StripDesktopPreferences::urlBeside("/a/Modes/ModeSelection.json"), "/a/Modes/StripDesktops.json");
    EXPECT_EQ(StripDesktopPreferences::urlBeside("/a/Other.json"), "/a/Other.json.desktops.json");
}

}  // namespace
}  // namespace zorlan
