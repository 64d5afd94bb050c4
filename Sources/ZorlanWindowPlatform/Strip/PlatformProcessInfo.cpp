#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

#include "MacPlatform/System.hpp"
#include "ZorlanModeContracts/NativeProcessIdentity.hpp"

namespace zorlan {

void installPlatformProcessInfoQuery() {
    NativeProcessIdentity::setProcessInfoQuery(
        [](std::int32_t pid, int flavor, std::uint64_t argument, std::span<std::byte> buffer) {
            return mac::System::current().processInfo().procPidInfo(pid, flavor, argument, buffer);
        });
}

}  // namespace zorlan
