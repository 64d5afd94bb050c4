#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "ZorlanFoundation/FileManager.hpp"

namespace zorlan {

// Takes over the Sublime Text bridge installed under the product's earlier name Varnel: switches the earlier plug-in
// off, takes over or archives its bridge folder and moves its package out of the editor, but only once every old
// package has been checked to be exactly the earlier plug-in and nothing of the user's. Keeps no state; a second run
// finds nothing left to do.
namespace SublimeBrandMigration {

enum class Failure { unrecognizedPackage };
using Error = std::variant<Failure, FileError>;

inline constexpr std::string_view oldRootName = "Varnel";
// The program's own folder, fixed: the plug-in finds its bridge by this name beside the editor's folder.
inline constexpr std::string_view newRootName = "Zorlan";
inline constexpr std::string_view archiveName = "MigrationArchive";
inline constexpr std::string_view scriptName = "SublimeVarnel.py";
inline constexpr std::string_view marker = "# Varnel bridge v1.";
inline constexpr std::size_t markerWindow = 180;  // bytes of the script that must start with the marker

// `applicationSupport` holds the old root, the program's own folder (`newRootName`) and the editor folders. Only
// items that can be reached count as there: a dangling link or a place that cannot be looked at is nothing to
// migrate. Fails with unrecognizedPackage before any change, or with the file error of the step that failed (what was
// done before it stays done).
std::expected<void, Error> migrate(const std::filesystem::path& applicationSupport, FileManager& manager);

// Whether a package's script begins with the earlier plug-in's marker line within its first bytes.
bool hasMarker(std::string_view script);

}  // namespace SublimeBrandMigration

}  // namespace zorlan
