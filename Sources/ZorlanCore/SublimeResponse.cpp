/*
 * Judges one response text in steps: parse it, match the request, then read the outcome and the
 * ticket.
 */
#include "ZorlanCore/SublimeResponse.hpp"

namespace zorlan {

Decoded<SublimeResponse> readSublimeResponse(std::string_view text, std::string_view requestID) {
    const auto json = parseJson(text, JsonLimits{.maxBytes = SublimeResponse::maxBytes});
    if (!json) return std::unexpected(json.error());
    SublimeResponse response;
    if (!json->is_object()) return response;
    const auto id = json->find("requestID");
    // The id is compared before "ok" is looked at, so another request's failure is not reported as
    // this one's.
    if (id == json->end() || !id->is_string() || id->get_ref<const std::string&>() != requestID) return response;
    const auto ok = json->find("ok");
    if (ok == json->end() || !ok->is_boolean() || !ok->get<bool>()) {
        response.kind = SublimeResponse::Kind::failed;
        return response;
    }
    response.kind = SublimeResponse::Kind::succeeded;
    const auto ticket = json->find("ticket");
    // A ticket of another type is dropped and the answer still counts as succeeded.
    if (ticket != json->end() && ticket->is_string()) response.ticket = ticket->get<std::string>();
    return response;
}

}  // namespace zorlan
