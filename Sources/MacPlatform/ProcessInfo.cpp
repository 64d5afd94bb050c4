#include "MacPlatform/ProcessInfo.hpp"

#include <bit>
#include <cstring>

namespace mac {

ProcBsdInfoRecord encodeProcBsdInfo(std::uint32_t processID, std::int64_t startSeconds,
                                    std::uint64_t startMicroseconds) {
    // The Mac is little-endian, and so are the machines this runs on; the fields are copied in host order.
    static_assert(std::endian::native == std::endian::little);
    ProcBsdInfoRecord record{};
    std::memcpy(record.data() + kProcBsdInfoPidOffset, &processID, sizeof processID);
    std::memcpy(record.data() + kProcBsdInfoStartSecondsOffset, &startSeconds, sizeof startSeconds);
    std::memcpy(record.data() + kProcBsdInfoStartMicrosecondsOffset, &startMicroseconds, sizeof startMicroseconds);
    return record;
}

}  // namespace mac
