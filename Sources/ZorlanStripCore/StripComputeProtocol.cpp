/*
 * Turns strip layout requests and replies into JSON messages and back, computes the reply, and
 * checks a reply against its request. A decoded request goes through compute, which validates it,
 * runs the layout and returns the plan beside the request's id, sequence and lease. The reply
 * travels back through the same codec, and validate then compares it with the original request and
 * the current mode authority. Decoding checks the form of a message, while version, lease and plan
 * rules wait for the validate steps. The functions share no mutable state and report failures
 * through std::expected.
 */
#include "ZorlanStripCore/StripComputeProtocol.hpp"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace zorlan {

namespace {

// Absolute slack for the frame comparisons in the reply check, so rounding does not reject a sound
// plan. With a minimum width of 300, a frame 299.9999995 wide passes and one 299.99 wide fails.
constexpr double tolerance = 0.000001;

std::unexpected<StripComputeFailure> failure(StripComputeError error) {
    return std::unexpected(StripComputeFailure(error));
}

// A JSON encoder refuses NaN and the infinities rather than writing them as null.
std::optional<std::string> firstNonFiniteNumber(const Json& value, const std::string& path) {
    if (value.is_number_float()) {
        if (!std::isfinite(value.get<double>())) return path.empty() ? std::string("the message") : path;
        return std::nullopt;
    }
    if (value.is_object()) {
        for (const auto& [key, member] : value.items())
            if (auto found = firstNonFiniteNumber(member, path.empty() ? key : path + "." + key)) return found;
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            if (auto found = firstNonFiniteNumber(value[i], path + "[" + std::to_string(i) + "]")) return found;
    }
    // Integers, strings, booleans and null end here too, as do containers in which nothing was
    // found.
    return std::nullopt;
}

// The number check has to come before encoding, and its failure is a DecodeError although nothing
// is being decoded. The size can only be judged on the finished text; a message of exactly the
// maximum size passes.
std::expected<std::string, StripComputeCodecError> encodeMessage(const Json& json) {
    if (const auto path = firstNonFiniteNumber(json, {}))
        return std::unexpected(DecodeError{"cannot encode the non-finite number at " + *path});
    std::string bytes = encodeJson(json);
    if (bytes.size() > StripComputeCodec::maximumMessageBytes)
        return std::unexpected(StripComputeError::oversizedMessage);
    return bytes;
}

std::expected<Json, StripComputeCodecError> parseMessage(std::string_view bytes) {
    // Checked ahead of the parser so that an oversized message gets its own error and costs no
    // parsing.
    if (bytes.size() > StripComputeCodec::maximumMessageBytes)
        return std::unexpected(StripComputeError::oversizedMessage);
    auto json = parseJson(bytes, JsonLimits{StripComputeCodec::maximumMessageBytes, JsonLimits{}.maxDepth});
    if (!json) return std::unexpected(json.error());
    // The field readers look members up by key, so an array or a bare value is refused before they
    // run.
    if (!json->is_object()) return std::unexpected(DecodeError{"expected a JSON object"});
    return std::move(*json);
}

// The fields both messages start with: what a reply echoes of its request.
struct Correlation {
    std::int64_t version = 0;
    Uuid requestID;
    std::uint64_t sequence = 0;
    ModeLease lease;
};

// Stops at the first bad field, in the order version, requestID, sequence, lease. The version is
// read but not compared, so a message of another version gets past this point and is refused by
// validateInput or validate.
Decoded<Correlation> correlationFromJson(const Json& json) {
    auto version = requireInt(json, "version");
    if (!version) return std::unexpected(version.error());
    auto requestID = requireUuid(json, "requestID");
    if (!requestID) return std::unexpected(requestID.error());
    auto sequence = requireUInt64(json, "sequence");
    if (!sequence) return std::unexpected(sequence.error());
    auto leaseMember = requireMember(json, "lease");
    if (!leaseMember) return std::unexpected(leaseMember.error());
    auto lease = modeLeaseFromJson(**leaseMember);
    if (!lease) return std::unexpected(lease.error());
    return Correlation{*version, *requestID, *sequence, *lease};
}

std::unexpected<StripComputeCodecError> codecFailure(DecodeError error) {
    return std::unexpected(StripComputeCodecError(std::move(error)));
}

// A message parsed, with the fields both kinds start with.
struct Correlated {
    Json json;
    Correlation correlation;
};

std::expected<Correlated, StripComputeCodecError> parseCorrelated(std::string_view bytes) {
    auto parsed = parseMessage(bytes);
    if (!parsed) return std::unexpected(parsed.error());
    auto correlation = correlationFromJson(*parsed);
    if (!correlation) return codecFailure(correlation.error());
    return Correlated{std::move(*parsed), *correlation};
}

bool isFiniteNonNegative(double value) {
    // The comparison alone would already reject NaN; isfinite is needed for positive infinity.
    return std::isfinite(value) && value >= 0;  // -0 passes
}

}  // namespace

std::string_view toString(StripComputeError error) {
    switch (error) {
    case StripComputeError::unsupportedVersion: return "unsupportedVersion";
    case StripComputeError::invalidRequest: return "invalidRequest";
    case StripComputeError::mismatchedReply: return "mismatchedReply";
    case StripComputeError::invalidPlan: return "invalidPlan";
    case StripComputeError::oversizedMessage: return "oversizedMessage";
    }
    // Reached only by a value outside the enumerators, which yields an empty view. Leaving out a
    // default case lets compilers warn when a new error has no name here.
    return {};
}

std::expected<void, StripComputeFailure> StripComputeRequest::validateInput() const {
    // The version comes first, so a request of another version is reported as such and not judged
    // by this version's rules.
    if (version != currentVersion) return failure(StripComputeError::unsupportedVersion);
    // The offset may be negative, unlike the gap. The deadline must be strictly later than the
    // issue time: issued at 100 with deadline 100 fails. No clock is read here; whether the lease
    // still holds is asked of the authority in the reply check.
    if (sequence == 0 || lease.mode != WorkspaceMode::strip || !viewport.isValid() || !isFiniteNonNegative(gap) ||
        !std::isfinite(offset) || !isFiniteNonNegative(lease.issuedAtUptime) ||
        !std::isfinite(lease.deadlineUptime) || !(lease.deadlineUptime > lease.issuedAtUptime))
        return failure(StripComputeError::invalidRequest);
    if (auto valid = state.validate(); !valid) return std::unexpected(StripComputeFailure(valid.error()));
    return {};
}

std::expected<StripComputeReply, StripComputeFailure> StripComputeRequest::compute() const {
    // Validating first means the layout only sees checked input; the layout can still fail with an
    // error of its own, which is passed on.
    if (auto valid = validateInput(); !valid) return std::unexpected(valid.error());
    auto plan = StripLayout::plan(state, viewport, gap, offset, centre, followFocus);
    if (!plan) return std::unexpected(StripComputeFailure(plan.error()));
    return StripComputeReply(requestID, sequence, lease, std::move(*plan));
}

std::expected<void, StripComputeFailure> StripComputeReply::validate(const StripComputeRequest& request,
                                                                     const ModeAuthority& authority,
                                                                     double now) const {
    if (version != StripComputeRequest::currentVersion) return failure(StripComputeError::unsupportedVersion);
    // The request is checked again because the lookups below rely on its state being valid.
    if (auto valid = request.validateInput(); !valid) return std::unexpected(valid.error());
    if (requestID != request.requestID || sequence != request.sequence || lease != request.lease)
        return failure(StripComputeError::mismatchedReply);
    // A reply that echoes its request correctly is still refused if the authority no longer
    // accepts the lease at this time.
    if (auto current = authority.validate(lease, WorkspaceMode::strip, now); !current)
        return std::unexpected(StripComputeFailure(current.error()));

    if (!isFiniteNonNegative(plan.totalWidth) || !std::isfinite(plan.offset))
        return failure(StripComputeError::invalidPlan);
    const std::unordered_set<Uuid> unresolved(plan.unresolvedColumns.begin(), plan.unresolvedColumns.end());
    // The set drops duplicates, so a smaller set means a repeated id: A, B, A gives two entries
    // against three.
    if (unresolved.size() != plan.unresolvedColumns.size()) return failure(StripComputeError::invalidPlan);
    std::unordered_set<Uuid> columnIDs;
    for (const auto& column : request.state.columns) columnIDs.insert(column.id);
    for (const auto& id : unresolved)
        if (!columnIDs.contains(id)) return failure(StripComputeError::invalidPlan);

    // Every window of a resolved column exactly once, and nothing else.
    std::unordered_map<WindowToken, const PlannedWindow*> planned;
    for (const auto& window : plan.windows)
        if (!planned.emplace(window.id, &window).second) return failure(StripComputeError::invalidPlan);
    std::size_t expectedCount = 0;
    for (const auto& column : request.state.columns) {
        if (unresolved.contains(column.id)) continue;
        for (const auto& window : column.windows) {
            if (!planned.contains(window)) return failure(StripComputeError::invalidPlan);
            ++expectedCount;
        }
    }
    // The planned ids are unique and each expected window was found among them, so equal counts
    // leave no room for extras. If the resolved columns hold 3 windows and the plan has 4, the
    // fourth is foreign or belongs to an unresolved column.
    if (expectedCount != plan.windows.size()) return failure(StripComputeError::invalidPlan);

    const StripRect& view = request.viewport;
    for (const auto& column : request.state.columns) {
        if (unresolved.contains(column.id)) continue;
        for (const auto& window : column.windows) {
            // This lookup cannot throw, since the previous loop found every window of the resolved
            // columns.
            const PlannedWindow& placed = *planned.at(window);
            const StripRect& frame = placed.logicalFrame;
            const WindowMetrics& metrics = request.state.metrics.at(window);  // the request's state is valid
            // Only the vertical extent is held inside the viewport; frame.x is not compared, so a
            // window beyond its left or right edge passes. With a view from 0 to 900, a frame at y
            // 10 may be 890 high but not 891. An absent maximum sets no limit.
            const bool fits =
                frame.isValid() && metrics.minimumWidth <= frame.width + tolerance &&
                metrics.minimumHeight <= frame.height + tolerance &&
                (!metrics.maximumWidth || frame.width <= *metrics.maximumWidth + tolerance) &&
                (!metrics.maximumHeight || frame.height <= *metrics.maximumHeight + tolerance) &&
                view.y <= frame.y + tolerance && frame.y + frame.height <= view.y + view.height + tolerance;
            // Outside the tabs presentation this is false for every window, so a plan that marks a
            // front tab there is refused.
            const bool front = column.presentation == ColumnPresentation::tabs && window == column.selected;
            if (!fits || placed.isTabFront != front) return failure(StripComputeError::invalidPlan);
        }
    }
    return {};
}

// The key names must match those decodeRequest reads. The version written is the request's own
// field, not the current constant.
Json toJson(const StripComputeRequest& request) {
    Json object = Json::object();
    object["version"] = request.version;
    object["requestID"] = uuidToJson(request.requestID);
    object["sequence"] = request.sequence;
    object["lease"] = toJson(request.lease);
    object["state"] = toJson(request.state);
    object["viewport"] = toJson(request.viewport);
    object["gap"] = request.gap;
    object["offset"] = request.offset;
    object["centre"] = std::string(toString(request.centre));
    object["followFocus"] = request.followFocus;
    return object;
}

Json toJson(const StripComputeReply& reply) {
    Json object = Json::object();
    object["version"] = reply.version;
    object["requestID"] = uuidToJson(reply.requestID);
    object["sequence"] = reply.sequence;
    object["lease"] = toJson(reply.lease);
    object["plan"] = toJson(reply.plan);
    return object;
}

namespace StripComputeCodec {

// Does not call validateInput, so a request that breaks its rules is still encoded if its numbers
// are finite and it fits the size limit.
std::expected<std::string, StripComputeCodecError> encode(const StripComputeRequest& request) {
    return encodeMessage(toJson(request));
}

std::expected<std::string, StripComputeCodecError> encode(const StripComputeReply& reply) {
    return encodeMessage(toJson(reply));
}

std::expected<StripComputeRequest, StripComputeCodecError> decodeRequest(std::string_view bytes) {
    auto message = parseCorrelated(bytes);
    if (!message) return std::unexpected(message.error());
    // These references point into message, which must stay alive until the last member has been
    // read.
    const Json& json = message->json;
    const Correlation& correlation = message->correlation;
    auto stateMember = requireMember(json, "state");
    if (!stateMember) return codecFailure(stateMember.error());
    auto state = stripStateFromJson(**stateMember);
    if (!state) {
        // A StripError is passed on as itself, so the caller can tell a broken strip state from a
        // malformed message.
        if (const auto* error = std::get_if<StripError>(&state.error())) return std::unexpected(*error);
        return codecFailure(std::get<DecodeError>(state.error()));
    }
    auto viewportMember = requireMember(json, "viewport");
    if (!viewportMember) return codecFailure(viewportMember.error());
    auto viewport = stripRectFromJson(**viewportMember);
    if (!viewport) return codecFailure(viewport.error());
    auto gap = requireDouble(json, "gap");
    if (!gap) return codecFailure(gap.error());
    auto offset = requireDouble(json, "offset");
    if (!offset) return codecFailure(offset.error());
    auto centreText = requireString(json, "centre");
    if (!centreText) return codecFailure(centreText.error());
    const auto centre = centreModeFromString(*centreText);
    if (!centre) return codecFailure(DecodeError{"key \"centre\" is not a centre mode"});
    auto followFocus = requireBool(json, "followFocus");
    if (!followFocus) return codecFailure(followFocus.error());

    StripComputeRequest request(correlation.requestID, correlation.sequence, correlation.lease, std::move(*state),
                                *viewport, *gap, *offset, *centre, *followFocus);
    // The constructor takes no version, so the sender's must be copied in afterwards; otherwise
    // validateInput would not be judging what the message said.
    request.version = correlation.version;
    return request;
}

// Success means only that the reply could be read. It has to go through
// StripComputeReply::validate with its request before the plan can be relied on.
std::expected<StripComputeReply, StripComputeCodecError> decodeReply(std::string_view bytes) {
    auto message = parseCorrelated(bytes);
    if (!message) return std::unexpected(message.error());
    const Json& json = message->json;
    const Correlation& correlation = message->correlation;
    auto planMember = requireMember(json, "plan");
    if (!planMember) return codecFailure(planMember.error());
    auto plan = stripLayoutPlanFromJson(**planMember);
    if (!plan) return codecFailure(plan.error());

    StripComputeReply reply(correlation.requestID, correlation.sequence, correlation.lease, std::move(*plan));
    reply.version = correlation.version;
    return reply;
}

}  // namespace StripComputeCodec

}  // namespace zorlan
