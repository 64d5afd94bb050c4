/*
 * Checks the JSON text that SavedSetsFile writes for a library and what it makes of text it reads.
 * Most tests start from sampleLibrary, turn it into a Json document with documentOf, alter that
 * document and send it back through decodeDocument. Decoding goes in stages: the schema version,
 * then the typed contents, then validation. The stage that fails decides whether the caller gets a
 * DecodeError or a SavedSetsError. The remaining tests guard exact 64-bit numbers, the difference
 * between absent and empty, and text that cannot be encoded.
 */
#include "ZorlanCore/SavedSetsFile.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "ZorlanCoreTests/SavedSetsFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;

// Goes through the real encoder and parses its text, so tests can look at or damage single keys.
// If encoding fails, the expectation records it and "{}" stands in, which keeps the parser from
// throwing on empty text.
Json documentOf(const SavedSetsLibrary& library) {
    auto text = SavedSetsFile::encode(library);
    EXPECT_TRUE(text.has_value());
    return Json::parse(text.value_or("{}"));
}

// Dumps to text first, so an altered document takes the same path as a file's contents, number
// parsing included.
std::expected<SavedSetsLibrary, SavedSetsFailure> decodeDocument(const Json& document) {
    return SavedSetsFile::decode(document.dump());
}

// Separates the stage that refused a document: decoderError for unreadable JSON or wrong types,
// corrupt for well-typed contents that break a library rule, newerSchema for an unsupported
// version.
enum class Outcome { reads, corrupt, newerSchema, decoderError };

Outcome outcomeOf(const std::expected<SavedSetsLibrary, SavedSetsFailure>& result) {
    if (result) return Outcome::reads;
    // savedSetsError yields a value when the failure holds a SavedSetsError. Any such error other
    // than newerSchema counts as corrupt here, so the table below cannot tell those apart.
    if (const auto error = savedSetsError(result.error()))
        return *error == SavedSetsError::newerSchema ? Outcome::newerSchema : Outcome::corrupt;
    // A failure that is not a SavedSetsError has to be a DecodeError; another alternative would
    // fail the test instead of passing as decoderError.
    EXPECT_TRUE(std::holds_alternative<DecodeError>(result.error()));
    return Outcome::decoderError;
}

TEST(SavedSetsFileTest, WritesSortedPrettyPrintedKeysAndLeavesAbsentOptionalsOut) {
    // Comparing the whole text fixes the two-space indent, the key order and the lack of a final
    // line break. The unset pins and openingDefaults do not appear at all.
    EXPECT_EQ(SavedSetsFile::encode(SavedSetsLibrary()),
              "{\n  \"files\": [],\n  \"folders\": [],\n  \"revision\": 0,\n  \"schemaVersion\": 3\n}");

    const Json document = documentOf(sampleLibrary());
    std::vector<std::string> keys;
    for (auto entry = document.begin(); entry != document.end(); ++entry) keys.push_back(entry.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"files", "folders", "openingDefaults", "pins", "revision",
                                              "schemaVersion"}));
    const Json& file = document["files"][0];
    // The values follow from savedFile(1): the id is 2^63 + 1, the inode is 1000 + 1, and the
    // bookmark bytes 0x62 0x01 become "YgE=" in Base64. The optional fields that savedFile leaves
    // unset are missing from the output.
    EXPECT_EQ(file.dump(), R"({"bookmark":"YgE=","id":9223372036854775809,"identity":{"device":16777220,)"
                           R"("inode":1001,"volume":"6F1C2C3E-0000-4000-8000-000000000001"},"kind":"word",)"
                           R"("lastPath":"/Users/me/Документы/file1.docx","name":"file1.docx"})");
    // The second folder has no rule map, so its key is left out. A rule that exists but inherits
    // is still written, as an empty object under its file's key.
    EXPECT_FALSE(document["folders"][1].contains("openingRules"));
    EXPECT_EQ(document["pins"]["openingRules"][std::to_string(fileID(3))], Json::object());
}

TEST(SavedSetsFileTest, ALibraryReadsBackEqualAndDatesCountFrom2001) {
    SavedSetsLibrary library = sampleLibrary();
    // The fraction .25 is exact in binary, so dates can be compared for equality after the shift
    // between epochs.
    library.files[0].identity.creationDate = 1'700'000'000.25;  // seconds since 1970
    library.files[0].identity.document = -42;
    library.files[1].volumePath = "/Volumes/Архив";
    library.files[1].observedMissing = true;
    library.files[1].isDirectory = true;
    library.files[2].applicationBundleID = "com.apple.Preview";
    library.files[2].kind = "applications";
    const Json document = documentOf(library);
    // In memory the date counts from 1970, in the file from 2001, which lies 978307200 seconds
    // later. The stored number here is 721692800.25.
    EXPECT_EQ(document["files"][0]["identity"]["creationDate"].get<double>(), 1'700'000'000.25 - 978'307'200);
    EXPECT_EQ(decodeDocument(document), library);
    EXPECT_EQ(decodeDocument(documentOf(SavedSetsLibrary())), SavedSetsLibrary());
}

TEST(SavedSetsFileTest, ReadsTheVersionAloneFirstThenTheWholeThenValidates) {
    // Key of the first folder's first file, whose rule the sample already holds.
    const std::string id = std::to_string(fileID(1));
    // File 3 is stored and pinned but belongs to neither folder, so a folder rule under its key
    // must be refused although the file exists.
    const std::string otherFolderFile = std::to_string(fileID(3));
    const std::string customKey = "custom:" + folderID(4).uuidString();
    using Change = std::function<void(Json&)>;
    // Each change should leave one reason for refusal. The "file id 5" row also updates the
    // folder's member list and drops its rules, and the 2^63 - 1 row removes the pins, so the id's
    // range is what fails and not a dangling reference. Rows pairing schema 4 with missing or
    // unreadable contents show that the version is judged before the rest is read. An unpadded
    // bookmark "YgE" fails in decoding, while an empty one decodes and fails validation.
    const struct {
        const char* name;
        Change change;
        Outcome outcome;
    } cases[] = {
        {"as written", [](Json&) {}, Outcome::reads},
        {"schema 4", [](Json& d) { d["schemaVersion"] = 4; }, Outcome::newerSchema},
        {"schema 0", [](Json& d) { d["schemaVersion"] = 0; }, Outcome::newerSchema},
        {"schema -1", [](Json& d) { d["schemaVersion"] = -1; }, Outcome::newerSchema},
        {"only a schema 4", [](Json& d) { d = Json{{"schemaVersion", 4}}; }, Outcome::newerSchema},
        {"only a schema 4, the rest unreadable", [](Json& d) { d["folders"] = "x"; d["schemaVersion"] = 4; },
         Outcome::newerSchema},
        {"schema \"3\" as a string", [](Json& d) { d["schemaVersion"] = "3"; }, Outcome::decoderError},
        {"schema 3.0", [](Json& d) { d["schemaVersion"] = 3.0; }, Outcome::decoderError},
        {"no schema", [](Json& d) { d.erase("schemaVersion"); }, Outcome::decoderError},
        {"not an object", [](Json& d) { d = Json::array(); }, Outcome::decoderError},
        {"schema 1 without optionals",
         [](Json& d) { d = Json{{"schemaVersion", 1}, {"revision", 0}, {"folders", Json::array()}, {"files", Json::array()}}; },
         Outcome::reads},
        {"no revision", [](Json& d) { d.erase("revision"); }, Outcome::decoderError},
        {"negative revision", [](Json& d) { d["revision"] = -1; }, Outcome::decoderError},
        {"revision past 2^64", [](Json& d) { d["revision"] = 18446744073709551616.0; }, Outcome::decoderError},
        {"file id 5", [](Json& d) { d["files"][0]["id"] = 5; d["folders"][0]["fileIDs"][0] = 5; d["folders"][0].erase("openingRules"); },
         Outcome::corrupt},
        {"file id 2^63 - 1", [](Json& d) { d["files"][2]["id"] = 9223372036854775807LL; d["pins"] = nullptr; },
         Outcome::corrupt},
        {"file id as a float", [](Json& d) { d["files"][2]["id"] = 9.3e18; d["pins"] = nullptr; }, Outcome::decoderError},
        {"fractional device", [](Json& d) { d["files"][0]["identity"]["device"] = 1.5; }, Outcome::decoderError},
        {"identity without inode", [](Json& d) { d["files"][0]["identity"].erase("inode"); }, Outcome::decoderError},
        {"empty bookmark", [](Json& d) { d["files"][0]["bookmark"] = ""; }, Outcome::corrupt},
        {"bookmark not Base64", [](Json& d) { d["files"][0]["bookmark"] = "YgE"; }, Outcome::decoderError},
        {"relative last path", [](Json& d) { d["files"][0]["lastPath"] = "me/a.docx"; }, Outcome::corrupt},
        {"name of spaces and a line break", [](Json& d) { d["folders"][1]["name"] = "  \n"; }, Outcome::corrupt},
        {"folder id not a UUID", [](Json& d) { d["folders"][1]["id"] = "folder"; }, Outcome::decoderError},
        {"rule keyed empty", [](Json& d) { d["folders"][0]["openingRules"][""] = Json::object(); }, Outcome::corrupt},
        {"rule keyed by letters", [](Json& d) { d["folders"][0]["openingRules"]["abc"] = Json::object(); },
         Outcome::corrupt},
        {"rule keyed by another folder's file",
         [&](Json& d) { d["folders"][0]["openingRules"][otherFolderFile] = Json::object(); }, Outcome::corrupt},
        {"rule keyed with a plus sign", [&](Json& d) { d["folders"][0]["openingRules"]["+" + id] = Json::object(); },
         Outcome::reads},
        {"application without a name",
         [&](Json& d) { d["folders"][0]["openingRules"][id] = Json{{"application", {{"bundleID", "com.a"}}}}; },
         Outcome::decoderError},
        {"default for tables", [](Json& d) { d["openingDefaults"]["tables"] = Json::object(); }, Outcome::reads},
        {"default for a custom group", [&](Json& d) { d["openingDefaults"][customKey] = Json::object(); },
         Outcome::reads},
        {"default for excel", [](Json& d) { d["openingDefaults"]["excel"] = Json::object(); }, Outcome::corrupt},
        {"default for custom:xyz", [](Json& d) { d["openingDefaults"]["custom:xyz"] = Json::object(); },
         Outcome::corrupt},
        {"default for Custom:<UUID>",
         [](Json& d) { d["openingDefaults"]["Custom:" + folderID(4).uuidString()] = Json::object(); },
         Outcome::corrupt},
        {"pins without their rules", [](Json& d) { d["pins"].erase("openingRules"); }, Outcome::decoderError},
        {"optional of the wrong type", [](Json& d) { d["files"][0]["isDirectory"] = "yes"; }, Outcome::decoderError},
        {"unknown keys at every level",
         [](Json& d) { d["extra"] = 1; d["files"][0]["extra"] = true; d["folders"][0]["extra"] = Json::array(); },
         Outcome::reads},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each row, since the change edits it in place.
        Json document = documentOf(sampleLibrary());
        c.change(document);
        EXPECT_EQ(outcomeOf(decodeDocument(document)), c.outcome);
    }
    EXPECT_EQ(outcomeOf(SavedSetsFile::decode("not json")), Outcome::decoderError);
}

// Ids use the top bit, so a path through signed integers or doubles would damage them: as a
// double, 2^64 - 1 rounds to 2^64.
TEST(SavedSetsFileTest, TheWholeUnsignedRangeReadsAndWritesExactly) {
    SavedSetsLibrary library;
    library.files = {savedFile(1), savedFile(2)};
    // 2^63 is the smallest id that validation accepts; the second file takes the largest value
    // that fits.
    library.files[0].id = std::uint64_t{1} << 63;
    library.files[1].id = ~std::uint64_t{0};
    library.files[1].identity.inode = ~std::uint64_t{0};
    library.revision = ~std::uint64_t{0};
    // The folder must list the ids just assigned, not fileID(1) and fileID(2), or validation would
    // report members that are not stored.
    library.folders = {SavedSet(folderID(1), "A", {library.files[0].id, library.files[1].id})};
    const auto text = SavedSetsFile::encode(library);
    ASSERT_TRUE(text.has_value());
    // Searching the text itself shows the digits as written, which a parsed number could hide if
    // writer and reader shared the same mistake.
    EXPECT_NE(text->find("\"id\": 9223372036854775808"), std::string::npos);
    EXPECT_NE(text->find("\"id\": 18446744073709551615"), std::string::npos);
    EXPECT_NE(text->find("\"revision\": 18446744073709551615"), std::string::npos);
    EXPECT_EQ(SavedSetsFile::decode(*text), library);
}

// An optional has three states to keep apart: null reads as absent and is then left out, while
// false and empty objects are present values and are written back.
TEST(SavedSetsFileTest, NullAndEmptyOptionalsReadAsTheyStandAndWriteBackSo) {
    Json document = documentOf(sampleLibrary());
    document["pins"] = nullptr;
    document["files"][0]["isDirectory"] = false;
    document["files"][0]["volumePath"] = nullptr;
    document["folders"][1]["openingRules"] = Json::object();
    document["openingDefaults"] = Json::object();
    auto library = decodeDocument(document);
    // The checks below dereference the result, so the test has to stop here on a failure.
    ASSERT_TRUE(library.has_value());
    EXPECT_FALSE(library->pins.has_value());
    EXPECT_EQ(library->files[0].isDirectory, false);
    EXPECT_FALSE(library->files[0].volumePath.has_value());
    EXPECT_EQ(library->folders[1].openingRules, SavedOpeningRules{});

    const Json written = documentOf(*library);
    EXPECT_FALSE(written.contains("pins"));
    EXPECT_EQ(written["files"][0]["isDirectory"], false);
    EXPECT_FALSE(written["files"][0].contains("volumePath"));
    EXPECT_EQ(written["folders"][1]["openingRules"], Json::object());
    EXPECT_EQ(written["openingDefaults"], Json::object());

    // Pins that exist but hold nothing are not the same as null pins and must survive the round
    // trip. Both keys are given because pins without openingRules do not decode.
    document["pins"] = Json{{"fileIDs", Json::array()}, {"openingRules", Json::object()}};
    library = decodeDocument(document);
    ASSERT_TRUE(library.has_value());
    EXPECT_EQ(library->pins, SavedPins{});
    EXPECT_EQ(documentOf(*library)["pins"], document["pins"]);
}

TEST(SavedSetsFileTest, TextThatIsNotUtf8CannotBeEncoded) {
    SavedSetsLibrary library;
    // The byte 0xFF never occurs in UTF-8. It ends the literal because a hex escape would also
    // take in any hex digits after it.
    library.folders = {SavedSet(folderID(1), "Отчёты\xFF", {})};
    const auto encoded = SavedSetsFile::encode(library);
    ASSERT_FALSE(encoded.has_value());
    // The failure comes back as a DecodeError value in the result, not as an exception.
    EXPECT_TRUE(std::holds_alternative<DecodeError>(encoded.error()));
}

}  // namespace
}  // namespace zorlan
