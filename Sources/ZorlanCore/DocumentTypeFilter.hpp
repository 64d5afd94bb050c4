#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan {

// One rule's verdict on a window's document.
enum class DocumentTypeMatch { accepted, rejected, unknown };

// One kind with the file name extensions its documents may have; no set accepts any document.
template <typename Kind>
struct DocumentTypeRule {
    Kind kind;
    std::optional<std::set<std::string>> extensions;

    friend bool operator==(const DocumentTypeRule&, const DocumentTypeRule&) = default;
};

// The verdict over all rules: matched(kind), rejected or unknown.
template <typename Kind>
struct DocumentTypeResolution {
    enum class Outcome { matched, rejected, unknown };

    Outcome outcome = Outcome::unknown;
    std::optional<Kind> kind;  // set exactly for `matched`

    static DocumentTypeResolution matched(Kind kind) { return {Outcome::matched, std::move(kind)}; }
    static DocumentTypeResolution rejected() { return {Outcome::rejected, std::nullopt}; }
    static DocumentTypeResolution unknown() { return {Outcome::unknown, std::nullopt}; }

    friend bool operator==(const DocumentTypeResolution&, const DocumentTypeResolution&) = default;
};

// Decides which kind a window's document is from the extension of the file path it reports or, without one, of
// its title. Applications that show several kinds in the same kind of window (the viewer shows PDF and images)
// get one rule per kind.
namespace DocumentTypeFilter {

// One rule: no extension set accepts anything; a non-empty path decides by its extension (a name without one is
// rejected); otherwise the trimmed title does, and a title without an extension is unknown. Extensions compare
// without regard to case.
DocumentTypeMatch match(const std::optional<std::string>& path, std::string_view title,
                        const std::optional<std::set<std::string>>& extensions);

template <typename Kind>
DocumentTypeResolution<Kind> resolve(const std::optional<std::string>& path, std::string_view title,
                                     const std::vector<DocumentTypeRule<Kind>>& rules) {
    std::vector<Kind> accepted;  // distinct kinds; a vector keeps Kind free of hashing and ordering requirements
    bool anyUnknown = false;
    for (const auto& rule : rules) {
        switch (match(path, title, rule.extensions)) {
            case DocumentTypeMatch::accepted: {
                bool seen = false;
                for (const Kind& kind : accepted) seen = seen || kind == rule.kind;
                if (!seen) accepted.push_back(rule.kind);
                break;
            }
            case DocumentTypeMatch::unknown:
                anyUnknown = true;
                break;
            case DocumentTypeMatch::rejected:
                break;
        }
    }
    if (accepted.size() == 1) return DocumentTypeResolution<Kind>::matched(accepted.front());
    if (accepted.size() > 1 || anyUnknown || rules.empty()) return DocumentTypeResolution<Kind>::unknown();
    return DocumentTypeResolution<Kind>::rejected();
}

}  // namespace DocumentTypeFilter

}  // namespace zorlan
