#pragma once

#include <optional>
#include <vector>

#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanCore/OfficeDocument.hpp"
#include "ZorlanCore/SavedSetsLibrary.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

class WorkspaceController;

// The cards of each tab given (none is «Все»), the same as `documentsInSavedSet` gives for each, with the windows
// and the library's files indexed once for all of them: every tab at once costs one pass over the saved references.
std::vector<std::vector<OfficeDocument>> documentsInSavedSets(const WorkspaceController& controller,
                                                              const std::vector<std::optional<Uuid>>& folders);

// What the group rule reads of a card whose saved file (`card.savedFileID` in the library, or null) the caller has
// already looked up (Groups/WorkspaceGroupRule.cpp).
DocumentGroupRule::CardFacts cardFactsWithSavedFile(const OfficeDocument& card, const SavedFileReference* savedFile);

}  // namespace zorlan
