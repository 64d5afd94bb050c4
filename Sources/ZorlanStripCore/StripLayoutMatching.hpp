#pragma once

#include <unordered_map>
#include <vector>

#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripCore/StripSavedLayout.hpp"

namespace zorlan {

// Which saved window of a layout is which live window, judged by the identity hints alone. No answer is preferred to
// a wrong one: a pair binds only when each side is the other's one and only candidate.
namespace StripLayoutMatching {

inline constexpr std::size_t maximumCount = 512;

// First by the same live window, then, for what is left, by the same document. Empty when either side holds more
// than 512 entries, a saved id repeats, or any saved window or live hint is invalid. No token occurs twice.
std::unordered_map<Uuid, WindowToken> matches(const std::vector<StripSavedWindow>& saved,
                                              const std::unordered_map<WindowToken, StripWindowHint>& live);

}  // namespace StripLayoutMatching

}  // namespace zorlan
