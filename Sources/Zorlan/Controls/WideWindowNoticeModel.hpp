#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Panel/WideWindowNoticeItem.hpp"

namespace zorlan {

// The footer's row about windows that do not fit their layout column: how many there are, a details button that
// opens a list of them and a close button. Each window of the list shows its application and, when it says more,
// its title on at most two lines.
struct WideWindowNoticeModel {
    static constexpr double spacing = 6, padding = 9, cornerRadius = 9, fillOpacity = 0.07;
    static constexpr double textPoints = 10, labelSpacing = 3, closePoints = 8;
    static constexpr double popoverWidth = 270, popoverPadding = 14, popoverSpacing = 10;
    static constexpr double headingPoints = 13, explanationPoints = 11;
    static constexpr double entryHeight = 52, listHeightLimit = 240, entrySpacing = 2, entriesSpacing = 10;
    static constexpr double applicationPoints = 11, titlePoints = 10;
    static constexpr int titleLines = 2;
    static constexpr const char* detailsIdentifier = "wide-window-details";
    static constexpr const char* dismissIdentifier = "wide-window-dismiss";

    struct Entry {
        std::uint64_t id = 0;
        std::string application;
        std::optional<std::string> title;  // none when empty or the same as the application

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::string count;  // "Вне колонок: N"
    std::string details;
    std::string detailsHelp;
    std::string closeHelp;
    std::string heading;
    std::string explanation;
    double listHeight = 0;  // the smaller of 52 per window and 240; the list scrolls beyond it
    std::vector<Entry> entries;

    static WideWindowNoticeModel make(const std::vector<WideWindowNoticeItem>& items);
};

}  // namespace zorlan
