/*
 * Builds a simulated Mac whose document applications also answer Apple events, for tests that save
 * and close documents. The scripting terms are taken from the program's own automation profiles,
 * so the simulation and the code under test use the same classes and properties. A document added
 * here appears both as windows and as a scripting document, and the id returned is the handle
 * tests use to change or close it later. Helpers build the matching close target and search the
 * captured log.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedAppleEvents.hpp"
#include "Support/FileTestSupport.hpp"
#include "Zorlan/Automation/OfficeSaveAutomation.hpp"
#include "ZorlanCore/OfficeDocumentProvider.hpp"
#include "ZorlanCore/SaveCloseBatch.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanTests/Windows/DocumentWindowsFixture.hpp"

namespace zorlan {

// The document applications of the window fixture made scriptable, with PowerPoint (pid 60) and Numbers (pid 70)
// added. Documents that are saved point at real files in a temporary folder.
class SaveCloseWorldTest : public DocumentWindowsTest {
public:
    // Refers to an object owned by the base fixture's `sim`, which is built before this member and
    // outlives it.
    mac::SimulatedAppleEvents& events = sim.simulatedAppleEvents();
    testing::TemporaryDirectory folder;
    LogCapture log;

    SaveCloseWorldTest() {
        sim.addApplication(60, "com.microsoft.Powerpoint", "Microsoft PowerPoint");
        sim.addApplication(70, "com.apple.iWork.Numbers", "Numbers");
        events.addApplication(10, termsOf(OfficeKind::word));
        events.addApplication(20, termsOf(OfficeKind::excel));
        events.addApplication(50, termsOf(OfficeKind::text));
        events.addApplication(60, termsOf(OfficeKind::powerPoint));
        events.addApplication(70, termsOf(OfficeKind::numbers));
    }

    // The kind must have an automation profile: neither the provider nor its optional profile is
    // checked before being dereferenced.
    static OfficeAutomationProfile profileOf(OfficeKind kind) {
        return *OfficeDocumentProvider::provider(kind)->automation;
    }

    static mac::SimScriptingTerms termsOf(OfficeKind kind) {
        const OfficeAutomationProfile profile = profileOf(kind);
        // The values are matched by position, so their order must follow the fields of
        // SimScriptingTerms. A profile without a read-only property passes an empty string.
        return mac::SimScriptingTerms{profile.documentClass,
                                      profile.windowClass,
                                      profile.nestedWindows,
                                      profile.windowDocumentProperty,
                                      profile.savedProperty,
                                      profile.savedValue,
                                      profile.readOnlyProperty.value_or("")};
    }

    // A real, writable file in the temporary folder.
    std::string file(const std::string& name) {
        const auto path = folder.path() / name;
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the path is handed out.
        std::ofstream(path) << "content";
        return path.string();
    }

    // A document of `pid` shown in the listed window-server windows (added to the simulated Mac with the path as
    // their "AXDocument"), with the given properties.
    std::uint64_t addDocument(std::int32_t pid, const std::string& name,
                              std::map<std::string, mac::AEDescriptor> properties, std::vector<std::uint32_t> windows,
                              const std::optional<std::string>& path = std::nullopt, bool modified = false) {
        // The qualified name is needed because this overload hides the one in the base class. The
        // loop must come before `windows` is moved from below; a document shown in two windows is
        // added to the window list twice, but to the scripting side once.
        for (const std::uint32_t number : windows) DocumentWindowsTest::addDocument(number, pid, name, path);
        mac::SimScriptDocument document;
        document.name = name;
        document.properties = std::move(properties);
        document.windows = std::move(windows);
        document.modified = modified;
        return events.addDocument(pid, std::move(document));
    }

    // The default title "doc" differs from document names such as "Report", so a test that leaves
    // it out has its document found by something other than its name.
    static SaveCloseTarget target(std::uint64_t id, std::uint32_t window, std::int32_t pid,
                                  std::optional<std::string> path, std::string title = "doc") {
        return SaveCloseTarget{id, window, pid, std::move(path), false, std::move(title)};
    }

    // Compares whole lines of the "SaveClose" category; loggedPrefix serves lines whose ending
    // varies.
    bool logged(const std::string& line) const {
        const auto lines = log.messages("SaveClose");
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool loggedPrefix(const std::string& prefix) const {
        for (const std::string& line : log.messages("SaveClose"))
            if (line.starts_with(prefix)) return true;
        return false;
    }
};

}  // namespace zorlan
