/*
 * Logs Accessibility requests as short text lines while the base class still does the work. Each
 * override appends its line first and then returns the base call's result unchanged, so the log
 * keeps request order and also holds calls that end in an error. Element identity is mostly left
 * out, so entries tell what was asked rather than of which element.
 */
#pragma once

#include <string>
#include <vector>

#include "Support/ForwardingPlatform.hpp"

namespace zorlan {

// Passes every Accessibility call on to the simulated Mac and writes down what was asked ("read AXTitle",
// "set AXPosition", "batch", …), so a test can tell that something was never asked at all.
class RecordingAccessibility final : public testing::ForwardingAccessibility {
public:
    using ForwardingAccessibility::ForwardingAccessibility;

    // Grows for the life of the object; nothing here clears it.
    std::vector<std::string> calls;

    mac::AXError copyAttributeValue(const mac::AXUIElement& element, std::string_view attribute,
                                    mac::Value* value) override {
        calls.push_back("read " + std::string(attribute));
        return ForwardingAccessibility::copyAttributeValue(element, attribute, value);
    }
    mac::AXError copyMultipleAttributeValues(const mac::AXUIElement& element, std::span<const std::string> attributes,
                                             mac::Array* values) override {
        // The attribute names are not logged, so a title fetched in a batch leaves no "read
        // AXTitle" entry.
        calls.emplace_back("batch");
        return ForwardingAccessibility::copyMultipleAttributeValues(element, attributes, values);
    }
    mac::AXError getAttributeValueCount(const mac::AXUIElement& element, std::string_view attribute,
                                        std::int64_t* count) override {
        calls.push_back("count " + std::string(attribute));
        return ForwardingAccessibility::getAttributeValueCount(element, attribute, count);
    }
    mac::AXError copyAttributeValues(const mac::AXUIElement& element, std::string_view attribute, std::int64_t index,
                                     std::int64_t maxValues, mac::Array* values) override {
        // Index and limit follow the name: asking for 16 values of AXWindows from 0 logs "values
        // AXWindows 0 16".
        calls.push_back("values " + std::string(attribute) + " " + std::to_string(index) + " " +
                        std::to_string(maxValues));
        return ForwardingAccessibility::copyAttributeValues(element, attribute, index, maxValues, values);
    }
    mac::AXError isAttributeSettable(const mac::AXUIElement& element, std::string_view attribute,
                                     bool* settable) override {
        calls.push_back("settable " + std::string(attribute));
        return ForwardingAccessibility::isAttributeSettable(element, attribute, settable);
    }
    mac::AXError setAttributeValue(const mac::AXUIElement& element, std::string_view attribute,
                                   const mac::Value& value) override {
        // Object 0 marks the application element, so its writes stay distinct from a window's:
        // "set AXPosition on application". The written value is not logged.
        calls.push_back("set " + std::string(attribute) + (element.object == 0 ? " on application" : ""));
        return ForwardingAccessibility::setAttributeValue(element, attribute, value);
    }
    mac::AXError performAction(const mac::AXUIElement& element, std::string_view action) override {
        calls.push_back("action " + std::string(action));
        return ForwardingAccessibility::performAction(element, action);
    }
    mac::AXError setMessagingTimeout(const mac::AXUIElement& element, float seconds) override {
        // The seconds are passed on but not logged.
        calls.push_back("timeout");
        return ForwardingAccessibility::setMessagingTimeout(element, seconds);
    }
};

// The simulated Mac with its Accessibility recorded.
using RecordingSystem = testing::SimulatedMacWithAccessibility<RecordingAccessibility>;

}  // namespace zorlan
