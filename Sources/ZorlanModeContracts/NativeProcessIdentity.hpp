#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

namespace zorlan::NativeProcessIdentity {

// The kernel's process information query (proc_pidinfo): writes the record of `flavor` about `processID` into
// `buffer` (handed over zeroed) and returns the number of bytes written, or 0 or less when it could not. This core
// does not reach the platform itself; the platform layer installs the query once at start-up.
using ProcessInfoQuery =
    std::function<int(std::int32_t processID, int flavor, std::uint64_t argument, std::span<std::byte> buffer)>;

// The BSD task information record as far as the start time needs it; byte offsets in native byte order.
inline constexpr int bsdInfoFlavor = 3;
inline constexpr std::size_t bsdInfoSize = 136;
inline constexpr std::size_t bsdInfoProcessIDOffset = 12;      // unsigned 32-bit
inline constexpr std::size_t bsdInfoStartSecondsOffset = 120;  // 64-bit, taken as signed
inline constexpr std::size_t bsdInfoStartMicrosOffset = 128;   // 64-bit, unsigned

// Replaces the process-wide query and returns the previous one; an empty query makes every start time unknown.
// Install it before other threads ask.
ProcessInfoQuery setProcessInfoQuery(ProcessInfoQuery query);

// When the process started, in seconds since 1970, or none when it cannot be told (process id below 1, no such
// process, a short or mismatching record, no query installed). Two readings of one process are bit-identical, which
// window identities rely on: they compare start times exactly. Any thread.
std::optional<double> startedAt(std::int32_t processID);
// The same through the given query.
std::optional<double> startedAt(std::int32_t processID, const ProcessInfoQuery& query);

// Installs a query while it lives and puts the previous one back afterwards (tests and platform adapters).
class ScopedProcessInfoQuery {
public:
    explicit ScopedProcessInfoQuery(ProcessInfoQuery query) : previous_(setProcessInfoQuery(std::move(query))) {}
    ~ScopedProcessInfoQuery() { setProcessInfoQuery(std::move(previous_)); }
    ScopedProcessInfoQuery(const ScopedProcessInfoQuery&) = delete;
    ScopedProcessInfoQuery& operator=(const ScopedProcessInfoQuery&) = delete;

private:
    ProcessInfoQuery previous_;
};

}  // namespace zorlan::NativeProcessIdentity
