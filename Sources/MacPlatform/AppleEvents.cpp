/*
 * Builds typed descriptors, reads them back and converts between types. Scalars live as raw bytes,
 * integers and codes most significant byte first, while lists use the items and records the keyed
 * parameters. The factories for raw-data types all go through data(), so the type code alone
 * decides how the typed reads interpret the bytes. coerce() relies on those same reads for numbers
 * and booleans, so a value that cannot be read as the wanted type cannot be coerced to it either.
 * Failed reads answer nullopt.
 */
#include "MacPlatform/AppleEvents.hpp"

#include <charconv>

namespace mac {

std::string fourCCText(FourCharCode code) {
    std::string text(4, ' ');
    // The shift runs 24, 16, 8, 0, so the most significant byte comes first: 0x6C6F6E67 gives
    // "long".
    for (int i = 0; i < 4; ++i) text[static_cast<std::size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return text;
}

namespace {

std::vector<std::uint8_t> bigEndian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// Reads four bytes without checking, so callers must test the size first.
std::uint32_t fromBigEndian(const std::vector<std::uint8_t>& bytes) {
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

bool isRecordType(FourCharCode type) {
    return type == fourCC("reco") || type == fourCC("obj ");
}

}  // namespace

AEDescriptor AEDescriptor::null() {
    return data(fourCC("null"), {});
}

AEDescriptor AEDescriptor::int32(std::int32_t value) {
    // The cast keeps the two's complement bits, so -2 is stored as FF FF FF FE and int32Value()
    // casts it back.
    return data(fourCC("long"), bigEndian(static_cast<std::uint32_t>(value)));
}

AEDescriptor AEDescriptor::boolean(bool value) {
    return data(fourCC("bool"), {static_cast<std::uint8_t>(value)});
}

AEDescriptor AEDescriptor::text(std::string value) {
    return data(fourCC("utf8"), std::vector<std::uint8_t>(value.begin(), value.end()));
}

AEDescriptor AEDescriptor::fileURL(std::string urlText) {
    return data(fourCC("furl"), std::vector<std::uint8_t>(urlText.begin(), urlText.end()));
}

AEDescriptor AEDescriptor::typeCode(FourCharCode code) {
    return data(fourCC("type"), bigEndian(code));
}

AEDescriptor AEDescriptor::enumerated(FourCharCode code) {
    return data(fourCC("enum"), bigEndian(code));
}

AEDescriptor AEDescriptor::data(FourCharCode type, std::vector<std::uint8_t> bytes) {
    AEDescriptor descriptor;
    descriptor.type_ = type;
    descriptor.bytes_ = std::move(bytes);
    return descriptor;
}

AEDescriptor AEDescriptor::list(std::vector<AEDescriptor> items) {
    AEDescriptor descriptor;
    descriptor.type_ = fourCC("list");
    descriptor.items_ = std::move(items);
    return descriptor;
}

AEDescriptor AEDescriptor::record(FourCharCode type) {
    AEDescriptor descriptor;
    descriptor.type_ = type;
    return descriptor;
}

AEDescriptor AEDescriptor::appleEvent(FourCharCode eventClass, FourCharCode eventID, std::int32_t targetPID,
                                      std::int32_t returnID, std::int32_t transactionID) {
    AEDescriptor descriptor;
    descriptor.type_ = fourCC("aevt");
    descriptor.eventClass_ = eventClass;
    descriptor.eventID_ = eventID;
    descriptor.targetPID_ = targetPID;
    descriptor.returnID_ = returnID;
    descriptor.transactionID_ = transactionID;
    return descriptor;
}

std::optional<std::int32_t> AEDescriptor::int32Value() const {
    if (type_ == fourCC("long") && bytes_.size() == 4) return static_cast<std::int32_t>(fromBigEndian(bytes_));
    if (type_ == fourCC("bool") && bytes_.size() == 1) return bytes_[0] != 0 ? 1 : 0;
    if (type_ == fourCC("utf8")) {
        const std::string text(bytes_.begin(), bytes_.end());
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be one decimal number that fits 32 bits: "-12" reads as -12, while
        // "12x", " 12", "+12" and the empty text give none.
        if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return value;
    }
    return std::nullopt;
}

std::optional<bool> AEDescriptor::booleanValue() const {
    if (type_ == fourCC("bool") && bytes_.size() == 1) return bytes_[0] != 0;
    // A boolean may also arrive as an enumerator, "true" or "fals"; other enumerators give none.
    if (type_ == fourCC("enum") && bytes_.size() == 4) {
        if (fromBigEndian(bytes_) == fourCC("true")) return true;
        if (fromBigEndian(bytes_) == fourCC("fals")) return false;
        return std::nullopt;
    }
    if (type_ == fourCC("long")) {
        const auto value = int32Value();
        // Only 0 and 1 count as booleans; a long of 2 falls through to none.
        if (value == 0 || value == 1) return *value == 1;
    }
    return std::nullopt;
}

std::optional<std::string> AEDescriptor::stringValue() const {
    if (type_ == fourCC("utf8") || type_ == fourCC("furl")) return std::string(bytes_.begin(), bytes_.end());
    if (type_ == fourCC("long")) {
        // A long whose data is not four bytes long has no int32Value(), so it has no text either.
        if (const auto value = int32Value()) return std::to_string(*value);
    }
    return std::nullopt;
}

std::optional<FourCharCode> AEDescriptor::typeCodeValue() const {
    if (bytes_.size() != 4) return std::nullopt;
    if (type_ == fourCC("type") || type_ == fourCC("enum") || type_ == fourCC("abso")) return fromBigEndian(bytes_);
    return std::nullopt;
}

std::optional<AEDescriptor> AEDescriptor::coerce(FourCharCode type) const {
    // Checked before the same-type shortcut, since type 0 would otherwise match an empty
    // descriptor and hand it back as a result.
    if (!isValid()) return std::nullopt;
    if (type == type_) return *this;
    if (type == fourCC("long")) {
        if (const auto value = int32Value()) return int32(*value);
        return std::nullopt;
    }
    if (type == fourCC("bool")) {
        if (const auto value = booleanValue()) return boolean(*value);
        return std::nullopt;
    }
    if (type == fourCC("furl")) {
        if (type_ == fourCC("utf8")) {
            const std::string text(bytes_.begin(), bytes_.end());
            // The prefix match is case-sensitive, and plain paths such as "/tmp/a" are refused.
            if (text.starts_with("file://")) return fileURL(text);
        }
        return std::nullopt;
    }
    // Both types keep their content in keyed parameters, so changing the type code on a copy is
    // enough.
    if (isRecordType(type) && isRecordType(type_)) {
        AEDescriptor copy = *this;
        copy.type_ = type;
        return copy;
    }
    return std::nullopt;
}

std::size_t AEDescriptor::numberOfItems() const {
    return type_ == fourCC("list") ? items_.size() : 0;
}

std::optional<AEDescriptor> AEDescriptor::atIndex(std::size_t index) const {
    // Index 0 has to be refused before the subtraction below, where it would wrap around to a huge
    // position.
    if (type_ != fourCC("list") || index < 1 || index > items_.size()) return std::nullopt;
    const AEDescriptor& item = items_[index - 1];
    // An empty descriptor still counts in numberOfItems(), so a loop up to that count must be
    // ready for none.
    if (!item.isValid()) return std::nullopt;
    return item;
}

void AEDescriptor::append(AEDescriptor item) {
    items_.push_back(std::move(item));
}

void AEDescriptor::setParam(FourCharCode key, AEDescriptor value) {
    // Replacing in place keeps keys set through here unique and leaves their order alone, which
    // matters because equality compares the parameters in order.
    for (auto& [existing, stored] : params_) {
        if (existing == key) {
            stored = std::move(value);
            return;
        }
    }
    params_.emplace_back(key, std::move(value));
}

std::optional<AEDescriptor> AEDescriptor::param(FourCharCode key) const {
    for (const auto& [existing, stored] : params_)
        if (existing == key && stored.isValid()) return stored;
    return std::nullopt;
}

}  // namespace mac
