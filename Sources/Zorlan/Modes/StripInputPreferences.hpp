#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "Zorlan/Modes/StripPreferenceFile.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanStripCore/StripInputPolicy.hpp"
#include "ZorlanStripCore/StripState.hpp"

namespace zorlan {

// The strip settings of the time when strip mode had one global set, and two one-time flags. They are the initial
// settings the mode coordinator publishes and the settings of every desktop without its own.
struct StripInputSettings {
    StripSwipeFingers fingers = StripSwipeFingers::system;
    StripNavigationShortcut shortcut = StripNavigationShortcut::controlOptionCommand;
    CentreMode centreMode = CentreMode::always;
    double gap = 12;  // points, 0…40
    bool focusBorder = false;
    bool dimInactive = false;
    bool fillHeight = false;
    bool onboarded = false;  // the strip introduction has been shown
    StripKeyBindings bindings;
    bool perDesktopModes = false;  // the one-time move to a mode choice per desktop is done

    friend bool operator==(const StripInputSettings&, const StripInputSettings&) = default;
};

// StripInput.json. Read once when the store is made; afterwards rewritten only to set one of the two flags. A file
// that cannot be used leaves the defaults and makes the store read-only for the rest of the process, so the file
// stays as the user (or a newer version) left it. Main thread only; file access is synchronous.
class StripInputPreferences {
public:
    static constexpr std::size_t maximumBytes = 4'096;
    static constexpr double defaultGap = 12;
    static constexpr double maximumGap = 40;

    // Loads the file; never fails and never writes.
    explicit StripInputPreferences(std::filesystem::path url);
    // Application Support/…/Modes/StripInput.json.
    static std::filesystem::path defaultURL();

    const std::filesystem::path& url() const { return url_; }
    const StripInputSettings& values() const { return values_; }
    StripSwipeFingers fingers() const { return values_.fingers; }
    StripNavigationShortcut shortcut() const { return values_.shortcut; }
    CentreMode centreMode() const { return values_.centreMode; }
    double gap() const { return values_.gap; }
    bool focusBorder() const { return values_.focusBorder; }
    bool dimInactive() const { return values_.dimInactive; }
    bool fillHeight() const { return values_.fillHeight; }
    bool onboarded() const { return values_.onboarded; }
    const StripKeyBindings& bindings() const { return values_.bindings; }
    bool perDesktopModes() const { return values_.perDesktopModes; }
    bool writable() const { return writable_; }

    // Rewrites the file with the flag set (the current file to ".backup" first); the flag is set in memory only
    // after the write succeeded. A read-only store fails with fileWriteNoPermission.
    std::expected<void, StripPreferenceFileError> commitPerDesktopModes();
    std::expected<void, StripPreferenceFileError> commitOnboarded();

    // The file's bytes to its values. Refused: more than 4,096 bytes, not a JSON object, a required key missing
    // ("schemaVersion" 1, "fingers"), a value of the wrong type, an enumeration value outside its list or a key
    // chord that is not one. An out-of-range gap reads as 12; re-bindings of unknown commands are dropped; other
    // keys are ignored.
    static Decoded<StripInputSettings> decode(std::string_view bytes);
    // Compact, in the file's key order; "bindings" only when there are some, "perDesktopModes" only when set.
    static std::string encode(const StripInputSettings& values);

private:
    std::expected<void, StripPreferenceFileError> commit(StripInputSettings values);

    std::filesystem::path url_;
    StripInputSettings values_;
    bool writable_ = true;
};

// The bindings object: command id → {"keyCode":…,"shift":…}; a chord that is not one refuses the whole object, and
// unknown ids are dropped by StripKeyBindings afterwards.
Decoded<StripKeyBindings::Overrides> stripKeyOverridesFromJson(const Json& value);
Json toJson(const StripKeyBindings::Overrides& overrides);

}  // namespace zorlan
