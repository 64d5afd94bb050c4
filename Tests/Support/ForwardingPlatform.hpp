/*
 * Puts a replaceable layer between code under test and a simulated Mac's Accessibility. Code that
 * takes a mac::System gets the wrapper, and its accessibility() hands out the layer, which
 * forwards to the simulation's own object; the other services come straight from the simulation.
 * Both classes hold plain references and own nothing behind them, so the simulation must be
 * created first and destroyed last. State set directly on the simulation is therefore what
 * forwarded calls see.
 */
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace zorlan::testing {

// Passes every Accessibility call on to another implementation; tests override the calls they want to watch or
// disturb.
class ForwardingAccessibility : public mac::Accessibility {
public:
    // Keeps a reference, not a copy, so the inner object must outlive this one. A subclass without
    // extra constructor arguments can inherit this constructor, which makes it fit the template
    // below.
    explicit ForwardingAccessibility(mac::Accessibility& inner) : inner_(inner) {}

    bool isProcessTrusted() override { return inner_.isProcessTrusted(); }
    bool isProcessTrustedWithOptions(bool prompt) override { return inner_.isProcessTrustedWithOptions(prompt); }
    // Each method forwards to its namesake on the inner object and never to a sibling here. A test
    // that overrides only this one therefore does not see reads made through
    // copyMultipleAttributeValues or copyAttributeValues; override those too when every read
    // matters.
    mac::AXError copyAttributeValue(const mac::AXUIElement& element, std::string_view attribute,
                                    mac::Value* value) override {
        return inner_.copyAttributeValue(element, attribute, value);
    }
    mac::AXError copyMultipleAttributeValues(const mac::AXUIElement& element, std::span<const std::string> attributes,
                                             mac::Array* values) override {
        return inner_.copyMultipleAttributeValues(element, attributes, values);
    }
    mac::AXError getAttributeValueCount(const mac::AXUIElement& element, std::string_view attribute,
                                        std::int64_t* count) override {
        return inner_.getAttributeValueCount(element, attribute, count);
    }
    mac::AXError copyAttributeValues(const mac::AXUIElement& element, std::string_view attribute, std::int64_t index,
                                     std::int64_t maxValues, mac::Array* values) override {
        return inner_.copyAttributeValues(element, attribute, index, maxValues, values);
    }
    mac::AXError isAttributeSettable(const mac::AXUIElement& element, std::string_view attribute,
                                     bool* settable) override {
        return inner_.isAttributeSettable(element, attribute, settable);
    }
    mac::AXError setAttributeValue(const mac::AXUIElement& element, std::string_view attribute,
                                   const mac::Value& value) override {
        return inner_.setAttributeValue(element, attribute, value);
    }
    mac::AXError performAction(const mac::AXUIElement& element, std::string_view action) override {
        return inner_.performAction(element, action);
    }
    mac::AXError copyElementAtPosition(const mac::AXUIElement& application, float x, float y,
                                       mac::AXUIElement* element) override {
        return inner_.copyElementAtPosition(application, x, y, element);
    }
    mac::AXError setMessagingTimeout(const mac::AXUIElement& element, float seconds) override {
        return inner_.setMessagingTimeout(element, seconds);
    }
    mac::AXError createObserver(std::int32_t processID, mac::AXObserverCallback callback,
                                mac::AXObserverRef* observer) override {
        // The callback arrived by value and is moved on, so it is empty or unspecified afterwards.
        // An override that wants to watch notifications has to wrap or copy it before forwarding.
        return inner_.createObserver(processID, std::move(callback), observer);
    }
    mac::AXError addNotification(mac::AXObserverRef observer, const mac::AXUIElement& element,
                                 std::string_view notification, void* context) override {
        // The context pointer goes through untouched, so whatever it points to stays the caller's
        // responsibility.
        return inner_.addNotification(observer, element, notification, context);
    }
    mac::AXError removeNotification(mac::AXObserverRef observer, const mac::AXUIElement& element,
                                    std::string_view notification) override {
        return inner_.removeNotification(observer, element, notification);
    }
    void releaseObserver(mac::AXObserverRef observer) override { inner_.releaseObserver(observer); }

private:
    mac::Accessibility& inner_;
};

// The simulated Mac with `AccessibilityType` (built over the simulation's own Accessibility) in front of it.
template <typename AccessibilityType>
class SimulatedMacWithAccessibility final : public mac::System {
public:
    // The layer is built from the parameter, not from sim_, so the order of the two members does
    // not matter. AccessibilityType needs a constructor that accepts the simulation's
    // Accessibility.
    explicit SimulatedMacWithAccessibility(mac::SimulatedMac& sim) : sim_(sim), accessibility_(sim.accessibility()) {}

    // Returns the same object as accessibility(), but with its concrete type, so a test can reach
    // the counters or switches its subclass adds.
    AccessibilityType& front() { return accessibility_; }

    mac::Screens& screens() override { return sim_.screens(); }
    mac::Session& session() override { return sim_.session(); }
    mac::DynamicLoader& dynamicLoader() override { return sim_.dynamicLoader(); }
    mac::ObjCRuntime& objcRuntime() override { return sim_.objcRuntime(); }
    mac::ProcessInfo& processInfo() override { return sim_.processInfo(); }
    // The one service not taken from the simulation. Code that calls accessibility() on the
    // simulation itself bypasses the layer, and its overrides do not run.
    mac::Accessibility& accessibility() override { return accessibility_; }
    mac::WindowServer& windowServer() override { return sim_.windowServer(); }
    mac::Workspace& workspace() override { return sim_.workspace(); }
    mac::NotificationCenter& defaultNotificationCenter() override { return sim_.defaultNotificationCenter(); }
    mac::ScreenCapture& screenCapture() override { return sim_.screenCapture(); }
    mac::DisplayLinks& displayLinks() override { return sim_.displayLinks(); }
    mac::InputMonitors& inputMonitors() override { return sim_.inputMonitors(); }
    mac::OwnWindows& ownWindows() override { return sim_.ownWindows(); }
    mac::LaunchServices& launchServices() override { return sim_.launchServices(); }

private:
    mac::SimulatedMac& sim_;
    // Held by value, so the layer lives exactly as long as this system; references from front() or
    // accessibility() must not outlast it.
    AccessibilityType accessibility_;
};

}  // namespace zorlan::testing
