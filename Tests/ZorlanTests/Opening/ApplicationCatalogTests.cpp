/*
 * Exercises the application catalogue against a simulated Mac whose installed bundles, default
 * openers and launches the tests control. A catalogue answers from what it already holds:
 * prepare() only starts a refresh, and format(), application() and icon() read the stored result.
 * The lookups run on two hand-driven executors, so a test calls prepare(), then settle(), and only
 * then reads. The simulator's record of list queries shows whether an answer was asked for again
 * or reused. The tests that rely on launches or volume changes build the catalogue with true; the
 * others pass false.
 */
#include "Zorlan/Opening/ApplicationCatalog.hpp"

#include <gtest/gtest.h>

#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

OpeningApplication catalogApp(std::string id, std::string name, std::string path) {
    return OpeningApplication{std::move(id), std::move(name), std::move(path)};
}

// Dereferences the parsed result unchecked, so pass only paths that FileUrl::fromPath accepts.
FileUrl url(const std::string& path) {
    return *FileUrl::fromPath(path);
}

// Pages and TextEdit open Word documents, Pages by default; TextEdit opens plain text too.
class ApplicationCatalogTest : public ::testing::Test {
public:
    const std::string docx = mac::contentTypeForExtension("docx");
    const std::string txt = mac::contentTypeForExtension("txt");
    ManualExecutor executor;
    // Order matters from here on: the scoped installers and the services reference are bound to
    // the objects declared before them, and members are destroyed in reverse, so each installer
    // goes before the object it refers to.
    ManualBackgroundExecutor background;
    ScopedBackgroundExecutor installedBackground{background};
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    mac::SimulatedLaunchServices& services = sim.simulatedLaunchServices();
    const OpeningApplication pages = catalogApp("com.apple.iWork.Pages", "Pages", "/Applications/Pages.app");
    const OpeningApplication textEdit = catalogApp("com.apple.TextEdit", "TextEdit", "/System/Applications/TextEdit.app");

    ApplicationCatalogTest() {
        // The first list holds the types a bundle opens, the second those it is the default for.
        // Pages is given no icon, which is why it later shows the generic one.
        services.installBundle({"/Applications/Pages.app", pages.bundleID, "Pages", {docx}, {docx}});
        services.installBundle(
            {*textEdit.path, textEdit.bundleID, "TextEdit", {docx, txt}, {txt}, mac::Image::named("text-editor")});
    }

    // Runs the main executor and the background work until both are idle.
    void settle() {
        // Either executor can queue work on the other, so both are run until a round in which
        // neither did anything. The limit of 20 rounds keeps work that requeues itself from
        // hanging the test.
        for (int round = 0; round < 20; ++round) {
            const std::size_t ran = executor.runUntilIdle() + background.runAll();
            if (ran == 0) return;
        }
    }

    // Drives a coroutine to its end and returns its value. It advances no virtual time, so it
    // suits only tasks that finish through queued work. The check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    template <typename T>
    T await(Task<T> task) {
        auto running = spawn(std::move(task));
        settle();
        EXPECT_TRUE(running.isFinished());
        return *running.result();
    }
};

TEST_F(ApplicationCatalogTest, FormatsAreKeyedByTheLowerCasedExtension) {
    ApplicationCatalog catalog(false);
    catalog.prepare(url("/Users/me/Report.DOCX"));
    settle();
    const auto upper = catalog.format(url("/Users/me/Report.DOCX"));
    ASSERT_TRUE(upper.has_value());
    // Another folder and another case, yet the same key "docx", so this reads the stored answer
    // without a second prepare.
    EXPECT_EQ(catalog.format(url("/tmp/report.docx")), upper);
    EXPECT_EQ(upper->applications, (std::vector<OpeningApplication>{pages, textEdit}));
    EXPECT_EQ(upper->systemDefault, pages);
    // One bump covers the whole refresh: the format, both locations and both icons.
    EXPECT_EQ(catalog.revision.get(), 1);
    // Every listed application now has a location and an icon.
    EXPECT_EQ(catalog.application(textEdit)->url, *FileUrl::fromPath(*textEdit.path, true));
    EXPECT_EQ(catalog.icon(textEdit), mac::Image::named("text-editor"));
    EXPECT_EQ(catalog.icon(pages), mac::Image::named(mac::kGenericApplicationIcon));
    EXPECT_EQ(ApplicationCatalog::iconKey(textEdit), "com.apple.TextEdit:/System/Applications/TextEdit.app");

    // No extension: the key "" and a question about plain text.
    catalog.prepare(url("/Users/me/README"));
    settle();
    EXPECT_EQ(services.listQueries().back(), txt);
    EXPECT_EQ(catalog.format(url("/x/LICENSE"))->systemDefault, textEdit);
    // A sample is an invented path that carries only the group's extension. Folders have none, so
    // the path ends in the bare dot, while the Word sample leads back to the key "docx".
    EXPECT_EQ(ApplicationCatalog::sample(DocumentGroup::folders()).path(), "/Zorlan-type.");
    EXPECT_EQ(ApplicationCatalog::formatKey(ApplicationCatalog::sample(DocumentGroup::word())), "docx");
}

TEST_F(ApplicationCatalogTest, AFreshAnswerIsNotAskedForAgainAndARunningRefreshIsNotDoubled) {
    ApplicationCatalog catalog(true);
    // All three file names share the key "docx", so the catalogue sees them as one question.
    catalog.prepare(url("/a.docx"));
    catalog.prepare(url("/b.docx"));  // the first refresh still runs
    EXPECT_TRUE(catalog.isRefreshing(url("/c.docx")));
    settle();
    EXPECT_EQ(services.listQueries().size(), 1u);

    // One second short of the limit: at an age of 179 seconds the answer is still reused, and the
    // next test shows 180 seconds bringing a new query.
    executor.advance(179);
    catalog.prepare(url("/c.docx"));
    settle();
    EXPECT_EQ(services.listQueries().size(), 1u);

    // A launch marks every answer stale; the old answer stays until the next prepare asks again.
    const auto before = catalog.format(url("/a.docx"));
    const std::int64_t revision = catalog.revision.get();
    sim.addApplication(77, "com.example.New", "New");
    // Lets work queued by the launch run first, so that the following checks see its effect.
    executor.runUntilIdle();
    EXPECT_EQ(catalog.revision.get(), revision + 1);
    EXPECT_EQ(catalog.format(url("/a.docx")), before);
    EXPECT_EQ(services.listQueries().size(), 1u);
    catalog.prepare(url("/a.docx"));
    settle();
    EXPECT_EQ(services.listQueries().size(), 2u);

    // So does a volume coming or going.
    services.unmountVolume("/Volumes/Backup");
    executor.runUntilIdle();
    catalog.prepare(url("/a.docx"));
    settle();
    EXPECT_EQ(services.listQueries().size(), 3u);
}

// Moves the wall clock and the uptime apart to show which one ages an answer. After a day back and
// 180 seconds of uptime the count goes from 1 to 2; after two days forward with no uptime passed
// it stays at 2.
TEST_F(ApplicationCatalogTest, FreshnessRunsOnUptimeNotTheWallClock) {
    ApplicationCatalog catalog(false);
    catalog.prepare(url("/a.docx"));
    settle();
    // A clock set back a day would keep a wall-clock answer fresh for a day; one set forward would expire it now.
    executor.virtualClock().setWallClock(executor.virtualClock().wallClock() - 86400);
    executor.advance(180);
    catalog.prepare(url("/a.docx"));
    settle();
    EXPECT_EQ(services.listQueries().size(), 2u);
    executor.virtualClock().setWallClock(executor.virtualClock().wallClock() + 2 * 86400);
    catalog.prepare(url("/a.docx"));
    settle();
    EXPECT_EQ(services.listQueries().size(), 2u);
}

// The table holds 128 formats. No application is installed for these extensions, but an empty
// answer takes a place like any other.
TEST_F(ApplicationCatalogTest, TheFormatTableDropsItsEarliestEntryStaleOnesFirst) {
    ApplicationCatalog catalog(true);
    for (int index = 0; index < 128; ++index) {
        catalog.prepare(url("/file.x" + std::to_string(index)));
        settle();
        // Gives each entry its own date. The whole loop takes 128 seconds, less than the 180 after
        // which answers expire, so x0 is dropped for being the earliest and not for being stale.
        executor.advance(1);
    }
    ASSERT_EQ(catalog.formatCount(), 128u);
    catalog.prepare(url("/file.new"));
    settle();
    EXPECT_EQ(catalog.formatCount(), 128u);
    EXPECT_FALSE(catalog.format(url("/file.x0")).has_value());
    EXPECT_TRUE(catalog.format(url("/file.x1")).has_value());

    // After a launch every entry is stale and dated in the distant past: they go before any fresh one.
    sim.addApplication(77, "com.example.New", "New");
    executor.runUntilIdle();
    // Room is made before storing, even though x127 already has a place: x1 goes and 127 entries
    // remain.
    catalog.prepare(url("/file.x127"));
    settle();
    EXPECT_FALSE(catalog.format(url("/file.x1")).has_value());
    catalog.prepare(url("/file.other"));  // fills the place x1 left
    settle();
    EXPECT_EQ(catalog.formatCount(), 128u);
    // The table is full again, so one stale entry must go. Among those the earliest stored is
    // taken: x2, although x10 would come before it by name.
    catalog.prepare(url("/file.more"));
    settle();
    EXPECT_EQ(catalog.formatCount(), 128u);
    EXPECT_FALSE(catalog.format(url("/file.x2")).has_value());
    EXPECT_TRUE(catalog.format(url("/file.x127")).has_value());  // fresh, though stored before the stale ones
}

TEST_F(ApplicationCatalogTest, RepeatedListingsOfOneBundleGiveOneEntry) {
    // Lists Pages twice under the same path, which must collapse into one entry. The copy in Old
    // has the same bundle id but another path and stays separate, so an entry is identified by id
    // and path together.
    services.addListing(docx, "/Applications/Pages.app");
    services.installBundle({"/Applications/Old/Pages.app", pages.bundleID, "Pages", {docx}, {}});
    ApplicationCatalog catalog(false);
    catalog.prepare(url("/a.docx"));
    settle();
    const auto format = catalog.format(url("/a.docx"));
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(format->applications, (std::vector<OpeningApplication>{
                                        pages, textEdit, catalogApp(pages.bundleID, "Pages", "/Applications/Old/Pages.app")}));
}

TEST_F(ApplicationCatalogTest, LocatesASavedApplicationByPathThenByBundleID) {
    ApplicationCatalog catalog(false);
    // Nothing has been looked up yet. located() tells whether an answer is held, application()
    // whether that answer is a place, and the case of the missing application below separates the
    // two.
    EXPECT_FALSE(catalog.application(pages).has_value());
    EXPECT_FALSE(catalog.located(pages));

    // Moved and renamed: found at its new path under its current name, stored under the saved description.
    services.moveBundle("/Applications/Pages.app", "/Applications/Work/Pages 14.app");
    services.installBundle({"/Applications/Work/Pages 14.app", pages.bundleID, "Pages 14", {docx}, {docx}});
    catalog.prepare(pages);
    settle();
    // The lookup key is still the saved description with the old path, so callers need not know
    // that the application moved.
    const auto moved = catalog.application(pages);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->application, catalogApp(pages.bundleID, "Pages 14", "/Applications/Work/Pages 14.app"));
    EXPECT_EQ(moved->url.path(), "/Applications/Work/Pages 14.app");

    // The saved path now holds another application: looked up by bundle id instead.
    services.installBundle({*textEdit.path, "com.example.Other", "Other", {}, {}});
    services.installBundle({"/Applications/TextEdit.app", textEdit.bundleID, "TextEdit", {txt}, {}});
    const auto relocated = await(catalog.validate(textEdit));
    ASSERT_TRUE(relocated.has_value());
    EXPECT_EQ(relocated->application.path, "/Applications/TextEdit.app");

    // Not installed: an entry is held, but no location.
    const OpeningApplication gone = catalogApp("com.example.Gone", "Gone", "/Applications/Gone.app");
    EXPECT_EQ(await(catalog.validate(gone)), std::nullopt);
    EXPECT_TRUE(catalog.located(gone));
    EXPECT_FALSE(catalog.application(gone).has_value());
    EXPECT_FALSE(catalog.icon(catalogApp(pages.bundleID, "Pages", "")).has_value());
    EXPECT_FALSE(catalog.icon(OpeningApplication{pages.bundleID, "Pages", std::nullopt}).has_value());
}

// The table holds 256 icons and the loop stores 257, one at a time, so the order of storing equals
// the index. Storing number 256 must push out number 0.
TEST_F(ApplicationCatalogTest, TheIconTableDropsItsOldestIconNeverTheOneJustStored) {
    ApplicationCatalog catalog(false);
    const auto stored = [](int index) {
        // The last one's key sorts before all others, where a table dropping its first key would lose it.
        const std::string id = index == 256 ? "com.aaa.last" : "com.example.app" + std::to_string(index);
        return catalogApp(id, "App", "/Applications/App" + std::to_string(index) + ".app");
    };
    for (int index = 0; index <= 256; ++index) {
        services.installBundle({*stored(index).path, stored(index).bundleID, "App", {}, {}});
        (void)await(catalog.validate(stored(index)));
    }
    EXPECT_EQ(catalog.iconCount(), 256u);
    EXPECT_FALSE(catalog.icon(stored(0)).has_value());
    EXPECT_TRUE(catalog.icon(stored(1)).has_value());
    EXPECT_TRUE(catalog.icon(stored(256)).has_value());
    EXPECT_LE(catalog.locatedCount(), 256u);
}

// A choice registered for the type comes back alone, without a system default; an unregistered one
// gives way to the default. For example, Pages is not registered for .txt, so TextEdit is returned
// both as the application and as the default.
TEST_F(ApplicationCatalogTest, FormatForOpeningAnswersNowWithoutTouchingTheFormats) {
    ApplicationCatalog catalog(false);
    const struct {
        const char* name;
        std::optional<OpeningApplication> choice;
        std::string file;
        ApplicationCatalog::Format expected;
    } cases[] = {
        {"registered choice", textEdit, "/a.docx", {{textEdit}, std::nullopt}},
        {"unregistered choice",
         catalogApp("com.apple.iWork.Pages", "Pages", "/Applications/Pages.app"),
         "/a.txt",
         {{textEdit}, textEdit}},
        {"no choice", std::nullopt, "/a.docx", {{pages}, pages}},
        {"no application at all", std::nullopt, "/a.pdf", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(await(catalog.formatForOpening(url(c.file), c.choice)), c.expected);
        if (c.choice) {
            EXPECT_TRUE(catalog.application(*c.choice).has_value());  // the choice's location is kept
        }
    }
    // The answers went only to the caller: no format was stored, and the revision did not move.
    EXPECT_FALSE(catalog.format(url("/a.docx")).has_value());
    EXPECT_EQ(catalog.revision.get(), 0);
}

TEST_F(ApplicationCatalogTest, AResultArrivingAfterTheCatalogWentIsDropped) {
    auto catalog = std::make_unique<ApplicationCatalog>(true);
    catalog->prepare(url("/a.docx"));
    catalog->prepare(pages);
    // Runs only the main executor, so the background part of both refreshes is still waiting when
    // the catalogue is destroyed. settle() then finishes that work with no catalogue left to
    // receive it.
    executor.runUntilIdle();
    catalog.reset();
    settle();
    // A launch after the destruction must reach no observer, which the count of zero confirms.
    sim.addApplication(77, "com.example.New", "New");
    executor.runUntilIdle();
    EXPECT_EQ(sim.workspace().notificationCenter().observerCount(), 0u);
}

}  // namespace
}  // namespace zorlan
