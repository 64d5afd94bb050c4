#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "ZorlanModeContracts/NativeWindowModels.hpp"

namespace zorlan {

// One foreign window as it stays recognisable across strip runtimes, which each know it under a token of their own.
// A process that reuses an old process id has another start time, so its windows never take over old lifetimes.
struct StripNativeLifetime {
    std::int32_t process = 0;  // the owning process id
    double birth = 0;          // that process's start time; compared as a number, so a NaN birth equals nothing
    std::uint32_t window = 0;  // the window server's window number

    static StripNativeLifetime of(const NativeWindowIdentity& identity) {
        return {identity.processID, identity.processStartedAt, identity.windowID};
    }

    friend bool operator==(const StripNativeLifetime&, const StripNativeLifetime&) = default;
};

}  // namespace zorlan

template <>
struct std::hash<zorlan::StripNativeLifetime> {
    std::size_t operator()(const zorlan::StripNativeLifetime& lifetime) const noexcept;
};
