/*
 * Checks the free functions of StripRuntimeOrdering on hand-built values, without a runtime or a
 * simulated desktop. Small builders turn a number, a position and a window number into identities
 * and readings, and tokensOf reduces a result to its tokens, so an expected order reads as a short
 * list of numbers. Ordering inputs are listed out of the expected order, so a right answer has to
 * come from the function's own rule. The later tests cover filtering by workspace and the
 * bookkeeping kept per window or process.
 */
#include "ZorlanStripRuntime/StripRuntimeOrdering.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using fixtures::token;
using namespace StripRuntimeOrdering;

constexpr double started = 1'700'000'000;

NativeWindowIdentity identity(std::uint32_t n, std::uint32_t windowID, std::int32_t pid = 100) {
    return NativeWindowIdentity{token(n), pid, windowID, started};
}

// Token, x, window number and process are the only things that vary between readings, so no other
// field can decide an order in these tests.
NativeWindowSnapshot reading(std::uint32_t n, double x, std::uint32_t windowID, std::int32_t pid = 100) {
    return NativeWindowSnapshot{identity(n, windowID, pid), {x, 100, 400, 300}, 7, true, true, std::nullopt, true};
}

template <typename Range>
std::vector<WindowToken> tokensOf(const Range& range) {
    std::vector<WindowToken> tokens;
    for (const auto& item : range) {
        // Decided at compile time for each element type: readings carry an identity, while bare
        // identities hold the token themselves. Only the matching branch is instantiated, so one
        // helper serves both.
        if constexpr (requires { item.identity; })
            tokens.push_back(item.identity.token);
        else
            tokens.push_back(item.token);
    }
    return tokens;
}

std::vector<WindowToken> tokens(std::initializer_list<std::uint32_t> ns) {
    std::vector<WindowToken> list;
    for (const auto n : ns) list.push_back(token(n));
    return list;
}

Snapshots snapshotsOf(std::initializer_list<NativeWindowSnapshot> readings) {
    Snapshots snapshots;
    for (const auto& r : readings) snapshots.emplace(r.identity.token, r);
    return snapshots;
}

StripCatalogProcess process(std::int32_t pid, const char* path, std::optional<std::string> bundle) {
    return StripCatalogProcess(pid, *FileUrl::fromPath(path, true), started, std::move(bundle), std::nullopt);
}

TEST(StripRuntimeOrderingTest, CollectionKeepsMembersThenAddsNewcomersLeftToRight) {
    const std::vector<StripScrollWindow> windows{{identity(3, 30), {}}, {identity(1, 10), {}}, {identity(2, 20), {}}};
    // Members keep the order 3, 1, 2 of the strip although their x values are 800, 500 and 0.
    // Newcomers follow by x: 5 at 100 comes first, then 7, 4 and 6 tie at 900 and fall back to
    // window numbers 7, 40 and 4,000,000,000.
    const auto ordered =
        collectionOrder({reading(4, 900, 40), reading(1, 500, 10), reading(5, 100, 50), reading(6, 900, 4'000'000'000),
                         reading(2, 0, 20), reading(7, 900, 7), reading(3, 800, 30)},
                        windows);
    EXPECT_EQ(tokensOf(ordered), tokens({3, 1, 2, 5, 7, 4, 6}));
}

TEST(StripRuntimeOrderingTest, ExitAndDiagnosticsFollowTheWindowNumberAsUnsigned) {
    // 4,000,000,000 does not fit a signed 32-bit integer. Read as signed it would turn negative
    // and put token 1 ahead of window number 7 instead of last.
    const std::unordered_map<WindowToken, NativeWindowIdentity> owned{
        {token(1), identity(1, 4'000'000'000)}, {token(2), identity(2, 7)}, {token(3), identity(3, 300)}};
    EXPECT_EQ(tokensOf(exitOrder(owned)), tokens({2, 3, 1}));

    const auto snapshots =
        snapshotsOf({reading(1, 0, 4'000'000'000), reading(2, 0, 7), reading(3, 0, 300), reading(4, 0, 1, 200)});
    EXPECT_EQ(tokensOf(windowsOfProcess(snapshots, 100)), tokens({2, 3, 1}));
    EXPECT_EQ(tokensOf(windowsOfProcess(snapshots, 200)), tokens({4}));
    EXPECT_TRUE(windowsOfProcess(snapshots, 300).empty());
    EXPECT_EQ(tokensOf(byWindowNumber(snapshots)), tokens({4, 2, 3, 1})) << "every process together";

    // Two readings under one number never shuffle: the token decides.
    const auto twins = snapshotsOf({reading(6, 0, 7), reading(5, 0, 7), reading(2, 0, 7)});
    EXPECT_EQ(tokensOf(windowsOfProcess(twins, 100)), tokens({2, 5, 6}));
    EXPECT_EQ(tokensOf(byWindowNumber(twins)), tokens({2, 5, 6}));
}

TEST(StripRuntimeOrderingTest, TheFirstRecordOfAProcessLabelsItAndNamesItsBundle) {
    // Both processes have two records that disagree, so a lookup that let the later record win
    // would change every result below.
    const std::vector<StripCatalogProcess> processes{
        process(100, "/Applications/Editor.app", "com.example.editor"),
        process(100, "/Applications/Other.app", "com.example.other"),
        process(200, "/Applications/Viewer.app", std::nullopt),
        process(200, "/Applications/Late.app", "com.example.late"),
    };
    const auto labels = applicationLabels(processes);
    EXPECT_EQ(labels.at(100), "com.example.editor");
    // The first record of process 200 has no bundle identifier, so its label falls back to the
    // last part of its path. The later record's identifier does not fill the gap, neither here nor
    // in the bundle map, where the process keeps an entry with an empty value.
    EXPECT_EQ(labels.at(200), "Viewer.app");
    const auto bundles = bundleIdentifiers(processes);
    EXPECT_EQ(bundles.at(100), "com.example.editor");
    EXPECT_EQ(bundles.at(200), std::nullopt);
}

TEST(StripRuntimeOrderingTest, AStripConsidersWhatItsWorkspaceAdmits) {
    const auto snapshots = snapshotsOf({reading(1, 0, 1), reading(2, 0, 2, 200)});
    const NativePlacementContext context{1, 7, {0, 25, 1440, 875}, {}};
    const ScopeAdmission onlyProcess100 = [](const NativeWindowSnapshot& s, const NativePlacementContext& c) {
        return s.identity.processID == 100 && c.spaceID == 7;
    };
    // Filtering needs both an admission and a context. With either one missing every snapshot
    // passes; with both, only the window of process 100 is left.
    EXPECT_EQ(stripScoped(snapshots, {}, context), snapshots);
    EXPECT_EQ(stripScoped(snapshots, onlyProcess100, std::nullopt), snapshots);
    EXPECT_EQ(stripScoped(snapshots, onlyProcess100, context), snapshotsOf({reading(1, 0, 1)}));
}

TEST(StripRuntimeOrderingTest, MembershipBookkeepingForgetsDepartedWindows) {
    // Token 2 is listed twice so that indexOf has to settle on the first position, 0. Token 3 is a
    // member with no recorded capability and must not gain an entry, while token 1 has left and
    // loses its own.
    const std::vector<StripScrollWindow> windows{{identity(2, 20), {}}, {identity(3, 30), {}}, {identity(2, 20), {}}};
    const std::unordered_map<WindowToken, bool> capabilities{{token(1), true}, {token(2), false}};
    EXPECT_EQ(survivingResizeCapabilities(capabilities, windows),
              (std::unordered_map<WindowToken, bool>{{token(2), false}}));
    EXPECT_EQ(indexOf(windows, token(2)), 0u);
    EXPECT_EQ(indexOf(windows, token(3)), 1u);
    EXPECT_EQ(indexOf(windows, token(1)), std::nullopt);
}

TEST(StripRuntimeOrderingTest, FreshHintsWithADocumentReplaceTheRememberedOnes) {
    StripWindowHint withDocument;
    withDocument.application = "file:///Applications/Editor.app/";
    withDocument.document = "file:///Users/a/Report.txt";
    StripWindowHint without;
    without.application = "file:///Applications/Editor.app/";
    const Hints fresh{{token(1), withDocument}, {token(2), without}};
    // Only hints with a document are kept, so token 2 drops out here and could not overwrite a
    // remembered hint in the merge.
    const auto kept = documentHints(fresh);
    EXPECT_EQ(kept, (Hints{{token(1), withDocument}}));
    // Token 1 is in both maps and takes the fresh hint; token 3 has no fresh one and keeps what
    // was remembered.
    const auto merged = mergedHints({{token(1), without}, {token(3), without}}, kept);
    EXPECT_EQ(merged, (Hints{{token(1), withDocument}, {token(3), without}}));
}

}  // namespace
}  // namespace zorlan
