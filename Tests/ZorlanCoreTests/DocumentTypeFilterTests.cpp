/*
 * Pins down how a document is sorted into a kind by its extension when its path, its title or both
 * may be missing. match() judges one extension set: a non-empty path decides alone and gives a
 * firm yes or no, while a title without an extension leaves the verdict open. resolve() puts the
 * same question to each rule and merges the verdicts into one kind, a rejection or "unknown". The
 * kind is a template parameter, which the last test fills with a plain string.
 */
#include "ZorlanCore/DocumentTypeFilter.hpp"

#include <gtest/gtest.h>

#include "ZorlanCore/OfficeKind.hpp"

namespace zorlan {
namespace {

using Resolution = DocumentTypeResolution<OfficeKind>;
using Rule = DocumentTypeRule<OfficeKind>;

// The kinds must not share an extension used below: when two different kinds accept a document,
// the outcome is unknown, not the first of them.
const std::vector<Rule> previewRules = {
    {OfficeKind::pdf, allowedExtensions(OfficeKind::pdf)},
    {OfficeKind::images, allowedExtensions(OfficeKind::images)},
};

TEST(DocumentTypeFilterTest, OneRuleJudgesThePathElseTheTitle) {
    const auto pdf = allowedExtensions(OfficeKind::pdf);
    const auto images = allowedExtensions(OfficeKind::images);
    using Extensions = std::optional<std::set<std::string>>;
    const struct {
        const char* name;
        // Both nullopt and an empty string count as having no path, and the title is judged
        // instead.
        std::optional<std::string> path;
        const char* title;
        // nullopt sets no limit and accepts even a document without a name. An empty string inside
        // a set stands for a name without a dot, so {""} accepts "/a/README", which the pdf set
        // rejects.
        Extensions extensions;
        DocumentTypeMatch verdict;
    } cases[] = {
        {"no set accepts anything", std::nullopt, "", std::nullopt, DocumentTypeMatch::accepted},
        {"no set accepts a foreign path", "/a/b.txt", "", std::nullopt, DocumentTypeMatch::accepted},
        {"path, both sides lower-cased", "/Users/a/Report.PDF", "", Extensions{{"PdF"}}, DocumentTypeMatch::accepted},
        {"path without extension", "/Users/a/README", "", pdf, DocumentTypeMatch::rejected},
        {"path wins over title", "/Users/a/notes.txt", "scan.pdf", pdf, DocumentTypeMatch::rejected},
        {"dot in a folder name only", "/Users/a.pdf/README", "", pdf, DocumentTypeMatch::rejected},
        {"trailing slash", "/Users/a/Bundle.pdf/", "", pdf, DocumentTypeMatch::accepted},
        {"empty path falls back to title", "", "Report.pdf", pdf, DocumentTypeMatch::accepted},
        {"title without extension", std::nullopt, "README", pdf, DocumentTypeMatch::unknown},
        {"title trimmed", std::nullopt, "  photo.JPG  \n", images, DocumentTypeMatch::accepted},
        {"title with another extension", std::nullopt, "notes.txt", images, DocumentTypeMatch::rejected},
        {"empty title", std::nullopt, "", pdf, DocumentTypeMatch::unknown},
        {"title ending in a dot", std::nullopt, "draft.", pdf, DocumentTypeMatch::unknown},
        {"title read as a path", std::nullopt, "Docs/a.b/scan.heic", images, DocumentTypeMatch::accepted},
        {"empty string in the set accepts a name without dot", "/a/README", "", Extensions{{""}},
         DocumentTypeMatch::accepted},
        {"Cyrillic upper-case extension", "/a/файл.ПДФ", "", Extensions{{"пдф"}}, DocumentTypeMatch::accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the last path component counts: "/Users/a.pdf/README" has its dot in a folder name
        // and is rejected, while the trailing slash of "/Users/a/Bundle.pdf/" is dropped before
        // the extension is read. A title is trimmed first, so "  photo.JPG  \n" is judged as
        // "jpg".
        EXPECT_EQ(DocumentTypeFilter::match(c.path, c.title, c.extensions), c.verdict);
    }
}

TEST(DocumentTypeFilterTest, ResolvesOverAllRules) {
    // With no limit on either side both kinds accept, and nothing favours one of them, so the
    // result is unknown.
    const std::vector<Rule> twoOpenKinds = {{OfficeKind::word, std::nullopt}, {OfficeKind::text, std::nullopt}};
    // Distinct kinds are what count, not accepting rules: two rules that name the same kind still
    // agree on it.
    const std::vector<Rule> sameKindTwice = {{OfficeKind::word, std::nullopt}, {OfficeKind::word, std::nullopt}};
    // For the title "Untitled" the open rule accepts and the pdf rule cannot tell. One acceptance
    // outweighs an open verdict, so the kind is matched.
    const std::vector<Rule> openAndPdf = {{OfficeKind::word, std::nullopt}, previewRules[0]};
    const struct {
        const char* name;
        std::optional<std::string> path;
        const char* title;
        std::vector<Rule> rules;
        Resolution expected;
    } cases[] = {
        {"image title", std::nullopt, "scan.heic", previewRules, Resolution::matched(OfficeKind::images)},
        {"pdf path", "/x/Y.Pdf", "whatever", previewRules, Resolution::matched(OfficeKind::pdf)},
        {"other extension", std::nullopt, "notes.txt", previewRules, Resolution::rejected()},
        {"title without a dot", std::nullopt, "Untitled", previewRules, Resolution::unknown()},
        {"path without extension", "/x/README", "", previewRules, Resolution::rejected()},
        {"two kinds accept", std::nullopt, "", twoOpenKinds, Resolution::unknown()},
        {"one kind twice", std::nullopt, "", sameKindTwice, Resolution::matched(OfficeKind::word)},
        {"one accepts while another is unknown", std::nullopt, "Untitled", openAndPdf,
         Resolution::matched(OfficeKind::word)},
        {"no rules", "/x/a.pdf", "a.pdf", {}, Resolution::unknown()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty rule list gives unknown rather than rejected, even for "/x/a.pdf", because no
        // rule has turned the document down.
        const Resolution result = DocumentTypeFilter::resolve(c.path, c.title, c.rules);
        EXPECT_EQ(result.outcome, c.expected.outcome);
        EXPECT_EQ(result.kind, c.expected.kind);
    }
}

TEST(DocumentTypeFilterTest, WorksWithAnyKindType) {
    const std::vector<DocumentTypeRule<std::string>> rules = {{"sheet", std::set<std::string>{"xlsx", "csv"}},
                                                              {"slides", std::set<std::string>{"key"}}};
    // "CSV" is lower-cased before the lookup and found in the first set alone, which leaves
    // "sheet" as the one accepting kind.
    EXPECT_EQ(DocumentTypeFilter::resolve(std::nullopt, "data.CSV", rules),
              DocumentTypeResolution<std::string>::matched("sheet"));
    // "doc" is in neither set. As the extension comes from a path, both verdicts are firm and the
    // outcome is a rejection, not unknown.
    EXPECT_EQ(DocumentTypeFilter::resolve(std::string("/a/b.doc"), "", rules),
              DocumentTypeResolution<std::string>::rejected());
}

}  // namespace
}  // namespace zorlan
