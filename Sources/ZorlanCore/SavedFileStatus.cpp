/*
 * Converts a lookup status to its text and back; the reader compares against the writer's own
 * output, so the spellings live in one switch.
 */
#include "ZorlanCore/SavedFileStatus.hpp"

#include <array>

namespace zorlan {

std::string_view toString(SavedFileStatus status) {
    switch (status) {
        case SavedFileStatus::available:
            return "available";
        case SavedFileStatus::missing:
            return "missing";
        case SavedFileStatus::inTrash:
            return "inTrash";
        case SavedFileStatus::unavailable:
            return "unavailable";
        case SavedFileStatus::replaced:
            return "replaced";
    }
    // Reached only by a value outside the enumeration.
    return "missing";
}

std::optional<SavedFileStatus> savedFileStatusFromString(std::string_view rawValue) {
    // A case left out of this list would still be written by `toString` but never read back.
    static constexpr std::array all = {SavedFileStatus::available, SavedFileStatus::missing, SavedFileStatus::inTrash,
                                       SavedFileStatus::unavailable, SavedFileStatus::replaced};
    for (SavedFileStatus status : all)
        if (toString(status) == rawValue) return status;
    return std::nullopt;
}

}  // namespace zorlan
