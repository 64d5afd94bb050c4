#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Zorlan/Modes/StripPreferenceFile.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanStripCore/StripInputPolicy.hpp"
#include "ZorlanStripCore/StripSavedLayout.hpp"
#include "ZorlanStripCore/StripState.hpp"

namespace zorlan {

// How a desktop's screen-edge glow looks. Stored as the user left it; `StripDesktopSettings::glowStyle` gives the
// normalised form everything else uses.
struct StripGlowStyle {
    bool enabled = true;
    std::optional<std::string> colorHex;  // "#RRGGBB"; none: the system accent colour
    double opacity = 0.7;                 // 0.1…1 once normalised
    double thickness = 8;                 // points, 2…24 once normalised

    // The colour kept only when it reads as a colour; opacity and thickness clamped to their ranges.
    StripGlowStyle normalized() const;

    friend bool operator==(const StripGlowStyle&, const StripGlowStyle&) = default;
};

// {"enabled","colorHex" (left out when absent),"opacity","thickness"}; a stored colour text is kept whatever it is.
Json toJson(const StripGlowStyle& style);
Decoded<StripGlowStyle> stripGlowStyleFromJson(const Json& value);

// One desktop's strip settings.
struct StripDesktopSettings {
    CentreMode centreMode = CentreMode::always;
    bool fillHeight = false;
    bool focusBorder = false;
    bool dimInactive = false;
    double gap = 12;  // points; the store accepts 0…40
    StripSwipeFingers fingers = StripSwipeFingers::system;
    StripNavigationShortcut shortcut = StripNavigationShortcut::controlOptionCommand;
    // As stored: ids that name no command stay here and are dropped where StripKeyBindings is made of them.
    StripKeyBindings::Overrides bindings;
    std::optional<StripGlowStyle> glow;
    std::optional<bool> alwaysShowIndicator;
    std::optional<bool> groupWindowsByType;
    std::optional<std::vector<std::string>> typeGroupOrder;

    // The glow to draw: the default style when there is none, normalised either way.
    StripGlowStyle glowStyle() const;

    friend bool operator==(const StripDesktopSettings&, const StripDesktopSettings&) = default;
};

// The eight required keys and the four optional ones (left out when absent); other keys are ignored on reading.
Json toJson(const StripDesktopSettings& settings);
Decoded<StripDesktopSettings> stripDesktopSettingsFromJson(const Json& value);

// StripDesktops.json: the settings of desktops that have a persistent key, at most 256, and in memory only those of
// desktops known just by their live Space id. A desktop without its own entry gets the defaults function's settings.
// A file that cannot be used is left as it is and keeps the store read-only for the process; keyed commits then
// fail, while session entries still work. Main thread only; file access is synchronous.
class StripDesktopPreferences {
public:
    static constexpr std::size_t maximumBytes = 1'048'576;
    static constexpr std::size_t maximumRows = 256;
    static constexpr double maximumGap = 40;

    using Defaults = std::function<StripDesktopSettings()>;
    using Stored = std::map<StripWorkspaceKey, StripDesktopSettings, StripWorkspaceKeyOrder>;

    // Loads the file; never fails and never writes.
    StripDesktopPreferences(std::filesystem::path url, Defaults defaults);
    // Beside the mode selection file: "StripDesktops.json" for "ModeSelection.json", else its name + ".desktops.json".
    static std::filesystem::path urlBeside(const std::filesystem::path& modeSelectionFile);

    const std::filesystem::path& url() const { return url_; }
    bool writable() const { return writable_; }
    const Stored& stored() const { return stored_; }

    // The stored entry of the key; without a key, the session entry of the Space; otherwise the defaults. A key
    // with no entry never falls back to the session.
    StripDesktopSettings settings(const std::optional<StripWorkspaceKey>& key,
                                  std::optional<std::uint64_t> spaceID) const;

    // Stores one desktop's settings: with a key in the file (then in memory), without one in the session. `dropping`
    // names stored keys removed in the same write, so a caller at the limit of rows can make room. False when the
    // gap is outside 0…40, neither key nor Space id is given, the store is read-only, the rows would exceed 256 or
    // the file cannot be written; nothing has changed then.
    bool commit(const StripDesktopSettings& settings, const std::optional<StripWorkspaceKey>& key,
                std::optional<std::uint64_t> spaceID, const std::vector<StripWorkspaceKey>& dropping = {});

    // The file's bytes to its entries: the size, the whole structure and every row's types are checked (any
    // fault refuses the file), then more than 256 rows refuse it; a row whose gap is outside 0…40 is skipped and a
    // later row of the same key replaces an earlier one.
    static Decoded<Stored> decode(std::string_view bytes);
    // Compact; rows in key order.
    static std::string encode(const Stored& stored);

private:
    std::filesystem::path url_;
    Defaults defaults_;
    bool writable_ = true;
    Stored stored_;
    std::map<std::uint64_t, StripDesktopSettings> session_;
};

}  // namespace zorlan
