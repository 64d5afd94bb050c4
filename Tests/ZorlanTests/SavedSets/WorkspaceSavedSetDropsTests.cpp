/*
 * Drives a started panel controller with drops of files, card payloads and a folder tab, and
 * checks what ends up in the saved-folder library, the notice and the new-folder sheet. A test
 * builds items with the fixture's helpers and hands them to drop(), which calls the controller and
 * then runs the executor until idle, so the results can be read straight afterwards. The
 * controller, the library store and the executor are shared by the helpers of one test. Two tests
 * hold back an item's data through LateItem to change the panel or the library between accepting a
 * drop and finishing it. The last test goes the other way and reads what a dragged card offers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Zorlan/SavedSets/SavedCardDrag.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/PropertyList.hpp"
#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

// A started panel over real files in the test's folder: a Word document, a PDF, a folder, an application bundle and a
// file of no supported kind.
// The program as the panel brings it forward.
class RecordingDropApplication final : public PanelApplication {
public:
    // Compared as a difference around a drop, since starting the panel may already have activated
    // the program.
    int activations = 0;
    bool isHidden() const override { return false; }
    void unhide() override {}
    void activate() override { ++activations; }
};

class SavedSetDropTest : public PanelWorld {
public:
    // Must stay declared before instance: members are initialised in declaration order, and
    // startedWithApplication() copies this pointer into the seams.
    std::shared_ptr<RecordingDropApplication> program = std::make_shared<RecordingDropApplication>();
    std::shared_ptr<WorkspaceController> instance = startedWithApplication();
    std::string word = write("Docs/Отчёт.docx");
    std::string pdf = write("Docs/Scan.pdf");
    std::string unsupported = write("Docs/archive.xyz");
    std::string directory = makeDirectory("Docs/Project");
    std::string application = makeApplication("Apps/Tool.app");
    LogCapture log;

    // Takes the fixture's usual environment and replaces only the application seam, so that
    // activations are counted. The executor runs until idle before the controller is returned, so
    // work queued by start() cannot mix with the effects of a test's first drop.
    std::shared_ptr<WorkspaceController> startedWithApplication() {
        auto seams = environment();
        seams.application = program;
        auto made = WorkspaceController::make(2, defaults, owner, true, collaborators(), seams);
        made->start(nullptr, std::nullopt);
        executor.runUntilIdle();
        return made;
    }
    // Returns the path in the form the tests later compare with lastPath. Only the folder is made
    // canonical, because canonical() fails on a path that does not exist yet. Resolving links
    // there matters where the temporary folder is reached through a symbolic link, since the same
    // file would otherwise have two spellings.
    std::string write(const std::string& relative) {
        const auto path = std::filesystem::canonical(folder.path()) / relative;
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a drop can look at it.
        std::ofstream(path) << "x";
        return path.string();
    }
    std::string makeDirectory(const std::string& relative) {
        const auto path = std::filesystem::canonical(folder.path()) / relative;
        std::filesystem::create_directories(path);
        return path.string();
    }
    // Builds a small but real bundle on disk: a property list naming the package type, identifier
    // and executable, and a script of that name marked as executable.
    std::string makeApplication(const std::string& relative) {
        const PropertyList info(PropertyList::Dictionary{
            {"CFBundlePackageType", PropertyList(std::string("APPL"))},
            {"CFBundleIdentifier", PropertyList(std::string("com.example.tool"))},
            {"CFBundleExecutable", PropertyList(std::string("Tool"))},
        });
        const std::string bundle = makeDirectory(relative);
        std::ofstream(bundle + "/Contents/Info.plist") << "";
        std::filesystem::create_directories(bundle + "/Contents/MacOS");
        std::ofstream(bundle + "/Contents/Info.plist") << xmlPropertyList(info);
        std::ofstream(bundle + "/Contents/MacOS/Tool") << "#!/bin/sh\n";
        // The add option keeps the permissions the file already has; the default would replace
        // them with the execute bit alone.
        std::filesystem::permissions(bundle + "/Contents/MacOS/Tool", std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        return bundle;
    }

    // Dereferences the result unchecked, so it is only for paths that fromPath accepts, such as
    // the absolute ones made by the helpers above.
    static FileUrl urlOf(const std::string& path, bool isDirectory = false) {
        return *FileUrl::fromPath(path, isDirectory);
    }
    // What Finder hands over: a file URL from another program.
    static DropItem finderItem(const std::string& path, bool isDirectory = false) {
        DropItem item;
        item.registerFileURL(urlOf(path, isDirectory));
        return item;
    }
    // The same text can be accepted or refused depending on ownDrag, so every caller has to state
    // it.
    static DropItem textItem(std::string text, bool ownDrag) {
        DropItem item;
        item.registerData(utf8PlainTextType, std::move(text));
        item.fromOwnDrag = ownDrag;
        return item;
    }
    // A card dragged inside the program.
    DropItem cardItem(const OfficeDocument& card) {
        DropItem item = instance->cardDragProvider(card);
        item.fromOwnDrag = true;
        return item;
    }
    // The card is tied to the library through savedFileID. Its URL is the Word file whatever kind
    // is passed, so the reference given should be one for that file.
    OfficeDocument storedCard(const SavedFileReference& reference, OfficeKind kind = OfficeKind::word) {
        OfficeDocument card;
        card.id = reference.id;
        card.kind = kind;
        card.title = "Отчёт";
        card.savedOnly = true;
        card.savedFileID = reference.id;
        card.fileURL = urlOf(word);
        return card;
    }
    // Builds a reference that the tests then pass to folderOf. If making it fails, the test is
    // marked as failed and goes on with an empty reference instead of reading a missing value.
    SavedFileReference stored(const std::string& path, std::string_view kind = "word") {
        auto made = SavedFileReference::make(urlOf(path), kind, std::nullopt, false);
        EXPECT_TRUE(made.has_value());
        return made.value_or(SavedFileReference{});
    }

    // The result is the immediate answer to the drop, given before the executor runs. True means
    // only that the drop was taken: a drop whose items all turn out to be unsupported returns true
    // as well and reports them in the notice.
    bool drop(std::vector<DropItem> items, std::optional<Uuid> target) {
        const bool taken = instance->acceptSavedSetDrop(std::move(items), target);
        executor.runUntilIdle();
        return taken;
    }
    // Keeps the order of the folder's fileIDs, so comparisons with it also check the order of the
    // added files. The folder must exist, and each of its IDs must have a file in the library,
    // because both lookups are dereferenced unchecked.
    std::vector<std::string> pathsIn(const Uuid& id) const {
        std::vector<std::string> paths;
        const auto& library = store->library.get();
        for (const auto fileID : library.folder(id)->fileIDs) paths.push_back(library.file(fileID)->lastPath);
        return paths;
    }
    // An empty result is a valid answer, meaning the file has no rule in that folder. A path
    // missing from the library would give the same value, which is why that case also records a
    // failure.
    std::optional<SavedOpeningRule> ruleOf(const std::string& path, const Uuid& id) const {
        for (const auto& file : store->library->files)
            if (file.lastPath == path) return instance->openingRule(file.id, id);
        ADD_FAILURE() << path << " is not remembered";
        return std::nullopt;
    }
    std::optional<std::string> noticeDetail() const {
        if (!instance->operationNotice.get()) return std::nullopt;
        return instance->operationNotice.get()->detail;
    }
};

// The number in the text is the count of items that could not be added, so it fits only drops with
// exactly one such item.
constexpr const char* countNotice =
    "Не удалось добавить: 1. Поддерживаются программы, папки и сохранённые документы известных типов.";

// Each case must return false, yet still write one log line with the number of items received: 0
// for the empty drop and 2 for the file with a folder tab. The tab also shows that one unsuitable
// item refuses the whole drop, since the Word file beside it is not added.
TEST_F(SavedSetDropTest, RefusesDropsItCannotTakeAfterLoggingThem) {
    const Uuid target = folderOf({});
    DropItem tab;
    tab.registerData(savedSetDragType, target.uuidString(), true);
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::vector<DropItem> items;
        std::optional<Uuid> folder;
    } cases[] = {
        {"panel being resized", [&] { instance->resizingPanel = true; }, {finderItem(word)}, target},
        {"collecting windows", [&] { instance->collectingWindows = true; }, {finderItem(word)}, target},
        {"desktop unavailable", [&] { instance->workspaceAvailable = false; }, {finderItem(word)}, target},
        {"no items", [] {}, {}, target},
        {"a folder tab among files", [] {}, {finderItem(word), tab}, target},
        {"a folder the library lacks", [] {}, {finderItem(word)}, Uuid::random()},
    };
    for (const auto& c : cases) {
        c.arrange();
        // The log grows over all cases, so each case is measured from its own starting count.
        const auto before = log.messages("SavedSetDrop").size();
        EXPECT_FALSE(drop(c.items, c.folder)) << c.name;
        EXPECT_EQ(log.messages("SavedSetDrop").size(), before + 1) << c.name;
        EXPECT_EQ(log.messages("SavedSetDrop").back(), "Drop received items=" + std::to_string(c.items.size()))
            << c.name;
        // Puts the three flags back so that the next case is refused for its own reason and not
        // for one left over from the case before.
        instance->resizingPanel = false;
        instance->collectingWindows = false;
        instance->workspaceAvailable = true;
    }
    EXPECT_TRUE(pathsIn(target).empty());
    EXPECT_EQ(dockRouter->dropsAccepted, 0);
}

// A document is stored with the inherit rule, which differs from having no rule at all. Folders
// and applications must come back with no rule.
TEST_F(SavedSetDropTest, FinderFilesGetTheInheritedRuleFoldersAndApplicationsNone) {
    const Uuid target = folderOf({});
    ASSERT_TRUE(drop({finderItem(word), finderItem(directory, true), finderItem(application, true)}, target));
    EXPECT_EQ(dockRouter->dropsAccepted, 1);
    EXPECT_EQ(pathsIn(target), (std::vector<std::string>{word, directory, application}));
    EXPECT_EQ(ruleOf(word, target), SavedOpeningRule::inherit());
    EXPECT_EQ(ruleOf(directory, target), std::nullopt);
    EXPECT_EQ(ruleOf(application, target), std::nullopt);
    EXPECT_EQ(noticeDetail(), std::nullopt);
}

// The unsupported file stands between two good ones to show that it neither stops the drop nor
// changes the order: items 1 and 3 are added and the notice counts 1.
TEST_F(SavedSetDropTest, CountsTheItemsItCouldNotAddInOneNotice) {
    const Uuid target = folderOf({});
    ASSERT_TRUE(drop({finderItem(word), finderItem(unsupported), finderItem(pdf)}, target));
    EXPECT_EQ(pathsIn(target), (std::vector<std::string>{word, pdf}));
    ASSERT_TRUE(instance->operationNotice.get());
    EXPECT_EQ(instance->operationNotice.get()->title, "Часть файлов не добавлена");
    EXPECT_EQ(instance->operationNotice.get()->detail, countNotice);
    EXPECT_TRUE(instance->operationNotice.get()->warning);
}

TEST_F(SavedSetDropTest, ACardOntoItsOwnFolderChangesNothingAndOntoAnotherBringsItsReferenceAndRule) {
    const auto report = stored(word);
    const SavedOpeningRule textEdit = naming("com.apple.TextEdit", "TextEdit");
    const Uuid home = folderOf({report}, {{report.id, textEdit}}, "Дом");
    const Uuid other = folderOf({}, {}, "Другая");
    instance->selectSavedSet(home, false);
    // The card is built while the home folder is selected, the one holding the TextEdit rule, and
    // the same item is then used for both drops. The second drop must bring that rule into the
    // other folder.
    const DropItem card = cardItem(storedCard(report));

    ASSERT_TRUE(drop({card}, home));
    EXPECT_EQ(pathsIn(home), std::vector<std::string>{word});
    EXPECT_EQ(ruleOf(word, home), textEdit);
    EXPECT_EQ(noticeDetail(), std::nullopt);

    ASSERT_TRUE(drop({card}, other));
    EXPECT_EQ(store->library->files.size(), 1u);  // the stored reference, no new entry
    EXPECT_EQ(pathsIn(other), std::vector<std::string>{word});
    EXPECT_EQ(ruleOf(word, other), textEdit);

    // A payload without a rule leaves the file without one in the new folder.
    const Uuid third = folderOf({}, {}, "Третья");
    // Names the stored file by ID alone, without a URL, so the file can only be found through the
    // library.
    const std::string bare =
        SavedCardDrag{.fileID = report.id, .fileURL = std::nullopt, .kind = "word", .openingRule = std::nullopt}
            .encoded();
    ASSERT_TRUE(drop({textItem(bare, true)}, third));
    EXPECT_EQ(pathsIn(third), std::vector<std::string>{word});
    EXPECT_EQ(ruleOf(word, third), std::nullopt);
}

// A card payload counts as plain text or as the card type, but only when fromOwnDrag is set.
// Refused payloads do not refuse the drop: it still returns true and the item is counted in the
// notice.
TEST_F(SavedSetDropTest, CardPayloadsCountOnlyFromTheProgramsOwnDrag) {
    const Uuid target = folderOf({});
    const std::string payload =
        SavedCardDrag{.fileID = std::nullopt, .fileURL = urlOf(pdf), .kind = "pdf", .openingRule = std::nullopt}
            .encoded();
    DropItem failingCard;
    // Answers the request at once but with no data. The file URL registered next to it would be
    // usable by itself, so this shows that a failed card is not replaced by its URL.
    failingCard.registerData(savedCardDragType, [](const std::function<void(DropData)>& done) { done(std::nullopt); });
    failingCard.registerFileURL(urlOf(word));
    failingCard.fromOwnDrag = true;
    // The copy keeps both representations, so only the drag's origin differs from failingCard.
    DropItem foreignCard = failingCard;
    foreignCard.fromOwnDrag = false;
    // Pads the valid payload with spaces to one byte over the limit; a payload of 100 bytes gets
    // maximumBytes - 99 of them. JSON allows white space after a value, so the size is what sets
    // it apart from the accepted payload. The payload must not be longer than maximumBytes + 1, or
    // the unsigned subtraction wraps.
    const std::string oversized = payload + std::string(SavedCardDrag::maximumBytes + 1 - payload.size(), ' ');

    const struct {
        const char* name;
        DropItem item;
        bool added;
    } cases[] = {
        {"plain text from another program", textItem(payload, false), false},
        {"plain text from the own drag", textItem(payload, true), true},
        {"a card whose data fails, even with a URL", failingCard, false},
        {"the card type from another program", foreignCard, false},
        {"a payload of 64 KiB + 1", textItem(oversized, true), false},
        {"plain text that is no payload", textItem("hello", true), false},
        {"a payload naming no kind",
         textItem(
             SavedCardDrag{.fileID = std::nullopt, .fileURL = urlOf(pdf), .kind = "foo", .openingRule = std::nullopt}
                 .encoded(),
             true),
         false},
        {"an unsaved card",
         textItem(
             SavedCardDrag{.fileID = std::nullopt, .fileURL = std::nullopt, .kind = "word", .openingRule = std::nullopt}
                 .encoded(),
             true),
         false},
    };
    for (const auto& c : cases) {
        // Clears the notice of the case before, so that a successful case can expect none.
        instance->operationNotice = std::nullopt;
        const auto before = pathsIn(target).size();
        ASSERT_TRUE(drop({c.item}, target)) << c.name;
        EXPECT_EQ(pathsIn(target).size(), before + (c.added ? 1 : 0)) << c.name;
        EXPECT_EQ(noticeDetail(), c.added ? std::nullopt : std::optional<std::string>(countNotice)) << c.name;
        if (c.added) {
            // Takes the added PDF out again. Later cases name the same file, and one accepted by
            // mistake should show as a longer folder and not be hidden by an entry already there.
            ASSERT_TRUE(store->repository().removeFile(store->library->folder(target)->fileIDs.back(), target));
        }
        store->publish();
    }
}

// With no target folder and nothing worth keeping, the drop is still taken, but no folder is made.
TEST_F(SavedSetDropTest, WithoutAFolderUnsupportedItemsGiveOnlyTheNotice) {
    ASSERT_TRUE(drop({finderItem(unsupported)}, std::nullopt));
    EXPECT_TRUE(store->library->folders.empty());
    EXPECT_EQ(noticeDetail(), countNotice);
}

TEST_F(SavedSetDropTest, WithoutAFolderTheItemsWaitInTheNewFolderSheet) {
    // Puts another program in front first, as it is when files are dragged from Finder, so that
    // bringing the panel forward is a real change.
    sim.addApplication(42, "com.apple.finder", "Finder");
    sim.setFrontmostApplication(42);
    const int activationsBefore = program->activations;
    ASSERT_TRUE(drop({finderItem(word), finderItem(unsupported), finderItem(application, true)}, std::nullopt));
    ASSERT_TRUE(instance->savedSetEditor.get().has_value());
    const SavedSetEditor& editor = *instance->savedSetEditor.get();
    EXPECT_EQ(editor.folderID, std::nullopt);
    EXPECT_EQ(editor.name, "");
    std::vector<std::string> paths;
    for (const auto& file : editor.pendingFiles) paths.push_back(file.lastPath);
    EXPECT_EQ(paths, (std::vector<std::string>{word, application}));
    ASSERT_EQ(editor.pendingFiles.size(), 2u);
    // Rules are keyed by the pending file's ID. Of the two pending files only the document has an
    // entry; the application at index 1 has none.
    EXPECT_EQ(editor.pendingOpeningRules,
              (std::map<std::uint64_t, SavedOpeningRule>{{editor.pendingFiles[0].id, SavedOpeningRule::inherit()}}));
    // Nothing is made before the user confirms; the sheet comes up on the panel in front.
    EXPECT_TRUE(store->library->folders.empty());
    EXPECT_EQ(noticeDetail(), countNotice);
    // Either sign is enough: the panel's window is the key window, or it was the last one raised.
    EXPECT_TRUE(sim.ownWindows().isKey(instance->panel->windowNumber()) ||
                sim.raisedWindows().back() == instance->panel->windowNumber());
    EXPECT_EQ(program->activations, activationsBefore + 1);

    // A second drop proposes a sheet of its own.
    const Uuid first = editor.id;
    // The first editor's ID is copied beforehand because this drop puts another editor in its
    // place.
    ASSERT_TRUE(drop({finderItem(pdf)}, std::nullopt));
    EXPECT_NE(instance->savedSetEditor.get()->id, first);
}

// An item whose data comes when the test says so.
struct LateItem {
    // Shared between this object and the loaders of its items, so copies of an item all store
    // their callback where the test can reach it. It is empty until the panel asks for the data;
    // calling it before drop() has run would throw std::bad_function_call.
    std::shared_ptr<std::function<void(DropData)>> answer = std::make_shared<std::function<void(DropData)>>();
    DropItem item() const {
        DropItem late;
        // Keeps the callback instead of answering, which leaves the drop unfinished even after the
        // executor is idle.
        late.registerData(fileURLType,
                          [answer = answer](std::function<void(DropData)> done) { *answer = std::move(done); });
        return late;
    }
};

// The drop is taken while the folder exists, and the folder goes before the last item arrives. The
// notice must then be the folder error, although the unsupported item alone would have given the
// count notice, and the file must not stay in the library without a folder.
TEST_F(SavedSetDropTest, AFolderRemovedWhileItemsLoadShowsTheErrorAndNoCount) {
    const Uuid target = folderOf({});
    const LateItem late;
    ASSERT_TRUE(drop({late.item(), finderItem(unsupported)}, target));
    ASSERT_TRUE(store->repository().removeFolder(target));
    store->publish();
    (*late.answer)(urlOf(word).absoluteString());
    executor.runUntilIdle();
    EXPECT_TRUE(store->library->files.empty());
    ASSERT_TRUE(instance->operationNotice.get());
    EXPECT_EQ(instance->operationNotice.get()->title, "Не удалось изменить папку");
}

// The panel's state is checked again when the last item arrives, not only when the drop is taken.
// Resizing begins in between, so the loaded file is discarded and even the unsupported item gives
// no notice.
TEST_F(SavedSetDropTest, APanelThatCannotEditAtTheEndDropsEverythingSilently) {
    const Uuid target = folderOf({});
    const LateItem late;
    ASSERT_TRUE(drop({late.item(), finderItem(unsupported)}, target));
    instance->resizingPanel = true;
    (*late.answer)(urlOf(word).absoluteString());
    executor.runUntilIdle();
    EXPECT_TRUE(pathsIn(target).empty());
    EXPECT_FALSE(instance->operationNotice.get().has_value());
}

TEST_F(SavedSetDropTest, CardDragCarriesItsPayloadAsCardTypeTextAndURLForThisProcessOnly) {
    const auto report = stored(word);
    const Uuid home = folderOf({report}, {{report.id, SavedOpeningRule::inherit()}});
    instance->selectSavedSet(home, false);

    // Relies on the item answering before loadData returns, because the callback writes to a local
    // variable that is gone afterwards. An empty result means that no data was given for the type.
    const auto payloadOf = [](const DropItem& item, std::string_view type) {
        std::optional<std::string> bytes;
        item.loadData(type, [&](DropData data) { bytes = data; });
        return bytes;
    };
    // Lists the types in the order they were registered, and on the way checks that each one is
    // limited to this process, so every call tests both.
    const auto typesOf = [](const DropItem& item) {
        std::vector<std::string> types;
        for (const auto& representation : item.representations()) {
            EXPECT_TRUE(representation.ownProcessOnly) << representation.type;
            types.push_back(representation.type);
        }
        return types;
    };

    const DropItem storedDrag = instance->cardDragProvider(storedCard(report));
    EXPECT_EQ(storedDrag.suggestedName, "Отчёт");
    EXPECT_EQ(typesOf(storedDrag),
              (std::vector<std::string>{"com.zorlan.document-card", "public.utf8-plain-text", "public.file-url"}));
    // Fixes the exact text of the payload, including the order of its keys. The inherit rule is
    // written as an empty object.
    const std::string expected = R"({"fileID":)" + std::to_string(report.id) + R"(,"fileURL":")" +
                                 urlOf(word).absoluteString() + R"(","kind":"word","openingRule":{}})";
    EXPECT_EQ(payloadOf(storedDrag, savedCardDragType), expected);
    EXPECT_EQ(payloadOf(storedDrag, utf8PlainTextType), expected);
    EXPECT_EQ(payloadOf(storedDrag, fileURLType), urlOf(word).absoluteString());

    // Without a URL the file type is left out of the item, and the payload carries neither a file
    // ID nor a URL. The opening rule still travels with it.
    OfficeDocument unsaved;
    unsaved.kind = OfficeKind::word;
    unsaved.title = "Документ1";
    const DropItem unsavedDrag = instance->cardDragProvider(unsaved);
    EXPECT_EQ(typesOf(unsavedDrag), (std::vector<std::string>{"com.zorlan.document-card", "public.utf8-plain-text"}));
    const auto unsavedPayload = SavedCardDrag::decode(*payloadOf(unsavedDrag, savedCardDragType));
    ASSERT_TRUE(unsavedPayload.has_value());
    EXPECT_EQ(unsavedPayload->fileID, std::nullopt);
    EXPECT_EQ(unsavedPayload->fileURL, std::nullopt);
    EXPECT_EQ(unsavedPayload->openingRule, instance->copiedOpeningRule(unsaved));

    for (const OfficeKind kind : {OfficeKind::folders, OfficeKind::applications}) {
        OfficeDocument card;
        card.kind = kind;
        // Both URLs are made as directories, since an application bundle is a folder on disk too.
        card.fileURL = urlOf(kind == OfficeKind::folders ? directory : application, true);
        const auto payload = SavedCardDrag::decode(*payloadOf(instance->cardDragProvider(card), savedCardDragType));
        ASSERT_TRUE(payload.has_value());
        EXPECT_EQ(payload->openingRule, std::nullopt) << toString(kind);
    }
}

}  // namespace
}  // namespace zorlan
