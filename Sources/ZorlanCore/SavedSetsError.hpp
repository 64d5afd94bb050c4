#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace zorlan {

// The failures of the saved-sets area; cases compare and hash by case alone.
enum class SavedSetsError { invalidName, duplicateName, invalidFile, missingFolder, corrupt, newerSchema, readOnly };

// The case name, for logs and test output.
std::string_view toString(SavedSetsError error);
// The sentence the panel and the folder editor show: what happened and what to do next, through the string table.
std::string errorDescription(SavedSetsError error);

std::ostream& operator<<(std::ostream& stream, SavedSetsError error);

}  // namespace zorlan
