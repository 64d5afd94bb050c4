#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "ZorlanCore/SavedSetsError.hpp"
#include "ZorlanCore/SavedSetsLibrary.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/Json.hpp"

namespace zorlan {

// Why the saved-sets file could not be read or written: a rule of the library (`SavedSetsError`), the file system,
// or a document that is not this layout (also a library that cannot be encoded, such as a name that is not UTF-8).
using SavedSetsFailure = std::variant<SavedSetsError, FileError, DecodeError>;

// The sentence to show: the error's own description, or the file system's or decoder's wording.
std::string failureDescription(const SavedSetsFailure& failure);
// The saved-sets case of a failure, if it is one.
std::optional<SavedSetsError> savedSetsError(const SavedSetsFailure& failure);

// The document of SavedSets.json. Unsigned 64-bit numbers never pass through a double, absent optionals are left
// out and null reads as absent, bytes are padded Base64, and dates are seconds since 1 January 2001.
namespace SavedSetsFile {

// A larger file is refused before it is read.
inline constexpr std::uintmax_t maxBytes = 20'000'000;

// Reads a document: "schemaVersion" alone first, so that a newer file is refused as such whatever the rest holds,
// then the whole, then the library's validation.
std::expected<SavedSetsLibrary, SavedSetsFailure> decode(std::string_view bytes);

// The document with the keys of every object sorted and pretty printed. The library is written as it stands: the
// repository sets its version and revision first.
std::expected<std::string, SavedSetsFailure> encode(const SavedSetsLibrary& library);

}  // namespace SavedSetsFile

}  // namespace zorlan
