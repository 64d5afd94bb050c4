/*
 * Reads the program's property values and swaps them for a while. A key is looked up through
 * value, which gives a PropertyList or nothing when the key is absent, or through text, which
 * gives strings only. ScopedValue overrides one key until its scope ends, and the second test
 * nests two of them to see each layer come back.
 */
#include "Zorlan/Program/ProgramInfo.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace zorlan {
namespace {

TEST(ProgramInfoTest, DeclaresTheVersionAndLeavesTheCompanionLinkOff) {
    const std::string version = ProgramInfo::version();
    // regex_match has to cover the whole string, so "1.2.3" passes while "1.2" and "1.2.3-beta"
    // fail.
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+)"))) << version;
    EXPECT_EQ(ProgramInfo::text(ProgramInfo::shortVersionKey), version);
    EXPECT_EQ(ProgramInfo::text(ProgramInfo::bundleVersionKey), version);
    EXPECT_EQ(ProgramInfo::text(ProgramInfo::bundleIdentifierKey), "com.zorlan.app");
    EXPECT_EQ(ProgramInfo::text(ProgramInfo::copyrightKey), "© 2026 Zorlan");
    EXPECT_EQ(ProgramInfo::value("ZorlanWorkspaceRelayEnabled"), PropertyList{false});
    EXPECT_EQ(ProgramInfo::value("NoSuchKey"), std::nullopt);
    EXPECT_EQ(ProgramInfo::text(ProgramInfo::relayEnabledKey), std::nullopt);  // not a string
}

TEST(ProgramInfoTest, ATestSetsAValueForItsOwnTimeOnly) {
    {
        const ProgramInfo::ScopedValue on(std::string(ProgramInfo::relayEnabledKey), PropertyList{true});
        EXPECT_EQ(ProgramInfo::value("ZorlanWorkspaceRelayEnabled"), PropertyList{true});
        {
            // An override of nullopt hides the key. When it ends, the outer override's true must
            // return, not the built-in false.
            const ProgramInfo::ScopedValue removed(std::string(ProgramInfo::relayEnabledKey), std::nullopt);
            EXPECT_EQ(ProgramInfo::value("ZorlanWorkspaceRelayEnabled"), std::nullopt);
        }
        EXPECT_EQ(ProgramInfo::value("ZorlanWorkspaceRelayEnabled"), PropertyList{true});
        const ProgramInfo::ScopedValue added("ZorlanExtra", PropertyList{std::string("x")});
        EXPECT_EQ(ProgramInfo::text("ZorlanExtra"), "x");
    }
    EXPECT_EQ(ProgramInfo::value("ZorlanWorkspaceRelayEnabled"), PropertyList{false});
    EXPECT_EQ(ProgramInfo::value("ZorlanExtra"), std::nullopt);
}

}  // namespace
}  // namespace zorlan
