// The replies of Numbers or Keynote to the open receipt's events: whatever the application answers, in whatever
// shape. The input is a sequence of replies, one per event sent, read by a small decoder below; once it runs out,
// every further send fails as if the application had quit.
#include <algorithm>
#include <optional>
#include <string>

#include "FuzzSupport.hpp"
#include "Zorlan/Opening/IWorkOpenReceipt.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace {

using mac::AEDescriptor;

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool empty() const { return bytes_.empty(); }
    std::uint8_t byte() {
        if (bytes_.empty()) return 0;
        const auto value = static_cast<std::uint8_t>(bytes_.front());
        bytes_.remove_prefix(1);
        return value;
    }
    std::uint32_t word() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | byte();
        return value;
    }
    std::string text() {
        const std::size_t length = std::min<std::size_t>(byte() % 16, bytes_.size());
        std::string value(bytes_.substr(0, length));
        bytes_.remove_prefix(length);
        return value;
    }

private:
    std::string_view bytes_;
};

AEDescriptor descriptor(Reader& in, int depth) {
    switch (in.byte() % 9) {
        case 0:
            return AEDescriptor::null();
        case 1:
            return AEDescriptor::int32(static_cast<std::int32_t>(in.word()));
        case 2:
            return AEDescriptor::text(in.text());
        case 3:
            return AEDescriptor::typeCode(in.word());
        case 4: {
            AEDescriptor list = AEDescriptor::list();
            const int count = depth > 3 ? 0 : in.byte() % 4;
            for (int i = 0; i < count; ++i) list.append(descriptor(in, depth + 1));
            return list;
        }
        case 5: {
            if (depth > 3) return AEDescriptor::null();
            AEDescriptor record = AEDescriptor::record(mac::fourCC("obj "));
            record.setParam(mac::fourCC("want"), descriptor(in, depth + 1));
            record.setParam(mac::fourCC("seld"), descriptor(in, depth + 1));
            record.setParam(mac::fourCC("from"), descriptor(in, depth + 1));
            return record;
        }
        case 6:
            return AEDescriptor();
        case 7: {
            const std::uint32_t type = in.word();
            const std::string data = in.text();
            return AEDescriptor::data(type == 0 ? mac::fourCC("????") : type,
                                      std::vector<std::uint8_t>(data.begin(), data.end()));
        }
        default:
            return AEDescriptor::fileURL(in.text());
    }
}

std::expected<AEDescriptor, std::int32_t> reply(Reader& in) {
    if (in.empty()) return std::unexpected(mac::procNotFound);
    AEDescriptor event = AEDescriptor::appleEvent(mac::fourCC("aevt"), mac::fourCC("ansr"), 0);
    switch (in.byte() % 4) {
        case 0:
            return std::unexpected(static_cast<std::int32_t>(in.word()));
        case 1:
            event.setParam(mac::fourCC("errn"), descriptor(in, 0));
            event.setParam(mac::fourCC("----"), descriptor(in, 0));
            return event;
        case 2:
            event.setParam(mac::fourCC("----"), descriptor(in, 0));
            return event;
        default:
            return event;
    }
}

struct Outcome {
    zorlan::IWorkOpenReceipt::Result result;
    std::size_t events = 0;
};

Outcome converse(std::string_view bytes) {
    zorlan::VirtualClock clock;
    Reader in(bytes);
    Outcome outcome;
    const auto dispatch = [&](const AEDescriptor& event) {
        // Every event goes to the process the receipt was asked about, with a direct object.
        FUZZ_CHECK(event.targetPID() == 70);
        FUZZ_CHECK(event.param(mac::fourCC("----")).has_value());
        ++outcome.events;
        return reply(in);
    };
    const auto sleep = [&](double seconds) { clock.advance(seconds); };
    outcome.result = zorlan::IWorkOpenReceipt::readReceipt(*zorlan::FileUrl::fromPath("/Users/me/Budget.xlsx"), 70,
                                                           dispatch, {}, sleep, clock);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (zorlan::Logger::setSink({}), true);
    (void)quiet;
    const auto bytes = zorlan::fuzz::asText(data, size);
    const Outcome first = converse(bytes);
    if (first.result) {
        FUZZ_CHECK(first.result->windowID > 0);
        FUZZ_CHECK(first.result->pid == 70);
    } else {
        const auto& error = first.result.error();
        FUZZ_CHECK(error.domain == zorlan::kOpeningErrorDomain || error.domain == zorlan::kOSStatusErrorDomain);
        if (error.domain == zorlan::kOpeningErrorDomain) FUZZ_CHECK(error.code >= 2 && error.code <= 4);
    }
    // Each event takes at least one byte of reply. Past the input every send fails: the windows of the last listing
    // (at most three) are skipped, and the next attempt's first event ends the conversation.
    FUZZ_CHECK(first.events <= size + 5);
    // The same replies give the same answer.
    const Outcome second = converse(bytes);
    FUZZ_CHECK(second.result == first.result && second.events == first.events);
    return 0;
}
