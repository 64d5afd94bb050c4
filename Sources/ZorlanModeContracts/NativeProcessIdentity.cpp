/*
 * Tells when a process started by reading its record through a replaceable query and picking three
 * fields out of the raw bytes. The installed query is shared state behind a mutex; the
 * one-argument reader takes a reference to it and passes it to the two-argument reader, which does
 * the call and all checking. Any doubt about the record gives no start time rather than a guess.
 */
#include "ZorlanModeContracts/NativeProcessIdentity.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace zorlan::NativeProcessIdentity {

namespace {

// Readers may be on any thread; they copy the pointer under the lock and call the query outside it.
std::mutex queryMutex;
std::shared_ptr<const ProcessInfoQuery> installedQuery;

// Copies the bytes instead of casting the pointer, which keeps the read free of alignment and
// aliasing trouble. The caller must keep offset plus the size of T within the record.
template <typename T>
T readAt(const std::array<std::byte, bsdInfoSize>& record, std::size_t offset) {
    T value;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

}  // namespace

ProcessInfoQuery setProcessInfoQuery(ProcessInfoQuery query) {
    auto replacement = query ? std::make_shared<const ProcessInfoQuery>(std::move(query)) : nullptr;
    // Declared outside the locked block so that the old query is copied, and if this was its last
    // owner destroyed, after the mutex is released.
    std::shared_ptr<const ProcessInfoQuery> previous;
    {
        std::lock_guard lock(queryMutex);
        previous = std::exchange(installedQuery, std::move(replacement));
    }
    return previous ? *previous : ProcessInfoQuery{};
}

std::optional<double> startedAt(std::int32_t processID) {
    std::shared_ptr<const ProcessInfoQuery> query;
    {
        std::lock_guard lock(queryMutex);
        // Sharing ownership keeps the query alive for this call even if another thread replaces it
        // meanwhile.
        query = installedQuery;
    }
    if (!query) return std::nullopt;
    return startedAt(processID, *query);
}

std::optional<double> startedAt(std::int32_t processID, const ProcessInfoQuery& query) {
    if (processID < 1 || !query) return std::nullopt;
    std::array<std::byte, bsdInfoSize> record{};
    const int written = query(processID, bsdInfoFlavor, 0, std::span<std::byte>(record));
    // A partly filled record would leave zeros in the rest of the buffer, so only the exact size
    // is accepted.
    if (written != static_cast<int>(bsdInfoSize)) return std::nullopt;

    const auto recordProcessID = readAt<std::uint32_t>(record, bsdInfoProcessIDOffset);
    const auto seconds = readAt<std::int64_t>(record, bsdInfoStartSecondsOffset);
    const auto micros = readAt<std::uint64_t>(record, bsdInfoStartMicrosOffset);
    // A record about another process (the id was reused between the call and the read) is not this one's.
    if (recordProcessID != static_cast<std::uint32_t>(processID) || seconds <= 0 || micros >= 1'000'000)
        return std::nullopt;

    // 1,700,000,000 seconds and 250,000 microseconds give 1,700,000,000.25. The same record always
    // takes this same arithmetic, which keeps repeated readings exactly equal.
    const double startTime = static_cast<double>(seconds) + static_cast<double>(micros) / 1'000'000.0;
    if (!std::isfinite(startTime) || !(startTime > 0)) return std::nullopt;
    return startTime;
}

}  // namespace zorlan::NativeProcessIdentity
