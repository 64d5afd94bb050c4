#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripCore/StripSavedLayout.hpp"
#include "ZorlanStripRuntime/StripCatalogProcess.hpp"
#include "ZorlanStripRuntime/StripScrollAnimator.hpp"

// The fixed orders and selections the strip runtime works with. Orders the user sees are total: the catalog's maps
// have no order of their own, so wherever two windows could tie, the window's token decides.
namespace zorlan::StripRuntimeOrdering {

using Snapshots = std::unordered_map<WindowToken, NativeWindowSnapshot>;
using ScopeAdmission = std::function<bool(const NativeWindowSnapshot&, const NativePlacementContext&)>;
using Hints = std::unordered_map<WindowToken, StripWindowHint>;

// The order collected windows enter the strip: windows already in `windows` first, in their order there, then the
// new ones left to right as they stood on screen, equal x by window number.
std::vector<NativeWindowSnapshot> collectionOrder(std::vector<NativeWindowSnapshot> gathered,
                                                  std::span<const StripScrollWindow> windows);

// The order owned windows are centred in when the strip exits: by window number.
std::vector<NativeWindowIdentity> exitOrder(const std::unordered_map<WindowToken, NativeWindowIdentity>& exitOwned);

// The application label of each process in diagnostics: its bundle identifier, else its bundle's file name. The
// first record of a process id wins.
std::unordered_map<std::int32_t, std::string> applicationLabels(std::span<const StripCatalogProcess> processes);

// Snapshots in the order of their diagnostic lines: by window number.
std::vector<NativeWindowSnapshot> byWindowNumber(const Snapshots& snapshots);
// One process's windows in the order of their diagnostic lines.
std::vector<NativeWindowSnapshot> windowsOfProcess(const Snapshots& snapshots, std::int32_t processID);

// The catalog windows this strip considers: those its workspace admits. Without an admission check or without a
// placement context, all of them.
Snapshots stripScoped(const Snapshots& snapshots, const ScopeAdmission& admission,
                      const std::optional<NativePlacementContext>& context);

// The resize capabilities still worth keeping after a membership change: those of the strip's new windows.
std::unordered_map<WindowToken, bool> survivingResizeCapabilities(
    const std::unordered_map<WindowToken, bool>& resizeCapabilities, std::span<const StripScrollWindow> windows);

// The first position of a window in a window list.
std::optional<std::size_t> indexOf(std::span<const StripScrollWindow> windows, const WindowToken& token);

// The bundle identifier of each process, for working out window types; the first record of a process id wins,
// also when it has no identifier.
std::unordered_map<std::int32_t, std::optional<std::string>> bundleIdentifiers(
    std::span<const StripCatalogProcess> processes);

// Of the hints read again, those that found a document.
Hints documentHints(const Hints& fresh);
// The remembered hints with the fresh ones in place of theirs.
Hints mergedHints(Hints remembered, const Hints& fresh);

}  // namespace zorlan::StripRuntimeOrdering
