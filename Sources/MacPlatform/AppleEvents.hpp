#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mac {

// A four-character code as the Apple Event Manager keeps it: the bytes in order, the first most significant.
using FourCharCode = std::uint32_t;
constexpr FourCharCode fourCC(const char (&code)[5]) {
    return (FourCharCode(static_cast<unsigned char>(code[0])) << 24) |
           (FourCharCode(static_cast<unsigned char>(code[1])) << 16) |
           (FourCharCode(static_cast<unsigned char>(code[2])) << 8) | FourCharCode(static_cast<unsigned char>(code[3]));
}
std::string fourCCText(FourCharCode code);

// Error codes of the Apple Event Manager the program tells apart (OSStatus values).
inline constexpr std::int32_t errAEEventNotPermitted = -1743;  // the user denied Automation for this program
inline constexpr std::int32_t errAEEventWouldRequireUserConsent = -1744;
inline constexpr std::int32_t errAETimeout = -1712;
inline constexpr std::int32_t procNotFound = -600;
inline constexpr std::int32_t paramErr = -50;
// The wildcard event class and id ('****').
inline constexpr FourCharCode typeWildCard = 0x2A2A2A2A;

// An Apple-event descriptor: a typed value, a 1-based list, a record of keyed descriptors (object specifiers are
// records of type "obj "), or an Apple event (type "aevt") with its class, id and target process. A default
// descriptor is "no descriptor" (what the platform answers as nil).
class AEDescriptor {
public:
    AEDescriptor() = default;

    static AEDescriptor null();
    static AEDescriptor int32(std::int32_t value);
    static AEDescriptor boolean(bool value);
    static AEDescriptor text(std::string value);
    static AEDescriptor fileURL(std::string urlText);  // "furl": the URL's text as UTF-8 bytes
    static AEDescriptor typeCode(FourCharCode code);
    static AEDescriptor enumerated(FourCharCode code);
    // Any type with raw data (the "abso" ordinal, say).
    static AEDescriptor data(FourCharCode type, std::vector<std::uint8_t> bytes);
    static AEDescriptor list(std::vector<AEDescriptor> items = {});
    static AEDescriptor record(FourCharCode type = fourCC("reco"));
    static AEDescriptor appleEvent(FourCharCode eventClass, FourCharCode eventID, std::int32_t targetPID,
                                   std::int32_t returnID = -1, std::int32_t transactionID = 0);

    bool isValid() const { return type_ != 0; }
    FourCharCode descriptorType() const { return type_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    // Typed reads; none when the descriptor is of another type and cannot be coerced.
    std::optional<std::int32_t> int32Value() const;
    std::optional<bool> booleanValue() const;
    std::optional<std::string> stringValue() const;
    std::optional<FourCharCode> typeCodeValue() const;  // "type", "enum" and four-byte data

    // A copy of another type, when the Apple Event Manager would coerce it: "long" and "bool" from each other and
    // from text of a number, "furl" from a file URL's text, "obj " and "reco" between records; the same type is
    // the descriptor itself.
    std::optional<AEDescriptor> coerce(FourCharCode type) const;

    // Lists: the number of items (0 for anything else) and the item at a 1-based index; none outside the list or
    // for an item that is no descriptor.
    std::size_t numberOfItems() const;
    std::optional<AEDescriptor> atIndex(std::size_t index) const;
    void append(AEDescriptor item);

    // Records and events: keyed parameters.
    void setParam(FourCharCode key, AEDescriptor value);
    std::optional<AEDescriptor> param(FourCharCode key) const;
    const std::vector<std::pair<FourCharCode, AEDescriptor>>& params() const { return params_; }

    // Apple events.
    FourCharCode eventClass() const { return eventClass_; }
    FourCharCode eventID() const { return eventID_; }
    std::int32_t targetPID() const { return targetPID_; }
    std::int32_t returnID() const { return returnID_; }
    std::int32_t transactionID() const { return transactionID_; }

    friend bool operator==(const AEDescriptor&, const AEDescriptor&) = default;

private:
    FourCharCode type_ = 0;
    std::vector<std::uint8_t> bytes_;
    std::vector<AEDescriptor> items_;
    std::vector<std::pair<FourCharCode, AEDescriptor>> params_;
    FourCharCode eventClass_ = 0;
    FourCharCode eventID_ = 0;
    std::int32_t targetPID_ = 0;
    std::int32_t returnID_ = 0;
    std::int32_t transactionID_ = 0;
};

// Send options: wait for the reply, never let the receiving application interact with the user.
inline constexpr std::uint32_t kAEWaitReply = 0x3;
inline constexpr std::uint32_t kAENeverInteract = 0x10;

// Sending Apple events to other processes. A send blocks the calling thread until the reply comes or the time-out
// passes; it is never made from the main thread. Any thread.
class AppleEvents {
public:
    virtual ~AppleEvents() = default;
    // The reply event (its "----" and "errn" parameters), or the OSStatus error of the send.
    virtual std::expected<AEDescriptor, std::int32_t> send(const AEDescriptor& event, std::uint32_t sendOptions,
                                                           double timeoutSeconds) = 0;
    // AEDeterminePermissionToAutomateTarget: 0 when allowed, errAEEventNotPermitted when refused,
    // errAEEventWouldRequireUserConsent when undecided and not asked, paramErr for a target that is no
    // application descriptor ("bund"). With `askUserIfNeeded` it may prompt and block until the user answers.
    // Without Apple events every target is as if it were not there.
    virtual std::int32_t determinePermissionToAutomate(const AEDescriptor& target, FourCharCode eventClass,
                                                       FourCharCode eventID, bool askUserIfNeeded) {
        (void)target, (void)eventClass, (void)eventID, (void)askUserIfNeeded;
        return procNotFound;
    }
};

// The target descriptor of an application by its bundle identifier ("bund"); no descriptor for an empty one.
inline AEDescriptor applicationTarget(std::string_view bundleIdentifier) {
    if (bundleIdentifier.empty()) return AEDescriptor();
    return AEDescriptor::data(fourCC("bund"), std::vector<std::uint8_t>(bundleIdentifier.begin(), bundleIdentifier.end()));
}

// A host without Apple events: every send fails as if the process were not there.
class UnavailableAppleEvents final : public AppleEvents {
public:
    std::expected<AEDescriptor, std::int32_t> send(const AEDescriptor&, std::uint32_t, double) override {
        return std::unexpected(procNotFound);
    }
};

}  // namespace mac
