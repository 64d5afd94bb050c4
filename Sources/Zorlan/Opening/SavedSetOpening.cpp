// The saved-set opening loop: one reference after another, each resolved, checked and handed to its branch.
#include <algorithm>
#include <set>
#include <utility>

#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Opening/ApplicationCardLauncher.hpp"
#include "Zorlan/Opening/SavedSetOpenService.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanCore/SavedFileKind.hpp"
#include "ZorlanCore/SavedFileStatus.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Text.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"

namespace zorlan {

namespace {

std::string unresolvedNote(OfficeKind kind, SavedFileStatus status) {
    const bool folder = kind == OfficeKind::folders;
    if (status == SavedFileStatus::unavailable) return L(folder ? "Папка недоступна" : "Файл недоступен");
    return L(folder ? "Папка не найдена" : "Файл не найден");
}

}  // namespace

std::string SavedSetOpenService::Result::summary() const {
    std::map<std::string, int> counts;
    for (const auto& [id, note] : notes) ++counts[note];
    // UTF-8 byte order is code-point order, so the composed texts sort as plain strings.
    std::vector<std::pair<std::string, std::string>> groups;  // (sort key, "<note>: <count>")
    for (const auto& [note, count] : counts) {
        std::string text = note + ": " + std::to_string(count);
        groups.emplace_back(nfc(text), std::move(text));
    }
    std::ranges::sort(groups);
    std::string joined;
    for (const auto& [key, text] : groups) {
        if (!joined.empty()) joined += ". ";
        joined += text;
    }
    return joined + L(". Доступно: %1$@.", std::to_string(opened));
}

Task<SavedSetOpenService::Result> SavedSetOpenService::open(
    std::vector<SavedFileReference> references, std::weak_ptr<WorkspaceController> weak,
    std::optional<OpeningApplication> application,
    std::optional<std::map<std::uint64_t, SavedCardOpeningConfiguration>> openingConfigurations,
    std::function<bool()> contextValid) {
    Result result;
    std::set<std::uint32_t> existingWindows;
    for (const CatalogWindow& window : WindowCatalog::windows(false)) existingWindows.insert(window.id);
    std::shared_ptr<WorkspaceController> controller = weak.lock();
    if (!controller) co_return result;
    const std::vector<OfficeKind> enabledKinds = controller->enabledKinds();
    if (!contextValid()) co_return result;
    // The callers open only while the panel exists; without one there is no desktop to open onto.
    std::optional<std::uint64_t> panelDesktop;
    if (controller->panel) panelDesktop = SpaceTransferService::desktop(controller->panel->windowNumber());
    controller.reset();  // never held across a wait: the opening must not keep a stopped panel alive

    const CancellationView cancellation = currentCancellation();
    const auto mayGoOn = [&] { return !cancellation.isCancelled() && contextValid(); };
    // The check handed to the steps that wait on their own: it also fails once the opening is cancelled.
    const std::function<bool()> stepValid = [cancellation, contextValid] {
        return !cancellation.isCancelled() && contextValid();
    };

    try {
        for (const SavedFileReference& reference : references) {
            if (!mayGoOn()) co_return result;
            controller = weak.lock();
            if (!controller) co_return result;

            const std::optional<OfficeKind> kind = officeKindFromString(reference.kind);
            if (!kind) continue;
            // Rules and preferences are read afresh for every item; the enabled kinds stay as they were at the start.
            const DocumentGroup group = controller->applicationGroups.rules->group(
                reference.applicationBundleID ? reference.applicationBundleID
                                              : std::optional<std::string>(std::string(bundleID(*kind))),
                source(*kind));
            if (!controller->preferences->isEnabled(group)) continue;
            const bool card = *kind == OfficeKind::folders || *kind == OfficeKind::applications;
            if (!card && std::ranges::find(enabledKinds, *kind) == enabledKinds.end()) continue;
            controller.reset();

            // Not cancelled with the opening: a resolution that is under way finishes and its outcome is dropped.
            auto resolving = runInBackground([reference](const CancellationView&) { return reference.resolve(); });
            const SavedFileResolution resolution = co_await std::move(resolving);
            if (!mayGoOn()) co_return result;
            if (resolution.status != SavedFileStatus::available || !resolution.url) {
                result.notes[reference.id] = unresolvedNote(*kind, resolution.status);
                continue;
            }
            const FileUrl& url = *resolution.url;
            const SavedFileReference& resolved = resolution.reference;
            controller = weak.lock();
            if (!controller) co_return result;

            if (*kind == OfficeKind::applications) {
                auto showing =
                    ApplicationCardLauncher::show(resolved, url, controller->applicationCardContext(), stepValid);
                controller.reset();
                const ApplicationCardResult shown = co_await std::move(showing);
                if (!mayGoOn()) co_return result;
                switch (shown.outcome) {
                    case ApplicationCardResult::Outcome::failed:
                        result.notes[reference.id] = shown.note;
                        break;
                    case ApplicationCardResult::Outcome::shown:
                        ++result.opened;
                        // Only a window this call registered: an older entry of the card would focus a stale window.
                        if (shown.registeredWindow)
                            result.focusTarget =
                                FocusTarget{*shown.registeredWindow, url.path(), reference.id, true, {}, {}};
                        break;
                    case ApplicationCardResult::Outcome::stopped:
                        break;  // neither opened nor failed
                }
                continue;
            }

            if (*kind == OfficeKind::folders) {
                if (resolved.isDirectory != true ||
                    SavedFileKind::classify(url, std::nullopt) != std::optional(OfficeKind::folders)) {
                    result.notes[reference.id] = L("Ссылка не ведёт к папке");
                    continue;
                }
                auto folderValid = [stepValid, weak] {
                    if (!stepValid()) return false;
                    const auto self = weak.lock();
                    return self && self->preferences->isEnabled(DocumentGroup::folders());
                };
                auto showing = controller->openSavedDirectory(url, std::move(folderValid));
                controller.reset();
                const std::optional<std::string> note = co_await std::move(showing);
                if (!mayGoOn()) co_return result;
                if (note)
                    result.notes[reference.id] = *note;
                else
                    ++result.opened;
                continue;
            }

            // ---- Documents join here: choosing the application, handing the file over and waiting for its
            // window. ----
            controller.reset();
            auto document = openDocument(DocumentRequest{reference, resolution, *kind, weak, application,
                                                         &openingConfigurations, contextValid, &existingWindows,
                                                         panelDesktop},
                                         result);
            const bool goOn = co_await std::move(document);
            if (!goOn) co_return result;
        }
    } catch (const CancelledError&) {
        // Cancelled during a wait: what was done so far stands.
    }
    co_return result;
}

}  // namespace zorlan
