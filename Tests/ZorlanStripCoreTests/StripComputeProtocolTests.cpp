#include "ZorlanStripCore/StripComputeProtocol.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <variant>

#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;
using E = StripComputeError;

constexpr double infinity = std::numeric_limits<double>::infinity();

// A strip lease granted at 10 until 100, and a request for a stack column, a tab column and an unresolvable one.
struct StripComputeProtocolTest : ::testing::Test {
    ModeAuthority authority{Uuid::random()};
    ModeLease lease = *authority.grant(WorkspaceMode::strip, 10, 100);
    StripComputeRequest request = makeRequest();

    StripComputeRequest makeRequest() {
        StripState state = stateOf({column(1, {1, 2}), column(2, {3, 4}, WidthPreference::fraction(0.5),
                                                              ColumnPresentation::tabs),
                                    column(3, {5})});
        state.columns[1].selected = token(4);
        state.metrics[token(5)] = sizable(100, 900);  // taller than the viewport: left unresolved
        return StripComputeRequest(Uuid::random(), 7, lease, state, StripRect{0, 25, 1000, 800}, 10, 0,
                                   CentreMode::never, false);
    }

    StripComputeReply reply() const {
        auto computed = request.compute();
        EXPECT_TRUE(computed.has_value());
        return *computed;
    }
};

PlannedWindow& plannedWindow(StripComputeReply& reply, std::uint32_t n) {
    for (auto& window : reply.plan.windows)
        if (window.id == token(n)) return window;
    throw std::logic_error("window not planned");
}

TEST_F(StripComputeProtocolTest, ComputesAReplyThatPassesItsOwnChecks) {
    const auto computed = reply();
    EXPECT_EQ(computed.version, 1);
    EXPECT_EQ(computed.requestID, request.requestID);
    EXPECT_EQ(computed.sequence, 7u);
    EXPECT_EQ(computed.lease, lease);
    EXPECT_EQ(computed.plan.unresolvedColumns, std::vector{columnID(3)});
    EXPECT_EQ(computed.plan.windows.size(), 4u);
    EXPECT_TRUE(computed.validate(request, authority, 50).has_value());
}

TEST_F(StripComputeProtocolTest, RequestValidation) {
    const struct {
        const char* name;
        std::function<void(StripComputeRequest&)> change;
        StripComputeFailure expected;
    } cases[] = {
        {"version 2 before anything else", [](auto& r) { r.version = 2; r.sequence = 0; }, E::unsupportedVersion},
        {"sequence 0", [](auto& r) { r.sequence = 0; }, E::invalidRequest},
        {"panel lease", [](auto& r) { r.lease.mode = WorkspaceMode::panel; }, E::invalidRequest},
        {"invalid viewport", [](auto& r) { r.viewport.width = 0; }, E::invalidRequest},
        {"negative gap", [](auto& r) { r.gap = -1; }, E::invalidRequest},
        {"non-finite offset", [](auto& r) { r.offset = infinity; }, E::invalidRequest},
        {"issue time below 0", [](auto& r) { r.lease.issuedAtUptime = -1; }, E::invalidRequest},
        {"deadline not after issue", [](auto& r) { r.lease.deadlineUptime = r.lease.issuedAtUptime; },
         E::invalidRequest},
        {"NaN deadline", [](auto& r) { r.lease.deadlineUptime = std::nan(""); }, E::invalidRequest},
        {"broken state", [](auto& r) { r.state.metrics.erase(token(1)); }, StripError::invalidState},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripComputeRequest changed = request;
        c.change(changed);
        EXPECT_EQ(changed.validateInput(), std::unexpected(c.expected));
        EXPECT_FALSE(changed.compute().has_value());
    }
    StripComputeRequest negativeZeroGap = request;
    negativeZeroGap.gap = -0.0;
    EXPECT_TRUE(negativeZeroGap.validateInput().has_value());
}

TEST_F(StripComputeProtocolTest, ReplyMustAnswerThisRequestUnderACurrentLease) {
    const auto good = reply();
    const struct {
        const char* name;
        std::function<void(StripComputeReply&)> change;
        StripComputeFailure expected;
    } cases[] = {
        {"version", [](auto& r) { r.version = 0; }, E::unsupportedVersion},
        {"another request", [](auto& r) { r.requestID = Uuid::random(); }, E::mismatchedReply},
        {"another sequence", [](auto& r) { r.sequence = 8; }, E::mismatchedReply},
        {"lease differing in its nonce", [](auto& r) { r.lease.nonce = Uuid::random(); }, E::mismatchedReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripComputeReply changed = good;
        c.change(changed);
        EXPECT_EQ(changed.validate(request, authority, 50), std::unexpected(c.expected));
    }
    StripComputeRequest badRequest = request;
    badRequest.sequence = 0;
    EXPECT_EQ(good.validate(badRequest, authority, 50), std::unexpected(StripComputeFailure(E::invalidRequest)));

    EXPECT_EQ(good.validate(request, authority, 100), std::unexpected(StripComputeFailure(ModeAuthorityError::expired)));
    EXPECT_EQ(good.validate(request, authority, -1),
              std::unexpected(StripComputeFailure(ModeAuthorityError::invalidTime)));
    authority.revoke(WorkspaceMode::strip);
    EXPECT_EQ(good.validate(request, authority, 50),
              std::unexpected(StripComputeFailure(ModeAuthorityError::staleLease)));
}

TEST_F(StripComputeProtocolTest, PlanChecks) {
    const struct {
        const char* name;
        std::function<void(StripComputeReply&)> change;
        bool valid;
    } cases[] = {
        {"negative total width", [](auto& r) { r.plan.totalWidth = -1; }, false},
        {"non-finite offset", [](auto& r) { r.plan.offset = std::nan(""); }, false},
        {"unresolved column twice", [](auto& r) { r.plan.unresolvedColumns.push_back(columnID(3)); }, false},
        {"unresolved id of no column", [](auto& r) { r.plan.unresolvedColumns.push_back(columnID(9)); }, false},
        {"window omitted", [](auto& r) { r.plan.windows.pop_back(); }, false},
        {"window twice", [](auto& r) { r.plan.windows.push_back(r.plan.windows.front()); }, false},
        {"window of an unresolved column",
         [](auto& r) { r.plan.windows.push_back({token(5), {0, 25, 300, 800}, false}); }, false},
        {"window of another column replacing one",
         [](auto& r) { r.plan.windows.back().id = token(5); }, false},
        {"5e-7 narrower than the minimum",
         [](auto& r) { plannedWindow(r, 1).logicalFrame.width = 100 - 0.0000005; }, true},
        {"0.001 narrower than the minimum",
         [](auto& r) { plannedWindow(r, 1).logicalFrame.width = 100 - 0.001; }, false},
        {"far to the left", [](auto& r) { plannedWindow(r, 1).logicalFrame.x = -50000; }, true},
        {"far to the right", [](auto& r) { plannedWindow(r, 1).logicalFrame.x = 50000; }, true},
        {"1 point below the bottom", [](auto& r) { plannedWindow(r, 2).logicalFrame.y += 1; }, false},
        {"above the top", [](auto& r) { plannedWindow(r, 1).logicalFrame.y = 24; }, false},
        {"invalid frame", [](auto& r) { plannedWindow(r, 1).logicalFrame.height = 0; }, false},
        {"stack window as a tab front", [](auto& r) { plannedWindow(r, 1).isTabFront = true; }, false},
        {"tab front not the selected window",
         [](auto& r) {
             plannedWindow(r, 3).isTabFront = true;
             plannedWindow(r, 4).isTabFront = false;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripComputeReply changed = reply();
        c.change(changed);
        const auto result = changed.validate(request, authority, 50);
        if (c.valid)
            EXPECT_TRUE(result.has_value());
        else
            EXPECT_EQ(result, std::unexpected(StripComputeFailure(E::invalidPlan)));
    }
}

TEST_F(StripComputeProtocolTest, MaximumSizeWindowsAreChecked) {
    request.state.metrics[token(1)] = sizable(100, 50, 200, 300);
    const auto computed = reply();
    StripComputeReply tooWide = computed;
    plannedWindow(tooWide, 1).logicalFrame.width = 200.01;
    EXPECT_EQ(tooWide.validate(request, authority, 50), std::unexpected(StripComputeFailure(E::invalidPlan)));
}

TEST_F(StripComputeProtocolTest, CodecRoundTripsAndKeepsTheKeyOrder) {
    const auto requestBytes = StripComputeCodec::encode(request);
    ASSERT_TRUE(requestBytes.has_value());
    EXPECT_TRUE(requestBytes->starts_with(R"({"version":1,"requestID":")"));
    std::vector<std::string> keys;
    const Json parsed = Json::parse(*requestBytes);
    for (const auto& [key, value] : parsed.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "requestID", "sequence", "lease", "state", "viewport", "gap",
                                              "offset", "centre", "followFocus"}));
    EXPECT_EQ(StripComputeCodec::decodeRequest(*requestBytes), request);

    const auto computed = reply();
    const auto replyBytes = StripComputeCodec::encode(computed);
    ASSERT_TRUE(replyBytes.has_value());
    EXPECT_EQ(StripComputeCodec::decodeReply(*replyBytes), computed);

    // The decoder judges no values: a version 2 reply is read and refused by validation.
    Json newer = Json::parse(*replyBytes);
    newer["version"] = 2;
    const auto decoded = StripComputeCodec::decodeReply(newer.dump());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->validate(request, authority, 50), std::unexpected(StripComputeFailure(E::unsupportedVersion)));
}

TEST_F(StripComputeProtocolTest, CodecErrors) {
    const Json valid = Json::parse(*StripComputeCodec::encode(request));
    const auto decodeError = [](const std::string& bytes) {
        const auto decoded = StripComputeCodec::decodeRequest(bytes);
        return !decoded.has_value() && std::holds_alternative<DecodeError>(decoded.error());
    };
    Json missing = valid;
    missing.erase("followFocus");
    EXPECT_TRUE(decodeError(missing.dump()));
    Json mistyped = valid;
    mistyped["sequence"] = "7";
    EXPECT_TRUE(decodeError(mistyped.dump()));
    Json negativeSequence = valid;
    negativeSequence["sequence"] = -1;
    EXPECT_TRUE(decodeError(negativeSequence.dump()));
    Json unknownCentre = valid;
    unknownCentre["centre"] = "sometimes";
    EXPECT_TRUE(decodeError(unknownCentre.dump()));
    EXPECT_TRUE(decodeError("not json"));
    EXPECT_TRUE(decodeError("[]"));

    Json newerState = valid;
    newerState["state"]["schemaVersion"] = 2;
    EXPECT_EQ(StripComputeCodec::decodeRequest(newerState.dump()),
              std::unexpected(StripComputeCodecError(StripError::unsupportedVersion)));

    StripComputeRequest notFinite = request;
    notFinite.offset = std::nan("");
    const auto encoded = StripComputeCodec::encode(notFinite);
    ASSERT_FALSE(encoded.has_value());
    EXPECT_TRUE(std::holds_alternative<DecodeError>(encoded.error()));
}

TEST_F(StripComputeProtocolTest, MessageSizeLimit) {
    constexpr std::size_t limit = StripComputeCodec::maximumMessageBytes;
    ASSERT_EQ(limit, 1'048'576u);
    const auto oversized = std::unexpected(StripComputeCodecError(E::oversizedMessage));

    EXPECT_EQ(StripComputeCodec::decodeRequest(std::string(limit + 1, 'x')), oversized);
    EXPECT_EQ(StripComputeCodec::decodeReply(std::string(limit + 1, 'x')), oversized);

    // A valid message padded with white space to exactly the limit is read.
    std::string exact = *StripComputeCodec::encode(request);
    exact.resize(limit, ' ');
    EXPECT_EQ(StripComputeCodec::decodeRequest(exact), request);
    exact.push_back(' ');
    EXPECT_EQ(StripComputeCodec::decodeRequest(exact), oversized);

    // A plan big enough to pass the limit is refused when encoding.
    StripComputeReply big = reply();
    const PlannedWindow sample = big.plan.windows.front();
    big.plan.windows.insert(big.plan.windows.end(), limit / toJson(sample).dump().size() + 1, sample);
    EXPECT_EQ(StripComputeCodec::encode(big), oversized);
}

}  // namespace
}  // namespace zorlan
