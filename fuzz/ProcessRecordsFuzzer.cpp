// The platform's process records: on Linux the system's boot time ("/proc/stat"), a process's status line
// ("/proc/<pid>/stat") and the boot id, turned into the start time and boot session the program identifies
// windows by. The input holds the three files, separated by NUL bytes.
#include <cmath>
#include <cstring>

#include "FuzzSupport.hpp"
#include "MacPlatform/HostSystem.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/NativeProcessIdentity.hpp"

namespace {

constexpr std::int32_t kProcessID = 4242;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = zorlan::fuzz::asText(data, size);
    const auto systemStat = zorlan::fuzz::takePart(text);
    const auto processStat = zorlan::fuzz::takePart(text);
    const auto bootID = zorlan::fuzz::takePart(text);

    const auto& scratch = zorlan::fuzz::scratch();
    scratch.clear();
    scratch.write("stat", systemStat);
    scratch.write(std::to_string(kProcessID) + "/stat", processStat);
    scratch.write("sys/kernel/random/boot_id", bootID);
    const mac::LinuxProcessInfo info(scratch.path().string());

    // A record, when one is made, is about the process asked for and holds a start time in range.
    mac::ProcBsdInfoRecord record{};
    const int written = info.procPidInfo(kProcessID, mac::PROC_PIDTBSDINFO, 0, record);
    FUZZ_CHECK(written == 0 || written == static_cast<int>(record.size()));
    const auto startedAt = zorlan::NativeProcessIdentity::startedAt(
        kProcessID, [&info](std::int32_t pid, int flavor, std::uint64_t argument, std::span<std::byte> buffer) {
            return info.procPidInfo(pid, flavor, argument, buffer);
        });
    if (written != 0) {
        std::uint32_t pid = 0;
        std::uint64_t micros = 0;
        std::memcpy(&pid, record.data() + mac::kProcBsdInfoPidOffset, sizeof pid);
        std::memcpy(&micros, record.data() + mac::kProcBsdInfoStartMicrosecondsOffset, sizeof micros);
        FUZZ_CHECK(pid == static_cast<std::uint32_t>(kProcessID));
        FUZZ_CHECK(micros < 1'000'000);
    } else {
        FUZZ_CHECK(!startedAt);
    }
    if (startedAt) FUZZ_CHECK(std::isfinite(*startedAt) && *startedAt > 0);

    // The boot session value, read the way the program reads it: its size first, then the value, which ends in a
    // zero and is accepted only as a canonical UUID.
    std::size_t length = 0;
    if (info.sysctlByName("kern.bootsessionuuid", nullptr, &length) != 0) return 0;
    FUZZ_CHECK(length >= 1);
    std::string buffer(length, '\0');
    std::size_t copied = buffer.size();
    FUZZ_CHECK(info.sysctlByName("kern.bootsessionuuid", buffer.data(), &copied) == 0);
    FUZZ_CHECK(copied == length && buffer.back() == '\0');
    const auto session = zorlan::Uuid::parse(std::string_view(buffer.data(), strnlen(buffer.data(), buffer.size())));
    if (session) FUZZ_CHECK(zorlan::Uuid::parse(session->uuidString()) == session);
    return 0;
}
