#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {
namespace {

class SimulatedIconsTest : public ::testing::Test {
public:
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    SimulatedLaunchServices& services = sim.simulatedLaunchServices();
    const Image pagesIcon = Image::named("x-office-document");
    const Image toolIcon = Image::file("/opt/pictures/tool.png");

    SimulatedIconsTest() {
        services.installBundle({"/Applications/Pages.app", "com.apple.iWork.Pages", "Pages", {}, {}, pagesIcon});
        services.installBundle({"/Applications/Plain.app", "com.example.plain", "Plain", {}, {}});
        // Running from a bundle that is not installed, with an icon of its own.
        SimApplication tool;
        tool.pid = 70;
        tool.bundleIdentifier = "com.example.tool";
        tool.bundleURL = "file:///Applications/Tool.app/";
        tool.icon = toolIcon;
        sim.addApplication(tool);
    }
};

TEST_F(SimulatedIconsTest, FilesShowTheirBundlesApplicationOrTypePicture) {
    const struct {
        const char* name;
        std::string path;
        Image icon;
    } cases[] = {
        {"an installed bundle with an icon", "/Applications/Pages.app", pagesIcon},
        {"the same bundle named another way", "/Applications/./Pages.app/", pagesIcon},
        {"an application's icon where nothing is installed", "/Applications/Tool.app", toolIcon},
        {"an installed bundle without an icon", "/Applications/Plain.app", Image::named(kGenericApplicationIcon)},
        {"a bundle nobody knows", "/Applications/Gone.app", Image::named(kGenericApplicationIcon)},
        {"a document of a known type", "/Users/me/Report.docx", Image::named("x-office-document")},
        {"a spreadsheet", "/Users/me/Budget.XLSX", Image::named("x-office-spreadsheet")},
        {"a file without an extension", "/Users/me/notes", Image::named(kGenericDocumentIcon)},
        {"an extension no type names", "/Users/me/data.xyz", Image::named(kGenericDocumentIcon)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(services.iconForFile(c.path), c.icon);
    }
    EXPECT_EQ(services.iconRequestCount(), std::size(cases));
}

TEST_F(SimulatedIconsTest, AnIconFollowsItsBundleAndItsApplications) {
    // Moved, the bundle keeps its icon; where it was, only the generic picture remains.
    services.moveBundle("/Applications/Pages.app", "/Applications/Office/Pages.app");
    EXPECT_EQ(services.iconForFile("/Applications/Office/Pages.app"), pagesIcon);
    EXPECT_EQ(services.iconForFile("/Applications/Pages.app"), Image::named(kGenericApplicationIcon));

    // An application launched from a bundle carries the bundle's icon, and an installed bundle's own icon wins
    // over what an application running from there says.
    const RunningApplicationRef pages = sim.launchBundle("/Applications/Office/Pages.app", false);
    ASSERT_TRUE(pages);
    EXPECT_EQ(sim.application(pages->processIdentifier()).icon, pagesIcon);
    sim.application(70).bundleURL = "file:///Applications/Office/Pages.app/";
    EXPECT_EQ(services.iconForFile("/Applications/Office/Pages.app"), pagesIcon);

    // An installed bundle without an icon shows the icon its application gives.
    sim.application(70).bundleURL = "file:///Applications/Plain.app/";
    EXPECT_EQ(services.iconForFile("/Applications/Plain.app"), toolIcon);
    // Quitting does not change what the bundle looks like.
    sim.terminateApplication(70);
    EXPECT_EQ(services.iconForFile("/Applications/Plain.app"), toolIcon);
}

TEST_F(SimulatedIconsTest, ContentTypesShowThePictureOfTheNearestTypeTheyConformTo) {
    const struct {
        const char* type;
        const char* icon;
    } cases[] = {
        {"public.folder", "folder"},
        {"com.adobe.pdf", "x-office-document"},
        {"com.apple.application-bundle", kGenericApplicationIcon},
        {"com.apple.application", kGenericApplicationIcon},
        {"com.apple.package", "package-x-generic"},                // a folder to the type table, but not shown as one
        {"com.apple.iwork.keynote.key", "x-office-presentation"},  // a package too
        {"com.apple.iwork.pages.pages", "x-office-document"},
        {"org.openxmlformats.spreadsheetml.sheet", "x-office-spreadsheet"},
        {"public.png", "image-x-generic"},
        {"public.swift-source", "text-x-script"},
        {"public.plain-text", "text-x-generic"},
        {"com.example.unknown", kGenericDocumentIcon},
        {"", kGenericDocumentIcon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(services.iconForContentType(c.type), Image::named(c.icon));
    }
}

}  // namespace
}  // namespace mac
