#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/ModeAuthority.hpp"
#include "ZorlanModeContracts/ModeLease.hpp"
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanStripCore/StripLayout.hpp"
#include "ZorlanStripCore/StripState.hpp"

namespace zorlan {

// The protocol's own checks; hashing is std::hash of the enumeration.
enum class StripComputeError {
    unsupportedVersion,
    invalidRequest,
    mismatchedReply,
    invalidPlan,
    oversizedMessage,
};

std::string_view toString(StripComputeError error);

// What computing or checking can fail with: the protocol's checks, the state and planner, or the lease check.
using StripComputeFailure = std::variant<StripComputeError, StripError, ModeAuthorityError>;

struct StripComputeReply;

// Everything the planner needs, with the correlation data a reply must echo.
struct StripComputeRequest {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    Uuid requestID;
    std::uint64_t sequence = 0;  // 0 is not allowed
    ModeLease lease;             // the strip's lease the plan is meant for
    StripState state;
    StripRect viewport;
    double gap = 0;
    double offset = 0;
    CentreMode centre = CentreMode::never;
    bool followFocus = false;

    StripComputeRequest() = default;
    StripComputeRequest(Uuid requestID, std::uint64_t sequence, ModeLease lease, StripState state, StripRect viewport,
                        double gap, double offset, CentreMode centre, bool followFocus)
        : requestID(requestID), sequence(sequence), lease(lease), state(std::move(state)), viewport(viewport),
          gap(gap), offset(offset), centre(centre), followFocus(followFocus) {}

    // Version first, then the request's own values, then the state's validation (its error unchanged).
    std::expected<void, StripComputeFailure> validateInput() const;
    // Validates, plans and echoes the correlation data.
    std::expected<StripComputeReply, StripComputeFailure> compute() const;

    friend bool operator==(const StripComputeRequest&, const StripComputeRequest&) = default;
};

struct StripComputeReply {
    std::int64_t version = StripComputeRequest::currentVersion;
    Uuid requestID;
    std::uint64_t sequence = 0;
    ModeLease lease;
    StripLayoutPlan plan;

    StripComputeReply() = default;
    StripComputeReply(Uuid requestID, std::uint64_t sequence, ModeLease lease, StripLayoutPlan plan)
        : requestID(requestID), sequence(sequence), lease(lease), plan(std::move(plan)) {}

    // Whether the plan may be applied: it answers this very request, the lease is still the strip's valid lease at
    // `now`, and the plan is one the planner could have made for the request's state (every resolved window once,
    // within its size limits, vertically inside the viewport, tab fronts as selected).
    std::expected<void, StripComputeFailure> validate(const StripComputeRequest& request,
                                                      const ModeAuthority& authority, double now) const;

    friend bool operator==(const StripComputeReply&, const StripComputeReply&) = default;
};

// Keys as the field names; the state, lease, rectangle and plan in their own JSON forms.
Json toJson(const StripComputeRequest& request);
Json toJson(const StripComputeReply& reply);

// Encoding fails with `oversizedMessage`, or with a DecodeError naming a number JSON cannot hold (not finite).
// Decoding fails with `oversizedMessage` before parsing, with a DecodeError for malformed JSON or a missing or
// mistyped key, or with the state's own error when the carried state is unreadable as a strip.
using StripComputeCodecError = std::variant<StripComputeError, DecodeError, StripError>;

// The JSON codec of the messages. Sizes are checked against the limit on both sides: a message of exactly the limit
// passes.
namespace StripComputeCodec {

inline constexpr std::size_t maximumMessageBytes = 1'048'576;

std::expected<std::string, StripComputeCodecError> encode(const StripComputeRequest& request);
std::expected<std::string, StripComputeCodecError> encode(const StripComputeReply& reply);
std::expected<StripComputeRequest, StripComputeCodecError> decodeRequest(std::string_view bytes);
std::expected<StripComputeReply, StripComputeCodecError> decodeReply(std::string_view bytes);

}  // namespace StripComputeCodec

}  // namespace zorlan
