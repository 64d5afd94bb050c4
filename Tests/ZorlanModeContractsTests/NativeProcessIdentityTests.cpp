/*
 * Checks how a process's start time is read from a binary record that a replaceable query function
 * fills in. The reader passes a zeroed buffer, checks the returned byte count and the process id
 * in the record, and joins seconds and microseconds into one double. The query is given as an
 * argument or installed for a scope; without either there is no start time.
 */
#include "ZorlanModeContracts/NativeProcessIdentity.hpp"

#include <bit>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

namespace zorlan {
namespace {

namespace identity = NativeProcessIdentity;

// A kernel that knows one process and answers with a record whose fields a test sets.
struct FakeKernel {
    std::int32_t knownProcess = 501;
    // Kept apart from knownProcess so that the kernel can answer for one process with a record
    // that names another.
    std::uint32_t recordProcessID = 501;
    std::int64_t startSeconds = 1'700'000'000;
    std::uint64_t startMicros = 250'000;
    int bytesWritten = 136;
    int calls = 0;
    bool bufferWasZeroed = true;

    identity::ProcessInfoQuery query() {
        // The lambda holds a pointer to this object, so the FakeKernel must outlive the query.
        // Fields changed after query() still take effect, as they are read at call time.
        return [this](std::int32_t processID, int flavor, std::uint64_t argument, std::span<std::byte> buffer) {
            ++calls;
            // Any other request gets 0 bytes and an untouched buffer, so a wrong flavor, argument
            // or buffer size shows up as a missing start time.
            if (processID != knownProcess || flavor != 3 || argument != 0 || buffer.size() != 136) return 0;
            // The result is carried along, so a single non-zero byte in any answered call leaves
            // the flag false.
            for (const auto byte : buffer) bufferWasZeroed = bufferWasZeroed && byte == std::byte{0};
            // The fields are copied to fixed byte offsets: the id at 12, the seconds at 120 and
            // the microseconds at 128, whose eight bytes end exactly at 136.
            std::memcpy(buffer.data() + 12, &recordProcessID, sizeof recordProcessID);
            std::memcpy(buffer.data() + 120, &startSeconds, sizeof startSeconds);
            std::memcpy(buffer.data() + 128, &startMicros, sizeof startMicros);
            return bytesWritten;
        };
    }
};

TEST(NativeProcessIdentityTest, ReadsTheStartTimeFromTheBsdRecord) {
    FakeKernel kernel;
    const auto query = kernel.query();
    const auto first = identity::startedAt(501, query);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, 1'700'000'000.0 + 250'000.0 / 1'000'000.0);
    EXPECT_TRUE(kernel.bufferWasZeroed);

    // Window identities compare start times exactly, so two readings must agree to the bit.
    const auto second = identity::startedAt(501, query);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*first), std::bit_cast<std::uint64_t>(*second));
}

TEST(NativeProcessIdentityTest, GivesNoTimeWhenTheRecordCannotBeTrusted) {
    // The kernel knows process 501; each case asks for a process and shapes the record it answers with.
    const struct {
        const char* name;
        std::int32_t asked;
        std::uint32_t recordProcessID;
        std::int64_t startSeconds;
        std::uint64_t startMicros;
        int bytesWritten;
        bool known;
    } cases[] = {
        {"ordinary", 501, 501, 1'700'000'000, 250'000, 136, true},
        {"process id 0", 0, 0, 1'700'000'000, 250'000, 136, false},
        {"negative process id", -5, 501, 1'700'000'000, 250'000, 136, false},
        {"process has exited", 502, 502, 1'700'000'000, 250'000, 136, false},
        {"short record", 501, 501, 1'700'000'000, 250'000, 135, false},
        {"long record", 501, 501, 1'700'000'000, 250'000, 137, false},
        {"failed call", 501, 501, 1'700'000'000, 250'000, -1, false},
        {"record of another process", 501, 777, 1'700'000'000, 250'000, 136, false},
        {"start seconds 0", 501, 501, 0, 250'000, 136, false},
        {"negative start seconds", 501, 501, -1, 250'000, 136, false},
        {"microseconds of a whole second", 501, 501, 1'700'000'000, 1'000'000, 136, false},
        {"largest microseconds", 501, 501, 1'700'000'000, 999'999, 136, true},
        {"start at second 1", 501, 501, 1, 0, 136, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKernel kernel;
        kernel.recordProcessID = c.recordProcessID;
        kernel.startSeconds = c.startSeconds;
        kernel.startMicros = c.startMicros;
        kernel.bytesWritten = c.bytesWritten;
        const auto time = identity::startedAt(c.asked, kernel.query());
        EXPECT_EQ(time.has_value(), c.known);
        if (time) {
            EXPECT_EQ(*time, static_cast<double>(c.startSeconds) + static_cast<double>(c.startMicros) / 1e6);
        }
        if (c.asked < 1) {
            EXPECT_EQ(kernel.calls, 0);  // not even asked
        }
    }
}

TEST(NativeProcessIdentityTest, UsesTheInstalledQueryAndNothingWithoutOne) {
    // With no query installed the result is empty, not an error.
    EXPECT_FALSE(identity::startedAt(501));
    FakeKernel kernel;
    {
        identity::ScopedProcessInfoQuery installed(kernel.query());
        EXPECT_EQ(identity::startedAt(501), 1'700'000'000.25);
        FakeKernel restarted;
        restarted.startSeconds = 1'700'000'900;
        {
            // Scopes nest: this one hides the outer query, and leaving it brings the outer one
            // back instead of clearing it. Each kernel is declared before the scope that uses it
            // and so outlives it.
            identity::ScopedProcessInfoQuery nested(restarted.query());
            EXPECT_EQ(identity::startedAt(501), 1'700'000'900.25);
        }
        EXPECT_EQ(identity::startedAt(501), 1'700'000'000.25);
    }
    EXPECT_FALSE(identity::startedAt(501));
}

}  // namespace
}  // namespace zorlan
