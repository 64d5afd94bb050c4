/*
 * Tests the pairing of an editor's own window ids with native window numbers. reconcile() starts
 * from the pairs already known, then tries the focused pair, then a file path and last a name that
 * is unique on both sides. An earlier source wins, since a window that is already paired is not
 * offered to a later one. Where a clue fits several windows none of them is paired, because a
 * missing pair is preferred to a wrong one.
 */
#include "ZorlanCore/EditorWindowMapping.hpp"

#include <gtest/gtest.h>

namespace zorlan {
namespace {

using Map = std::map<std::int64_t, std::uint32_t>;

// The defaults let a row name only the inputs it needs; what it leaves out is empty.
struct Inputs {
    // A pair is kept even if its window number is no longer seen, but dropped when its editor
    // window has gone or when two editor windows claim the same number.
    Map known{};
    // An empty string means a window without a file. A known pair whose editor window has no key
    // here is dropped.
    std::map<std::int64_t, std::string> editorPaths{};
    std::map<std::uint32_t, std::string> nativePaths{};
    // Needed for pairing by focus and by name. A unique path pairs without it.
    std::set<std::uint32_t> live{};
    // Trusted only if both sides agree on the file, where two empty paths or two missing entries
    // also agree.
    std::optional<std::pair<std::int64_t, std::uint32_t>> focused{};
    // Consulted only for windows without a file, and an empty name never counts as a match.
    std::map<std::int64_t, std::string> editorNames{};
    std::map<std::uint32_t, std::string> nativeNames{};
};

Map run(const Inputs& in) {
    // The path and name maps of each side have the same type, so two swapped arguments would still
    // compile. This is the one place that fixes their order.
    return EditorWindowMapping::reconcile(in.known, in.editorPaths, in.nativePaths, in.live, in.focused, in.editorNames,
                                          in.nativeNames);
}

TEST(EditorWindowMappingTest, PairsByMemoryFocusPathAndName) {
    const struct {
        const char* name;
        Inputs in;
        Map expected;
    } cases[] = {
        {"all empty", {}, {}},
        {"known pair of a vanished editor window is dropped", {.known = {{1, 7}}, .editorPaths = {{2, "/b"}}}, {}},
        {"known pair whose window number is gone stays", {.known = {{1, 7}}, .editorPaths = {{1, "/a"}}}, {{1, 7}}},
        {"shared claims are dropped and re-paired by path",
         {.known = {{1, 7}, {2, 7}}, .editorPaths = {{1, "/a"}, {2, "/b"}}, .nativePaths = {{7, "/b"}, {8, "/a"}}},
         {{1, 8}, {2, 7}}},
        {"focused pair with the same file",
         {.editorPaths = {{3, "/x"}, {4, "/x"}}, .nativePaths = {{9, "/x"}}, .live = {9}, .focused = {{3, 9}}},
         {{3, 9}}},
        {"focused pair, both without a file",
         {.editorPaths = {{3, ""}}, .nativePaths = {{9, ""}}, .live = {9}, .focused = {{3, 9}}},
         {{3, 9}}},
        {"focused pair, both sides unknown", {.live = {9}, .focused = {{3, 9}}}, {{3, 9}}},
        {"focused pair showing different files",
         {.editorPaths = {{3, "/x"}}, .nativePaths = {{9, "/y"}}, .live = {9}, .focused = {{3, 9}}},
         {}},
        {"focused pair with a dead window number",
         {.editorPaths = {{3, ""}}, .nativePaths = {{9, ""}}, .focused = {{3, 9}}},
         {}},
        {"focused pair whose editor window is mapped",
         {.known = {{3, 5}}, .editorPaths = {{3, ""}}, .nativePaths = {{9, ""}}, .live = {9}, .focused = {{3, 9}}},
         {{3, 5}}},
        {"focused pair whose window number is claimed",
         {.known = {{1, 9}},
          .editorPaths = {{1, "/a"}, {3, ""}},
          .nativePaths = {{9, ""}},
          .live = {9},
          .focused = {{3, 9}}},
         {{1, 9}}},
        {"two editor windows with the same path are not paired",
         {.editorPaths = {{1, "/a"}, {2, "/a"}}, .nativePaths = {{7, "/a"}}, .live = {7}},
         {}},
        {"one path held by two windows is not paired",
         {.editorPaths = {{1, "/a"}}, .nativePaths = {{7, "/a"}, {8, "/a"}}, .live = {7, 8}},
         {}},
        {"a unique path pairs without a live number",
         {.editorPaths = {{1, "/a"}}, .nativePaths = {{7, "/a"}}},
         {{1, 7}}},
        {"a unique name pairs only with a live number",
         {.editorPaths = {{1, ""}, {2, ""}},
          .nativePaths = {{7, ""}, {8, ""}},
          .live = {7},
          .editorNames = {{1, "untitled"}, {2, "notes"}},
          .nativeNames = {{7, "untitled"}, {8, "notes"}}},
         {{1, 7}}},
        {"an editor window with a file is never paired by name",
         {.editorPaths = {{1, "/a"}},
          .nativePaths = {{7, ""}},
          .live = {7},
          .editorNames = {{1, "a"}},
          .nativeNames = {{7, "a"}}},
         {}},
        {"two editor windows with the same name are not paired",
         {.editorPaths = {{1, ""}, {2, ""}},
          .nativePaths = {{7, ""}},
          .live = {7},
          .editorNames = {{1, "untitled"}, {2, "untitled"}},
          .nativeNames = {{7, "untitled"}}},
         {}},
        {"an empty name never pairs",
         {.editorPaths = {{1, ""}},
          .nativePaths = {{7, ""}},
          .live = {7},
          .editorNames = {{1, ""}},
          .nativeNames = {{7, ""}}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // When 1 and 2 both claim 7, neither claim is believed. The paths then decide: "/a" leads
        // 1 to 8 and "/b" leads 2 to 7. When 3 and 4 both show "/x", the path alone could not
        // choose, and the focus gives 9 to 3.
        EXPECT_EQ(run(c.in), c.expected);
    }
}

}  // namespace
}  // namespace zorlan
