/*
 * Carries dragged data from whoever offers it to whoever accepts the drop. An item collects
 * representations, each a type with a loader; a receiver asks whether a type fits and then has the
 * first fitting one loaded. A drop wraps a list of items and filters them by type. The URL list
 * parser stands apart and splits plain text into entries.
 */
#include "Zorlan/SavedSets/DropItem.hpp"

#include <utility>

#include "ZorlanFoundation/UniformTypes.hpp"

namespace zorlan {

void DropItem::registerData(std::string_view type, DropLoader load, bool ownProcessOnly) {
    representations_.push_back({std::string(type), std::move(load), ownProcessOnly});
}

void DropItem::registerData(std::string_view type, std::string bytes, bool ownProcessOnly) {
    // The loader hands out the bytes captured now, whenever and on whatever thread it is asked.
    registerData(
        type, [bytes = std::move(bytes)](const std::function<void(DropData)>& completion) { completion(bytes); },
        ownProcessOnly);
}

void DropItem::registerFileURL(const FileUrl& url, bool ownProcessOnly) {
    registerData("public.file-url", url.absoluteString(), ownProcessOnly);
}

bool DropItem::conformsTo(std::string_view type) const {
    for (const auto& representation : representations_)
        if (representation.type == type || typeConforms(representation.type, type)) return true;
    return false;
}

void DropItem::loadData(std::string_view type, std::function<void(DropData)> completion) const {
    for (const auto& representation : representations_) {
        if (representation.type != type && !typeConforms(representation.type, type)) continue;
        // A match with an empty loader ends the search: later matches are not tried and the caller
        // gets none. The completion has not been moved from on this way out, so the call after the
        // loop is still valid.
        if (!representation.load) break;
        representation.load(std::move(completion));
        return;
    }
    completion(std::nullopt);
}

DropInfo::DropInfo(std::vector<DropItem> items, bool fromOwnDrag)
    : items_(std::move(items)), fromOwnDrag_(fromOwnDrag) {
    // The drop's flag replaces whatever the items carried, so the two agree from the start.
    for (auto& item : items_) item.fromOwnDrag = fromOwnDrag;
}

bool DropInfo::hasItemsConforming(std::initializer_list<std::string_view> types) const {
    for (const auto& item : items_)
        for (const auto type : types)
            if (item.conformsTo(type)) return true;
    return false;
}

std::vector<DropItem> DropInfo::itemsConforming(std::initializer_list<std::string_view> types) const {
    std::vector<DropItem> result;
    for (const auto& item : items_) {
        // With no types the filter starts out true, and the item passes.
        bool conforms = types.size() == 0;
        for (const auto type : types) conforms = conforms || item.conformsTo(type);
        if (conforms) result.push_back(item);
    }
    return result;
}

std::vector<std::string> uriListEntries(std::string_view text) {
    std::vector<std::string> entries;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        // Tested after the trim, so an indented "#" line still counts as a comment and a line of
        // blanks as empty.
        if (line.empty() || line.front() == '#') continue;
        entries.emplace_back(line);
    }
    return entries;
}

}  // namespace zorlan
