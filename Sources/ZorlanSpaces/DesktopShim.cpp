#include "ZorlanSpaces/DesktopShim.hpp"

#include <functional>
#include <memory>

#include "MacPlatform/PrivateSpaces.hpp"
#include "MacPlatform/System.hpp"

namespace zorlan {

namespace {

// The entry points the loader found; each may be empty. Filled once and only read afterwards.
struct DesktopAPI {
    std::function<mac::SLSMainConnectionIDFunction> mainConnection;
    std::function<mac::SLSCopySpacesForWindowsFunction> copyWindowSpaces;
    std::function<mac::SLSCopyManagedDisplaySpacesFunction> copyDisplaySpaces;
    std::function<mac::SLSSpaceGetTypeFunction> spaceType;
    std::function<mac::SLSMoveWindowsToManagedSpaceFunction> legacyMove;
    std::function<mac::AXUIElementGetWindowFunction> axWindowID;
};

// Desktops are asked for with every kind of Space (current, other and visible).
constexpr std::int32_t kAllSpacesMask = 7;
constexpr int kLoadMode = mac::RTLD_LAZY_MAC | mac::RTLD_LOCAL_MAC;

const mac::ProcessWideKey loadAPIOnce{"DesktopShim.loadAPI"};

// Nothing is reported when a framework or a name is missing, and images are never closed.
DesktopAPI loadAPI(mac::System& system) {
    DesktopAPI api;
    mac::DynamicLoader& loader = system.dynamicLoader();
    if (auto skyLight = loader.open(mac::kSkyLightPath, kLoadMode)) {
        api.mainConnection = mac::lookupSymbol<mac::SLSMainConnectionIDFunction>(*skyLight, mac::kSLSMainConnectionID);
        api.copyWindowSpaces =
            mac::lookupSymbol<mac::SLSCopySpacesForWindowsFunction>(*skyLight, mac::kSLSCopySpacesForWindows);
        api.copyDisplaySpaces =
            mac::lookupSymbol<mac::SLSCopyManagedDisplaySpacesFunction>(*skyLight, mac::kSLSCopyManagedDisplaySpaces);
        api.spaceType = mac::lookupSymbol<mac::SLSSpaceGetTypeFunction>(*skyLight, mac::kSLSSpaceGetType);
        api.legacyMove =
            mac::lookupSymbol<mac::SLSMoveWindowsToManagedSpaceFunction>(*skyLight, mac::kSLSMoveWindowsToManagedSpace);
    }
    if (auto services = loader.open(mac::kApplicationServicesPath, kLoadMode))
        api.axWindowID = mac::lookupSymbol<mac::AXUIElementGetWindowFunction>(*services, mac::kAXUIElementGetWindow);
    return api;
}

std::shared_ptr<const DesktopAPI> api() {
    mac::System& system = mac::System::current();
    return system.processWide<DesktopAPI>(loadAPIOnce, [&system] { return loadAPI(system); });
}

// The move class is looked up on every use: the system may replace it, and a class whose methods do not have the
// expected shape must never be called.
std::shared_ptr<mac::ObjCClass> bridgeClass() {
    auto cls = mac::System::current().objcRuntime().classFromString(mac::kBridgedMoveClassName);
    if (!cls) return nullptr;
    const auto init = cls->instanceMethod(mac::kBridgedMoveInitSelector);
    const auto perform = cls->instanceMethod(mac::kBridgedMovePerformSelector);
    if (!init || !perform) return nullptr;
    // receiver, selector, windows, Space id / receiver and selector only
    if (init->numberOfArguments() != 4 || perform->numberOfArguments() != 2) return nullptr;
    if (init->argumentType(3) != "Q" || perform->returnType != "v") return nullptr;
    return cls;
}

// Older systems move windows with the plain function; from 14.5 on it no longer works and is never used.
bool legacySupported(const DesktopAPI& api) {
    if (!api.legacyMove) return false;
    const mac::OperatingSystemVersion version = mac::System::current().processInfo().operatingSystemVersion();
    return version.majorVersion < 14 || (version.majorVersion == 14 && version.minorVersion < 5);
}

bool spacesAvailable(const DesktopAPI& api) {
    if (!api.mainConnection || !api.copyWindowSpaces || !api.copyDisplaySpaces || !api.spaceType) return false;
    if (bridgeClass()) return true;
    return legacySupported(api);
}

mac::Array windowList(std::uint32_t windowID) {
    return mac::Array{mac::Value(windowID)};
}

std::optional<mac::Array> windowSpaces(const DesktopAPI& api, std::uint32_t windowID) {
    if (windowID == 0 || !api.mainConnection || !api.copyWindowSpaces) return std::nullopt;
    auto answer = api.copyWindowSpaces(api.mainConnection(), kAllSpacesMask, windowList(windowID));
    if (!answer) return std::nullopt;
    if (mac::Array* spaces = answer->asArray()) return std::move(*spaces);
    return std::nullopt;
}

std::int64_t spaceType(const DesktopAPI& api, std::uint64_t spaceID) {
    if (spaceID == 0 || !api.mainConnection || !api.spaceType) return -1;
    return api.spaceType(api.mainConnection(), spaceID);
}

bool requestMove(const DesktopAPI& api, std::uint32_t windowID, std::uint64_t spaceID) {
    if (!spacesAvailable(api) || windowID == 0) return false;
    if (spaceID == 0 || spaceType(api, spaceID) != mac::kSpaceTypeUser) return false;
    const auto spaces = windowSpaces(api, windowID);
    if (!spaces || spaces->size() != 1) return false;  // on no desktop or on several: left alone
    // An entry that is not a Space id reads as 0 and is refused with it.
    const std::uint64_t current = (*spaces)[0].uint64Value().value_or(0);
    if (current == 0 || spaceType(api, current) != mac::kSpaceTypeUser) return false;
    if (current == spaceID) return true;

    // The system class and the legacy function may raise; that is a refused move, never the caller's problem.
    try {
        if (auto cls = bridgeClass()) {
            auto operation =
                cls->allocInit(mac::kBridgedMoveInitSelector, {mac::Value(windowList(windowID)), mac::Value(spaceID)});
            if (!operation) return false;
            operation->send(mac::kBridgedMovePerformSelector, {});
            return true;
        }
        if (legacySupported(api)) {
            api.legacyMove(api.mainConnection(), windowList(windowID), spaceID);
            return true;
        }
    } catch (...) {
        return false;
    }
    return false;
}

}  // namespace

// Every entry point may belong to a system that misbehaves; whatever it throws ends as the unavailable answer.

bool VRNSpacesAvailable() noexcept {
    try {
        return spacesAvailable(*api());
    } catch (...) {
        return false;
    }
}

std::optional<mac::Array> VRNWindowSpaces(std::uint32_t windowID) noexcept {
    try {
        return windowSpaces(*api(), windowID);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<mac::Array> VRNManagedDisplays() noexcept {
    try {
        auto loaded = api();
        if (!loaded->mainConnection || !loaded->copyDisplaySpaces) return std::nullopt;
        auto answer = loaded->copyDisplaySpaces(loaded->mainConnection());
        if (!answer) return std::nullopt;
        if (mac::Array* list = answer->asArray()) return std::move(*list);
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::int64_t VRNSpaceType(std::uint64_t spaceID) noexcept {
    try {
        return spaceType(*api(), spaceID);
    } catch (...) {
        return -1;
    }
}

bool VRNRequestWindowMove(std::uint32_t windowID, std::uint64_t spaceID) noexcept {
    try {
        return requestMove(*api(), windowID, spaceID);
    } catch (...) {
        return false;
    }
}

std::uint32_t VRNAXWindowID(const mac::AXUIElement& element) noexcept {
    try {
        auto loaded = api();
        if (!loaded->axWindowID) return 0;
        std::uint32_t windowID = 0;
        if (loaded->axWindowID(element, &windowID) != mac::AXError::success) return 0;
        return windowID;
    } catch (...) {
        return 0;
    }
}

}  // namespace zorlan
