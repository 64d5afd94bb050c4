/*
 * Checks how the application is made to start at login, once through an XDG autostart desktop
 * entry and once through a scripted simulation. The AutostartEntry tests work on text in memory:
 * an argument is quoted, parsed back and unquoted, and a marker key decides whose entry it is. The
 * XdgAutostartTest fixture carries the same format to real files, where the status and the outcome
 * of registering follow from what stands at one path. The simulated test is a single sequence
 * whose later checks depend on the calls before them.
 */
#include "MacPlatform/LoginItems.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "MacPlatform/Simulated/SimulatedLoginItems.hpp"
#include "Support/FileTestSupport.hpp"

namespace mac {
namespace {

// An unopened file gives empty text, which parse reports as not ours, so a read that fails shows
// up as a failed expectation.
std::string autostartText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The folder is made first because an ofstream does not create one. The stream is a temporary, so
// the file is flushed and closed when the statement ends and the next read sees the whole text.
void writeAutostart(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(AutostartEntryTest, ExecArgumentsAreQuotedByTheDesktopEntryRulesAndReadBack) {
    struct Case {
        std::string argument;
        std::string written;  // as it stands in the file
    };
    // Two layers of escaping meet here. Quoting puts a backslash before a quote, backtick, dollar
    // sign or backslash, and the file's string rules then double each backslash: the one in
    // back\slash becomes two, then four. A percent sign is doubled because a single one begins a
    // field code.
    const Case cases[] = {
        {"/usr/bin/zorlan", R"("/usr/bin/zorlan")"},
        {"/home/a b/Zorlan App/zorlan", R"("/home/a b/Zorlan App/zorlan")"},
        {R"(/opt/$HOME/"x"/`y`)", R"("/opt/\\$HOME/\\"x\\"/\\`y\\`")"},
        {R"(/opt/back\slash)", R"("/opt/back\\\\slash")"},
        {"/opt/100%/zorlan", R"("/opt/100%%/zorlan")"},
    };
    for (const auto& [argument, written] : cases) {
        const auto quoted = AutostartEntry::quoteExecArgument(argument);
        ASSERT_TRUE(quoted) << argument;
        EXPECT_EQ(*quoted, written);
        const auto entry = AutostartEntry::parse("[Desktop Entry]\nExec=" + *quoted + "\n");
        EXPECT_EQ(AutostartEntry::unquoteExecArgument(entry.exec), argument);
    }
    // A desktop entry is read line by line, so a line break inside an argument would end the Exec
    // line early.
    EXPECT_FALSE(AutostartEntry::quoteExecArgument("/opt/a\nb"));
    EXPECT_FALSE(AutostartEntry::compose("relative/zorlan"));
    EXPECT_FALSE(AutostartEntry::compose(""));
}

TEST(AutostartEntryTest, OnlyTheMainGroupsMarkerMakesAnEntryOurs) {
    struct Case {
        const char* text;
        bool ours;
        bool hidden;
    };
    // The marker counts when it is true and stands in the [Desktop Entry] group. Line endings of
    // both kinds and spaces around the equals sign are accepted; a comment, another group or a key
    // before the first group does not count.
    const Case cases[] = {
        {"[Desktop Entry]\nX-Zorlan-Autostart=true\n", true, false},
        {"[Desktop Entry]\r\nX-Zorlan-Autostart = true\r\nHidden=true\r\n", true, true},
        {"[Desktop Entry]\nX-Zorlan-Autostart=false\n", false, false},
        {"# X-Zorlan-Autostart=true\n[Desktop Entry]\nName=Other\n", false, false},
        {"[Desktop Action x]\nX-Zorlan-Autostart=true\n[Desktop Entry]\nName=x\n", false, false},
        {"X-Zorlan-Autostart=true\n", false, false},
        {"", false, false},
    };
    for (const auto& [text, ours, hidden] : cases) {
        const auto entry = AutostartEntry::parse(text);
        EXPECT_EQ(entry.ours, ours) << text;
        EXPECT_EQ(entry.hidden, hidden) << text;
    }
    // The text starts with 40 valid bytes, marker included, so the size of maxBytes + 40 is what
    // disqualifies it.
    std::string huge = "[Desktop Entry]\nX-Zorlan-Autostart=true\n";
    huge.append(AutostartEntry::maxBytes, '#');
    EXPECT_FALSE(AutostartEntry::parse(huge).ours) << "a file far larger than ours is not ours";
}

// Members are initialised in the order they stand, and the later paths are built from home. The
// fixture leaves the autostart folder uncreated, so registering has to make it.
class XdgAutostartTest : public ::testing::Test {
protected:
    zorlan::testing::TemporaryDirectory home;
    std::filesystem::path folder = home.path() / "config" / "autostart";
    std::filesystem::path entry = folder / "zorlan.desktop";
    std::filesystem::path executable = home.path() / "Program Files" / "zorlan";
    XdgAutostartLoginItems items{folder, executable};
};

TEST_F(XdgAutostartTest, RegisterWritesOurEntryAndUnregisterRemovesIt) {
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(items.unregisterMainApp()) << "nothing to remove";

    ASSERT_TRUE(items.registerMainApp());
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    const auto parsed = AutostartEntry::parse(autostartText(entry));
    EXPECT_TRUE(parsed.ours);
    EXPECT_EQ(AutostartEntry::unquoteExecArgument(parsed.exec), executable.string()) << "the space is quoted";
    EXPECT_NE(autostartText(entry).find("Type=Application"), std::string::npos);
    // The marker in the existing file is what permits the overwrite.
    EXPECT_TRUE(items.registerMainApp()) << "registering again rewrites our own entry";

    ASSERT_TRUE(items.unregisterMainApp());
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
}

TEST_F(XdgAutostartTest, AHiddenEntryOfOursIsOffAndRegisteringTurnsItOn) {
    writeAutostart(entry, "[Desktop Entry]\nExec=\"/old/zorlan\"\nX-Zorlan-Autostart=true\nHidden=true\n");
    // Hidden=true means switched off, so the marker alone does not make the status enabled.
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    ASSERT_TRUE(items.registerMainApp());
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    EXPECT_FALSE(AutostartEntry::parse(autostartText(entry)).hidden);
}

TEST_F(XdgAutostartTest, AForeignEntryOfThatNameIsNeverTouched) {
    const std::string foreign = "[Desktop Entry]\nType=Application\nName=Someone else\nExec=other\n";
    writeAutostart(entry, foreign);
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(items.registerMainApp());
    EXPECT_EQ(autostartText(entry), foreign);
    EXPECT_TRUE(items.unregisterMainApp()) << "nothing of ours is there";
    EXPECT_EQ(autostartText(entry), foreign);

    std::filesystem::remove(entry);
    // The link's target does not exist. A check that follows links would find the path free, and
    // writing would then create a file elsewhere.
    std::filesystem::create_symlink(home.path() / "elsewhere.desktop", entry);
    EXPECT_FALSE(items.registerMainApp()) << "a link is someone else's";
    EXPECT_TRUE(std::filesystem::is_symlink(entry));
}

TEST_F(XdgAutostartTest, WithoutAFolderOrAWritablePathNothingRegisters) {
    // With no folder even unregistering fails, whereas an existing location without an entry
    // answers true.
    XdgAutostartLoginItems nowhere(std::nullopt, executable);
    EXPECT_EQ(nowhere.status(), LoginItemStatus::notFound);
    EXPECT_FALSE(nowhere.registerMainApp());
    EXPECT_FALSE(nowhere.unregisterMainApp());

    XdgAutostartLoginItems lineBreak(folder, home.path() / "a\nb");
    EXPECT_FALSE(lineBreak.registerMainApp());
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST(SimulatedLoginItemsTest, StatusesAndFailuresFollowTheScript) {
    SimulatedLoginItems items;
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(items.unregisterMainApp()) << "an item that is not registered cannot be unregistered";

    items.setRequiresApproval(true);
    // The call answers false, yet the status moves on to requiresApproval.
    EXPECT_FALSE(items.registerMainApp());
    EXPECT_EQ(items.status(), LoginItemStatus::requiresApproval);
    items.setRequiresApproval(false);
    EXPECT_TRUE(items.registerMainApp());
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);

    // One failure is scripted, so the first call fails and the second goes through.
    items.failUnregistrations(1);
    EXPECT_FALSE(items.unregisterMainApp());
    EXPECT_EQ(items.status(), LoginItemStatus::enabled) << "a failed call changes nothing";
    EXPECT_TRUE(items.unregisterMainApp());

    items.setStatus(LoginItemStatus::notFound);
    EXPECT_FALSE(items.registerMainApp());
    // Refused calls are counted too: three attempts to register and three to unregister, of which
    // one each succeeded.
    EXPECT_EQ(items.registerCount(), 3u);
    EXPECT_EQ(items.unregisterCount(), 3u);
}

}  // namespace
}  // namespace mac
