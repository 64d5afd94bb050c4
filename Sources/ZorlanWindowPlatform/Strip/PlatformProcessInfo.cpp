/*
 * Binds process start-time reads to the platform: the query looks up mac::System::current() at
 * each call, so a platform installed later is used too.
 */
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

#include "MacPlatform/System.hpp"

namespace zorlan {

NativeProcessIdentity::ProcessInfoQuery platformProcessInfoQuery() {
    return [](std::int32_t pid, int flavor, std::uint64_t argument, std::span<std::byte> buffer) {
        return mac::System::current().processInfo().procPidInfo(pid, flavor, argument, buffer);
    };
}

void installPlatformProcessInfoQuery() { NativeProcessIdentity::setProcessInfoQuery(platformProcessInfoQuery()); }

}  // namespace zorlan
