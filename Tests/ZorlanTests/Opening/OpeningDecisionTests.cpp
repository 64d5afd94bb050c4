/*
 * Checks how an application is chosen for a file from plain values: its kind, the card's rule, the
 * group default, the applications known for its format and the lookups made so far. A card's rule
 * comes first, then a usable group default, then the system's default or the application belonging
 * to the kind. The choice is next looked up among the locations, which settles the path and
 * whether the target is unavailable or still waiting, and a managed kind is added where a provider
 * fits. Most tests are tables that vary a few inputs around a shared set of installed
 * applications.
 */
#include "Zorlan/Opening/OpeningDecision.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace zorlan {

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// FileOpeningTarget. Moved into the unnamed namespace below, it would no longer be found and
// failures would print less readable values.
void PrintTo(const FileOpeningTarget& target, std::ostream* out) {
    *out << "{"
         << (target.application ? target.application->bundleID + " \"" + target.application->name + "\"" +
                                      (target.application->path ? " " + *target.application->path : "")
                                : std::string("no application"))
         << ", managed " << (target.managedKind ? std::string(toString(*target.managedKind)) : std::string("none"))
         << (target.unavailable ? ", unavailable" : "") << (target.waiting ? ", waiting" : "") << "}";
}

namespace {

using OpeningDecision::Inputs;
using Format = ApplicationCatalog::Format;

// The path takes part in comparisons, so leaving it out gives an application that differs from its
// installed copy.
OpeningApplication decisionApp(std::string id, std::string name, std::optional<std::string> path = std::nullopt) {
    return OpeningApplication{std::move(id), std::move(name), std::move(path)};
}

const OpeningApplication word = decisionApp("com.microsoft.Word", "Microsoft Word", "/Applications/Microsoft Word.app");
const OpeningApplication pages = decisionApp("com.apple.iWork.Pages", "Pages", "/Applications/Pages.app");
const OpeningApplication textEdit = decisionApp("com.apple.TextEdit", "TextEdit", "/System/Applications/TextEdit.app");
const OpeningApplication keynote = decisionApp("com.apple.iWork.Keynote", "Keynote", "/Applications/Keynote.app");
const OpeningApplication powerPoint =
    decisionApp("com.microsoft.Powerpoint", "Microsoft PowerPoint", "/Applications/Microsoft PowerPoint.app");
// Word as the kind names it: no path, so it differs from the installed copy.
const OpeningApplication ownWord = OpeningDecision::ownApplication(OfficeKind::word);

// Nothing stored and a stored rule without an application are different inputs. With Pages as the
// system's default for a Word file, `none` leads to Word, the kind's own application, while
// `empty` leads to Pages.
const std::optional<SavedOpeningRule> none;
const std::optional<SavedOpeningRule> empty = SavedOpeningRule{};
std::optional<SavedOpeningRule> names(const OpeningApplication& application) {
    return SavedOpeningRule{application};
}

// The expected result for an application that was looked up and found: neither unavailable nor
// waiting. Without a second argument the opening is not managed.
FileOpeningTarget opens(const OpeningApplication& application, std::optional<OfficeKind> managed = std::nullopt) {
    return FileOpeningTarget{.application = application, .managedKind = managed};
}
// No application to open with. `waiting` is true while the format is unknown and an answer may
// still come, and false once the format is known and offers none.
FileOpeningTarget nothing(bool waiting) {
    return FileOpeningTarget{.waiting = waiting};
}

// Locations map the application sought to the one found. The pathless Word leads to the installed
// copy, which is why the kind's own choice comes out with a path; an application without an entry
// counts as not looked up yet.
Inputs inputs(std::string kind, std::optional<SavedOpeningRule> rule, std::optional<SavedOpeningRule> fallback,
              std::optional<Format> format) {
    return Inputs{.kind = std::move(kind),
                  .cardRule = std::move(rule),
                  .groupDefault = std::move(fallback),
                  .format = std::move(format),
                  .locations = {{word, word},
                                {pages, pages},
                                {textEdit, textEdit},
                                {keynote, keynote},
                                {powerPoint, powerPoint},
                                {ownWord, word}},
                  .providers = OfficeDocumentProvider::supported(),
                  .sublimeTabs = false};
}

// With Pages as the group default and a format listing Word and TextEdit, the default is passed
// over and the system's Word is used; if that format has no system default, the result is no
// application. While the format is unknown, the default is taken as it stands.
TEST(OpeningDecisionTest, RulesDefaultsAndTheFormatChooseTheApplication) {
    // A Word document; Pages is the group default, TextEdit a card's own choice, Word the managed application.
    const Format withPages{{pages, textEdit}, textEdit};
    const Format withoutPages{{word, textEdit}, word};
    const Format withoutPagesOrDefault{{word, textEdit}, std::nullopt};
    // Another copy of Word, not looked up yet: it shows when the system's application is taken over the kind's own.
    const OpeningApplication otherWord = decisionApp("com.microsoft.Word", "Word 16", "/Volumes/Old/Word.app");
    // The system's default is itself a Word, so it is preferred to the kind's own application even
    // when nothing is stored. It has no entry among the locations, and so its target is waiting.
    const Format managedDefault{{pages, otherWord}, otherWord};
    // Pages is not managed for Word files. With nothing stored it gives way to the kind's own
    // Word, but an empty rule or an empty default accepts it.
    const Format unmanagedDefault{{pages, word}, pages};
    // With nothing stored, Word is chosen although this format does not list it; an empty rule or
    // default ends without an application.
    const Format noDefault{{pages}, std::nullopt};
    const struct {
        const char* name;
        std::optional<SavedOpeningRule> rule, fallback;
        std::optional<Format> format;
        FileOpeningTarget expected;
    } cases[] = {
        {"card rule wins over all", names(textEdit), names(pages), withoutPages, opens(textEdit)},
        {"card rule without a format", names(textEdit), none, std::nullopt, opens(textEdit)},
        {"no rule, default, no format", none, names(pages), std::nullopt, opens(pages)},
        {"empty rule, default, no format", empty, names(pages), std::nullopt, opens(pages)},
        {"default among the format's applications", none, names(pages), withPages, opens(pages)},
        {"default not among them: the system's", empty, names(pages), withoutPages, opens(word, OfficeKind::word)},
        {"default not among them, no system's", none, names(pages), withoutPagesOrDefault, nothing(false)},
        {"nothing stored, no format: the kind's own", none, none, std::nullopt, opens(word, OfficeKind::word)},
        {"nothing stored, managed system default",
         none,
         none,
         managedDefault,
         {otherWord, OfficeKind::word, false, true}},
        {"nothing stored, unmanaged system default", none, none, unmanagedDefault, opens(word, OfficeKind::word)},
        {"nothing stored, no system default", none, none, noDefault, opens(word, OfficeKind::word)},
        {"empty rule, no default, no format", empty, none, std::nullopt, nothing(true)},
        {"empty rule, empty default, no format", empty, empty, std::nullopt, nothing(true)},
        {"no rule, empty default, no format", none, empty, std::nullopt, nothing(true)},
        {"empty rule, no default, system's", empty, none, unmanagedDefault, opens(pages)},
        {"empty rule, empty default, system's",
         empty,
         empty,
         managedDefault,
         {otherWord, OfficeKind::word, false, true}},
        {"no rule, empty default, system's", none, empty, unmanagedDefault, opens(pages)},
        {"empty rule, no system default", empty, none, noDefault, nothing(false)},
        {"empty default, no system default", none, empty, noDefault, nothing(false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpeningDecision::target(inputs("word", c.rule, c.fallback, c.format)), c.expected);
    }
}

// A lookup has three outcomes: a found copy replaces the stored application, an answer of not
// installed keeps the stored one and marks it unavailable, and no answer yet marks it waiting.
TEST(OpeningDecisionTest, LocationAnswersDecideUnavailableAndWaiting) {
    const Format docx{{pages, word}, word};
    const struct {
        const char* name;
        std::optional<SavedOpeningRule> rule, fallback;
        std::optional<Format> format;
        // The inner optional is the answer itself, so an outer value holding an empty inner one
        // means that the lookup ran and found nothing.
        std::optional<std::optional<OpeningApplication>> pagesAnswer;  // outer none: not looked up
        FileOpeningTarget expected;
    } cases[] = {
        {"card rule, not installed",
         names(pages),
         none,
         docx,
         std::optional<OpeningApplication>(),
         {pages, std::nullopt, true, false}},
        {"card rule, not looked up", names(pages), none, docx, std::nullopt, {pages, std::nullopt, false, true}},
        {"card rule, located elsewhere", names(pages), none, docx, decisionApp("com.apple.iWork.Pages", "Pages 14", "/Pages"),
         opens(decisionApp("com.apple.iWork.Pages", "Pages 14", "/Pages"))},
        // A default recorded as missing still holds, whatever the format says.
        {"default not installed, format without it",
         none,
         names(pages),
         Format{{word}, word},
         std::optional<OpeningApplication>(),
         {pages, std::nullopt, true, false}},
        {"default not looked up, format without it", none, names(pages), Format{{word}, word}, std::nullopt,
         opens(word, OfficeKind::word)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto given = inputs("word", c.rule, c.fallback, c.format);
        // The shared inputs already locate Pages. The entry has to go first, or the cases without
        // a lookup would find it installed.
        given.locations.erase(pages);
        if (c.pagesAnswer) given.locations[pages] = *c.pagesAnswer;
        const auto target = OpeningDecision::target(given);
        EXPECT_EQ(target, c.expected);
        // The flags exclude each other: one needs a finished lookup, the other a lookup still
        // open.
        EXPECT_FALSE(target.unavailable && target.waiting);
    }
}

// For these kinds the rule, the default and the format are all ignored. A kind that is not
// recognised, the empty one included, is handled as a folder.
TEST(OpeningDecisionTest, FoldersApplicationsAndUnknownKindsOpenWithoutAnApplication) {
    const struct {
        const char* kind;
        OfficeKind managed;
    } cases[] = {
        {"applications", OfficeKind::applications},
        {"folders", OfficeKind::folders},
        {"spreadsheet", OfficeKind::folders},
        {"Word", OfficeKind::folders},  // raw values are exact
        {"", OfficeKind::folders},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Not even a card rule naming an application changes that.
        const auto target = OpeningDecision::target(inputs(c.kind, names(pages), names(word), Format{{word}, word}));
        EXPECT_EQ(target, (FileOpeningTarget{.managedKind = c.managed}));
    }
}

TEST(OpeningDecisionTest, KindsFollowTheirOwnApplicationsAndDefaults) {
    // The kind's own application comes without a path and has no entry in the shared locations, so
    // the first case below expects it to be waiting.
    const OpeningApplication preview = OpeningDecision::ownApplication(OfficeKind::pdf);
    EXPECT_EQ(preview, decisionApp("com.apple.Preview", "Просмотр"));

    // The managed kind follows the chosen application, not the file: a PowerPoint file opened in
    // Keynote is managed as `keynote`. The last case shows that a default counts as listed even if
    // the format knows it under another path, and that the stored copy is the one opened.
    const struct {
        const char* name;
        const char* kind;
        std::optional<SavedOpeningRule> rule, fallback;
        std::optional<Format> format;
        FileOpeningTarget expected;
    } cases[] = {
        {"pdf, nothing stored", "pdf", none, none, std::nullopt, {preview, OfficeKind::pdf, false, true}},
        {"text, empty rule, TextEdit the system's", "text", empty, none, Format{{textEdit}, textEdit},
         opens(textEdit, OfficeKind::text)},
        {"pptx listing Keynote", "powerPoint", none, names(keynote), Format{{powerPoint, keynote}, powerPoint},
         opens(keynote, OfficeKind::keynote)},
        {"pptx without Keynote", "powerPoint", none, names(keynote), Format{{powerPoint}, powerPoint},
         opens(powerPoint, OfficeKind::powerPoint)},
        {"Keynote listed under another path", "powerPoint", none, names(keynote),
         Format{{decisionApp("com.apple.iWork.Keynote", "Keynote", "/Volumes/Old/Keynote.app")}, powerPoint},
         opens(keynote, OfficeKind::keynote)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto given = inputs(c.kind, c.rule, c.fallback, c.format);
        EXPECT_EQ(OpeningDecision::target(given), c.expected);
    }
}

// A known bundle id is not enough, since the provider must also belong to the group of the file's
// kind. Preview is managed for images and for PDF but not for Word files, while Numbers fits an
// Excel file and Keynote a PowerPoint one.
TEST(OpeningDecisionTest, ManagedKindNeedsTheProviderOfTheSameGroup) {
    const auto all = OfficeDocumentProvider::supported();
    const auto sublime = decisionApp("com.sublimetext.4", "Sublime Text");
    const auto preview = decisionApp("com.apple.Preview", "Preview");
    // Leaving out the text provider shows that the answer depends on the list passed in: TextEdit
    // then has no managed kind even for a text file.
    std::vector<OfficeDocumentProvider> withoutText;
    for (const auto& provider : all)
        if (provider.kind != OfficeKind::text) withoutText.push_back(provider);
    const struct {
        const char* name;
        OpeningApplication application;
        OfficeKind kind;
        std::vector<OfficeDocumentProvider> providers;
        // Affects the Sublime cases: the same application and file kind give `sublime` with the
        // extension and no managed kind without it.
        bool sublimeTabs;
        std::optional<OfficeKind> expected;
    } cases[] = {
        {"sublime with its extension", sublime, OfficeKind::text, all, true, OfficeKind::sublime},
        {"sublime without it", sublime, OfficeKind::text, all, false, std::nullopt},
        {"preview for images", preview, OfficeKind::images, all, false, OfficeKind::images},
        {"preview for pdf", preview, OfficeKind::pdf, all, false, OfficeKind::pdf},
        {"preview for word", preview, OfficeKind::word, all, false, std::nullopt},
        {"numbers for an excel file", decisionApp("com.apple.iWork.Numbers", "Numbers"), OfficeKind::excel, all, false,
         OfficeKind::numbers},
        {"keynote for a powerpoint file", keynote, OfficeKind::powerPoint, all, false, OfficeKind::keynote},
        {"textedit for word", textEdit, OfficeKind::word, all, false, std::nullopt},
        {"bundle ids are exact", decisionApp("com.microsoft.powerpoint", "PowerPoint"), OfficeKind::powerPoint, all, false,
         std::nullopt},
        {"no providers", textEdit, OfficeKind::text, {}, false, std::nullopt},
        {"text provider missing", textEdit, OfficeKind::text, withoutText, false, std::nullopt},
        {"finder for a folder", decisionApp("com.apple.finder", "Finder"), OfficeKind::folders, all, false, std::nullopt},
        {"no bundle for an application", decisionApp("", "Calculator"), OfficeKind::applications, all, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpeningDecision::managedKind(c.application, c.kind, c.providers, c.sublimeTabs), c.expected);
    }
}

TEST(OpeningDecisionTest, TheSublimeExtensionDecidesWhetherAnEditorOpeningIsFollowed) {
    const auto sublime = decisionApp("com.sublimetext.4", "Sublime Text", "/Applications/Sublime Text.app");
    auto given = inputs("text", names(sublime), none, std::nullopt);
    // Sublime Text is not among the shared locations. Without this entry the target would be
    // waiting and would not equal the expected one.
    given.locations[sublime] = sublime;
    EXPECT_EQ(OpeningDecision::target(given), opens(sublime));
    // The same inputs are used again with just this flag changed, so the managed kind is the one
    // difference: the application is opened either way.
    given.sublimeTabs = true;
    EXPECT_EQ(OpeningDecision::target(given), opens(sublime, OfficeKind::sublime));
}

}  // namespace
}  // namespace zorlan
