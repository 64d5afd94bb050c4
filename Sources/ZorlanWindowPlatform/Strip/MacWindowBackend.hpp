#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "MacPlatform/AccessibilityTypes.hpp"
#include "MacPlatform/PlatformValue.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanSpaces/NativeWindowRestorationMetadata.hpp"
#include "ZorlanSpaces/NativeWorkspaceIdentity.hpp"
#include "ZorlanWindowPlatform/AXFrameWrite.hpp"
#include "ZorlanWindowPlatform/Strip/NativeWindowBackend.hpp"
#include "ZorlanWindowPlatform/Strip/WindowDiscovery.hpp"

namespace zorlan {

// The strip's road to other applications' windows: displays, desktops and windows read through Accessibility, the
// window server's window list and the desktop shim, and single guarded writes. Every window it touches was
// registered by `discover` and is looked up again, checked against its process, bundle and element, before each
// use. Main thread only; every call is synchronous. Instances share nothing.
class MacWindowBackend final : public NativeWindowBackend {
public:
    // Answers whether the window of a reading belongs to the strip that owns this backend.
    using ScopeFilter = std::function<bool(const NativeWindowSnapshot&)>;

    MacWindowBackend() = default;

    // ---- Session, displays and desktops ----

    bool hasAccessibility() override;
    // Logged in, on the console and not screen-locked; asked anew every time.
    bool sessionIsUnlocked() override;
    // Ordered by display id (screens with equal ids keep their order); asked anew every time.
    std::vector<NativeDisplay> displays() override;
    // Every user desktop of every screen, in screen order.
    std::vector<NativeWorkspaceIdentity> workspaces();

    // Every write asks the filter first when one is set; a window it rejects is refused as a stale lease.
    const ScopeFilter& scopeAllowsMutation() const { return scopeAllowsMutation_; }
    void setScopeAllowsMutation(ScopeFilter filter) { scopeAllowsMutation_ = std::move(filter); }

    // ---- Reading windows ----

    std::optional<NativeWindowSnapshot> inspect(const NativeWindowIdentity& identity) override;
    // Registers the windows of one application and reads each; a window keeps its token across every discovery
    // that recognises its element.
    std::expected<std::vector<NativeWindowSnapshot>, WindowDiscoveryError> discover(
        std::int32_t processID, const FileUrl& expectedBundleURL, WindowDiscoveryGeometry geometry,
        std::optional<double> expectedProcessStartedAt);

    void forget(std::int32_t processID);
    void forgetAll();
    // The registered elements of one process, for observing their notifications; no checks.
    std::vector<std::pair<NativeWindowIdentity, mac::AXUIElement>> eventElements(std::int32_t processID) const;
    std::optional<NativeWindowIdentity> focusedIdentity(std::span<const NativeWindowIdentity> identities);
    std::optional<std::string> windowTitle(const NativeWindowIdentity& identity);
    std::optional<NativeWindowRestorationMetadata> restorationMetadata(const NativeWindowIdentity& identity);

    // ---- Writes ----

    NativeWriteResult setPosition(const NativeWindowIdentity& identity, double x, double y,
                                  const NativeWriteAuthorization& authorize) override;
    NativePositionResult submitPosition(const NativeWindowIdentity& identity, double x, double y,
                                        const NativePositionDecider& decide) override;
    NativeWriteResult writeVerifiedPosition(const NativeWindowIdentity& identity, double x, double y,
                                            const NativeWindowSnapshot& verified) override;
    NativeWriteResult setSize(const NativeWindowIdentity& identity, double width, double height,
                              const NativeWriteAuthorization& authorize) override;
    NativeWriteResult focus(const NativeWindowIdentity& identity, NativeFocusStep step,
                            const NativeWriteAuthorization& authorize) override;
    bool isFocused(const NativeWindowIdentity& identity) override;

    // Limits.
    static constexpr double messagingTimeout = 0.15;
    static constexpr double slowChildrenTimeout = 0.5;
    static constexpr double visibleSpacesCacheLifetime = 0.5;
    static constexpr double sheetSearchBudget = 0.035;
    static constexpr std::size_t childrenExamined = 8;
    static constexpr std::size_t maxLoggedSkips = 4096;
    static constexpr std::size_t maxDiscoveredWindows = 512;
    static constexpr std::size_t maxTitleCharacters = 512;
    static constexpr std::size_t maxIdentifierBytes = 512;
    static constexpr std::size_t maxDocumentBytes = 8192;

private:
    struct Registration {
        NativeWindowIdentity identity;
        mac::AXUIElement element;
        FileUrl bundleURL;  // standardised
        std::optional<StripRect> lastFrame;
    };

    // The outcome of reading one attribute.
    struct Attribute {
        enum class Kind { value, unsupported, failed };
        Kind kind = Kind::failed;
        mac::Value value;  // meaningful for `value` only

        static Attribute failed() { return {}; }
        const mac::Value* get() const { return kind == Kind::value ? &value : nullptr; }
    };
    using Attributes = std::map<std::string, Attribute, std::less<>>;

    Attribute read(const mac::AXUIElement& element, std::string_view name);
    Attributes readMany(const mac::AXUIElement& element, const std::vector<std::string>& names);
    static std::optional<StripRect> frame(const std::optional<Attribute>& position,
                                          const std::optional<Attribute>& size);
    std::optional<mac::Dictionary> ownerRow(const mac::AXUIElement& element, std::int32_t processID,
                                            std::uint32_t windowID);
    Registration* registered(const NativeWindowIdentity& identity, bool metadataOnly);
    Registration* exactRegistration(const NativeWindowIdentity& identity);
    void logSkip(std::int32_t processID, std::uint32_t windowID, const std::string& reason);
    const std::set<std::uint64_t>& visibleSpaceIDs();
    // True, false, or none when it cannot be told (`sheetFailure_` then says why).
    std::optional<bool> hasSheet(const std::optional<Attribute>& children, const mac::AXUIElement& element);
    // Sets the application element's messaging timeout; none when the application refuses it.
    std::optional<mac::AXUIElement> applicationElement(std::int32_t processID);
    bool scopeRefuses(const NativeWindowSnapshot& snapshot) const;
    // One Accessibility write to the registered window (or its application), ready to be made.
    using WindowWrite = std::function<AXWriteOutcome(const mac::AXUIElement& window)>;
    // The checks every guarded write makes, in order: lookup, fresh reading, `prepare` (none: nothing can be
    // written), scope filter, the caller's authorization; then the write.
    NativeWriteResult guardedWrite(const NativeWindowIdentity& identity, const NativeWriteAuthorization& authorize,
                                   const std::function<std::optional<WindowWrite>()>& prepare);

    std::unordered_map<WindowToken, Registration> windows_;
    ScopeFilter scopeAllowsMutation_;
    std::unordered_set<std::string> loggedSkips_;
    struct ActiveSpaces {
        std::set<std::uint64_t> ids;
        double at = -1;  // uptime of the reading
    } activeSpaces_;
    std::string sheetFailure_;
};

}  // namespace zorlan
