#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "MacPlatform/AccessibilityTypes.hpp"
#include "MacPlatform/PlatformValue.hpp"

namespace mac {

// The code Accessibility answers while the program is not trusted to use it.
inline constexpr AXError kAXErrorAPIDisabled = static_cast<AXError>(-25211);

// An observer of one process's Accessibility notifications. 0 is never a valid observer.
struct AXObserverRef {
    std::uint64_t id = 0;
    friend bool operator==(const AXObserverRef&, const AXObserverRef&) = default;
};

// Called on the main executor with the element the notification is about, its name and the context given when
// the notification was added.
using AXObserverCallback = std::function<void(AXObserverRef observer, const AXUIElement& element,
                                              const std::string& notification, void* context)>;

// The Accessibility API, as the program uses it on other applications' windows. Every call is a synchronous
// request to the other application: it answers at once or, when the application does not answer, with
// cannotComplete once the element's messaging time-out has passed. Any thread.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    static AXUIElement createSystemWide() { return AXUIElement{0, 0}; }
    static AXUIElement createApplication(std::int32_t processID) { return AXUIElement{processID, 0}; }
    static std::int32_t getPid(const AXUIElement& element) { return element.processID; }

    // AXIsProcessTrusted; with `prompt` the system may show its permission prompt (it never blocks).
    virtual bool isProcessTrusted() = 0;
    virtual bool isProcessTrustedWithOptions(bool prompt) = 0;

    // AXUIElementCopyAttributeValue: success leaves the value in *value (it may be null).
    virtual AXError copyAttributeValue(const AXUIElement& element, std::string_view attribute, Value* value) = 0;
    // AXUIElementCopyMultipleAttributeValues: one entry per attribute read, each the value, null, or an AXValue
    // holding the entry's error. The count of entries is not promised to match.
    virtual AXError copyMultipleAttributeValues(const AXUIElement& element, std::span<const std::string> attributes,
                                                Array* values) = 0;
    virtual AXError getAttributeValueCount(const AXUIElement& element, std::string_view attribute,
                                           std::int64_t* count) = 0;
    // Up to `maxValues` entries of an array attribute from `index` on.
    virtual AXError copyAttributeValues(const AXUIElement& element, std::string_view attribute, std::int64_t index,
                                        std::int64_t maxValues, Array* values) = 0;
    virtual AXError isAttributeSettable(const AXUIElement& element, std::string_view attribute, bool* settable) = 0;
    virtual AXError setAttributeValue(const AXUIElement& element, std::string_view attribute, const Value& value) = 0;
    virtual AXError performAction(const AXUIElement& element, std::string_view action) = 0;
    // AXUIElementCopyElementAtPosition: the deepest element of `application` (or of any application, asked on the
    // system-wide element) at the point, in window-server coordinates (origin at the top left of the primary
    // display); noValue when there is none there. Bound by `application`'s messaging time-out.
    virtual AXError copyElementAtPosition(const AXUIElement& application, float x, float y, AXUIElement* element) = 0;
    // Seconds; 0 puts the system default back. Set on the system-wide element it applies to every element.
    virtual AXError setMessagingTimeout(const AXUIElement& element, float seconds) = 0;

    // AXObserverCreate / AXObserverAddNotification / AXObserverRemoveNotification. Notifications arrive on the
    // main executor while the observer is alive.
    virtual AXError createObserver(std::int32_t processID, AXObserverCallback callback, AXObserverRef* observer) = 0;
    virtual AXError addNotification(AXObserverRef observer, const AXUIElement& element, std::string_view notification,
                                    void* context) = 0;
    virtual AXError removeNotification(AXObserverRef observer, const AXUIElement& element,
                                       std::string_view notification) = 0;
    virtual void releaseObserver(AXObserverRef observer) = 0;
};

// AXValueCreate: none for a non-finite coordinate, which no application can be handed.
std::optional<AXValue> AXValueCreate(Point point);
std::optional<AXValue> AXValueCreate(Size size);
// AXValueGetValue: the wrapped point or size when the value holds that type.
std::optional<Point> AXValueGetPoint(const AXValue& value);
std::optional<Size> AXValueGetSize(const AXValue& value);

}  // namespace mac
