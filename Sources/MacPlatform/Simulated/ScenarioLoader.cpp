/*
 * Turns the JSON text of a scenario into the displays, Spaces, bundles, applications and windows
 * of a simulated Mac. The work goes in two passes: the decode functions check the text into plain
 * Scenario structs, sharing one Seen record of ids, and only then does build hand the result to
 * the SimulatedMac. Displays are decoded before bundles, bundles before applications, and the
 * frontmost choice after them, because later parts refer to ids of earlier ones. A value refused
 * while decoding ends the load with a DecodeError that carries its place in the JSON.
 */
#include "MacPlatform/Simulated/ScenarioLoader.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "MacPlatform/Simulated/SimulatedAppleEvents.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Text.hpp"
#include "ZorlanFoundation/UniformTypes.hpp"

namespace mac {

namespace {

using zorlan::Decoded;
using zorlan::decodeFailure;
using zorlan::decodeFailureAt;
using zorlan::Json;
using zorlan::pathWithIndex;
using zorlan::pathWithKey;
using zorlan::underPath;

// Scenario files are small; anything larger is not one.
constexpr zorlan::JsonLimits kLimits{1024 * 1024, 32};

// A window with more sheets than this is not a scenario anybody means; the bound keeps the work per window small.
constexpr std::uint32_t kMaxSheets = 8;

// An icon is a theme name ("x-office-document") or a picture file; a name or path longer than this is no icon.
constexpr std::size_t kMaxIconName = 255;
constexpr std::size_t kMaxIconPath = 4096;

// A bundle's path longer than this names no file.
constexpr std::size_t kMaxBundlePath = 4096;

// A uniform type identifier is reverse-DNS text; anything longer than this is none.
constexpr std::size_t kMaxUniformType = 255;

// A document application shows a file handed to it this long after the request, as one reading it from disk does.
constexpr double kDocumentWindowDelay = 0.5;

// The process record keeps whole seconds as a 64-bit integer: a launch date must convert into it. 2^63 itself does
// not; this is the largest double below it.
constexpr double kLatestLaunchDate = 9223372036854774784.0;

// The member `key` of an object already checked with objectWithKeys; null counts as absent.
const Json* present(const Json& object, const char* key) {
    // The pointer handed back points into the object itself, so it is good only as long as that
    // JSON tree lives.
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Decodes a required member, putting its place in front of any error.
template <typename Decode>
auto requiredField(const Json& object, const std::string& where, const char* key, Decode decode)
    -> decltype(decode(object)) {
    const Json* value = present(object, key);
    if (!value) return decodeFailureAt(pathWithKey(where, key), "missing");
    auto decoded = decode(*value);
    // A decoder reports a place relative to the value it was given; the member's own path is put
    // in front here. A bad width in the first display's frame is index 2 to rect, and ends up as
    // that index beneath the frame of display 0.
    if (!decoded) return std::unexpected(underPath(std::move(decoded.error()), pathWithKey(where, key)));
    return decoded;
}

// Decodes a member that may be absent; present with a wrong value it is an error, never a default.
template <typename Decode>
auto optionalField(const Json& object, const std::string& where, const char* key, Decode decode)
    -> Decoded<std::optional<typename decltype(decode(object))::value_type>> {
    using Field = typename decltype(decode(object))::value_type;
    const Json* value = present(object, key);
    if (!value) return std::optional<Field>();
    // Two layers come back: the outer one says whether decoding failed, the inner optional whether
    // the member was there. Callers unwrap the first and choose their own default for the second.
    auto decoded = decode(*value);
    if (!decoded) return std::unexpected(underPath(std::move(decoded.error()), pathWithKey(where, key)));
    return std::optional<Field>(std::move(*decoded));
}

// An array member, absent meaning empty.
Decoded<const Json*> arrayMember(const Json& object, const std::string& where, const char* key) {
    // One shared empty array stands in for every absent member, so callers can loop without a null
    // check. It is static because the function returns its address.
    static const Json empty = Json::array();
    const Json* value = present(object, key);
    if (!value) return &empty;
    if (!value->is_array()) return decodeFailureAt(pathWithKey(where, key), "expected an array");
    return value;
}

// A one-argument form of the string decoder, the shape requiredField and optionalField expect;
// flag below does the same for booleans.
Decoded<std::string> text(const Json& value) {
    return zorlan::stringFromJson(value);
}
Decoded<bool> flag(const Json& value) {
    return zorlan::boolFromJson(value);
}
// Makes a decoder that keeps its bounds, both inclusive in the way they are used here:
// integer<std::uint32_t>(1) accepts ids from 1 to 4294967295 and refuses 0. Without a second
// argument the upper bound is the largest value of T.
template <typename T>
auto integer(T min, T max = std::numeric_limits<T>::max()) {
    return [min, max](const Json& value) { return zorlan::integerFromJson<T>(value, min, max); };
}

// [x, y, width, height]: finite numbers, the size strictly positive.
Decoded<Rect> rect(const Json& value) {
    if (!value.is_array() || value.size() != 4) return decodeFailure("expected [x, y, width, height]");
    Rect rect;
    double* fields[] = {&rect.x, &rect.y, &rect.width, &rect.height};
    for (std::size_t i = 0; i < 4; ++i) {
        // Each number is decoded on its own so that an error can name its index, 0 to 3, within
        // the array.
        auto number = zorlan::numberFromJson(value[i]);
        if (!number) return std::unexpected(underPath(std::move(number.error()), pathWithIndex("", i)));
        *fields[i] = *number;
    }
    // The comparison is negated so that a value that does not compare, such as NaN, is refused
    // along with zero and negative sizes. The origin has no such check: [-1440, 0, 1440, 900] is a
    // valid frame to the left of the first screen.
    if (!(rect.width > 0) || !(rect.height > 0)) return decodeFailure("width and height must be positive");
    return rect;
}

// Lowercasing comes first, so "Icon.PNG" counts as a picture file just as "icon.png" does.
bool isPictureFile(std::string_view text) {
    const std::string extension = zorlan::asciiLowercased(zorlan::pathExtension(text));
    return extension == "png" || extension == "svg";
}

// An application's or a document type's icon: a theme name (letters, digits, "-", "_", ".", "+"), or a PNG or SVG
// file, absolute or relative to `folder`.
auto icon(const std::filesystem::path& folder) {
    // Makes the decoder for one icon member. It holds `folder` by reference, so it must be used
    // while the caller's path still lives; the callers here create it and use it within one
    // statement.
    return [&folder](const Json& value) -> Decoded<Image> {
        auto decoded = zorlan::stringFromJson(value);
        if (!decoded) return std::unexpected(decoded.error());
        const std::string& name = *decoded;
        constexpr const char* kExpected = "expected a theme name or a .png or .svg file";
        if (name.empty()) return decodeFailure(kExpected);
        const bool themeName = std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                   c == '.' || c == '+';
        });
        // A name such as "logo.png" is made of theme-name characters only, so the extension
        // decides: "text.editor" is a theme name, "logo.png" a file. "icons/doc.svg" holds a slash
        // and goes on as a file, while "icons/doc" is neither and is refused below.
        if (themeName && !isPictureFile(name)) {
            if (name.size() > kMaxIconName) return decodeFailure("a theme name is at most 255 characters long");
            return Image::named(name);
        }
        if (name.size() > kMaxIconPath) return decodeFailure("an icon path is at most 4096 characters long");
        // The cast matters where char is signed: the bytes of non-ASCII UTF-8 letters are 0x80 and
        // above, would compare as negative numbers, and a path with an accent would be refused as
        // holding control characters.
        if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            return decodeFailure("an icon path may not hold control characters");
        // The closing-slash check refuses text such as "a.png/", which names a folder whatever its
        // extension says.
        if (!isPictureFile(name) || name.back() == '/') return decodeFailure(kExpected);
        std::filesystem::path path(name);
        if (path.is_relative()) {
            // The overload taking an error code does not throw; when the working folder cannot be
            // found it gives an empty path, and the icon's path then stays relative.
            std::error_code error;
            const std::filesystem::path base = folder.empty() ? std::filesystem::current_path(error) : folder;
            path = base / path;
        }
        // Normalising works on the text alone: "../icons/a.svg" beside a scenario in "/s" becomes
        // "/icons/a.svg". The disk is not consulted, so a picture file that does not exist is not
        // refused here.
        return Image::file(path.lexically_normal().string());
    };
}

// One desktop of a display; a scenario that gives no type means an ordinary user desktop.
struct ScenarioSpace {
    std::uint64_t id = 0;
    std::int32_t type = kSpaceTypeUser;
};

// A display as decoded. An empty optional means the scenario left the member out, and build then
// leaves alone what addDisplay set up.
struct ScenarioDisplay {
    std::uint32_t id = 0;
    Rect frame;
    std::optional<Rect> visibleFrame;
    std::optional<std::string> name;
    std::vector<ScenarioSpace> spaces;
    // When set, it is the id of one of this display's own `spaces`; decodeDisplay refuses others.
    std::optional<std::uint64_t> currentSpace;
};

// A window together with what cannot be stored in SimWindow: sheets and scripting documents are
// added through separate calls once the window itself exists.
struct ScenarioWindow {
    SimWindow window;
    std::uint32_t sheets = 0;
    std::optional<std::string> documentPath;  // the file the document names, for the application's scripting
};

// An application and everything that is built around it. `application` is moved into the simulated
// Mac before the windows are added, so the other members must not depend on it by then.
struct ScenarioApplication {
    SimApplication application;
    std::vector<ScenarioWindow> windows;
    std::optional<SimScriptingTerms> scripting;
    std::optional<std::string> bundlePath;  // where the bundle it runs from is installed
    std::optional<SimBundle> bundle;        // that bundle, when the scenario does not list it
};

// The whole scenario after checking, still without effect on a SimulatedMac. Keeping it apart is
// what lets a decoding error leave the target untouched.
struct Scenario {
    std::vector<ScenarioDisplay> displays;
    bool displaysShareSpaces = false;
    // In installation order: those the scenario lists, then those of running applications it does not list.
    std::vector<SimBundle> bundles;
    std::vector<ScenarioApplication> applications;
    std::optional<std::int32_t> frontmost;
    // The process id and bundle identifier of the program itself, when the scenario sets them.
    std::optional<std::pair<std::int32_t, std::string>> ownProcess;
};

// Ids seen so far, so that duplicates and dangling references are refused before anything is built.
struct Seen {
    std::set<std::uint32_t> displays;
    // One set for the Spaces of all displays: a Space id may be defined once in the scenario, not
    // once per display. Windows are checked against the same set.
    std::set<std::uint64_t> spaces;
    std::set<std::int32_t> applications;
    // Window numbers are unique across applications too, as this set is shared by all of them.
    std::set<std::uint32_t> windows;
    std::map<std::string, std::string> bundles;   // standardised path → bundle identifier
    std::map<std::string, std::string> defaults;  // uniform type → the place of the bundle that is its default
};

// Decodes one display with its Spaces and records their ids in `seen`. Because windows look their
// Spaces up there, all displays have to pass through here before the first window is decoded.
Decoded<ScenarioDisplay> decodeDisplay(const Json& json, const std::string& where, Seen& seen) {
    auto object = zorlan::objectWithKeys(json, {"id", "frame", "visibleFrame", "name", "spaces", "currentSpace"});
    if (!object) return std::unexpected(underPath(std::move(object.error()), where));
    ScenarioDisplay display;
    ZORLAN_TRY(id, requiredField(json, where, "id", integer<std::uint32_t>(1)));
    // Inserting and testing are one step: the second display with the same id finds it taken and
    // is refused at its "id" member.
    if (!seen.displays.insert(id).second)
        return decodeFailureAt(pathWithKey(where, "id"), "display " + std::to_string(id) + " is already defined");
    display.id = id;
    ZORLAN_TRY(frame, requiredField(json, where, "frame", rect));
    display.frame = frame;
    ZORLAN_TRY(visibleFrame, optionalField(json, where, "visibleFrame", rect));
    display.visibleFrame = visibleFrame;
    ZORLAN_TRY(name, optionalField(json, where, "name", text));
    display.name = std::move(name);

    ZORLAN_TRY(spaces, arrayMember(json, where, "spaces"));
    for (std::size_t i = 0; i < spaces->size(); ++i) {
        const Json& spaceJson = (*spaces)[i];
        const std::string spaceWhere = pathWithIndex(pathWithKey(where, "spaces"), i);
        auto spaceObject = zorlan::objectWithKeys(spaceJson, {"id", "type"});
        if (!spaceObject) return std::unexpected(underPath(std::move(spaceObject.error()), spaceWhere));
        ZORLAN_TRY(spaceID, requiredField(spaceJson, spaceWhere, "id", integer<std::uint64_t>(1)));
        if (!seen.spaces.insert(spaceID).second)
            return decodeFailureAt(pathWithKey(spaceWhere, "id"),
                                   "Space " + std::to_string(spaceID) + " is already defined");
        // The whole 32-bit range is allowed, negative numbers included, so a scenario can hold a
        // type that has no constant here. Left out, the type is that of a user desktop.
        ZORLAN_TRY(type, optionalField(spaceJson, spaceWhere, "type",
                                integer<std::int32_t>(std::numeric_limits<std::int32_t>::min())));
        display.spaces.push_back({spaceID, type.value_or(kSpaceTypeUser)});
    }

    ZORLAN_TRY(current, optionalField(json, where, "currentSpace", integer<std::uint64_t>(1)));
    if (current) {
        // The search goes through this display's Spaces and not through `seen`. With Spaces 1 and
        // 2 on the first display and 3 on the second, the second may not call 1 its current one,
        // although that id exists. It must follow the loop above, which fills the list.
        const bool own = std::any_of(display.spaces.begin(), display.spaces.end(),
                                     [&](const ScenarioSpace& space) { return space.id == *current; });
        if (!own)
            return decodeFailureAt(pathWithKey(where, "currentSpace"),
                                   "no Space " + std::to_string(*current) + " on this display");
    }
    display.currentSpace = current;
    return display;
}

// Decodes one window of the application `pid`, which becomes its owner. `home` replaces a leading
// "~" in the document and may be empty, in which case such text is kept as written.
Decoded<ScenarioWindow> decodeWindow(const Json& json, const std::string& where, std::int32_t pid, Seen& seen,
                                     const std::string& home) {
    auto object = zorlan::objectWithKeys(json, {"number", "title", "frame", "spaces", "document", "minimized",
                                                "fullScreen", "modal", "subrole", "sheets"});
    if (!object) return std::unexpected(underPath(std::move(object.error()), where));
    ScenarioWindow scenarioWindow;
    SimWindow& window = scenarioWindow.window;
    ZORLAN_TRY(number, requiredField(json, where, "number", integer<std::uint32_t>(1)));
    if (!seen.windows.insert(number).second)
        return decodeFailureAt(pathWithKey(where, "number"),
                               "window " + std::to_string(number) + " is already defined");
    window.number = number;
    window.ownerPID = pid;
    ZORLAN_TRY(title, optionalField(json, where, "title", text));
    window.title = title.value_or("");
    ZORLAN_TRY(frame, optionalField(json, where, "frame", rect));
    // Without a frame the window keeps the one SimWindow starts with; the same goes for the
    // subrole further down.
    if (frame) window.frame = *frame;

    ZORLAN_TRY(spaces, arrayMember(json, where, "spaces"));
    for (std::size_t i = 0; i < spaces->size(); ++i) {
        const std::string spaceWhere = pathWithIndex(pathWithKey(where, "spaces"), i);
        auto space = zorlan::integerFromJson<std::uint64_t>((*spaces)[i], 1);
        if (!space) return std::unexpected(underPath(std::move(space.error()), spaceWhere));
        // A Space that no display defined is refused here, so a mistyped id shows up as an error
        // in the scenario and not as a window on a desktop that does not exist.
        if (!seen.spaces.contains(*space)) return decodeFailureAt(spaceWhere, "no Space " + std::to_string(*space));
        window.spaces.push_back(*space);
    }

    ZORLAN_TRY(document, optionalField(json, where, "document", text));
    if (document) {
        // "~/" names the home folder of whoever runs the scenario, as a path or inside a file URL.
        std::string named = *document;
        if (named.starts_with("~/") && !home.empty()) {
            // Only the "~" is cut off, so the slash after it joins the two parts: with home
            // "/home/u", "~/a.txt" becomes "/home/u" plus "/a.txt".
            named = home + named.substr(1);
        } else if (named.starts_with("file://~/") && !home.empty()) {
            const auto folder = zorlan::FileUrl::fromPath(home, true);
            if (!folder) return decodeFailureAt(pathWithKey(where, "document"), "the home folder is no path");
            named = folder->absoluteString() + named.substr(std::string_view("file://~/").size());
        }
        // The document is stored as a URL value or as a plain string, depending on how the
        // scenario spells it, so both forms can be simulated.
        const bool url = named.starts_with("file:");
        window.document = url ? Value(Url{named}) : Value(named);
        // Only a file URL that parses or an absolute path yields a documentPath. Other text is no
        // error: the window still shows it as its document, but build tells the application's
        // scripting nothing about it.
        if (url) {
            if (const auto parsed = zorlan::FileUrl::parse(named)) scenarioWindow.documentPath = parsed->path();
        } else if (named.starts_with('/')) {
            scenarioWindow.documentPath = named;
        }
    }
    ZORLAN_TRY(minimized, optionalField(json, where, "minimized", flag));
    window.minimized = minimized.value_or(false);
    ZORLAN_TRY(fullScreen, optionalField(json, where, "fullScreen", flag));
    window.fullScreen = fullScreen.value_or(false);
    ZORLAN_TRY(modal, optionalField(json, where, "modal", flag));
    window.modal = modal.value_or(false);
    ZORLAN_TRY(subrole, optionalField(json, where, "subrole", text));
    if (subrole) window.subrole = *subrole;
    ZORLAN_TRY(sheets, optionalField(json, where, "sheets", integer<std::uint32_t>(0, kMaxSheets)));
    scenarioWindow.sheets = sheets.value_or(0);
    return scenarioWindow;
}

// A four-character code of an Apple event dictionary: four bytes of text.
Decoded<std::string> fourCharacterCode(const Json& value) {
    auto decoded = zorlan::stringFromJson(value);
    if (!decoded) return std::unexpected(decoded.error());
    // The size counts bytes, not letters: "docu" passes, while "café" takes five bytes in UTF-8
    // and is refused.
    if (decoded->size() != 4) return decodeFailure("expected a four-character code");
    return decoded;
}

// Decodes the terms an application's scripting answers to. Each code that is left out keeps the
// default of SimScriptingTerms, with the exception of readOnlyProperty, so an empty object is a
// valid description.
Decoded<SimScriptingTerms> decodeScripting(const Json& json, const std::string& where) {
    auto object = zorlan::objectWithKeys(json, {"documentClass", "windowClass", "nestedWindows",
                                                "windowDocumentProperty", "savedProperty", "savedValue",
                                                "readOnlyProperty", "pathProperty"});
    if (!object) return std::unexpected(underPath(std::move(object.error()), where));
    SimScriptingTerms terms;
    ZORLAN_TRY(documentClass, optionalField(json, where, "documentClass", fourCharacterCode));
    if (documentClass) terms.documentClass = *documentClass;
    ZORLAN_TRY(windowClass, optionalField(json, where, "windowClass", fourCharacterCode));
    if (windowClass) terms.windowClass = *windowClass;
    ZORLAN_TRY(nested, optionalField(json, where, "nestedWindows", flag));
    terms.nestedWindows = nested.value_or(false);
    ZORLAN_TRY(windowDocument, optionalField(json, where, "windowDocumentProperty", fourCharacterCode));
    if (windowDocument) terms.windowDocumentProperty = *windowDocument;
    ZORLAN_TRY(saved, optionalField(json, where, "savedProperty", fourCharacterCode));
    if (saved) terms.savedProperty = *saved;
    ZORLAN_TRY(savedValue, optionalField(json, where, "savedValue", flag));
    terms.savedValue = savedValue.value_or(false);
    ZORLAN_TRY(readOnly, optionalField(json, where, "readOnlyProperty", fourCharacterCode));
    // Left out, this code becomes the empty string instead of keeping the default in
    // SimScriptingTerms as its neighbours do.
    terms.readOnlyProperty = readOnly.value_or("");
    ZORLAN_TRY(pathProperty, optionalField(json, where, "pathProperty", fourCharacterCode));
    if (pathProperty) terms.pathProperty = *pathProperty;
    return terms;
}

// A uniform type identifier: reverse-DNS text of letters, digits, "." and "-".
Decoded<std::string> uniformType(const Json& value) {
    auto decoded = zorlan::stringFromJson(value);
    if (!decoded) return std::unexpected(decoded.error());
    const std::string& type = *decoded;
    const bool valid = !type.empty() && type.size() <= kMaxUniformType &&
                       std::all_of(type.begin(), type.end(), [](char c) {
                           // The ranges are spelled out rather than left to isalnum, whose answer
                           // depends on the locale. "public.plain-text" passes; a slash, a blank
                           // or an underscore does not.
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                  c == '.' || c == '-';
                       });
    if (!valid) return decodeFailure("expected a uniform type identifier");
    return type;
}

Decoded<std::vector<std::string>> uniformTypes(const Json& object, const std::string& where, const char* key) {
    ZORLAN_TRY(list, arrayMember(object, where, key));
    std::vector<std::string> types;
    // Decoding stops at the first bad entry, whose index goes into the error. Order and
    // repetitions are kept as listed.
    for (std::size_t i = 0; i < list->size(); ++i) {
        auto type = uniformType((*list)[i]);
        if (!type) return std::unexpected(underPath(std::move(type.error()), pathWithIndex(pathWithKey(where, key), i)));
        types.push_back(std::move(*type));
    }
    return types;
}

// Where an application bundle is installed: an absolute path ending in ".app", kept standardised so that two
// spellings of one place are one bundle.
Decoded<std::string> bundlePath(const Json& value) {
    auto decoded = zorlan::stringFromJson(value);
    if (!decoded) return std::unexpected(decoded.error());
    const std::string& path = *decoded;
    if (path.size() > kMaxBundlePath) return decodeFailure("a bundle path is at most 4096 characters long");
    if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return decodeFailure("a bundle path may not hold control characters");
    // The result serves as the key in Seen::bundles. decodeApplication standardises the path from
    // a bundle URL with the same function, and the two must stay alike or a running application
    // would no longer find its listed bundle.
    const std::string standardized = zorlan::standardizedPath(path);
    if (!path.starts_with('/') || zorlan::asciiLowercased(zorlan::pathExtension(standardized)) != "app")
        return decodeFailure("expected the absolute path of an application bundle, ending in .app");
    return standardized;
}

// What Finder calls a bundle that says nothing of its name: its folder's name without the extension.
std::string nameOfBundle(const std::string& path) {
    // For "/Applications/Text.app" the file is "Text.app", eight characters; taking off the three
    // of "app" and one for the dot leaves "Text".
    const std::string file = zorlan::lastPathComponent(path);
    const std::string extension = zorlan::pathExtension(file);
    return extension.empty() ? file : file.substr(0, file.size() - extension.size() - 1);
}

// An installed application that may or may not run: where it is, who it is, and the documents it opens. A type it
// is the default for must be one it opens, and no other bundle's default.
Decoded<SimBundle> decodeBundle(const Json& json, const std::string& where, Seen& seen,
                                const std::filesystem::path& folder) {
    auto object = zorlan::objectWithKeys(
        json, {"path", "bundleIdentifier", "name", "icon", "opens", "defaultFor", "documentIcons"});
    if (!object) return std::unexpected(underPath(std::move(object.error()), where));
    SimBundle bundle;
    ZORLAN_TRY(path, requiredField(json, where, "path", bundlePath));
    ZORLAN_TRY(identifier, requiredField(json, where, "bundleIdentifier", text));
    // The identifier is stored with the path because decodeApplication later compares it with that
    // of an application running from this place.
    if (!seen.bundles.emplace(path, identifier).second)
        return decodeFailureAt(pathWithKey(where, "path"), "a bundle at " + path + " is already defined");
    bundle.path = path;
    bundle.bundleIdentifier = std::move(identifier);
    ZORLAN_TRY(name, optionalField(json, where, "name", text));
    bundle.name = name ? std::move(*name) : nameOfBundle(path);
    ZORLAN_TRY(picture, optionalField(json, where, "icon", icon(folder)));
    bundle.icon = std::move(picture);
    ZORLAN_TRY(opens, uniformTypes(json, where, "opens"));
    ZORLAN_TRY(defaults, uniformTypes(json, where, "defaultFor"));
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        const std::string place = pathWithIndex(pathWithKey(where, "defaultFor"), i);
        // The default type need not be listed word for word in "opens"; it is enough that it
        // conforms to one that is. A bundle opening "public.text" can thus be the default for a
        // narrower text type.
        const std::string& type = defaults[i];
        if (std::none_of(opens.begin(), opens.end(),
                         [&](const std::string& opened) { return zorlan::typeConforms(type, opened); }))
            return decodeFailureAt(place, "the bundle does not open " + type);
        // The map is shared by all bundles and remembers who claimed a type first, so the message
        // can name that bundle. Listing a type twice within one bundle fails the same way, as the
        // first entry already holds it.
        if (const auto [held, added] = seen.defaults.emplace(type, where); !added)
            return decodeFailureAt(place, type + " is already the default of " + held->second);
    }
    if (const Json* icons = present(json, "documentIcons")) {
        const std::string place = pathWithKey(where, "documentIcons");
        if (!icons->is_object()) return decodeFailureAt(place, "expected an object of uniform types and icons");
        for (const auto& [key, value] : icons->items()) {
            const std::string at = pathWithKey(place, key);
            // The key is wrapped as a JSON string so that it passes through the same check as the
            // types in "opens".
            auto type = uniformType(Json(key));
            if (!type) return std::unexpected(underPath(std::move(type.error()), at));
            // As a Mac application declares icons for the documents it opens, and only for those.
            if (std::none_of(opens.begin(), opens.end(),
                             [&](const std::string& opened) { return zorlan::typeConforms(*type, opened); }))
                return decodeFailureAt(at, "the bundle does not open " + *type);
            auto picture = icon(folder)(value);
            if (!picture) return std::unexpected(underPath(std::move(picture.error()), at));
            bundle.documentIcons.emplace_back(std::move(*type), std::move(*picture));
        }
    }
    // These moves come last because the checks above still read both lists.
    bundle.contentTypes = std::move(opens);
    bundle.defaultFor = std::move(defaults);
    return bundle;
}

// Decodes one running application with its windows. Displays and listed bundles must already be in
// `seen`, since the windows name Spaces and the bundle URL may point at a listed bundle.
Decoded<ScenarioApplication> decodeApplication(const Json& json, const std::string& where, Seen& seen,
                                               const std::filesystem::path& folder, const std::string& home) {
    auto object = zorlan::objectWithKeys(json, {"pid", "bundleIdentifier", "bundleURL", "name", "icon", "launchDate",
                                                "hidden", "answerLatency", "listsWindowsOnAllDesktops", "scripting",
                                                "windows"});
    if (!object) return std::unexpected(underPath(std::move(object.error()), where));
    ScenarioApplication scenarioApplication;
    SimApplication& application = scenarioApplication.application;
    ZORLAN_TRY(pid, requiredField(json, where, "pid", integer<std::int32_t>(1)));
    if (!seen.applications.insert(pid).second)
        return decodeFailureAt(pathWithKey(where, "pid"), "application " + std::to_string(pid) + " is already defined");
    application.pid = pid;
    ZORLAN_TRY(bundleIdentifier, optionalField(json, where, "bundleIdentifier", text));
    application.bundleIdentifier = std::move(bundleIdentifier);
    ZORLAN_TRY(bundleURL, optionalField(json, where, "bundleURL", text));
    application.bundleURL = std::move(bundleURL);
    ZORLAN_TRY(name, optionalField(json, where, "name", text));
    application.name = std::move(name);
    ZORLAN_TRY(picture, optionalField(json, where, "icon", icon(folder)));
    application.icon = std::move(picture);
    // It runs from a bundle installed where its bundle URL points: one the scenario lists (which must be the same
    // application), else one made of what it says of itself, opening no documents.
    if (const auto url = application.bundleURL ? zorlan::FileUrl::parse(*application.bundleURL) : std::nullopt;
        url && application.bundleIdentifier) {
        // Reached only with a bundle identifier and a bundle URL that parses. Otherwise bundlePath
        // stays empty, no bundle is made up for the application, and build gives it no launch
        // behaviour.
        const std::string path = zorlan::standardizedPath(url->path());
        scenarioApplication.bundlePath = path;
        if (const auto listed = seen.bundles.find(path); listed != seen.bundles.end()) {
            if (listed->second != *application.bundleIdentifier)
                return decodeFailureAt(pathWithKey(where, "bundleIdentifier"),
                                       "the bundle at " + path + " is " + listed->second);
        } else {
            // Recorded like a listed one, so that a second process from the same place finds it.
            // If pids 10 and 11 share a bundle URL, 10 creates the bundle, and 11 only has its
            // identifier compared with it.
            seen.bundles.emplace(path, *application.bundleIdentifier);
            // The two empty braces are the members for types it opens and is the default for. The
            // icon is copied, not moved, as the application keeps its own.
            SimBundle bundle{path, *application.bundleIdentifier,
                             application.name.value_or(nameOfBundle(path)), {}, {}, application.icon};
            scenarioApplication.bundle = std::move(bundle);
        }
    }
    // The bounds are checked while the date is still a double: converting one outside the range of
    // a 64-bit integer is undefined behaviour in C++.
    ZORLAN_TRY(launchDate, optionalField(json, where, "launchDate", [](const Json& value) {
            return zorlan::numberFromJson(value, 0, kLatestLaunchDate);
        }));
    if (launchDate) application.launchDate = *launchDate;
    ZORLAN_TRY(hidden, optionalField(json, where, "hidden", flag));
    application.hidden = hidden.value_or(false);
    ZORLAN_TRY(answerLatency, optionalField(json, where, "answerLatency", [](const Json& value) {
            return zorlan::numberFromJson(value, 0, 3600);
        }));
    application.answerLatency = answerLatency.value_or(0);
    ZORLAN_TRY(listsAll, optionalField(json, where, "listsWindowsOnAllDesktops", flag));
    application.listsWindowsOnAllDesktops = listsAll.value_or(false);

    // Presence alone makes an application scriptable: an empty object gives it the default terms,
    // whereas null or no member leaves it without scripting.
    if (const Json* scripting = present(json, "scripting")) {
        ZORLAN_TRY(decoded, decodeScripting(*scripting, pathWithKey(where, "scripting")));
        scenarioApplication.scripting = std::move(decoded);
    }

    ZORLAN_TRY(windows, arrayMember(json, where, "windows"));
    for (std::size_t i = 0; i < windows->size(); ++i) {
        // The pid decoded above is passed on as the owner, so a window cannot name another
        // application.
        ZORLAN_TRY(window, decodeWindow((*windows)[i], pathWithIndex(pathWithKey(where, "windows"), i), pid, seen, home));
        scenarioApplication.windows.push_back(std::move(window));
    }
    return scenarioApplication;
}

// Decodes the parts of a scenario in the order in which they depend on each other, whatever the
// order of the keys in the text. The first error ends it, and nothing decoded so far is handed
// out.
Decoded<Scenario> decodeScenario(const Json& json, const std::filesystem::path& folder, const std::string& home) {
    ZORLAN_TRY(object, zorlan::objectWithKeys(json, {"displays", "displaysShareSpaces", "bundles", "applications",
                                                     "frontmost", "ownProcess"}));
    (void)object;
    Scenario scenario;
    // It lives for one load only, so loading a second scenario starts with no ids taken.
    Seen seen;
    // Displays first whatever the key order, so windows can name their desktops.
    ZORLAN_TRY(displays, arrayMember(json, "", "displays"));
    for (std::size_t i = 0; i < displays->size(); ++i) {
        ZORLAN_TRY(display, decodeDisplay((*displays)[i], pathWithIndex("displays", i), seen));
        scenario.displays.push_back(std::move(display));
    }
    ZORLAN_TRY(shared, optionalField(json, "", "displaysShareSpaces", flag));
    scenario.displaysShareSpaces = shared.value_or(false);

    // Bundles before applications, so that an application running from a listed bundle is checked against it.
    ZORLAN_TRY(bundles, arrayMember(json, "", "bundles"));
    for (std::size_t i = 0; i < bundles->size(); ++i) {
        ZORLAN_TRY(bundle, decodeBundle((*bundles)[i], pathWithIndex("bundles", i), seen, folder));
        scenario.bundles.push_back(std::move(bundle));
    }

    ZORLAN_TRY(applications, arrayMember(json, "", "applications"));
    for (std::size_t i = 0; i < applications->size(); ++i) {
        ZORLAN_TRY(application, decodeApplication((*applications)[i], pathWithIndex("applications", i), seen, folder, home));
        // The bundle made for an unlisted application is taken out before the application is moved
        // on the next step. It lands behind the listed ones, which keeps the installation order
        // promised in Scenario.
        if (application.bundle) scenario.bundles.push_back(std::move(*application.bundle));
        scenario.applications.push_back(std::move(application));
    }

    // This has to follow the applications, because the pid must be one of theirs.
    ZORLAN_TRY(frontmost, optionalField(json, "", "frontmost", integer<std::int32_t>(1)));
    if (frontmost && !seen.applications.contains(*frontmost))
        return decodeFailureAt("frontmost", "no application " + std::to_string(*frontmost));
    scenario.frontmost = frontmost;

    if (const Json* own = present(json, "ownProcess")) {
        auto ownObject = zorlan::objectWithKeys(*own, {"pid", "bundleIdentifier"});
        if (!ownObject) return std::unexpected(underPath(std::move(ownObject.error()), "ownProcess"));
        // This pid is not compared with those of the applications, so the program itself need not
        // be listed among them. Only the identifier has a default.
        ZORLAN_TRY(pid, requiredField(*own, "ownProcess", "pid", integer<std::int32_t>(1)));
        ZORLAN_TRY(bundleIdentifier, optionalField(*own, "ownProcess", "bundleIdentifier", text));
        scenario.ownProcess.emplace(pid, bundleIdentifier.value_or("com.zorlan.app"));
    }
    return scenario;
}


// Everything here was checked while decoding, so the builder's own refusals cannot trigger.
void build(SimulatedMac& mac, Scenario scenario) {
    // Each display is added first and then adjusted through the reference, so members the scenario
    // left out stay as addDisplay made them.
    for (ScenarioDisplay& display : scenario.displays) {
        mac.addDisplay(display.id, display.frame);
        SimDisplay& built = mac.display(display.id);
        if (display.visibleFrame) built.visibleFrame = *display.visibleFrame;
        if (display.name) built.name = std::move(*display.name);
        for (const ScenarioSpace& space : display.spaces) mac.addSpace(space.id, space.type);
        // This comes after all Spaces of the display were added, as the current one is named by
        // its id.
        if (display.currentSpace) mac.setCurrentSpace(display.id, *display.currentSpace);
    }
    mac.setDisplaysShareSpaces(scenario.displaysShareSpaces);
    // What an application launched from a bundle does: one that opens documents shows each file handed to it in a
    // window of its own, and one that runs scriptable now is scriptable when launched again.
    std::map<std::string, SimLaunchBehaviour> behaviours;
    // This pass must come before the bundles are installed: installing moves them out of the
    // scenario, and their paths would be gone.
    for (const SimBundle& bundle : scenario.bundles)
        if (!bundle.contentTypes.empty()) behaviours[bundle.path].documentWindowDelay = kDocumentWindowDelay;
    // When several scriptable applications run from one bundle, the terms of the last one listed
    // are used for later launches.
    for (const ScenarioApplication& application : scenario.applications)
        if (application.scripting && application.bundlePath)
            behaviours[*application.bundlePath].scripting = application.scripting;
    SimulatedLaunchServices& launchServices = mac.simulatedLaunchServices();
    for (SimBundle& bundle : scenario.bundles) launchServices.installBundle(std::move(bundle));
    for (auto& [path, behaviour] : behaviours) launchServices.setLaunchBehaviour(path, std::move(behaviour));
    for (ScenarioApplication& application : scenario.applications) {
        // Copied because the next statement moves the application away, while its scripting and
        // its documents still need the pid.
        const std::int32_t pid = application.application.pid;
        mac.addApplication(std::move(application.application));
        if (application.scripting) mac.simulatedAppleEvents().addApplication(pid, *application.scripting);
        for (ScenarioWindow& window : application.windows) {
            // The number, the subrole test and the title are taken before the window is moved into
            // the simulated Mac; reading them from it afterwards would give unspecified values.
            const std::uint32_t number = window.window.number;
            const bool standard = window.window.subrole == "AXStandardWindow";
            const std::string title = window.window.title;
            mac.addWindow(std::move(window.window));
            // A standard window has its close button, as on a Mac.
            if (standard) mac.addCloseButton(number);
            // Sheets are children of a window, so they can be added only once the window with this
            // number exists.
            for (std::uint32_t i = 0; i < window.sheets; ++i) mac.addChild(number, "AXSheet", "AXStandardWindow");
            // A scriptable application knows each window's document, by its file.
            if (application.scripting && window.documentPath)
                mac.simulatedAppleEvents().openedDocument(pid, title, *window.documentPath, number);
        }
    }
    // Done after the loop, when the application with this pid has been added.
    if (scenario.frontmost) mac.setFrontmostApplication(*scenario.frontmost);
    if (scenario.ownProcess) mac.setOwnProcess(scenario.ownProcess->first, std::move(scenario.ownProcess->second));
}

}  // namespace

// The home folder from the environment, taken only when it is an absolute path. When HOME is
// unset, empty or relative the answer is an empty string, which makes decodeWindow leave "~/" as
// it stands.
std::string scenarioHome() {
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? std::string(home) : std::string();
}

// Loads a scenario from text into `mac`. `folder` is where relative icon paths start, and `home`
// is what "~/" stands for in documents. Text that fails to parse or decode is refused before the
// first change to `mac`.
std::expected<void, zorlan::DecodeError> loadScenario(SimulatedMac& mac, std::string_view text,
                                                      const std::filesystem::path& folder, const std::string& home) {
    const auto json = zorlan::parseJson(text, kLimits);
    if (!json) return std::unexpected(json.error());
    // Closing slashes are dropped because decodeWindow appends text that starts with one:
    // "/home/u/" becomes "/home/u". A home of just "/" is left as it is, so it does not turn into
    // the empty string that means no home.
    std::string base = home;
    while (base.size() > 1 && base.ends_with('/')) base.pop_back();
    auto scenario = decodeScenario(*json, folder, base);
    if (!scenario) return std::unexpected(std::move(scenario.error()));
    // The scenario was checked against itself, not against what `mac` already holds: ids a test added before
    // loading may still collide, and the builder refuses those.
    try {
        build(mac, std::move(*scenario));
    } catch (const std::logic_error& error) {
        // Exceptions derived from std::logic_error, such as std::invalid_argument, become an
        // ordinary DecodeError here; others, such as std::runtime_error, pass through to the
        // caller.
        return decodeFailure(std::string("scenario: ") + error.what());
    }
    return {};
}

// Reads a scenario file and loads it, with icons looked up relative to the file's own folder.
std::expected<void, zorlan::DecodeError> loadScenarioFile(SimulatedMac& mac, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return decodeFailure("scenario: cannot open " + path);
    // One byte more than the limit is asked for. A file that is too large thus arrives longer than
    // parseJson accepts; reading exactly the limit would cut it off and hide its true size.
    std::string text(kLimits.maxBytes + 1, '\0');
    // A file shorter than the buffer is the normal case: the read then stops at its end and sets
    // the fail and end-of-file bits. The length therefore comes from gcount, and only bad(), a
    // real read error, is treated as a failure.
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (file.bad()) return decodeFailure("scenario: cannot read " + path);
    // For a bare file name the parent path is empty, and icon then starts from the working folder.
    return loadScenario(mac, text, std::filesystem::path(path).parent_path());
}

}  // namespace mac
