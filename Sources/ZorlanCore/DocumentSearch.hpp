#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorlan {

// Filters cards by the text typed into the panel's search field: every word of the query must occur somewhere in
// the card's text, ignoring letter case and diacritical marks (so "ё" finds "е" and "Й" finds "и").
class DocumentSearch {
public:
    explicit DocumentSearch(std::string_view query);

    // The folded words of the query, in order.
    const std::vector<std::string>& terms() const { return terms_; }
    bool isActive() const { return !terms_.empty(); }
    bool matches(std::string_view text) const;

    // Case and diacritic folding with the Russian locale's rules: case folded, combining marks dropped after
    // canonical decomposition.
    static std::string fold(std::string_view text);

    friend bool operator==(const DocumentSearch&, const DocumentSearch&) = default;

private:
    std::vector<std::string> terms_;
};

}  // namespace zorlan
