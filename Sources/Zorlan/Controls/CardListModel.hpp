#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanCore/OfficeDocument.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

class WorkspaceController;

// What the card list of one tab reads: the tab's cards and the panel's state at this moment.
struct CardListInputs {
    std::optional<Uuid> folderID;  // none: «Все»
    std::optional<Uuid> activeSavedSetID;
    std::vector<OfficeDocument> documents;  // the tab's cards in card order
    bool compact = false;
    std::string searchQuery;
    std::vector<DocumentGroup> configurableGroups;  // in the panel's group order
    std::function<bool(const DocumentGroup&)> groupEnabled;
    bool enabledGroupsEmpty = false;
    bool displayAccessAllowed = true;
    bool accessibilityAllowed = true;
    bool hasPinnedFiles = false;  // the library pins at least one file to «Все»
    // The panel has read its desktop since it started or resumed: until then no card says what is open there.
    bool desktopRead = true;
    std::optional<std::string> savedSetsNotice;
    std::function<std::optional<std::string>(const OfficeDocument&)> bundleID;
    std::function<DocumentGroup(const OfficeDocument&)> group;

    // The inputs as the panel has them now.
    static CardListInputs of(const WorkspaceController& controller, const std::optional<Uuid>& folderID,
                             std::vector<OfficeDocument> documents, bool compact);
};

// One group's section of the list: the group and its cards that match the search, in card order.
struct CardListSection {
    DocumentGroup group;
    std::vector<OfficeDocument> documents;
};

// What the card list of one tab shows, top to bottom: the permission card, the saved-sets notice, then (when the group
// block shows) an empty-state text or one section per shown group. Before the panel's first reading of its desktop an
// empty list says nothing that a reading could prove wrong (nothing open, nothing found): its body stays empty.
struct CardListModel {
    static constexpr double spacing = 8;
    static constexpr double bottomPadding = 8;
    static constexpr double noticePoints = 10;
    static constexpr double emptyTextPoints = 11;
    static constexpr double emptyTextPadding = 8;  // above and below

    bool showsPermissionCard = false;
    std::optional<std::string> notice;
    bool showsGroupBlock = false;
    std::optional<std::string> emptyText;  // localised
    std::vector<CardListSection> sections;
    // For every application key (bundle id, or "" without one) the number of distinct windows among all of the tab's
    // application cards, the search ignored: it decides whether an application is drawn as a tile or as a card.
    std::map<std::string, int> applicationWindows;
    bool inSavedSet = false;
    // False only for a swipe preview of a neighbouring folder: its cards draw no selection.
    bool selectionVisible = true;
    double horizontalPadding = 10;

    static CardListModel make(const CardListInputs& inputs);
    std::vector<DocumentGroup> shownGroups() const;
};

}  // namespace zorlan
