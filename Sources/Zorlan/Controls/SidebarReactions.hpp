#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Zorlan/Controls/CardSelection.hpp"
#include "Zorlan/Controls/SidebarLayout.hpp"
#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// What the side panel shows that its reactions compare from one rendering to the next.
struct SidebarShown {
    std::vector<CardSelectionKey> selectableKeys;
    std::string query;
    std::optional<Uuid> tab;  // none: «Все»
    std::optional<GroupNavigationRequest> navigationRequest;  // the jump bar's latest request
};

// What the panel does once after a rendering, because something it shows changed since the last one.
struct SidebarReactions {
    bool reconcileSelection = false;           // keys that can no longer be selected leave the selection
    std::optional<DocumentGroup> scrollToGroup;  // a new request of the jump bar
    bool scrollToTop = false;                  // a new query, or another tab
    bool clearCardDrag = false;                // another tab drops a half-finished card drag

    friend bool operator==(const SidebarReactions&, const SidebarReactions&) = default;
};

// The panel's reactions to changes between renderings: it remembers what it last saw and answers what to do about
// what it sees now. The first rendering reacts to nothing but a jump request, which has not been handled yet.
class SidebarReactionRule {
public:
    SidebarReactions react(SidebarShown now) {
        SidebarReactions reactions;
        if (seen_) {
            reactions.reconcileSelection = seen_->selectableKeys != now.selectableKeys;
            reactions.scrollToTop = seen_->query != now.query || seen_->tab != now.tab;
            reactions.clearCardDrag = seen_->tab != now.tab;
        }
        if (now.navigationRequest && now.navigationRequest != handledNavigation_) {
            handledNavigation_ = now.navigationRequest;
            reactions.scrollToGroup = now.navigationRequest->source;
        }
        seen_ = std::move(now);
        return reactions;
    }

private:
    std::optional<SidebarShown> seen_;
    std::optional<GroupNavigationRequest> handledNavigation_;
};

}  // namespace zorlan
