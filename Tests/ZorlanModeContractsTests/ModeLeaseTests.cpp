/*
 * Checks how a lease and its mode are turned into JSON and read back. Writing gives a fixed key
 * order and numbers exact enough for the copy to equal the original, which matters because leases
 * are compared by value. Reading checks that the six keys are there and have usable types, but
 * leaves the meaning of the times to whoever validates the lease.
 */
#include "ZorlanModeContracts/ModeLease.hpp"

#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace zorlan {
namespace {

constexpr double largestFinite = std::numeric_limits<double>::max();

const Uuid epoch = *Uuid::parse("11111111-2222-4333-8444-555555555555");
const Uuid nonce = *Uuid::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");

TEST(WorkspaceModeTest, RawValuesAreExactlyPanelAndStrip) {
    const struct {
        const char* text;
        std::optional<WorkspaceMode> mode;
    } cases[] = {
        {"panel", WorkspaceMode::panel}, {"strip", WorkspaceMode::strip}, {"Strip", std::nullopt},
        {"PANEL", std::nullopt},         {" strip", std::nullopt},        {"", std::nullopt},
    };
    // Matching is exact: letter case and a leading space count, and unknown text gives an empty
    // optional. The way back is checked only for the texts that name a mode.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(workspaceModeFromString(c.text), c.mode);
        if (c.mode) {
            EXPECT_EQ(toString(*c.mode), c.text);
            EXPECT_EQ(toJson(*c.mode), Json(c.text));
        }
    }
}

TEST(ModeLeaseTest, SerialisesSixKeysInFieldOrderAndReadsBackEqual) {
    // The largest 64-bit generation would not survive a detour through a double, which would round
    // 18446744073709551615 up to 18446744073709551616.
    const ModeLease lease{epoch,        std::numeric_limits<std::uint64_t>::max(), nonce, WorkspaceMode::strip, 1234.5,
                          largestFinite};
    const Json json = toJson(lease);
    // Comparing the whole text also fixes the order of the keys, which a comparison of Json values
    // need not do.
    EXPECT_EQ(encodeJson(json),
              R"({"runtimeEpoch":"11111111-2222-4333-8444-555555555555","generation":18446744073709551615,)"
              R"("nonce":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","mode":"strip","issuedAtUptime":1234.5,)"
              R"("deadlineUptime":1.7976931348623157e+308})");

    const auto text = encodeJson(json);
    const auto parsed = parseJson(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(modeLeaseFromJson(*parsed), lease);
}

TEST(ModeLeaseTest, ReadingNeedsAllSixKeysWithTheirTypes) {
    // Every case starts from this readable lease and changes one key, so a refusal can be traced
    // to that key.
    const Json valid = toJson(ModeLease{epoch, 7, nonce, WorkspaceMode::panel, 10, 20});
    const struct {
        const char* name;
        const char* key;
        Json value;  // null: remove the key
        bool reads;
    } cases[] = {
        {"unchanged", "mode", "panel", true},
        {"missing runtimeEpoch", "runtimeEpoch", nullptr, false},
        {"missing generation", "generation", nullptr, false},
        {"missing nonce", "nonce", nullptr, false},
        {"missing mode", "mode", nullptr, false},
        {"missing issuedAtUptime", "issuedAtUptime", nullptr, false},
        {"missing deadlineUptime", "deadlineUptime", nullptr, false},
        {"mode in another case", "mode", "Strip", false},
        {"unknown mode", "mode", "window", false},
        {"nonce not a UUID", "nonce", "nonce", false},
        {"epoch as number", "runtimeEpoch", 5, false},
        {"negative generation", "generation", -1, false},
        {"fractional generation", "generation", 1.5, false},
        {"generation as text", "generation", "7", false},
        {"time as text", "issuedAtUptime", "10", false},
        {"deadline as boolean", "deadlineUptime", true, false},
        // No other check: a lease past its deadline or issued after it still reads; validate judges it.
        {"deadline before grant time", "deadlineUptime", 5, true},
        {"negative grant time", "issuedAtUptime", -3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json json = valid;
        // Null marks a removal, so it cannot serve as a replacement value in this table.
        if (c.value.is_null()) {
            json.erase(c.key);
        } else {
            json[c.key] = c.value;
        }
        EXPECT_EQ(modeLeaseFromJson(json).has_value(), c.reads);
    }
}

TEST(ModeLeaseTest, ALeaseHoldingNaNEqualsNothing) {
    // NaN is not equal to itself, so one NaN time makes the lease unequal even to itself. Such a
    // lease could never be matched again by value.
    const ModeLease lease{epoch, 1, nonce, WorkspaceMode::strip, std::numeric_limits<double>::quiet_NaN(), 1};
    EXPECT_FALSE(lease == lease);
    const ModeLease ordinary{epoch, 1, nonce, WorkspaceMode::strip, 0, 1};
    EXPECT_EQ(ordinary, ordinary);
    EXPECT_NE(ordinary, (ModeLease{epoch, 1, nonce, WorkspaceMode::panel, 0, 1}));
}

}  // namespace
}  // namespace zorlan
