#include "ZorlanStripCore/StripAutomation.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Text.hpp"
#include "ZorlanStripCore/StripCommandNames.hpp"

namespace zorlan {

namespace {

using C = StripKeyCommand;

constexpr std::array<std::pair<std::string_view, double>, 4> widthPresets{{
    {"third", 1.0 / 3.0},
    {"half", 0.5},
    {"two-thirds", 2.0 / 3.0},
    {"full", 1.0},
}};

constexpr std::array<std::string_view, 31> allPaths{
    "strip/next",        "strip/previous",       "strip/first",         "strip/last",
    "strip/window/1…9",  "strip/up",             "strip/down",          "strip/move-left",
    "strip/move-right",  "strip/stack-left",     "strip/stack-right",   "strip/unstack-left",
    "strip/unstack-right", "strip/tabs",         "strip/float",         "strip/width-cycle",
    "strip/full-width",  "strip/wider",          "strip/narrower",      "strip/centre",
    "strip/pin-left",    "strip/pin-right",      "strip/next-display",  "strip/collect",
    "strip/all-width/third", "strip/all-width/half", "strip/all-width/two-thirds", "strip/all-width/full",
    "mode/strip",        "mode/panel",           "settings",
};

bool isAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters a URL may hold after its scheme, apart from '?' and '#', which would start a query or a fragment
// and are refused on their own; '%' must begin a complete escape.
bool hasOnlyUrlCharacters(std::string_view text) {
    static constexpr std::string_view allowedPunctuation = "-._~!$&'()*+,;=:@/";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isAsciiAlpha(c) || isAsciiDigit(c) || allowedPunctuation.find(c) != std::string_view::npos) continue;
        if (c == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

// Decoded and lower-cased; an empty result is dropped by the caller.
std::optional<std::string> word(std::string_view encoded) {
    const auto decoded = percentDecoded(encoded);
    if (!decoded) return std::nullopt;
    return asciiLowercased(*decoded);  // ASCII only: Unicode would let look-alikes through (Kelvin sign → "k")
}

// An optional sign and one or more ASCII digits, nothing else; none otherwise or beyond the range worth reading.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (!isAsciiDigit(c)) return std::nullopt;
        // Any number this large is out of every range the grammar accepts; saturate instead of overflowing.
        if (value < 1'000'000'000) value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

std::optional<StripAutomationCommand> stripCommand(const std::vector<std::string>& words) {
    if (words.size() == 2) {
        if (words[1] == "collect") return StripAutomationCommand::collect();
        for (const StripCommandName& name : stripCommandNames)
            if (name.automated && name.automationWord() == words[1]) return StripAutomationCommand::key(name.command);
        return std::nullopt;
    }
    if (words.size() != 3) return std::nullopt;
    if (words[1] == "window") {
        const auto number = decimalInteger(words[2]);
        if (!number || *number < 1 || *number > 9) return std::nullopt;
        return StripAutomationCommand::key(C::jump(*number - 1));
    }
    if (words[1] == "all-width") {
        for (const auto& [preset, fraction] : widthPresets)
            if (preset == words[2]) return StripAutomationCommand::widthAll(fraction);
    }
    return std::nullopt;
}

}  // namespace

std::optional<StripAutomationCommand> StripAutomationCommand::parse(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view scheme = url.substr(0, colon);
    if (!isAsciiAlpha(scheme.front())) return std::nullopt;
    for (const char c : scheme)
        if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    if (asciiLowercased(scheme) != "zorlan") return std::nullopt;

    std::string_view rest = url.substr(colon + 1);
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;  // query or fragment
    if (!hasOnlyUrlCharacters(rest)) return std::nullopt;

    std::string_view host;
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        host = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // A user part ("name@") has no meaning here. A port (":80", digits only) is a URL's own part beside the
        // host, as every URL reader takes it, and says nothing about the command.
        if (host.find('@') != std::string_view::npos) return std::nullopt;
        if (const auto portColon = host.find(':'); portColon != std::string_view::npos) {
            const std::string_view port = host.substr(portColon + 1);
            if (!std::all_of(port.begin(), port.end(), isAsciiDigit)) return std::nullopt;
            host = host.substr(0, portColon);
        }
    }

    // Components are split before they are decoded, so an escaped "/" cannot make up words of its own.
    std::vector<std::string> words;
    const auto addWord = [&words](std::string_view piece) {
        auto decoded = word(piece);
        if (!decoded) return false;
        if (!decoded->empty()) words.push_back(std::move(*decoded));
        return words.size() <= 3;
    };
    if (!addWord(host)) return std::nullopt;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        if (!addWord(rest.substr(0, slash))) return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    if (words.empty()) return std::nullopt;

    if (words[0] == "settings") {
        if (words.size() == 1) return settings();
        return std::nullopt;
    }
    if (words[0] == "mode") {
        if (words.size() != 2) return std::nullopt;
        if (words[1] == "strip") return mode(true);
        if (words[1] == "panel") return mode(false);
        return std::nullopt;
    }
    if (words[0] == "strip") return stripCommand(words);
    return std::nullopt;
}

const std::array<std::string_view, 31>& StripAutomationCommand::paths() {
    return allPaths;
}

}  // namespace zorlan
