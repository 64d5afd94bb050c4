/*
 * Checks the library in memory: its defaults, what validate accepts, its lookups and the reading
 * of rule keys. Tests mostly copy sampleLibrary, which is valid and has every optional part the
 * changes touch, and then alter one aspect. Validation reports a problem and leaves repair to
 * others. The lookups do not depend on it and skip ids that have no stored file. Rule keys are
 * decimal text that must lead back to a file listed in the same folder or among the pins.
 */
#include "ZorlanCore/SavedSetsLibrary.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "ZorlanCoreTests/SavedSetsFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;

// Reduces files to their ids, so order and membership can be compared without the other fields.
std::vector<std::uint64_t> idsOf(const std::vector<SavedFileReference>& files) {
    std::vector<std::uint64_t> ids;
    for (const auto& file : files) ids.push_back(file.id);
    return ids;
}

TEST(SavedSetsLibraryTest, ANewLibraryIsVersionThreeAtRevisionZeroAndValid) {
    const SavedSetsLibrary library;
    EXPECT_EQ(library.schemaVersion, 3);
    EXPECT_EQ(library.revision, 0u);
    EXPECT_FALSE(library.pins.has_value());
    EXPECT_FALSE(library.openingDefaults.has_value());
    // Absent pins and defaults are valid, as are empty lists, so a new library needs no setup.
    EXPECT_TRUE(library.validate().has_value());
    EXPECT_TRUE(sampleLibrary().validate().has_value());
}

TEST(SavedSetsLibraryTest, ValidationRefusesABrokenLibraryWithTheRightError) {
    using Change = std::function<void(SavedSetsLibrary&)>;
    // File 3 is pinned but in neither folder: the key is a good number for a stored file, yet
    // wrong for a folder's rule.
    const std::string otherFolderKey = std::to_string(fileID(3));
    // No error means the change must still validate. The repeated id row uses savedFile(1, 50),
    // whose inode is 1050 instead of 1001, so the id alone collides. Rows that add savedFile(9)
    // leave it unused, which is allowed, so the altered id decides the result. The boundary lies
    // between 2^63 - 1, refused, and 2^63, accepted. Changes dereference the first folder's rules,
    // the pins and the defaults, so sampleLibrary must keep these set; the second folder has no
    // rules to dereference.
    const struct {
        const char* name;
        Change change;
        std::optional<SavedSetsError> error;
    } cases[] = {
        {"schema 1", [](auto& l) { l.schemaVersion = 1; }, std::nullopt},
        {"schema 2", [](auto& l) { l.schemaVersion = 2; }, std::nullopt},
        {"schema 4", [](auto& l) { l.schemaVersion = 4; }, SavedSetsError::newerSchema},
        {"schema 0", [](auto& l) { l.schemaVersion = 0; }, SavedSetsError::newerSchema},
        {"schema -1", [](auto& l) { l.schemaVersion = -1; }, SavedSetsError::newerSchema},
        {"newer schema wins over damage", [](auto& l) { l.schemaVersion = 4; l.files[0].id = 5; },
         SavedSetsError::newerSchema},
        {"file id 5", [](auto& l) { l.files.push_back(savedFile(9)); l.files.back().id = 5; }, SavedSetsError::corrupt},
        {"file id 2^63 - 1", [](auto& l) { l.files.push_back(savedFile(9)); l.files.back().id = (std::uint64_t{1} << 63) - 1; },
         SavedSetsError::corrupt},
        {"file id 2^63", [](auto& l) { l.files.push_back(savedFile(9)); l.files.back().id = std::uint64_t{1} << 63; },
         std::nullopt},
        {"file id 2^64 - 1", [](auto& l) { l.files.push_back(savedFile(9)); l.files.back().id = ~std::uint64_t{0}; },
         std::nullopt},
        {"repeated file id", [](auto& l) { l.files.push_back(savedFile(1, 50)); }, SavedSetsError::corrupt},
        {"empty bookmark", [](auto& l) { l.files[1].bookmark.clear(); }, SavedSetsError::corrupt},
        {"relative last path", [](auto& l) { l.files[1].lastPath = "Users/me/a.docx"; }, SavedSetsError::corrupt},
        {"unused file", [](auto& l) { l.files.push_back(savedFile(9)); }, std::nullopt},
        {"name of spaces and a line break", [](auto& l) { l.folders[1].name = "  \n "; }, SavedSetsError::corrupt},
        {"repeated folder id", [](auto& l) { l.folders[1].id = l.folders[0].id; }, SavedSetsError::corrupt},
        {"repeated folder name", [](auto& l) { l.folders[1].name = l.folders[0].name; }, std::nullopt},
        {"member repeated", [](auto& l) { l.folders[1].fileIDs.push_back(fileID(2)); }, SavedSetsError::corrupt},
        {"member not stored", [](auto& l) { l.folders[1].fileIDs.push_back(fileID(9)); }, SavedSetsError::corrupt},
        {"rule keyed empty", [](auto& l) { (*l.folders[0].openingRules)[""] = {}; }, SavedSetsError::corrupt},
        {"rule keyed by letters", [](auto& l) { (*l.folders[0].openingRules)["abc"] = {}; }, SavedSetsError::corrupt},
        {"rule keyed by another folder's file",
         [&](auto& l) { (*l.folders[0].openingRules)[otherFolderKey] = {}; }, SavedSetsError::corrupt},
        {"rule keyed past 2^64", [](auto& l) { (*l.folders[0].openingRules)["18446744073709551616"] = {}; },
         SavedSetsError::corrupt},
        {"rule keyed with a plus sign", [](auto& l) { (*l.folders[0].openingRules)["+" + std::to_string(fileID(2))] = {}; },
         std::nullopt},
        {"rule with an unnamed application",
         [](auto& l) { (*l.folders[0].openingRules)[std::to_string(fileID(2))] = SavedOpeningRule{OpeningApplication{"com.a", "", {}}}; },
         SavedSetsError::corrupt},
        {"rule with a relative application path",
         [](auto& l) { (*l.folders[0].openingRules)[std::to_string(fileID(2))] = SavedOpeningRule{OpeningApplication{"com.a", "A", "A.app"}}; },
         SavedSetsError::corrupt},
        {"pins repeated", [](auto& l) { l.pins->fileIDs.push_back(fileID(3)); }, SavedSetsError::corrupt},
        {"pins not stored", [](auto& l) { l.pins->fileIDs.push_back(fileID(9)); }, SavedSetsError::corrupt},
        {"pin rule for an unpinned file", [](auto& l) { l.pins->openingRules[std::to_string(fileID(1))] = {}; },
         SavedSetsError::corrupt},
        {"empty pins", [](auto& l) { l.pins = SavedPins{}; }, std::nullopt},
        {"default for a custom group", [](auto& l) { (*l.openingDefaults)["custom:" + folderID(1).uuidString()] = {}; },
         std::nullopt},
        {"default for a kind", [](auto& l) { (*l.openingDefaults)["excel"] = {}; }, SavedSetsError::corrupt},
        {"default for a custom group that is no UUID", [](auto& l) { (*l.openingDefaults)["custom:xyz"] = {}; },
         SavedSetsError::corrupt},
        {"default with a capital prefix", [](auto& l) { (*l.openingDefaults)["Custom:" + folderID(1).uuidString()] = {}; },
         SavedSetsError::corrupt},
        {"default with an invalid application",
         [](auto& l) { (*l.openingDefaults)["pdf"] = SavedOpeningRule{OpeningApplication{"", "A", {}}}; },
         SavedSetsError::corrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own copy, so damage from one cannot reach the next.
        SavedSetsLibrary library = sampleLibrary();
        c.change(library);
        const auto result = library.validate();
        // Comparing with std::unexpected checks the exact error, not just that validation failed.
        // This matters for the row with both schema 4 and id 5, where the version has to win.
        if (c.error)
            EXPECT_EQ(result, std::unexpected(*c.error));
        else
            EXPECT_TRUE(result.has_value());
    }
}

TEST(SavedSetsLibraryTest, NamesAreNotTrimmedInPlaceAndAbsentDiffersFromEmpty) {
    SavedSetsLibrary library = sampleLibrary();
    ASSERT_TRUE(library.validate().has_value());
    // Spaces around a name are kept as entered, though a name made up of nothing but whitespace is
    // refused.
    EXPECT_EQ(library.folders[0].name, " Отчёты ");
    SavedSetsLibrary withEmptyPins = SavedSetsLibrary();
    withEmptyPins.pins = SavedPins{};
    // Equality must see absent and empty as different, or the file tests could not notice one
    // turning into the other.
    EXPECT_NE(withEmptyPins, SavedSetsLibrary());
    SavedSetsLibrary withEmptyDefaults = SavedSetsLibrary();
    withEmptyDefaults.openingDefaults = SavedOpeningRules{};
    EXPECT_NE(withEmptyDefaults, SavedSetsLibrary());
}

TEST(SavedSetsLibraryTest, QueriesFollowTheFoldersAndPinsOrderAndSkipWhatIsNotStored) {
    SavedSetsLibrary library = sampleLibrary();
    // File 9 is not stored, and 2 comes before 1 although the library stores them the other way
    // round. One list thus tests both skipping and order.
    library.folders[0].fileIDs = {fileID(2), fileID(9), fileID(1)};  // as a library that skipped validation might
    // No folder id and an unknown folder id both give a null pointer, so callers have to check
    // before using the result.
    EXPECT_EQ(library.folder(std::nullopt), nullptr);
    ASSERT_NE(library.folder(folderID(2)), nullptr);
    EXPECT_EQ(library.folder(folderID(2))->name, "Проекты");
    EXPECT_EQ(library.folder(folderID(9)), nullptr);
    ASSERT_NE(library.file(fileID(3)), nullptr);
    EXPECT_EQ(library.file(fileID(3))->name, "file3.docx");
    EXPECT_EQ(library.file(fileID(9)), nullptr);
    // The missing file 9 drops out and the folder's own order, 2 then 1, stays.
    EXPECT_EQ(idsOf(library.filesIn(folderID(1))), (std::vector{fileID(2), fileID(1)}));
    EXPECT_TRUE(library.filesIn(folderID(9)).empty());
    EXPECT_EQ(idsOf(library.pinnedFiles()), std::vector{fileID(3)});
    // Absent pins have to read as an empty list, not be dereferenced.
    library.pins.reset();
    EXPECT_TRUE(library.pinnedFiles().empty());
}

TEST(SavedSetsLibraryTest, RuleKeysReadAsUnsignedDecimalNumbers) {
    // One leading plus is accepted, so "42" and "+42" name the same id; a second plus, a minus, a
    // space or trailing letters refuse the whole key. 2^64 - 1 is the last number that fits, and
    // 2^64 gives no value instead of wrapping to 0. Reading does not check the top bit, so 42 is
    // returned here although validate would refuse it as a file id.
    const struct { const char* key; std::optional<std::uint64_t> id; } cases[] = {
        {"42", 42}, {"+42", 42}, {"18446744073709551615", ~std::uint64_t{0}}, {"18446744073709551616", std::nullopt},
        {"", std::nullopt}, {"+", std::nullopt}, {"-1", std::nullopt}, {" 1", std::nullopt}, {"1a", std::nullopt},
        {"++1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(fileIDFromKey(c.key), c.id);
    }
    // The written form is plain decimal without a plus; fileID(0) is 2^63, the lowest valid id.
    EXPECT_EQ(fileIDKey(fileID(0)), "9223372036854775808");
}

}  // namespace
}  // namespace zorlan
