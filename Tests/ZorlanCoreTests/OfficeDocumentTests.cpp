/*
 * Checks the texts and identifiers that document cards show, and which applications the program
 * can read documents from. The card tests build an OfficeDocument by hand, set a few fields and
 * compare the strings or flags worked out from them, so no real windows or files are involved. The
 * provider tests read the supported provider list and then filter it by extension preferences kept
 * in an in-memory UserDefaults. Several expectations are Russian source strings, which come back
 * unchanged while the shared StringTable holds no translation for them, so a test that installs
 * translations has to clear them again.
 */
#include "ZorlanCore/OfficeDocument.hpp"

#include <gtest/gtest.h>

#include "ZorlanCore/OfficeDocumentProvider.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"

namespace zorlan {
namespace {

// The top bit is set, so this value does not fit in a signed 64-bit integer. A card that passed
// its identifier through a signed or narrower type would risk failing the comparisons below.
constexpr std::uint64_t savedID = 0x8000'0000'0000'0001ULL;

// Fields not passed here keep the defaults of OfficeDocument, so each test sets just the state it
// is about. Without a windowID argument the card has no window.
OfficeDocument makeCard(std::uint64_t id, OfficeKind kind, std::string title,
                        std::optional<std::uint32_t> windowID = std::nullopt) {
    OfficeDocument card;
    card.id = id;
    card.kind = kind;
    card.title = std::move(title);
    card.windowID = windowID;
    return card;
}

// The expected titles are the untranslated strings, which holds only while no translation for them
// is installed. The two title columns differ where the document type and the program are separate
// things: a PDF card is titled "PDF" but its application is "Просмотр", and folders belong to
// "Finder".
TEST(OfficeKindTest, TitlesApplicationTitlesAndAccents) {
    const struct {
        OfficeKind kind;
        const char* title;
        const char* applicationTitle;
        SystemColor accent;
    } cases[] = {
        {OfficeKind::word, "Word", "Word", SystemColor::blue},
        {OfficeKind::excel, "Excel", "Excel", SystemColor::green},
        {OfficeKind::numbers, "Numbers", "Numbers", SystemColor::green},
        {OfficeKind::powerPoint, "PowerPoint", "PowerPoint", SystemColor::orange},
        {OfficeKind::keynote, "Keynote", "Keynote", SystemColor::cyan},
        {OfficeKind::pdf, "PDF", "Просмотр", SystemColor::red},
        {OfficeKind::images, "Изображения", "Просмотр", SystemColor::purple},
        {OfficeKind::text, "TextEdit", "TextEdit", SystemColor::brown},
        {OfficeKind::sublime, "Sublime Text", "Sublime Text", SystemColor::brown},
        {OfficeKind::folders, "Папка", "Finder", SystemColor::blue},
        {OfficeKind::applications, "Программа", "Программа", SystemColor::indigo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.kind));
        EXPECT_EQ(title(c.kind), c.title);
        EXPECT_EQ(applicationTitle(c.kind), c.applicationTitle);
        EXPECT_EQ(accent(c.kind), c.accent);
    }
}

// Installs a translation for "Word" on purpose: title() must still return "Word", which shows that
// product names skip the lookup while "Папка" and "Просмотр" go through it.
TEST(OfficeKindTest, MarkedTitlesGoThroughTheStringTableOthersDoNot) {
    StringTable::install({{"Папка", "Folder"}, {"Просмотр", "Preview"}, {"Word", "Слово"}});
    EXPECT_EQ(title(OfficeKind::folders), "Folder");
    EXPECT_EQ(applicationTitle(OfficeKind::pdf), "Preview");
    EXPECT_EQ(title(OfficeKind::word), "Word");
    // The table is global to the process, so leaving it filled would change the titles seen by
    // later tests. The checks above are EXPECT, which does not end the test on failure, so this
    // line is still reached.
    StringTable::clear();
}

// Leaves id, title and the saved state at their defaults, since the path tests depend on kind and
// folderPath alone.
OfficeDocument folderCard(const char* path) {
    OfficeDocument card;
    card.kind = OfficeKind::folders;
    card.folderPath = path;
    return card;
}

// The result describes the parent of the folder, not the folder itself. The home prefix becomes
// "~", and when more than two components remain, the last two are kept behind "…". For
// "/Users/anna/Documents/Reports/2024/Q1" the parent is "~/Documents/Reports/2024", three
// components below home, which gives "…/Reports/2024". The "annabel" row shows that home matches
// whole components rather than a text prefix, and the last row that a trailing slash does not
// count as a component.
TEST(OfficeDocumentTest, CompactFolderPathUnderTheHomeFolder) {
    const struct {
        const char* folder;
        const char* compact;
    } cases[] = {
        {"/Users/anna/Documents", "~"},
        {"/Users/anna/Documents/Reports/2024", "~/Documents/Reports"},
        {"/Users/anna/Documents/Reports/2024/Q1", "…/Reports/2024"},
        {"/Volumes/Data/Projects/X", "…/Data/Projects"},
        {"/Volumes/Data/X", "/Volumes/Data"},
        {"/Users/annabel/x", "/Users/annabel"},
        {"/Volumes", "/"},
        {"/Users/anna/Documents/", "~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(folderCard(c.folder).compactFolderPath("/Users/anna"), c.compact);
    }
    // The path is set but the kind is wrong, so the answer is nullopt: having a folderPath is not
    // enough.
    OfficeDocument word = folderCard("/Users/anna/Documents");
    word.kind = OfficeKind::word;
    EXPECT_EQ(word.compactFolderPath("/Users/anna"), std::nullopt);
    OfficeDocument finderWindow = folderCard("/Users/anna/Documents/Reports/2024");
    finderWindow.kind = OfficeKind::applications;
    EXPECT_EQ(finderWindow.compactFolderPath("/Users/anna"), "~/Documents/Reports") << "a Finder window's folder";
    // The reverse case: the kind is right but folderPath was not set, and the result is nullopt
    // rather than an empty string.
    EXPECT_EQ(makeCard(1, OfficeKind::folders, "x").compactFolderPath("/Users/anna"), std::nullopt);
}

// Status text and hint are two sides of the same state: a missing, trashed, replaced or
// unavailable item gets a text and no hint, while an available one gets no text and, in most rows,
// a hint. The noun follows the kind, so the same unknown status reads "Проверяем папку…",
// "Проверяем программу…" or "Проверяем файл…".
TEST(OfficeDocumentTest, StatusTextAndHintOfSavedCards) {
    const struct {
        const char* name;
        OfficeKind kind;
        // True means the card stands for a saved item without an open window. It decides the
        // unknown status: a saved-only card says that it is being checked, while an open window
        // says nothing.
        bool savedOnly;
        // nullopt means the status is not known yet, which is different from missing.
        std::optional<SavedFileStatus> status;
        std::optional<std::string> statusText;
        std::optional<std::string> hint;
    } cases[] = {
        {"folder not yet known", OfficeKind::folders, true, std::nullopt, "Проверяем папку…", std::nullopt},
        {"folder available", OfficeKind::folders, true, SavedFileStatus::available, std::nullopt, "Открыть в Finder"},
        {"app missing", OfficeKind::applications, true, SavedFileStatus::missing, "Программа не найдена",
         std::nullopt},
        {"app available", OfficeKind::applications, true, SavedFileStatus::available, std::nullopt,
         "Запустить программу"},
        {"app window available", OfficeKind::applications, false, SavedFileStatus::available, std::nullopt,
         "Показать окно программы"},
        {"app not yet known", OfficeKind::applications, true, std::nullopt, "Проверяем программу…", std::nullopt},
        {"file in trash", OfficeKind::word, true, SavedFileStatus::inTrash, "Файл в Корзине", std::nullopt},
        {"folder unavailable", OfficeKind::folders, true, SavedFileStatus::unavailable, "Папка недоступна",
         std::nullopt},
        {"file replaced", OfficeKind::pdf, true, SavedFileStatus::replaced, "Файл заменён", std::nullopt},
        {"file not yet known", OfficeKind::text, true, std::nullopt, "Проверяем файл…", std::nullopt},
        {"open window missing file", OfficeKind::word, false, SavedFileStatus::missing, "Файл не найден",
         std::nullopt},
        {"open window, file available", OfficeKind::word, false, SavedFileStatus::available, std::nullopt,
         std::nullopt},
        {"open window, status unknown", OfficeKind::word, false, std::nullopt, std::nullopt, std::nullopt},
        {"saved file, no opening application", OfficeKind::word, true, SavedFileStatus::available, std::nullopt,
         "Открыть"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfficeDocument card = makeCard(savedID, c.kind, "Отчёт");
        // Set in open-window rows as well, so those rows differ from the saved ones through
        // savedOnly and not through a missing link to the saved file.
        card.savedFileID = savedID;
        card.savedOnly = c.savedOnly;
        card.savedStatus = c.status;
        EXPECT_EQ(card.savedStatusText(), c.statusText);
        EXPECT_EQ(card.cardActionHint(), c.hint);
    }
}

// One card is changed step by step and earlier values stay set, so the order of the blocks
// matters. Each step shows which value wins over those already there.
TEST(OfficeDocumentTest, NoteOpeningApplicationAndFullScreen) {
    OfficeDocument card = makeCard(savedID, OfficeKind::word, "Отчёт");
    card.savedFileID = savedID;
    card.savedOnly = true;
    card.savedStatus = SavedFileStatus::missing;
    card.savedNote = "Открыт в другой панели";
    // The note replaces the text that the missing status would otherwise give, "Файл не найден".
    EXPECT_EQ(card.savedStatusText(), "Открыт в другой панели");

    card.savedStatus = SavedFileStatus::available;
    // The third member is left empty; the hint takes the display name "Pages", not the bundle
    // identifier.
    card.openingApplication = OpeningApplication{"com.apple.Pages", "Pages", std::nullopt};
    EXPECT_EQ(card.cardActionHint(), "Открыть в Pages");
    card.launchOnly = true;
    EXPECT_EQ(card.cardActionHint(), "Открыть в Pages · Только открытие");

    // Full screen outranks everything set so far: the note is still present but no longer shown,
    // and the hint drops both the application name and the launch-only suffix.
    card.fullScreen = true;
    EXPECT_EQ(card.savedStatusText(), "На весь экран");
    EXPECT_EQ(card.cardActionHint(), "Перейти к полноэкранному окну");
}

// The help text is the title followed by one line for each fact that applies, joined by newlines.
// A fact that does not apply adds no blank line, so a plain card is just its title.
TEST(OfficeDocumentTest, HelpTextLines) {
    OfficeDocument plain = makeCard(7, OfficeKind::word, "Отчёт", 70);
    EXPECT_EQ(plain.cardHelpText(), "Отчёт");

    OfficeDocument pinned = plain;
    pinned.pinnedFileID = savedID;
    pinned.fullScreen = true;
    EXPECT_EQ(pinned.cardHelpText(), "Отчёт\nЗакреплено во «Все»\nНа весь экран");
    // A pinned card is ordered by the identifier of its pinned file instead of its own id, which
    // is 7 here; an unpinned card falls back to its id.
    EXPECT_EQ(pinned.displayOrderID(), savedID);
    EXPECT_EQ(plain.displayOrderID(), 7u);

    OfficeDocument folder = folderCard("/Users/anna/Documents");
    folder.title = "Documents";
    folder.savedFileID = savedID;
    folder.savedOnly = true;
    // An available item has no status text, so the path is followed directly by the action hint.
    folder.savedStatus = SavedFileStatus::available;
    EXPECT_EQ(folder.cardHelpText(), "Documents\n/Users/anna/Documents\nОткрыть в Finder");

    OfficeDocument application = makeCard(9, OfficeKind::applications, "Safari");
    application.fileURL = FileUrl::fromPath("/Applications/Safari.app", true);
    EXPECT_EQ(application.cardHelpText(), "Safari\n/Applications/Safari.app");
    OfficeDocument document = plain;
    document.fileURL = FileUrl::fromPath("/Users/anna/a.docx");
    EXPECT_EQ(document.cardHelpText(), "Отчёт");  // only application cards show their file
}

// Starts from a card that may be closed and changes one field at a time, so each false result can
// be blamed on that field alone.
TEST(OfficeDocumentTest, BatchCloseOnlyForOrdinaryDocumentWindows) {
    const auto card = [](auto change) {
        OfficeDocument document = makeCard(1, OfficeKind::word, "a", 10);
        change(document);
        return document.canBatchClose();
    };
    EXPECT_TRUE(card([](OfficeDocument&) {}));
    EXPECT_FALSE(card([](OfficeDocument& d) { d.fullScreen = true; }));
    EXPECT_FALSE(card([](OfficeDocument& d) { d.savedOnly = true; }));
    EXPECT_FALSE(card([](OfficeDocument& d) { d.kind = OfficeKind::folders; }));
    EXPECT_FALSE(card([](OfficeDocument& d) { d.kind = OfficeKind::applications; }));
    EXPECT_FALSE(card([](OfficeDocument& d) { d.isApplicationShortcut = true; }));
}

TEST(OfficeDocumentProviderTest, SupportedProvidersAndProfiles) {
    const auto& providers = OfficeDocumentProvider::supported();
    // Fatal on mismatch, because the next loop uses provider positions as indexes into
    // allOfficeKinds. That loop also ties the two orders together: a kind added or moved in one
    // list needs the same change in the other.
    ASSERT_EQ(providers.size(), 9u);
    for (std::size_t i = 0; i < providers.size(); ++i) EXPECT_EQ(providers[i].kind, allOfficeKinds[i]);
    EXPECT_EQ(OfficeDocumentProvider::provider(OfficeKind::folders), std::nullopt);
    EXPECT_EQ(OfficeDocumentProvider::provider(OfficeKind::applications), std::nullopt);
    // Sublime Text is the one supported provider without automation data, so code that reads
    // automation must check for it first.
    for (const auto& provider : providers) EXPECT_EQ(provider.automation.has_value(), provider.kind != OfficeKind::sublime);

    // The four ASCII characters are packed with the first in the highest byte: "1500" is 0x31,
    // 0x35, 0x30, 0x30.
    EXPECT_EQ(fourCharCode("1500"), 0x31353030u);
    EXPECT_EQ(fourCharCode("docu"), 0x646F6375u);
    // const auto copies the automation data, so it does not depend on how long the provider
    // returned by this call lives.
    const auto excel = *OfficeDocumentProvider::provider(OfficeKind::excel)->automation;
    EXPECT_EQ(excel.pathProperties, (std::vector<std::string>{"2558", "1773"}));
    const auto keynote = *OfficeDocumentProvider::provider(OfficeKind::keynote)->automation;
    // The two trailing spaces are part of the value; they fill the code up to four characters.
    EXPECT_EQ(keynote.documentIDProperty, "ID  ");
    EXPECT_FALSE(keynote.savedValue);
    const auto powerPoint = *OfficeDocumentProvider::provider(OfficeKind::powerPoint)->automation;
    EXPECT_TRUE(powerPoint.requireWindowDocument);
    EXPECT_EQ(powerPoint.windowClass, "pDWn");
    const auto preview = *OfficeDocumentProvider::provider(OfficeKind::pdf)->automation;
    EXPECT_EQ(preview.pathProperties, (std::vector<std::string>{"ppth"}));
    EXPECT_EQ(preview.documentIDProperty, std::nullopt);
}

TEST(OfficeDocumentProviderTest, ActiveProvidersFollowTheEditorExtension) {
    auto defaults = UserDefaults::inMemory();
    ExtensionPreferences off(*defaults);
    EXPECT_TRUE(off.enabledIDs.empty());
    // With no stored setting the editor extension is off, so eight of the nine supported providers
    // remain.
    EXPECT_EQ(OfficeDocumentProvider::active(off).size(), 8u);

    // "futureThing" stands for an identifier this program does not know. It must be kept when read
    // and written back, or saving would lose another version's setting.
    defaults->set("enabledExtensions", Json::array({"sublimeTabs", "futureThing"}));
    ExtensionPreferences on(*defaults);
    EXPECT_TRUE(on.isEnabled(ZorlanExtension::sublimeTabs));
    EXPECT_TRUE(on.enabledIDs.contains("futureThing"));
    const auto active = OfficeDocumentProvider::active(on);
    // Fatal on mismatch because active.back() on an empty list would be undefined.
    ASSERT_EQ(active.size(), 9u);
    EXPECT_EQ(active.back().kind, OfficeKind::sublime);

    // Switching off and on again must leave a single entry for the extension. The saved order
    // differs from the one stored above, where "sublimeTabs" came first.
    on.setEnabled(false, ZorlanExtension::sublimeTabs);
    on.setEnabled(true, ZorlanExtension::sublimeTabs);
    on.save(*defaults);
    EXPECT_EQ(defaults->stringArray("enabledExtensions"), (std::vector<std::string>{"futureThing", "sublimeTabs"}));

    defaults->set("enabledExtensions", Json("sublimeTabs"));  // not an array: nothing enabled
    EXPECT_FALSE(ExtensionPreferences(*defaults).isEnabled(ZorlanExtension::sublimeTabs));
}

// The match is case-sensitive, and unknown text gives nullopt rather than a default status.
TEST(SavedFileStatusTest, RawValuesExactly) {
    EXPECT_EQ(savedFileStatusFromString("inTrash"), SavedFileStatus::inTrash);
    EXPECT_EQ(savedFileStatusFromString("InTrash"), std::nullopt);
    EXPECT_EQ(toString(SavedFileStatus::replaced), "replaced");
}

}  // namespace
}  // namespace zorlan
