/*
 * Turns Accessibility answers into typed values that own their data. The `value` specialisations
 * and the document read go through `copy`, which folds failure and null into none, and then test
 * the type; `frame` makes its two attribute reads itself. Document paths come from a URL object,
 * file URL text or a plain absolute path, and whichever route is taken, the path leaves in
 * standardised form. Nothing is kept between calls, so two reads of one window may describe
 * different moments.
 */
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"

#include <algorithm>
#include <cctype>

#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/FileUrl.hpp"

namespace zorlan::AXRead {

namespace {

std::optional<mac::Value> copy(const mac::AXUIElement& element, std::string_view attribute) {
    mac::Value value;
    if (mac::System::current().accessibility().copyAttributeValue(element, attribute, &value) != mac::AXError::success)
        return std::nullopt;
    // Success alone is not enough: a null value becomes none here, so the callers below need only
    // test the type.
    if (value.isNull()) return std::nullopt;
    return value;
}

bool hasFileScheme(std::string_view text) {
    constexpr std::string_view scheme = "file:";
    // std::equal takes its length from the scheme and would read past the end of a shorter text
    // without this test.
    if (text.size() < scheme.size()) return false;
    return std::equal(scheme.begin(), scheme.end(), text.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::optional<std::string> standardizedFilePath(std::string_view urlText) {
    if (!hasFileScheme(urlText)) return std::nullopt;
    const auto url = FileUrl::parse(urlText);
    if (!url) return std::nullopt;
    return url->standardized().path();
}

}  // namespace

template <>
std::optional<bool> value<bool>(const mac::AXUIElement& element, std::string_view attribute) {
    const auto read = copy(element, attribute);
    // `boolValue` is itself optional, so a value that is not a boolean stays none and is not
    // mistaken for false.
    return read ? read->boolValue() : std::nullopt;
}

template <>
std::optional<std::string> value<std::string>(const mac::AXUIElement& element, std::string_view attribute) {
    const auto read = copy(element, attribute);
    if (!read || !read->asString()) return std::nullopt;
    return *read->asString();
}

template <>
std::optional<mac::Url> value<mac::Url>(const mac::AXUIElement& element, std::string_view attribute) {
    const auto read = copy(element, attribute);
    if (!read || !read->asUrl()) return std::nullopt;
    return *read->asUrl();
}

template <>
std::optional<mac::AXUIElement> value<mac::AXUIElement>(const mac::AXUIElement& element, std::string_view attribute) {
    const auto read = copy(element, attribute);
    if (!read || !read->asElement()) return std::nullopt;
    return *read->asElement();
}

template <>
std::optional<std::vector<mac::AXUIElement>> value<std::vector<mac::AXUIElement>>(const mac::AXUIElement& element,
                                                                                  std::string_view attribute) {
    const auto read = copy(element, attribute);
    if (!read || !read->asArray()) return std::nullopt;
    std::vector<mac::AXUIElement> elements;
    for (const mac::Value& entry : *read->asArray()) {
        // One entry that is not an element voids the whole read, so a caller never works on a
        // partial list. An empty array is a valid answer and gives an empty vector.
        if (!entry.asElement()) return std::nullopt;
        elements.push_back(*entry.asElement());
    }
    return elements;
}

std::optional<mac::Rect> frame(const mac::AXUIElement& element) {
    mac::Accessibility& ax = mac::System::current().accessibility();
    mac::Value position;
    if (ax.copyAttributeValue(element, "AXPosition", &position) != mac::AXError::success) return std::nullopt;
    mac::Value size;
    if (ax.copyAttributeValue(element, "AXSize", &size) != mac::AXError::success) return std::nullopt;
    // Each value must first be an AXValue and then, below, hold the right kind: a point for the
    // position, a size for the extent.
    if (!position.asAXValue() || !size.asAXValue()) return std::nullopt;
    const auto origin = mac::AXValueGetPoint(*position.asAXValue());
    const auto extent = mac::AXValueGetSize(*size.asAXValue());
    if (!origin || !extent) return std::nullopt;
    return mac::Rect{origin->x, origin->y, extent->width, extent->height};
}

std::optional<std::string> documentPath(const mac::AXUIElement& element) {
    return documentPath(copy(element, "AXDocument"));
}

std::optional<std::string> documentPath(const std::optional<mac::Value>& document) {
    if (!document) return std::nullopt;
    if (const mac::Url* url = document->asUrl()) return standardizedFilePath(url->absoluteString);
    const std::string* text = document->asString();
    if (!text) return std::nullopt;
    if (hasFileScheme(*text)) return standardizedFilePath(*text);
    if (!text->starts_with("/")) return std::nullopt;
    const auto url = FileUrl::fromPath(*text);
    if (!url) return std::nullopt;
    return url->standardized().path();
}

std::optional<mac::Value> document(const mac::AXUIElement& element) {
    return copy(element, "AXDocument");
}

}  // namespace zorlan::AXRead
