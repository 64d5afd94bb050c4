// Scenario files: the simulated desktop a user hands the program to run on.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "FuzzSupport.hpp"
#include "MacPlatform/ProcessInfo.hpp"
#include "MacPlatform/Simulated/ScenarioLoader.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/UniformTypes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = zorlan::fuzz::asText(data, size);
    mac::SimulatedMac first;
    const auto loaded = mac::loadScenario(first, text);

    // The same text always gives the same answer.
    mac::SimulatedMac second;
    const auto again = mac::loadScenario(second, text);
    FUZZ_CHECK(loaded.has_value() == again.has_value());
    if (!loaded) {
        FUZZ_CHECK(loaded.error() == again.error());
        FUZZ_CHECK(!loaded.error().message.empty());
        return 0;
    }

    // An accepted icon is one source: a theme name, or a picture file made absolute.
    for (const auto& application : first.workspace().runningApplications()) {
        const auto& icon = first.application(application->processIdentifier()).icon;
        if (!icon) continue;
        FUZZ_CHECK(icon->rgba.empty() && icon->iconName.empty() != icon->iconFile.empty());
        FUZZ_CHECK(icon->iconFile.empty() || icon->iconFile.front() == '/');
    }

    // A bundle is the default only for types it opens; an application with an identifier and a file bundle URL runs
    // from a bundle installed there under that identifier.
    auto& launchServices = first.simulatedLaunchServices();
    for (const auto& bundle : launchServices.bundles())
        for (const auto& type : bundle.defaultFor)
            FUZZ_CHECK(std::any_of(bundle.contentTypes.begin(), bundle.contentTypes.end(),
                                   [&](const std::string& opened) { return zorlan::typeConforms(type, opened); }));
    for (const auto& application : first.workspace().runningApplications()) {
        const auto& simulated = first.application(application->processIdentifier());
        const auto url = simulated.bundleURL ? zorlan::FileUrl::parse(*simulated.bundleURL) : std::nullopt;
        if (!url || !simulated.bundleIdentifier) continue;
        FUZZ_CHECK(launchServices.bundle(url->path()).has_value());
        FUZZ_CHECK(launchServices.bundleIdentifier(url->path()).value_or("") == *simulated.bundleIdentifier);
    }

    // Every accepted application is a process whose start time is its launch date: a launch date that does not
    // fit the process record must have been refused, not converted to some other time.
    for (const auto& application : first.workspace().runningApplications()) {
        const auto launch = application->launchDate();
        FUZZ_CHECK(launch && std::isfinite(*launch));
        mac::ProcBsdInfoRecord record{};
        const int written =
            first.processInfo().procPidInfo(application->processIdentifier(), mac::PROC_PIDTBSDINFO, 0, record);
        if (written != static_cast<int>(record.size())) continue;
        std::int64_t seconds = 0;
        std::memcpy(&seconds, record.data() + mac::kProcBsdInfoStartSecondsOffset, sizeof seconds);
        FUZZ_CHECK(static_cast<double>(seconds) == std::floor(*launch));
    }
    return 0;
}
