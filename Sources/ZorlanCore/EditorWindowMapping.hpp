#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace zorlan::EditorWindowMapping {

// Which native window (window number) shows which editor window (the editor's own window id). Pure.
//
// Starts from the pairs remembered for the editor session and keeps those whose editor window still exists,
// dropping every editor window that shares its window number with another; then adds the focused pair when both
// sides show the same file (or both none); then pairs windows whose path, or for windows without a file whose name,
// occurs exactly once on each side. Only unmapped editor windows and unclaimed window numbers are paired; the
// focused pair and name pairs also need a live window number. Paths and names compare as exact text.
std::map<std::int64_t, std::uint32_t> reconcile(const std::map<std::int64_t, std::uint32_t>& known,
                                                const std::map<std::int64_t, std::string>& editorPaths,
                                                const std::map<std::uint32_t, std::string>& nativePaths,
                                                const std::set<std::uint32_t>& liveNativeIDs,
                                                std::optional<std::pair<std::int64_t, std::uint32_t>> focusedPair,
                                                const std::map<std::int64_t, std::string>& editorNames,
                                                const std::map<std::uint32_t, std::string>& nativeNames);

}  // namespace zorlan::EditorWindowMapping
