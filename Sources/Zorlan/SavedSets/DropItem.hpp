#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanFoundation/FileUrl.hpp"

namespace zorlan {

// The bytes a representation gave, or none when its loading failed.
using DropData = std::optional<std::string>;
// Loads one representation: calls its argument once, at once or later, on any thread.
using DropLoader = std::function<void(std::function<void(DropData)> completion)>;

// One dragged item as the program sees it, whoever made it: its representations in the order they were offered,
// each a type identifier with a loader. A card drag makes one (WorkspaceController::cardDragProvider); a drop hands
// the items it received over (the kit's adapter makes them out of what the window system delivered).
class DropItem {
public:
    struct Representation {
        std::string type;
        DropLoader load;
        // Visible only to a drop in this process (the card and folder tab drags): a drag elsewhere does not read it.
        bool ownProcessOnly = false;
    };

    std::string suggestedName;
    // Whether the item came from a drag this process started and that is still in progress when it is dropped. The
    // program's own types and payloads in plain text count only then: from any other source they are taken for what
    // they are, text another program made up.
    bool fromOwnDrag = false;

    void registerData(std::string_view type, DropLoader load, bool ownProcessOnly = false);
    // A representation whose loader hands over `bytes` at once.
    void registerData(std::string_view type, std::string bytes, bool ownProcessOnly = false);
    // The URL's text under the file URL type.
    void registerFileURL(const FileUrl& url, bool ownProcessOnly = false);

    const std::vector<Representation>& representations() const { return representations_; }
    // Whether a representation has the type, or one that conforms to it.
    bool conformsTo(std::string_view type) const;
    // Calls `completion` once with the first representation of the type; none when the item has no such
    // representation or its loader failed. A loader that never answers leaves the completion uncalled.
    void loadData(std::string_view type, std::function<void(DropData)> completion) const;

private:
    std::vector<Representation> representations_;
};

// What a drop delivers: its items in order, and whether it came from the program's own drag in progress.
class DropInfo {
public:
    DropInfo() = default;
    DropInfo(std::vector<DropItem> items, bool fromOwnDrag);

    bool fromOwnDrag() const { return fromOwnDrag_; }
    // Whether any item conforms to one of the types.
    bool hasItemsConforming(std::initializer_list<std::string_view> types) const;
    // The items that conform to one of the types, in order (all of them with no types).
    std::vector<DropItem> itemsConforming(std::initializer_list<std::string_view> types) const;
    const std::vector<DropItem>& items() const { return items_; }

private:
    std::vector<DropItem> items_;
    bool fromOwnDrag_ = false;
};

// The text of a URL list ("text/uri-list"): one URL a line, "#" lines are comments, blank lines are skipped.
std::vector<std::string> uriListEntries(std::string_view text);

}  // namespace zorlan
