/*
 * Exercises a JSON store of per-application window rules against files in a temporary directory. A
 * store loads its file when it is constructed; after that a commit compares the disk with the
 * bytes it last knew, backs up the old file and writes the new policy. The tests follow both sides
 * of that exchange, what the store reports and what lies on disk, and tell apart the refusals that
 * stop the store from those that leave it usable.
 */
#include "Zorlan/Modes/StripRulePreferences.hpp"

#include <gtest/gtest.h>

#include "StripPreferenceTestSupport.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"

namespace zorlan {
namespace {

using namespace zorlan::testing;
using Code = StripPreferenceFileError::Code;

// The rules passed in must be ones make accepts, because value() is taken straight from its
// result. The two constants below call this before main runs, where a refusal would end the whole
// test program instead of failing one test.
StripWindowPolicy policyOf(std::vector<StripApplicationRule> rules) {
    return StripWindowPolicy::make(rules).value();
}

const StripWindowPolicy floatingPreview = policyOf({{"com.apple.Preview", StripAppDisposition::floating}});
const StripWindowPolicy excludedFinder = policyOf({{"com.apple.finder", StripAppDisposition::excluded}});

class StripRulePreferencesTest : public ::testing::Test {
public:
    TemporaryDirectory dir;
    // Declared after dir because its initializer reads dir.path(). The fixture names the Modes
    // directory but does not create it, so a first commit has to work without it.
    std::filesystem::path url = dir.path() / "Modes" / "StripRules.json";
};

TEST_F(StripRulePreferencesTest, WithoutAFileTheFirstCommitWritesNoBackupAndTheSecondBacksUpTheFirst) {
    StripRulePreferences store(url);
    EXPECT_TRUE(store.isUsable());
    EXPECT_TRUE(store.writable());
    EXPECT_EQ(store.policy(), StripWindowPolicy());
    EXPECT_FALSE(store.loadedData().has_value());

    ASSERT_TRUE(store.commit(floatingPreview).has_value());
    EXPECT_FALSE(std::filesystem::exists(backupPath(url)));
    EXPECT_EQ(permissionsOf(url), 0600u);
    EXPECT_EQ(store.loadedData(), bytesOf(url));
    // Copied out before the second commit replaces the file, since these exact bytes are then
    // expected in the backup.
    const std::string first = *bytesOf(url);
    ASSERT_TRUE(store.commit(excludedFinder).has_value()) << "its own earlier write is no outside change";
    EXPECT_EQ(bytesOf(backupPath(url)), first);
    EXPECT_EQ(store.policy(), excludedFinder);
    // A fresh store on the same path has to read the policy from disk, which shows that the commit
    // reached the file and not just memory.
    EXPECT_EQ(StripRulePreferences(url).policy(), excludedFinder);
}

TEST_F(StripRulePreferencesTest, OnlyTheExactFormatIsAcceptedAndAnythingElseIsLeftAsItIs) {
    // One rule more than the 256 that policyOf accepts in the size test below. The identifiers run
    // from app.0 to app.256 without a duplicate, so the count is the one reason to refuse them.
    // The comma goes before each entry but the first.
    std::string rules257 = R"({"schemaVersion":1,"rules":[)";
    for (int n = 0; n < 257; ++n)
        rules257 += (n ? "," : "") + std::string(R"({"bundleIdentifier":"app.)") + std::to_string(n) +
                    R"(","disposition":"floating"})";
    rules257 += "]}";
    // An empty policy and no policy mean different things here: the first is a valid file without
    // rules, the second a refused file. The store reports the same default policy for both, so
    // isUsable is what separates them.
    const struct {
        const char* name;
        std::string bytes;
        std::optional<StripWindowPolicy> policy;  // none: unusable
    } cases[] = {
        {"no rules", R"({"schemaVersion":1,"rules":[]})", StripWindowPolicy()},
        {"one rule",
         R"({"schemaVersion":1,"rules":[{"bundleIdentifier":"com.apple.Preview","disposition":"floating"}]})",
         floatingPreview},
        {"an extra top-level key", R"({"schemaVersion":1,"rules":[],"x":0})", std::nullopt},
        {"an extra key in a rule",
         R"({"schemaVersion":1,"rules":[{"bundleIdentifier":"a","disposition":"floating","x":0}]})", std::nullopt},
        {"a rule without disposition", R"({"schemaVersion":1,"rules":[{"bundleIdentifier":"a"}]})", std::nullopt},
        {"no schema", R"({"rules":[]})", std::nullopt},
        {"schema 2", R"({"schemaVersion":2,"rules":[]})", std::nullopt},
        {"an unknown disposition", R"({"schemaVersion":1,"rules":[{"bundleIdentifier":"a","disposition":"hidden"}]})",
         std::nullopt},
        {"identifiers differing in case",
         R"({"schemaVersion":1,"rules":[{"bundleIdentifier":"com.A","disposition":"floating"},)"
         R"({"bundleIdentifier":"com.a","disposition":"excluded"}]})",
         std::nullopt},
        {"an invalid identifier", R"({"schemaVersion":1,"rules":[{"bundleIdentifier":".a","disposition":"floating"}]})",
         std::nullopt},
        {"257 rules", rules257, std::nullopt},
        {"65,537 bytes", paddedTo(R"({"schemaVersion":1,"rules":[]})", 65'537), std::nullopt},
        {"rules as an object", R"({"schemaVersion":1,"rules":{}})", std::nullopt},
        {"not JSON", "rules", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(url, c.bytes);
        // Cleared so that the backup check at the end of a pass speaks for that case alone;
        // removing a file that does not exist is no error.
        std::filesystem::remove(backupPath(url));
        StripRulePreferences store(url);
        EXPECT_EQ(store.isUsable(), c.policy.has_value());
        EXPECT_EQ(store.writable(), store.isUsable());
        EXPECT_EQ(store.policy(), c.policy.value_or(StripWindowPolicy()));
        // Accepted files are done at this point. What follows checks that a refused file also
        // blocks commits and keeps its bytes.
        if (c.policy) continue;
        EXPECT_FALSE(store.loadedData().has_value());
        const auto committed = store.commit(excludedFinder);
        ASSERT_FALSE(committed.has_value());
        EXPECT_EQ(committed.error().code, Code::fileWriteNoPermission);
        EXPECT_EQ(bytesOf(url), c.bytes);
        EXPECT_FALSE(std::filesystem::exists(backupPath(url)));
    }
}

TEST_F(StripRulePreferencesTest, AnOutsideEditOrRemovalAfterLoadingStopsTheStoreWithoutWriting) {
    const std::string original = StripRulePreferences::encode(floatingPreview);
    // The hand edit is still well-formed JSON, so the commit is stopped because the bytes differ
    // from the loaded ones and not because they cannot be parsed. The padded file is larger than
    // the 65,537 bytes that are already refused on loading.
    const struct {
        const char* name;
        std::optional<std::string> change;  // none: the file is removed
    } cases[] = {
        {"edited by hand", R"({"schemaVersion":1,"rules":[]} )"},
        {"grown past the limit", paddedTo(original, 70'000)},
        {"removed", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(url, original);
        std::filesystem::remove(backupPath(url));
        StripRulePreferences store(url);
        ASSERT_TRUE(store.isUsable());
        if (c.change)
            writeBytes(url, *c.change);
        else
            std::filesystem::remove(url);
        const auto committed = store.commit(excludedFinder);
        ASSERT_FALSE(committed.has_value());
        EXPECT_EQ(committed.error().code, Code::fileWriteFileExists);
        EXPECT_FALSE(store.isUsable());
        EXPECT_FALSE(store.writable());
        // The stopped store keeps answering with the policy it loaded, not with the outside edit
        // and not with the refused commit.
        EXPECT_EQ(store.policy(), floatingPreview);
        // For the removed file both sides are empty, so the same comparison also proves that the
        // commit did not create it again.
        EXPECT_EQ(bytesOf(url), c.change);
        EXPECT_FALSE(std::filesystem::exists(backupPath(url)));
        EXPECT_EQ(store.commit(excludedFinder).error().code, Code::fileWriteNoPermission) << "until relaunch";
    }
}

TEST_F(StripRulePreferencesTest, APolicyTooLargeToStoreIsRefusedAndTheStoreStaysUsable) {
    std::vector<StripApplicationRule> rules;
    // Each identifier has 246 to 248 characters, 63,378 in all, and the JSON around 256 of them
    // takes the encoded file past 65,536 bytes. The rule count itself is still allowed, so
    // policyOf succeeds and the refusal comes from commit.
    for (int n = 0; n < 256; ++n)
        rules.push_back({"app." + std::to_string(n) + "." + std::string(240, 'x'), StripAppDisposition::floating});
    StripRulePreferences store(url);
    const auto committed = store.commit(policyOf(rules));
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().code, Code::fileWriteOutOfSpace);
    EXPECT_TRUE(store.isUsable());
    EXPECT_FALSE(std::filesystem::exists(url));
    EXPECT_TRUE(store.commit(floatingPreview).has_value());
}

TEST_F(StripRulePreferencesTest, AFailedWriteLeavesTheFileAndWhatTheStoreKnows) {
    StripRulePreferences store(url);
    ASSERT_TRUE(store.commit(floatingPreview).has_value());
    const auto before = bytesOf(url);
    {
        // The earlier commit is needed first, because without an existing file there is nothing to
        // back up. The fault ends with this block, so the same commit can succeed at the end of
        // the test.
        ScopedFileFaultInjection backupFails(1);
        const auto committed = store.commit(excludedFinder);
        ASSERT_FALSE(committed.has_value());
        EXPECT_EQ(committed.error().code, Code::fileSystem);
    }
    EXPECT_EQ(bytesOf(url), before);
    EXPECT_EQ(store.loadedData(), before);
    EXPECT_EQ(store.policy(), floatingPreview);
    EXPECT_TRUE(store.isUsable());
    EXPECT_TRUE(store.commit(excludedFinder).has_value());
}

TEST_F(StripRulePreferencesTest, WhatIsReadWritesBackToTheSamePolicy) {
    const auto policy = policyOf(
        {{"com.apple.Preview", StripAppDisposition::floating}, {"com.apple.finder", StripAppDisposition::excluded}});
    // Policies are compared, not bytes, so the layout that encode chooses may change as long as
    // decode still reads it.
    EXPECT_EQ(StripRulePreferences::decode(StripRulePreferences::encode(policy)), policy);
}

}  // namespace
}  // namespace zorlan
