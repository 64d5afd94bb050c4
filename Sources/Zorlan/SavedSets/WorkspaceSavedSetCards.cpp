// The cards of a tab: "Все" with the saved files that stand behind its windows and its pins, or a folder's
// references, each bound to the window that shows it. Nothing is kept between calls: every call reads the published
// windows, library, resolutions and catalog, with its path and import indexes built once per call.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Opening/ApplicationCatalog.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetTabCards.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

// Drops one trailing ".app" for display: "Editor.app" becomes "Editor", while "Editor" and
// "Editor.APP" stay as they are.
std::string applicationTitle(const std::string& name) {
    constexpr std::string_view suffix = ".app";
    if (name.size() >= suffix.size() && name.ends_with(suffix)) return name.substr(0, name.size() - suffix.size());
    return name;
}

// Accepts a null table, which is how callers say that the tab has no rules. The id is turned into
// the table's key by `fileIDKey`, and the rule is returned as a copy.
std::optional<SavedOpeningRule> ruleIn(const SavedOpeningRules* rules, std::uint64_t fileID) {
    if (!rules) return std::nullopt;
    const auto found = rules->find(fileIDKey(fileID));
    if (found == rules->end()) return std::nullopt;
    return found->second;
}

// The shown and full-screen windows, with where each stands by path and by imported file; and the library's files
// by id, the first of a repeated id winning as in the library's own lookup.
struct SavedCardIndex {
    // The two tables below hold positions in this vector, so it must not be reordered or shortened
    // once they are filled.
    std::vector<OfficeDocument> windows;
    std::map<std::string, std::vector<std::size_t>> byPath;
    std::map<std::uint64_t, std::vector<std::size_t>> byImport;
    // These pointers refer into the published library, so an index is good only for the call that
    // built it and must not be kept across a change of the library.
    std::unordered_map<std::uint64_t, const SavedFileReference*> files;

    // Gives null for an id the library does not hold; callers test for that instead of assuming
    // that every listed id exists.
    const SavedFileReference* file(std::uint64_t id) const {
        const auto found = files.find(id);
        return found == files.end() ? nullptr : found->second;
    }
};

// Shown windows come before full-screen ones, and positions are recorded in that order. Where
// several windows could stand for one file, a shown window is therefore found first.
SavedCardIndex savedCardIndexOf(const WorkspaceController& self) {
    SavedCardIndex index;
    index.windows = self.shownDocuments();
    index.windows.insert(index.windows.end(), self.fullScreenDocuments->begin(), self.fullScreenDocuments->end());
    for (std::size_t position = 0; position < index.windows.size(); ++position) {
        const OfficeDocument& window = index.windows[position];
        // A window with both a location and an imported file is entered in both tables, so it can
        // be found either way.
        if (window.fileURL) index.byPath[window.fileURL->standardized().path()].push_back(position);
        if (window.importedFileID) index.byImport[*window.importedFileID].push_back(position);
    }
    const SavedSetsLibrary& library = *self.savedSets.library;
    index.files.reserve(library.files.size());
    for (const SavedFileReference& file : library.files) index.files.try_emplace(file.id, &file);
    return index;
}

// Makes at most one card per reference, in the order given: the card of the window that shows the
// file, or a saved-only card if there is none. Cards of disabled groups and excluded applications
// are dropped at the end. `index` must have been built from the same library and windows.
std::vector<OfficeDocument> boundReferenceCards(const WorkspaceController& self,
                                                const std::vector<const SavedFileReference*>& references,
                                                const std::optional<Uuid>& folder, const SavedCardIndex& index) {
    const SavedSetsLibrary& library = *self.savedSets.library;
    const auto& resolutions = *self.savedSets.resolutions;
    const std::vector<OfficeDocument>& windows = index.windows;
    const auto& byPath = index.byPath;
    const auto& byImport = index.byImport;
    // Opening notes belong to the tab that was opened.
    static const std::map<std::uint64_t, std::string> noNotes;
    // The notes apply only if the tab being built is the one shown. For pins `folder` is empty,
    // which equals the active folder exactly when «Все» is shown.
    const auto& notes = folder == self.activeSavedSetID() ? *self.savedSetOpenNotes : noNotes;
    const SavedSet* savedSet = folder ? library.folder(folder) : nullptr;
    const std::map<std::uint64_t, SavedCardWindowSelection>* bindings = nullptr;  // remembered windows by file
    // Pins and folders remember their windows separately, so one file may be bound to different
    // windows in different tabs. A folder without an entry leaves `bindings` null.
    if (!folder) {
        bindings = &*self.pinnedOpenSelections;
    } else if (const auto found = self.savedSetOpenSelections->find(*folder); found != self.savedSetOpenSelections->end()) {
        bindings = &found->second;
    }
    const SavedOpeningRules* ownRules = nullptr;  // a folder's rules, or the pins' rules without a folder
    if (savedSet && savedSet->openingRules) ownRules = &*savedSet->openingRules;
    if (!folder && library.pins) ownRules = &library.pins->openingRules;

    std::vector<OfficeDocument> cards;
    cards.reserve(references.size());
    for (const SavedFileReference* givenFile : references) {
        const SavedFileReference& given = *givenFile;
        const auto resolved = resolutions.find(given.id);
        // Before the first refresh a file has no resolution. It still gets a card from the stored
        // reference, but without status or location.
        const SavedFileResolution* resolution = resolved == resolutions.end() ? nullptr : &resolved->second;
        // The resolution carries its own, possibly refreshed reference, whose name and path are
        // preferred to the stored ones.
        const SavedFileReference& reference = resolution ? resolution->reference : given;
        const auto kind = officeKindFromString(reference.kind);
        // A kind this program does not recognize cannot be given a card, so the reference is
        // passed over and stays in the library.
        if (!kind) continue;
        const std::uint64_t fileID = reference.id;
        // This path only serves to find things, so the last known one will do. Unresolved,
        // "/Docs/a.docx" can still match an open window while the card's `fileURL` stays empty.
        const std::string referencePath = resolution && resolution->url ? resolution->url->path() : reference.lastPath;
        const std::optional<FileUrl> fileURL = resolution ? resolution->url : std::nullopt;
        const std::optional<SavedFileStatus> status =
            resolution ? std::optional<SavedFileStatus>(resolution->status) : std::nullopt;
        const auto note = notes.find(fileID);
        const std::optional<std::string> openingNote =
            note == notes.end() ? std::nullopt : std::optional<std::string>(note->second);

        // Applications take a path of their own: they have no opening rules or target, and the
        // card is always the saved one with some window state copied in, not a copy of the
        // window's card.
        if (*kind == OfficeKind::applications) {
            const auto shown = self.applicationCardWindows.find(fileID);
            const OfficeDocument* window = nullptr;
            for (const auto& each : windows) {
                const bool atPath =
                    each.kind == OfficeKind::applications && each.fileURL && each.fileURL->path() == referencePath;
                // A window recorded for this file also counts, even if it has no location to
                // compare. The end test guards the use of `shown`.
                const bool claimed =
                    each.windowID && shown != self.applicationCardWindows.end() && shown->second == *each.windowID;
                if (atPath || claimed) {
                    // The first window that meets either test wins; a claimed window has no
                    // precedence over an earlier one at the path.
                    window = &each;
                    break;
                }
            }
            OfficeDocument card;
            // Without a `windowID` there is no window to act on, so the card remains a saved-only
            // one under the file's id.
            const bool bound = window && window->windowID;
            card.id = bound ? window->id : fileID;
            if (bound) {
                card.windowID = window->windowID;
                card.minimized = window->minimized;
                card.hasSheet = window->hasSheet;
                card.active = window->active;
                card.fullScreen = window->fullScreen;
            }
            card.kind = OfficeKind::applications;
            card.title = applicationTitle(reference.name);
            card.captureEligible = true;
            card.fileURL = fileURL;
            card.savedFileID = fileID;
            card.savedStatus = status;
            card.savedOnly = !bound;
            card.savedNote = openingNote;
            card.openingIcon = CardIconSource::savedImage(fileID);
            card.applicationBundleID = reference.applicationBundleID;
            // Set for bound cards too: the card stands for the program rather than for one of its
            // windows. The menu wording and the ordering of window cards both treat shortcuts
            // differently.
            card.isApplicationShortcut = true;
            cards.push_back(std::move(card));
            continue;
        }

        const auto ownRule = ruleIn(ownRules, fileID);
        // The target is worked out from the resolved reference and this tab's own rule, and later
        // decides which kind of window may match and which application the card names.
        const FileOpeningTarget target = self.openingTarget(reference, ownRule, std::nullopt);
        std::optional<SavedOpeningRule> inheritedRule;
        // The general default matters only if the card's own rule names no application. It is
        // recorded because a remembered window is valid only under the rules it was opened with.
        if (!ownRule || !ownRule->application) inheritedRule = library.openingDefault(source(*kind).rawValue());
        const SavedCardWindowSelection* binding = nullptr;
        if (bindings) {
            if (const auto found = bindings->find(fileID); found != bindings->end()) binding = &found->second;
        }

        // The windows at the reference path, then those showing an imported copy (a window may be in both).
        static const std::vector<std::size_t> noWindows;
        const auto atPath = byPath.find(referencePath);
        const auto imported = byImport.find(fileID);
        // The order is the preference: a window at the file's path is chosen before one that shows
        // an imported copy.
        const std::vector<std::size_t>* candidateLists[] = {
            atPath == byPath.end() ? &noWindows : &atPath->second,
            imported == byImport.end() ? &noWindows : &imported->second,
        };
        // Returns the first accepted window, or null. Inside the loops `index` is a position and
        // hides the parameter of that name; the pointer returned refers into `windows` and needs
        // no ownership.
        const auto firstCandidate = [&](const auto& accepts) -> const OfficeDocument* {
            for (const auto* list : candidateLists)
                for (const auto index : *list)
                    if (accepts(windows[index])) return &windows[index];
            return nullptr;
        };

        const OfficeDocument* match = nullptr;
        // A remembered window counts only while both rules are the ones it was bound under, so
        // choosing another default application releases it. It must also still be among the
        // candidates, with document, window and kind all unchanged; a window that has moved on to
        // another file no longer matches.
        if (binding && binding->rule == ownRule && binding->inheritedRule == inheritedRule) {
            match = firstCandidate([binding](const OfficeDocument& each) {
                return each.id == binding->documentID && each.windowID == binding->windowID &&
                       each.kind == binding->kind;
            });
        }
        if (!match) {
            // Nothing stored anywhere: any window at the path is the file's; otherwise only one of the kind the
            // chosen application shows.
            const bool nothingStored = !ownRule && !inheritedRule;
            // Example: the file is open in window 0 of one kind and window 3 of another. With no
            // rule window 0 is taken; with a rule whose managed kind is that of window 3, window 3
            // is. An application without a managed kind matches neither, and the file gets a
            // saved-only card.
            const auto managed = target.managedKind;
            match = firstCandidate([nothingStored, managed](const OfficeDocument& each) {
                return nothingStored || (managed && each.kind == *managed);
            });
        }

        if (match) {
            // The card starts as a copy of the window's, so id, title and window state stay the
            // window's own and actions reach that window. Only the fields about the saved file are
            // laid over it.
            OfficeDocument card = *match;
            // The window's location is kept when the file has no resolved one.
            if (fileURL) card.fileURL = fileURL;
            card.savedFileID = fileID;
            card.savedStatus = status;
            card.openingIcon = std::nullopt;  // the icon of the application chosen below
            const std::string kindBundle(zorlan::bundleID(match->kind));
            // The card must name the application that really shows the window, which can differ
            // from the chosen one, for instance when no window of the chosen kind was needed. The
            // target is therefore used only if its bundle is that of the window's kind.
            if (target.application && target.application->bundleID == kindBundle) {
                card.openingApplication = target.application;
            } else {
                std::optional<OpeningApplication> listed;
                // Otherwise the catalog's entry for that bundle is preferred because it may carry
                // a path; failing that, an entry is made from the bundle and its title alone.
                if (const auto url = FileUrl::fromPath(referencePath))
                    if (const auto format = self.openingApplications.format(*url))
                        for (const auto& each : format->applications)
                            if (each.bundleID == kindBundle) {
                                listed = each;
                                break;
                            }
                card.openingApplication =
                    listed ? *listed
                           : OpeningApplication{kindBundle, zorlan::applicationTitle(match->kind), std::nullopt};
            }
            cards.push_back(std::move(card));
            continue;
        }

        OfficeDocument card;
        // With no window the file's id serves as the card's id, which keeps the card's identity
        // stable between calls.
        card.id = fileID;
        card.kind = *kind;
        card.title = reference.name;
        card.captureEligible = true;
        card.fileURL = fileURL;
        // Filled from the last known path if need be, so a folder card shows where it was even
        // when it cannot be found.
        if (*kind == OfficeKind::folders) card.folderPath = referencePath;
        card.savedFileID = fileID;
        card.savedStatus = status;
        card.savedOnly = true;
        // A note from the last opening outranks the general one about a missing application, as
        // the card has room for a single note.
        if (openingNote)
            card.savedNote = openingNote;
        else if (target.unavailable)
            card.savedNote = L("Приложение не найдено");
        card.openingApplication = target.application;
        // True when an application is chosen but has no managed kind: it can be started with the
        // file, but no window of it will be bound to this card by kind.
        card.launchOnly = target.application && !target.managedKind;
        cards.push_back(std::move(card));
    }

    // The same test the panel applies to its window cards.
    const auto& excluded = self.applicationGroups.rules->excludedApplications;
    std::erase_if(cards, [&](const OfficeDocument& card) {
        // The stored file adds facts that the card alone may lack; it is null for an id no longer
        // in the library.
        const SavedFileReference* file = card.savedFileID ? index.file(*card.savedFileID) : nullptr;
        const auto facts = cardFactsWithSavedFile(card, file);
        return !self.preferences->isEnabled(DocumentGroupRule::groupForCard(*self.applicationGroups.rules, facts)) ||
               excluded.contains(DocumentGroupRule::cardBundleID(facts).value_or(""));
    });
    return cards;
}

}  // namespace

// For a folder the cards are made from its references; for «Все» they are made from the windows,
// which are matched to remembered files and then joined by the pins. A folder that no longer
// exists gives an empty tab.
std::vector<OfficeDocument> WorkspaceController::documentsInSavedSet(const std::optional<Uuid>& folder) const {
    const SavedSetsLibrary& library = *savedSets.library;
    if (folder) {
        if (!library.folder(folder)) return {};
        return savedReferenceCards(library.filesIn(*folder), folder);
    }

    // Which remembered file stands at a path; of several at one path one wins (the table has no order to prefer).
    std::map<std::string, std::uint64_t> present;
    // Only files known to be available take part, so a window is not tied to a reference whose
    // last path may be out of date.
    for (const auto& [id, resolution] : *savedSets.resolutions)
        if (resolution.status == SavedFileStatus::available && resolution.url)
            present.try_emplace(resolution.url->path(), resolution.reference.id);

    std::vector<OfficeDocument> cards = shownDocuments();
    for (auto& card : cards) {
        // An import binding comes before the path. If the library has dropped the imported file,
        // the binding is ignored and the path is tried instead.
        if (card.importedFileID && library.file(*card.importedFileID)) {
            card.savedFileID = card.importedFileID;
        } else if (card.fileURL) {
            if (const auto found = present.find(card.fileURL->standardized().path()); found != present.end()) {
                card.savedFileID = found->second;
                // An application found again at a remembered path shows the picture stored with it.
                if (card.kind == OfficeKind::applications)
                    card.openingIcon = CardIconSource::savedImage(found->second);
            }
        }
    }
    // Pins are added last because they have to be compared with cards that already carry their
    // `savedFileID`.
    return allCardsWithPins(cards);
}

// Adapts a list of references to the pointer form used above, which avoids copying them. The
// pointers need `references` only until this returns, and the index is built afresh for each call.
std::vector<OfficeDocument> WorkspaceController::savedReferenceCards(const std::vector<SavedFileReference>& references,
                                                                     const std::optional<Uuid>& folder) const {
    std::vector<const SavedFileReference*> given;
    given.reserve(references.size());
    for (const SavedFileReference& reference : references) given.push_back(&reference);
    return boundReferenceCards(*this, given, folder, savedCardIndexOf(*this));
}

// Returns one tab per entry of `folders`, in the same order, so a caller can pair them by
// position. Folder tabs share a single index, which saves walking all windows and files again for
// each folder.
std::vector<std::vector<OfficeDocument>> documentsInSavedSets(const WorkspaceController& controller,
                                                              const std::vector<std::optional<Uuid>>& folders) {
    const SavedSetsLibrary& library = *controller.savedSets.library;
    std::optional<SavedCardIndex> index;  // built for the first folder the library still holds
    std::vector<std::vector<OfficeDocument>> tabs;
    tabs.reserve(folders.size());
    std::vector<const SavedFileReference*> references;
    for (const auto& folder : folders) {
        const SavedSet* savedSet = folder ? library.folder(folder) : nullptr;
        if (!folder) {
            // An empty entry means «Все», which is made by the member function and does not use
            // the shared index.
            tabs.push_back(controller.documentsInSavedSet(std::nullopt));
            continue;
        }
        if (!savedSet) {
            // A folder that has gone still takes up its place with an empty tab; skipping it would
            // shift the tabs after it.
            tabs.emplace_back();
            continue;
        }
        if (!index) index = savedCardIndexOf(controller);
        // The folder's files in its order, as the library lists them; ids it no longer holds are left out.
        references.clear();
        for (const std::uint64_t id : savedSet->fileIDs)
            if (const SavedFileReference* file = index->file(id)) references.push_back(file);
        // `references` is reused from folder to folder, which is possible because the cards made
        // here are copies and keep none of its pointers.
        tabs.push_back(boundReferenceCards(controller, references, folder, *index));
    }
    return tabs;
}

// Groups that have at least one card in the tab, whatever the search says. The set only answers
// whether a group is present; the order comes from `configurableGroups()`.
std::vector<DocumentGroup> WorkspaceController::presentedGroups() const {
    std::set<DocumentGroup> present;
    for (const auto& card : documentsInSavedSet(activeSavedSetID())) present.insert(group(card));
    std::vector<DocumentGroup> result;
    for (const auto& each : configurableGroups())
        if (preferences->isEnabled(each) && present.contains(each)) result.push_back(each);
    return result;
}

// The cards of one group whose title matches the search, in tab order. They can be moved out
// because the list iterated over is a temporary that belongs to this loop.
std::vector<OfficeDocument> WorkspaceController::cardDocuments(const DocumentGroup& wanted) const {
    std::vector<OfficeDocument> result;
    for (auto& card : documentsInSavedSet(activeSavedSetID()))
        if (group(card) == wanted && cardSearch.matches(card.title)) result.push_back(std::move(card));
    return result;
}

// Builds the tab's cards anew; a caller that already has them should use the overload below.
std::vector<DocumentGroup> WorkspaceController::cardGroups() const {
    return cardGroups(documentsInSavedSet(activeSavedSetID()));
}

// Unlike `presentedGroups`, this heeds the search: a group whose cards all fail to match
// disappears. `tabCards` should be the cards of the active tab for the result to agree with
// `cardDocuments`.
std::vector<DocumentGroup> WorkspaceController::cardGroups(const std::vector<OfficeDocument>& tabCards) const {
    // One pass over the tab instead of one per group: the same groups as asking `cardDocuments` for each.
    std::set<DocumentGroup> matching;
    for (const auto& card : tabCards)
        if (cardSearch.matches(card.title)) matching.insert(group(card));
    std::vector<DocumentGroup> result;
    // The preference is asked again here since the cards of «Все» start from the windows rather
    // than from the filtered reference cards.
    for (const auto& each : configurableGroups())
        if (preferences->isEnabled(each) && matching.contains(each)) result.push_back(each);
    return result;
}

}  // namespace zorlan
