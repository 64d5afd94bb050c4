#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mac {

// NSProcessInfo.operatingSystemVersion; all zero when unknown.
struct OperatingSystemVersion {
    std::int64_t majorVersion = 0;
    std::int64_t minorVersion = 0;
    std::int64_t patchVersion = 0;

    friend bool operator==(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
    friend auto operator<=>(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

// proc_pidinfo's BSD task record (flavour 3): a fixed-size, little-endian record of which the program reads the
// process id and the start time.
inline constexpr int PROC_PIDTBSDINFO = 3;
inline constexpr std::size_t kProcBsdInfoSize = 136;
inline constexpr std::size_t kProcBsdInfoPidOffset = 12;                 // unsigned 32-bit
inline constexpr std::size_t kProcBsdInfoStartSecondsOffset = 120;       // 64-bit, signed
inline constexpr std::size_t kProcBsdInfoStartMicrosecondsOffset = 128;  // 64-bit, unsigned

using ProcBsdInfoRecord = std::array<std::byte, kProcBsdInfoSize>;

// A record holding the given fields and zeros elsewhere.
ProcBsdInfoRecord encodeProcBsdInfo(std::uint32_t processID, std::int64_t startSeconds,
                                    std::uint64_t startMicroseconds);

// The kernel's process information and system values.
class ProcessInfo {
public:
    virtual ~ProcessInfo() = default;

    virtual OperatingSystemVersion operatingSystemVersion() const = 0;
    // NSProcessInfo.operatingSystemVersionString, as the system words it ("Version 15.0 (Build 24A335)"); empty
    // when unknown. Meant for people to read, never to be parsed.
    virtual std::string operatingSystemVersionString() const = 0;

    // proc_pidinfo: writes the record of `flavor` for `processID` into `buffer` and answers the number of bytes
    // written; 0 when there is no such process or the record cannot be made.
    virtual int procPidInfo(std::int32_t processID, int flavor, std::uint64_t argument,
                            std::span<std::byte> buffer) const = 0;

    // sysctlbyname, reading only. With `oldValue` null it stores the value's size in *oldLength. Otherwise it
    // copies at most *oldLength bytes of the value and stores the number copied; a value longer than the buffer
    // fails. Answers 0, or -1 for an unknown name or a failed read.
    virtual int sysctlByName(std::string_view name, void* oldValue, std::size_t* oldLength) const = 0;
};

}  // namespace mac
