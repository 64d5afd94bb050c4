/*
 * Checks how the resource folder is chosen and how files are looked up in it. The environment
 * variable wins when it holds text; otherwise a recorded absolute folder is used, whatever the
 * working folder. Both settings belong to the whole process, so the fixture saves them before each
 * test and restores them afterwards.
 */
#include "ZorlanFoundation/Resources.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Support/FileTestSupport.hpp"

namespace zorlan {
namespace {

// Sets or clears $ZORLAN_RESOURCES, and changes the working folder, for one test.
class ResourcesTest : public ::testing::Test {
protected:
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    const char* const previous = std::getenv("ZORLAN_RESOURCES");
    // Copied because changing the environment may invalidate the pointer from `getenv`; `previous`
    // then only tells whether the variable was set. Both members are initialized before the
    // constructor body clears the variable, and `previous` must stay declared first.
    const std::string saved = previous ? previous : "";

    ResourcesTest() { ::unsetenv("ZORLAN_RESOURCES"); }
    ~ResourcesTest() override {
        std::filesystem::current_path(workingFolder);
        if (previous)
            ::setenv("ZORLAN_RESOURCES", saved.c_str(), 1);
        else
            ::unsetenv("ZORLAN_RESOURCES");
    }
};

TEST_F(ResourcesTest, TheRecordedFolderIsFoundFromAnyWorkingFolder) {
    for (const char* folder : {"/", "/tmp"}) {
        SCOPED_TRACE(folder);
        std::filesystem::current_path(folder);
        EXPECT_TRUE(resourceFolder().is_absolute());
        EXPECT_TRUE(bundledResource("Scenarios/demo.json").has_value());
        EXPECT_TRUE(bundledResource("Sublime/ZorlanSublime.py").has_value());
    }
}

TEST_F(ResourcesTest, TheEnvironmentOverridesTheRecordedFolder) {
    testing::TemporaryDirectory folder;
    std::filesystem::create_directories(folder.path() / "Scenarios");
    std::ofstream(folder.path() / "Scenarios" / "demo.json") << "{}";
    std::filesystem::create_directories(folder.path() / "Sublime" / "ZorlanSublime.py");  // a folder, not a file

    ::setenv("ZORLAN_RESOURCES", folder.path().c_str(), 1);
    EXPECT_EQ(resourceFolder(), folder.path());
    EXPECT_EQ(bundledResource("Scenarios/demo.json"), folder.path() / "Scenarios" / "demo.json");
    // The path exists but is a folder, so existence alone is not enough for a resource to be
    // found.
    EXPECT_EQ(bundledResource("Sublime/ZorlanSublime.py"), std::nullopt);
    EXPECT_EQ(bundledResource("missing.txt"), std::nullopt);

    ::setenv("ZORLAN_RESOURCES", "", 1);  // empty counts as unset
    EXPECT_TRUE(bundledResource("Scenarios/demo.json").has_value());
    EXPECT_NE(resourceFolder(), folder.path());
}

}  // namespace
}  // namespace zorlan
