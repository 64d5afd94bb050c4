#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanStripCore/StripState.hpp"
#include "ZorlanStripRuntime/StripScrollAnimator.hpp"

namespace zorlan {

// Where the strip should put a window, from the frame it was seen at and the strip's viewport, and whether a width
// the user typed is usable. Pure: no state, no windows touched, any thread. None means there is no frame to apply,
// either because nothing needs to change or because the request cannot be met.
namespace StripWindowSizing {

// The window at its strip position `logicalX` (kept inside the viewport when `contained`), its height position kept
// as far as it lies inside the viewport. Never changes the size and does not round.
std::optional<StripRect> collectionFrame(const StripRect& observed, double logicalX, const StripRect& viewport,
                                         bool contained);
// The frame a window joining the strip must take: shrunk to fit when oversized and, with `fillHeight`, stretched
// to the viewport's whole-point height.
std::optional<StripRect> collectionTarget(const StripRect& observed, const StripRect& viewport, bool fillHeight);
// An oversized window shrunk into the whole-point viewport, keeping its horizontal place as far as it fits.
std::optional<StripRect> fittedFrame(const StripRect& observed, const StripRect& viewport);
// The window at the preferred width, centred horizontally in the viewport, its height unchanged.
std::optional<StripRect> resizeFrame(const StripRect& observed, const WidthPreference& preference,
                                     const StripRect& viewport);
// The windows as single-window columns packed left to right from the first window's x, `gap` apart, with the size
// and height position of `confirmedFrame` for the window `replacing` names.
std::optional<std::vector<StripScrollWindow>> reflow(const std::vector<StripScrollWindow>& windows,
                                                     const NativeWindowIdentity& replacing,
                                                     const StripRect& confirmedFrame, double gap);
// A typed width in points: digits with an optional "." or "," and more digits, at most 32 characters after
// trimming, finite and above 0. Anything else is none; a typed value is never guessed at.
std::optional<double> parsePoints(std::string_view text);

inline constexpr std::size_t maximumReflowWindows = 512;
inline constexpr std::size_t maximumTypedCharacters = 32;

}  // namespace StripWindowSizing

}  // namespace zorlan
