#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <variant>

#include "ZorlanStripCore/StripInputPolicy.hpp"

namespace zorlan {

// One request of an automation URL ("zorlan://strip/next", "zorlan://strip/all-width/half", "zorlan://settings").
struct StripAutomationCommand {
    struct Key {
        StripKeyCommand command;
        friend bool operator==(const Key&, const Key&) = default;
    };
    // Switch the current desktop to the strip (true) or the panel (false).
    struct Mode {
        bool strip = false;
        friend bool operator==(const Mode&, const Mode&) = default;
    };
    // Give every strip window this share of the screen width.
    struct WidthAll {
        double fraction = 1.0;
        friend bool operator==(const WidthAll&, const WidthAll&) = default;
    };
    struct Collect {
        friend bool operator==(const Collect&, const Collect&) = default;
    };
    struct Settings {
        friend bool operator==(const Settings&, const Settings&) = default;
    };

    using Payload = std::variant<Key, Mode, WidthAll, Collect, Settings>;
    Payload payload;

    static StripAutomationCommand key(StripKeyCommand command) { return {Key{command}}; }
    static StripAutomationCommand mode(bool strip) { return {Mode{strip}}; }
    static StripAutomationCommand widthAll(double fraction) { return {WidthAll{fraction}}; }
    static StripAutomationCommand collect() { return {Collect{}}; }
    static StripAutomationCommand settings() { return {Settings{}}; }

    // Reads a URL's text. URLs come from other programs, so anything outside the grammar is refused rather than
    // guessed at: another scheme, a query, a fragment, a user part, characters a URL may not hold, malformed
    // escapes, and escapes that would add a path separator or a control character. A port beside the host is the
    // URL's own and is passed over.
    static std::optional<StripAutomationCommand> parse(std::string_view url);

    // The accepted paths, for display; "strip/window/1…9" stands for the nine window numbers.
    static const std::array<std::string_view, 31>& paths();

    friend bool operator==(const StripAutomationCommand&, const StripAutomationCommand&) = default;
};

}  // namespace zorlan
