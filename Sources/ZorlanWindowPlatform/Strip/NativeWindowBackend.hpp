#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/WindowBlockReason.hpp"
#include "ZorlanModeContracts/WindowWriteOutcomes.hpp"
#include "ZorlanWindowPlatform/Strip/NativeWindowWrites.hpp"

namespace zorlan {

// Asked with the fresh reading of the window just before a guarded write; a reason refuses the write.
using NativeWriteAuthorization = std::function<std::optional<WindowBlockReason>(const NativeWindowSnapshot&)>;
// Asked with the fresh reading of the window before a scrolling position write.
using NativePositionDecider = std::function<NativePositionDecision(const NativeWindowSnapshot&)>;

// What the strip's window executor needs of the platform: single readings and single writes, all synchronous and
// on the main thread. The executor adds the lease, session, display and placement checks; the backend only makes
// sure the window is still the one registered. Callbacks run at most once, inside the call, and are not kept.
class NativeWindowBackend {
public:
    virtual ~NativeWindowBackend() = default;

    virtual bool hasAccessibility() = 0;
    virtual bool sessionIsUnlocked() = 0;
    // Ordered by display id.
    virtual std::vector<NativeDisplay> displays() = 0;

    // None when the window is gone (or was never registered) or no frame of it is known; otherwise a reading that
    // says, through its block reason, whether the window may be managed.
    virtual std::optional<NativeWindowSnapshot> inspect(const NativeWindowIdentity& identity) = 0;
    virtual NativeWriteResult setPosition(const NativeWindowIdentity& identity, double x, double y,
                                          const NativeWriteAuthorization& authorize) = 0;
    virtual NativePositionResult submitPosition(const NativeWindowIdentity& identity, double x, double y,
                                                const NativePositionDecider& decide) = 0;
    // Writes on a reading the caller verified moments before, without reading the window again.
    virtual NativeWriteResult writeVerifiedPosition(const NativeWindowIdentity& identity, double x, double y,
                                                    const NativeWindowSnapshot& verified) = 0;
    virtual NativeWriteResult setSize(const NativeWindowIdentity& identity, double width, double height,
                                      const NativeWriteAuthorization& authorize) = 0;
    virtual NativeWriteResult focus(const NativeWindowIdentity& identity, NativeFocusStep step,
                                    const NativeWriteAuthorization& authorize) = 0;
    virtual bool isFocused(const NativeWindowIdentity& identity) = 0;
};

}  // namespace zorlan
