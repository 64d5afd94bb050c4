#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "MacPlatform/Simulated/ScenarioLoader.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Resources.hpp"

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

// A document shows the icon that the application the system opens it with gives its type, or the nearest type it
// conforms to; an application that merely opens the type has no say, and without an icon the theme's picture stays.
TEST_F(SimulatedIconsTest, DocumentsShowTheIconTheirDefaultApplicationGivesTheirType) {
    const Image pdf = Image::file("/opt/pictures/pdf.svg");
    const Image picture = Image::file("/opt/pictures/picture.svg");
    const Image png = Image::file("/opt/pictures/png.svg");
    const Image text = Image::file("/opt/pictures/text.svg");
    services.installBundle({"/Applications/Viewer.app",
                            "com.example.viewer",
                            "Viewer",
                            {"com.adobe.pdf", "public.image"},
                            {"com.adobe.pdf", "public.image"},
                            std::nullopt,
                            {{"public.image", picture}, {"public.png", png}, {"com.adobe.pdf", pdf}}});
    services.installBundle({"/Applications/Editor.app",
                            "com.example.editor",
                            "Editor",
                            {"public.plain-text"},
                            {},
                            std::nullopt,
                            {{"public.plain-text", text}}});
    const struct {
        const char* type;
        Image icon;
    } cases[] = {
        {"com.adobe.pdf", pdf},
        {"public.png", png},          // its own, before the broader type's
        {"public.jpeg", picture},     // the nearest type it conforms to
        {"public.image", picture},
        {"public.plain-text", Image::named("text-x-generic")},  // the editor is not the system's application for it
        {"public.folder", Image::named("folder")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(services.iconForContentType(c.type), c.icon);
    }
    EXPECT_EQ(services.iconForFile("/Users/me/Scan.PDF"), pdf);
    EXPECT_EQ(services.iconForFile("/Users/me/Photo.jpg"), picture);

    // The icons go with the default: a bundle installed later that is the default for PDF without icons of its own
    // leaves PDF the theme's picture.
    services.installBundle({"/Applications/Reader.app", "com.example.reader", "Reader", {"com.adobe.pdf"},
                            {"com.adobe.pdf"}});
    EXPECT_EQ(services.iconForContentType("com.adobe.pdf"), Image::named("x-office-document"));
    EXPECT_EQ(services.iconForContentType("public.png"), png);
}

// Every application of the demo and every type its applications are the default for shows a picture of its own,
// drawn for the demo and kept beside it: one a theme shares between kinds (a Word document and a PDF both a pale
// page) leaves the cards and the Dock unable to tell them apart.
TEST(SimulatedIconsDemoTest, EachApplicationAndDocumentTypeOfTheDemoHasAPictureOfItsOwn) {
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    const auto loaded = loadScenarioFile(sim, (zorlan::resourceFolder() / "Scenarios" / "demo.json").string());
    ASSERT_TRUE(loaded) << loaded.error().description();
    SimulatedLaunchServices& services = sim.simulatedLaunchServices();

    std::map<std::string, std::string> shownBy;  // picture → what shows it
    const auto expectOwnPicture = [&](const std::string& what, const std::optional<Image>& icon) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->iconName, "") << "a theme's picture";
        EXPECT_TRUE(std::filesystem::is_regular_file(icon->iconFile)) << icon->iconFile;
        const auto [held, added] = shownBy.emplace(icon->iconName + icon->iconFile, what);
        EXPECT_TRUE(added) << "the picture of " << held->second << " too";
    };
    std::size_t types = 0;
    for (const SimBundle& bundle : services.bundles()) {
        expectOwnPicture(bundle.path, services.iconForFile(bundle.path));
        for (const std::string& type : bundle.defaultFor) {
            expectOwnPicture(type, services.iconForContentType(type));
            ++types;
        }
    }
    EXPECT_EQ(services.bundles().size(), 5u);  // Word, Excel, Preview, TextEdit and Finder
    EXPECT_EQ(types, 8u);

    // A document shows the picture of its type, or of the nearest type it conforms to.
    const struct {
        const char* file;
        const char* type;
    } documents[] = {
        {"/Users/me/Documents/Отчёт.docx", "org.openxmlformats.wordprocessingml.document"},
        {"/Users/me/Documents/Old.DOC", "com.microsoft.word.doc"},
        {"/Users/me/Documents/Бюджет.xlsx", "org.openxmlformats.spreadsheetml.sheet"},
        {"/Users/me/Downloads/Скан.pdf", "com.adobe.pdf"},
        {"/Users/me/Pictures/Photo.png", "public.image"},
        {"/Users/me/Desktop/Заметки.txt", "public.plain-text"},
        {"/Users/me/Desktop/Letter.rtf", "public.rtf"},
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document.file);
        EXPECT_EQ(services.iconForFile(document.file), services.iconForContentType(document.type));
    }
}

// Qt compares a name shorter than eight characters with a read past its end, which valgrind's memcheck reports as an
// invalid read each time a picture refers to a part of itself by such a name (a gradient's `url(#id)`).
TEST(SimulatedIconsDemoTest, TheDemosPicturesNameTheirPartsLongEnoughForTheMemoryCheck) {
    const std::filesystem::path folder = zorlan::resourceFolder() / "Scenarios" / "icons";
    const std::regex name(R"re(\bid="([^"]*)")re");
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".svg") continue;
        ++pictures;
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        const std::string svg = text.str();
        for (std::sregex_iterator it(svg.begin(), svg.end(), name), end; it != end; ++it)
            EXPECT_GE((*it)[1].length(), 8) << entry.path().filename() << ": id \"" << (*it)[1] << "\"";
    }
    EXPECT_EQ(pictures, 13);
}

}  // namespace
}  // namespace mac
