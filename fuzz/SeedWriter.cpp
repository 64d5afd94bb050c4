// Writes the valid seeds of each fuzz target's corpus with the project's own encoders:
//   FuzzSeedWriter fuzz/corpus
// Regression inputs are kept beside them by hand; this program only (re)writes the files named "seed-…".
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "MacPlatform/LoginItems.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanCore/RemoteCommand.hpp"
#include "ZorlanCore/RemoteWorkspaceState.hpp"
#include "ZorlanCore/SavedSetsFile.hpp"
#include "ZorlanCore/WorkspacePreferences.hpp"
#include "Zorlan/Modes/ModeSelectionStore.hpp"
#include "Zorlan/Modes/StripDesktopPreferences.hpp"
#include "Zorlan/Modes/StripHomePreferences.hpp"
#include "Zorlan/Modes/StripInputPreferences.hpp"
#include "Zorlan/Modes/StripRulePreferences.hpp"
#include "Zorlan/Program/SingleCopy.hpp"
#include "Zorlan/SavedSets/SavedCardDrag.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/ModeAuthority.hpp"
#include "ZorlanStripCore/StripAutomation.hpp"
#include "ZorlanStripCore/StripComputeProtocol.hpp"
#include "ZorlanStripCore/StripSavedLayout.hpp"
#include "ZorlanCoreTests/SavedSetsFixtures.hpp"
#include "ZorlanStripRuntime/StripLayoutStore.hpp"
#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace {

using namespace zorlan;
using namespace zorlan::fixtures;

// The corpus folder from the command line. Every path in write() is built from it, so main sets it
// before calling any of the writers.
std::filesystem::path root;

// Stores one seed under its target's folder, creating the folder on demand: target "Json" with
// name "value.json" becomes Json/seed-value.json. An existing file of that name is replaced, so a
// name must be unique within its target or the later call wins.
void write(std::string_view target, std::string_view name, std::string_view contents) {
    const auto folder = root / target;
    std::filesystem::create_directories(folder);
    // Binary mode keeps the bytes as given, with no newline translation on any platform.
    std::ofstream out(folder / ("seed-" + std::string(name)), std::ios::binary | std::ios::trunc);
    // Written by length and not as a C string, because some seeds hold NUL separators in the
    // middle.
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// A small state with some variety: two columns of two windows each, the second with a fixed width
// and tabs, plus a floating fifth window. It is both a seed of its own and the body of the compute
// request, so a change here alters both.
StripState sampleState() {
    StripState state = stateOf({column(1, {1, 2}), column(2, {3, 4}, WidthPreference::points(640),
                                                          ColumnPresentation::tabs)});
    // The second column selects window 4 while the focus below is on window 3, so the seed holds
    // different values in the two fields.
    state.columns[1].selected = token(4);
    // One weight for each of the first column's two windows, in a ratio of 3 to 1.
    state.columns[0].heightWeights = {1.5, 0.5};
    state.metrics[token(2)] = sizable(200, 120, 1600, 1200);
    addFloating(state, 5);
    state.focused = token(3);
    return state;
}

// Makes saved window n with identifiers derived from n: window 2 gets the UUID numbered 2 and
// window ID 1002. Application, boot, process and birth time are the same for every n, so the
// windows look like those of one process. The document may be a URL, a bare title or absent.
StripSavedWindow savedWindow(std::uint32_t n, std::optional<std::string> document) {
    StripSavedWindow window;
    window.id = numberedUuid(0x5A, n);
    window.hint.application = "file:///Applications/Microsoft%20Word.app/";
    window.hint.bundleIdentifier = "com.microsoft.Word";
    window.hint.document = std::move(document);
    window.hint.boot = numberedUuid(0xB0, 1);
    window.hint.processID = 501;
    // A quarter second is exact in binary, so the value itself brings no rounding into the seed.
    window.hint.processBirth = 1'700'000'000.25;
    window.hint.windowID = 1000 + n;
    window.width = window.originalWidth = 800;
    window.height = window.originalHeight = 600;
    window.verticalFraction = window.originalVerticalFraction = 0.5;
    return window;
}

// Results of encoders that can fail are dereferenced directly here, so each sample has to be one
// its encoder accepts; keep that in mind when changing a value.
void strip() {
    write("StripState", "state.json", encodeJson(toJson(sampleState())));
    write("StripState", "empty.json", encodeJson(toJson(StripState{})));

    StripSavedLayout layout;
    StripSavedColumn first{numberedUuid(0xC0, 1), {savedWindow(1, "file:///Users/me/Report.docx")}, {}, {}};
    // Selections are window ids, taken from the column's own windows so that they cannot name a
    // window of another column.
    first.selected = first.windows[0].id;
    StripSavedColumn second{numberedUuid(0xC0, 2), {savedWindow(2, std::nullopt), savedWindow(3, "Заметки")}, {},
                            ColumnPresentation::tabs};
    second.selected = second.windows[1].id;
    layout.columns = {first, second};
    // Repeats the second column's selection, so the layout selects window 3, the one whose
    // document is a plain title and not a URL.
    layout.selected = second.selected;
    write("SavedLayout", "layout.json", encodeJson(*toJson(layout)));

    const StripWorkspaceKey key{numberedUuid(0xD1, 1), numberedUuid(0x5B, 1)};
    // Kept in a variable because the same text serves twice: as a main file, and as the backup
    // behind a damaged one.
    const std::string layoutFile = *StripLayoutStore::encode({{key, layout, true}});
    write("LayoutFile", "layouts.json", layoutFile);
    write("LayoutFile", "empty.json", *StripLayoutStore::encode({}));
    // A main file that is no JSON at all, with the backup after the NUL.
    write("LayoutFile", "backup", std::string("garbage") + '\0' + layoutFile);

    ModeAuthority authority{numberedUuid(0xE0, 1)};
    const ModeLease lease = *authority.grant(WorkspaceMode::strip, 10, 100);
    const StripComputeRequest request(numberedUuid(0x12, 1), 7, lease, sampleState(), StripRect{0, 25, 1440, 875},
                                      10, 0, CentreMode::overflow, true);
    write("ComputeProtocol", "request.json", *StripComputeCodec::encode(request));
    // The reply is the computed result of the request above, so the two seeds belong to one
    // exchange.
    write("ComputeProtocol", "reply.json", *StripComputeCodec::encode(*request.compute()));

    // Files are numbered from url-1 in the order of paths(). A path inserted in the middle shifts
    // the contents of the later files, and a shorter list leaves the old highest numbers on disk,
    // since nothing here deletes seeds.
    int n = 0;
    for (const auto path : StripAutomationCommand::paths())
        write("AutomationUrl", "url-" + std::to_string(++n), "zorlan://" + std::string(path));
    write("AutomationUrl", "window-3", "zorlan://strip/window/3");
    // Percent-escape 68 is the letter h, so the last part decodes to "half"; the scheme is in
    // upper case because URL schemes ignore case.
    write("AutomationUrl", "escaped", "ZORLAN://strip/all-width/%68alf");
}

void preferences() {
    Json table = Json::object();
    table["Группы"] = "Groups";
    // The translation takes its arguments in the opposite order, and the doubled percent sign
    // stands for a single one. With the arguments 3 and 7 the key reads "Окно 3 из 7" and the
    // value "Window 7 of 3 (%)".
    table["Окно %1$@ из %2$@"] = "Window %2$@ of %1$@ (%%)";
    write("StringTable", "table.json", encodeJson(table, 2));

    // This seed is the file a real store writes, so one is opened in a temporary folder. The
    // folder is removed first, or values left by an interrupted run could end up in the seed.
    const auto folder = std::filesystem::temp_directory_path() / "zorlan-seed-defaults";
    std::filesystem::remove_all(folder);
    auto store = UserDefaults::persisted("com.varnel.app.workspace.2", folder / "suite.json");
    WorkspacePreferences prefs;
    prefs.setPanelFraction(0.4);
    prefs.setEnabled(false, DocumentGroup::pdf());
    prefs.save(*store);
    // The bytes 250 and 255 never occur in UTF-8, so this value cannot pass as plain text.
    store->setData("blob", {0, 1, 2, 250, 255});
    store->set("enabledExtensions", Json::array({"sublime", "office"}));
    // No flush or close comes before this, so the seed holds what the store has put on disk by
    // now.
    std::ifstream saved(folder / "suite.json", std::ios::binary);
    write("UserDefaults", "suite.json", std::string(std::istreambuf_iterator<char>(saved), {}));
    std::filesystem::remove_all(folder);

    ApplicationGroupRules rules;
    // The custom group is declared in the list and then assigned under the same id, while the pdf
    // group is assigned without being declared.
    const auto custom = DocumentGroup::custom(numberedUuid(0x6A, 1));
    rules.groups.push_back({custom, "Проекты"});
    rules.assignments.emplace("com.microsoft.Word", custom);
    rules.assignments.emplace("com.apple.Preview", DocumentGroup::pdf());
    rules.excludedApplications.insert("com.apple.finder");
    write("ApplicationGroups", "rules.json", encodeJson(toJson(rules), 2));
    write("ApplicationGroups", "empty.json", encodeJson(toJson(ApplicationGroupRules{})));
}

void savedSets() {
    using namespace std::string_literals;
    // The sample library must hold at least three files, since they are indexed below without a
    // check. Each gets different fields set, which spreads the less common ones over a single
    // seed.
    SavedSetsLibrary library = fixtures::sampleLibrary();
    library.files[0].identity.creationDate = 1'700'000'000.5;
    library.files[0].identity.document = 77;
    library.files[1].isDirectory = true;
    library.files[1].volumePath = "/Volumes/Архив";
    library.files[2].observedMissing = true;
    const std::string full = *SavedSetsFile::encode(library);
    write("SavedSets", "library.json", full);
    write("SavedSets", "empty.json", *SavedSetsFile::encode(SavedSetsLibrary{}));
    // The version 1 and version 4 texts are literals and do not pass through the encoder, so a
    // change to the encoder leaves them as they are.
    write("SavedSets", "version-1.json", R"({"schemaVersion":1,"revision":0,"folders":[],"files":[]})");
    write("SavedSets", "newer.json", R"({"schemaVersion":4})");
    // A damaged file and the backup it falls back on.
    write("SavedSets", "damaged-with-backup", "{\"schemaVersion\":3,\"revision\":\0"s + full);
}

void platform() {
    // The system's stat, the process's stat and the boot id, NUL-separated, at 100 ticks a second.
    using namespace std::string_literals;
    // The s suffix keeps the NULs, where a plain C string would end at the first one. Each record
    // starts a new literal because an octal escape takes up to three digits: \0 directly followed
    // by 4242 would read as \042, a quotation mark, and then 42. The name has a space and
    // parentheses of its own, so it ends only at the last closing one. The start time is 12345
    // ticks, 123.45 seconds after boot, or 1700000123.45.
    write("ProcessRecords", "process",
          "cpu  1 2 3\nbtime 1700000000\n\0"s
          "4242 (my (odd) app) S 1 4242 4242 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 12345 1000 200\n\0"s
          "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n"s);
    // State Z marks a process that has ended but is not yet reaped. Its 777 ticks give a start
    // 7.77 seconds after boot, and the boot id is deliberately no UUID.
    write("ProcessRecords", "zombie",
          "btime 1700000000\n\0"s
          "4242 (gone) Z 1 4242 4242 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 777 0 0\n\0"s
          "not a uuid"s);

    write("Uuid", "upper", Uuid(numberedUuid(0xAB, 7)).uuidString());
    write("Uuid", "lower", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");

    // The space, the # and the Cyrillic letters all need percent-encoding; a bare # would start a
    // fragment and cut the path short.
    write("FileUrl", "document", FileUrl::fromPath("/Users/me/Отчёт 2024 #1.docx")->absoluteString());
    write("FileUrl", "folder", FileUrl::fromPath("/Applications/Microsoft Word.app", true)->absoluteString());
    // A host name, an escaped space and a parent step in one address; with the step resolved, the
    // path is /tmp/c.txt.
    write("FileUrl", "localhost", "file://localhost/tmp/a%20b/../c.txt");

    Json value = Json::object();
    value["text"] = "Группа \"1\"\n";
    // Holds both ends of the 64-bit range: the largest unsigned value and the smallest signed one.
    // The latter is written as a subtraction because 9223372036854775808 does not fit a signed
    // 64-bit literal, and the minus sign is applied only afterwards.
    value["numbers"] = Json::array({0, -1, 1.5, 18446744073709551615ULL, -9223372036854775807LL - 1, 1e300});
    value["nested"] = Json::object({{"case", Json::object({{"_0", true}})}});
    value["null"] = nullptr;
    write("Json", "value.json", encodeJson(value));
}

// One command object is encoded, altered and encoded again, so whatever is not reassigned in
// between carries over to the second seed and into the result.
void companion() {
    RemoteCommand command;
    command.commandID = numberedUuid(0xC6, 1);
    command.deviceID = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    command.panelID = "5a0c9e1b-2d3f-4a5b-8c7d-9e0f1a2b3c4d";
    command.runtimeEpoch = numberedUuid(0xE9, 1);
    command.expectedRevision = 41;
    command.itemIDs = {"6b1d0f2c-3e4a-4b5c-9d8e-0f1a2b3c4d5e", "7c2e1a3d-4f5b-4c6d-8e9f-1a2b3c4d5e6f"};
    command.action = RemoteAction::closeWithoutSaving;
    command.confirmedDiscard = true;
    command.expiresAt = 1'740'830'430;
    write("CompanionCommand", "command.json", RemoteJSON::encode(command));
    command.action = RemoteAction::addToFolder;
    command.folderID = "8d3f2b4e-5a6c-4d7e-9f0a-2b3c4d5e6f7a";
    command.confirmedDiscard = false;
    // The largest 64-bit revision. A reader that passed it through a double would get
    // 18446744073709551616, one too many.
    command.expectedRevision = 18'446'744'073'709'551'615ULL;
    write("CompanionCommand", "add-to-folder.json", RemoteJSON::encode(command));
    // As a companion writes it: lower-case ids, a zone offset, a null folder and a key the Mac does not know.
    write("CompanionCommand", "companion-form.json",
          R"({"action":"pin","commandID":"6f9619ff-8b86-d011-b42d-00c04fc964ff","confirmedDiscard":false,)"
          R"("deviceID":"d","expectedRevision":0,"expiresAt":"2025-03-01T12:00:30+03:00","folderID":null,)"
          R"("itemIDs":["c"],"panelID":"p","protocolVersion":1,"runtimeEpoch":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",)"
          R"("sentBy":"iPhone"})");
    // Answers the command as last altered, and lists only the first of its two items.
    write("CompanionCommand", "result.json",
          RemoteJSON::encode(CommandResult{command.commandID, CommandStatus::partial, "operation_unconfirmed",
                                           {command.itemIDs[0]}}));

    // The folder id here is the one the panel below declares, so the reference resolves within the
    // device. Values are given by position in these aggregates, so a field added in the middle of
    // a type shifts those after it.
    RemoteItem item{"6b1d0f2c-3e4a-4b5c-9d8e-0f1a2b3c4d5e", "Отчёт.docx", "Microsoft Word", std::string(64, 'c'),
                    {"8d3f2b4e-5a6c-4d7e-9f0a-2b3c4d5e6f7a"}, true, false, true,
                    {RemoteAction::activate, RemoteAction::pin, RemoteAction::saveAndClose}, false};
    RemotePanel panel{"5a0c9e1b-2d3f-4a5b-8c7d-9e0f1a2b3c4d", "Панель 1", {}, 0, DisplayMode::icons,
                      "8d3f2b4e-5a6c-4d7e-9f0a-2b3c4d5e6f7a", {{"8d3f2b4e-5a6c-4d7e-9f0a-2b3c4d5e6f7a", "Проекты"}},
                      {item}};
    RemotePanel thumbnails{"9e4a3c5f-6b7d-4e8f-8a1b-3c4d5e6f7a8b", "Панель 2", {}, 0, DisplayMode::thumbnails,
                           std::nullopt, {}, {}};
    RemoteWorkspaceState state(numberedUuid(0xE9, 1));
    // The first update has no earlier state to compare with and yields a whole device; the second,
    // after a title and a folder name change, yields a delta. Keep this order and the same device
    // id, because std::get throws when the message is of the other kind.
    const auto first = state.update("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "Mac", {panel, thumbnails});
    write("CompanionCommand", "device.json", RemoteJSON::encode(std::get<RemoteDevice>(first[0])));
    panel.items[0].title = "Отчёт (2).docx";
    panel.folders[0].name = "Архив";
    const auto second = state.update("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "Mac", {panel, thumbnails});
    write("CompanionCommand", "delta.json", RemoteJSON::encode(std::get<WorkspaceDelta>(second[0])));
    // The panel holds its own copy of the item, so this seed still has the title from before the
    // change.
    write("CompanionCommand", "item.json", RemoteJSON::encode(item));
}

}  // namespace

// Stands after the unnamed namespace but still reaches write() and the names brought in there, as
// both stay visible to the rest of this source file.
void stripPreferences() {
    StripInputSettings input;
    input.fingers = StripSwipeFingers::three;
    input.shortcut = StripNavigationShortcut::controlCommand;
    input.centreMode = CentreMode::overflow;
    input.gap = 16;
    input.focusBorder = input.onboarded = input.perDesktopModes = true;
    input.bindings =
        StripKeyBindings({{"width-cycle", StripKeyChord{3, true}}, {"next-display", StripKeyChord{45, false}}});
    write("StripInput", "input.json", StripInputPreferences::encode(input));
    write("StripInput", "defaults.json", StripInputPreferences::encode(StripInputSettings{}));

    const StripWorkspaceKey first{numberedUuid(0xD1, 1), numberedUuid(0x5B, 1)};
    // Shares its first UUID with the key above and differs only in the second, so a reader that
    // compared just the first would merge the two.
    const StripWorkspaceKey second{numberedUuid(0xD1, 1), numberedUuid(0x5B, 2)};
    // One desktop leaves its settings as constructed and the other fills them in, so a single file
    // shows both extremes.
    StripDesktopSettings plain;
    StripDesktopSettings full;
    full.centreMode = CentreMode::never;
    full.gap = 40;
    full.fingers = StripSwipeFingers::four;
    // The second name is made up, so the reader also meets a binding for a command that is not a
    // known one.
    full.bindings = {{"width-cycle", StripKeyChord{3, true}}, {"no-such-command", StripKeyChord{4, false}}};
    full.glow = StripGlowStyle{true, "#1E90FF", 0.5, 12};
    full.alwaysShowIndicator = true;
    full.groupWindowsByType = true;
    full.typeGroupOrder = std::vector<std::string>{"pdf", "word", "applications"};
    write("StripDesktops", "desktops.json", StripDesktopPreferences::encode({{first, full}, {second, plain}}));
    write("StripDesktops", "empty.json", StripDesktopPreferences::encode({}));

    write("StripHome", "homes.json", StripHomePreferences::encode({first, second}));
    write("StripHome", "empty.json", StripHomePreferences::encode({}));

    write("ModeSelection", "strip.json", ModeSelectionStore::encode(WorkspaceMode::strip));
    write("ModeSelection", "panel.json", ModeSelectionStore::encode(WorkspaceMode::panel));

    // The result is dereferenced below, so these rules must be ones that make() accepts.
    const auto policy = StripWindowPolicy::make(std::vector<StripApplicationRule>{
        {"com.apple.Preview", StripAppDisposition::floating}, {"com.apple.finder", StripAppDisposition::excluded}});
    write("StripRules", "rules.json", StripRulePreferences::encode(*policy));
    write("StripRules", "empty.json", StripRulePreferences::encode(StripWindowPolicy()));
}

void cardDrag() {
    const auto url = *FileUrl::fromPath("/Users/anna/Documents/Отчёт 2024.docx");
    // The id has its top bit set: it is 2^63 + 41, or 9223372036854775849. A signed reader would
    // turn it negative, and a double would lose the 41.
    write("CardDrag", "stored-word.json",
          SavedCardDrag{.fileID = 0x8000'0000'0000'0029, .fileURL = url, .kind = "word", .openingRule = SavedOpeningRule::inherit()}
              .encoded());
    // Every bit of the id is set, and the empty braces leave the optional opening rule without a
    // value, just as nullopt does below.
    write("CardDrag", "largest-id.json",
          SavedCardDrag{.fileID = 0xFFFF'FFFF'FFFF'FFFF, .fileURL = std::nullopt, .kind = "pdf", .openingRule = {}}
              .encoded());
    write("CardDrag", "unsaved.json", SavedCardDrag{.fileID = std::nullopt, .fileURL = std::nullopt, .kind = "text", .openingRule = std::nullopt}.encoded());
    // No stored id, but a file address together with an explicitly chosen application in place of
    // the inherited rule.
    write("CardDrag", "chosen-application.json",
          SavedCardDrag{.fileID = std::nullopt, .fileURL = url, .kind = "word", .openingRule = SavedOpeningRule{OpeningApplication{
                            "com.apple.TextEdit", "TextEdit", "/System/Applications/TextEdit.app"}}}
              .encoded());
    write("CardDrag", "application-url.txt", "file:///Applications/Safari.app/");
    // Unlike the address above, this one has an upper-case extension, an escaped space and no
    // closing slash.
    write("CardDrag", "application-url-upper.txt", "file:///Applications/Some%20Tool.APP");
}

// The messages one running copy sends another (the fuzz target reads them as addressed to process 4242).
void instanceMessages() {
    // The hand-off carries no address and the other kind carries one of the program's own, the two
    // shapes the target accepts.
    write("InstanceMessage", "hand-off", InstanceMessage{InstanceMessage::Kind::openAnotherInstance, 4242, {}}.encoded());
    write("InstanceMessage", "address",
          InstanceMessage{InstanceMessage::Kind::openURL, 4242, "zorlan://strip/next"}.encoded());
}

// Autostart entries: ours as the login item writes it, ours turned off by the desktop, and someone else's.
void autostartEntries() {
    // The space and the dollar sign are special in an Exec line, so the path must be quoted and
    // escaped there.
    write("AutostartEntry", "ours", *mac::AutostartEntry::compose("/home/user/Zorlan App/$bin/zorlan"));
    // The added line falls in whichever group the composed text ends with, and it needs that text
    // to end in a newline.
    write("AutostartEntry", "ours-hidden", *mac::AutostartEntry::compose("/usr/bin/zorlan") + "Hidden=true\n");
    // The marker key stands under the action group and not under the main one, so a reader that
    // ignored groups would take this entry for ours.
    write("AutostartEntry", "foreign",
          "[Desktop Entry]\nType=Application\nName=Other\nExec=other --flag %u\n[Desktop Action x]\n"
          "X-Zorlan-Autostart=true\n");
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: FuzzSeedWriter CORPUS_FOLDER\n");
        return 2;
    }
    root = argv[1];
    // The writers share nothing but the root folder and can run in any order; a rerun overwrites
    // their files in place.
    strip();
    preferences();
    savedSets();
    platform();
    companion();
    stripPreferences();
    cardDrag();
    instanceMessages();
    autostartEntries();
    return 0;
}
