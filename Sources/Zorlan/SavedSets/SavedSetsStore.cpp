/*
 * Holds the saved sets library together with what is found out about its files: where each one is,
 * its picture, and which window shows an imported copy. publish() takes over the repository's
 * library and starts a refresh when the file list changed. A refresh resolves the files in the
 * background, loads application icons, writes references back and drops pictures of unavailable
 * files. Thumbnails of other files are rendered separately, from the resolutions a refresh left.
 * After a wait the store is looked up again, since it may be gone by then.
 */
#include "Zorlan/SavedSets/SavedSetsStore.hpp"

#include <array>
#include <charconv>
#include <set>
#include <system_error>
#include <utility>

#include "MacPlatform/LaunchServices.hpp"
#include "MacPlatform/System.hpp"
#include "MacPlatform/ThumbnailGenerator.hpp"
#include "ZorlanCore/SavedSetsFile.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"

namespace zorlan {

namespace {

bool isApplication(const SavedFileReference& reference) {
    return reference.kind == "applications";
}

template <typename Map>
Map keepingIDs(const Map& map, const std::set<std::uint64_t>& ids) {
    Map kept;
    for (const auto& [id, value] : map)
        if (ids.contains(id)) kept.emplace(id, value);
    return kept;
}

}  // namespace

SavedSetsStore::SavedSetsStore(std::filesystem::path url)
    : repository_(std::make_unique<SavedSetsRepository>(std::move(url))) {
    library = repository_->library();
    notice = repository_->loadNotice();
}

SavedSetsStore::~SavedSetsStore() = default;

// weak_from_this() needs a store owned by a shared_ptr; otherwise the weak pointer is empty and a
// refresh would stop after its first wait.
std::shared_ptr<SavedSetsStore> SavedSetsStore::make(std::filesystem::path url) {
    return std::make_shared<SavedSetsStore>(std::move(url));
}

SavedSetsStore& SavedSetsStore::shared() {
    static const std::shared_ptr<SavedSetsStore> store = make(applicationSupportDirectory() / "SavedSets.json");
    return *store;
}

std::string SavedSetsStore::iconKey(const SavedFileResolution& resolution) {
    const std::string path = resolution.url ? resolution.url->path() : std::string();
    // The shortest decimal text that reads back as the same date, so that dates a fraction of a second apart differ.
    const double date = resolution.modificationDate.value_or(0);
    // Wide enough for fixed notation, where the largest doubles take 309 digits. A missing date
    // counts as 0, so "/A.app" without one gives "/A.app:0".
    std::array<char, 512> seconds{};
    auto written = std::to_chars(seconds.data(), seconds.data() + seconds.size(), date, std::chars_format::fixed);
    if (written.ec != std::errc()) written = std::to_chars(seconds.data(), seconds.data() + seconds.size(), date);
    return path + ":" + std::string(seconds.data(), written.ptr);
}

bool SavedSetsStore::filesChangedSince(const SavedSetsLibrary& captured) const {
    return library->files != captured.files;
}

void SavedSetsStore::publish() {
    // Compared before the next line overwrites the published copy, or the two lists would look
    // equal.
    const bool filesChanged = library->files != repository_->library().files;
    library = repository_->library();
    std::set<std::uint64_t> ids;
    for (const auto& file : library->files) ids.insert(file.id);
    // The thumbnail maps stay: `requestedKeys_` counts renderings still in flight.
    resolutions = keepingIDs(resolutions.get(), ids);
    images = keepingIDs(images.get(), ids);
    applicationIconKeys_ = keepingIDs(applicationIconKeys_, ids);
    if (filesChanged) refreshIfNeeded(true);
}

void SavedSetsStore::refreshIfNeeded(bool force) {
    // A forced request made during a run is dropped: the run restarts by itself when the file list changed.
    if (!refreshTask_.isEmpty()) return;
    // Uptime, so that a clock set back cannot hold unforced refreshes off until it catches up.
    const double now = Clock::current().uptime();
    if (!force && lastRefresh_ && !(now - *lastRefresh_ >= refreshInterval)) return;
    lastRefresh_ = now;
    if (library->files.empty()) return;
    // The run gets a weak pointer and its own copy of the library, so it neither keeps the store
    // alive nor sees changes made while it waits.
    refreshTask_ = spawn(refresh(weak_from_this(), library.get()), "SavedSetsStore.refresh");
}

void SavedSetsStore::restartRefresh() {
    // Emptied first, since refreshIfNeeded() returns at once while a task is held.
    refreshTask_.release();
    refreshIfNeeded(true);
}

Task<void> SavedSetsStore::refresh(std::weak_ptr<SavedSetsStore> weak, SavedSetsLibrary captured) {
    // However the run ends, a live store is left idle, unless the run already handed over to a new one.
    struct RunEnd {
        std::weak_ptr<SavedSetsStore> weak;
        bool armed = true;
        ~RunEnd() {
            if (!armed) return;
            if (auto store = weak.lock()) store->refreshTask_.release();
        }
    } runEnd{weak};

    auto resolveAll = [files = captured.files](const CancellationView&) {
        std::vector<SavedFileResolution> results;
        results.reserve(files.size());
        for (const auto& file : files) results.push_back(file.resolve());
        return results;
    };
    const std::vector<SavedFileResolution> results = co_await runInBackground(std::move(resolveAll));
    auto store = weak.lock();
    if (!store) co_return;
    if (store->filesChangedSince(captured)) {
        // Disarmed before the restart: otherwise the guard's destructor would release the new
        // run's task, and a later refresh could start beside it.
        runEnd.armed = false;
        store->restartRefresh();
        co_return;
    }

    std::map<std::uint64_t, SavedFileResolution> fresh;
    for (const auto& result : results) fresh.insert_or_assign(result.reference.id, result);
    if (fresh != store->resolutions.get()) store->resolutions = fresh;

    std::vector<SavedFileResolution> needIcons;
    for (const auto& result : results) {
        if (!isApplication(result.reference) || result.status != SavedFileStatus::available || !result.url) continue;
        const std::uint64_t id = result.reference.id;
        const auto held = store->applicationIconKeys_.find(id);
        // A picture without a held key does not count as changed; only a differing key does, such
        // as one with a newer modification date. A missing picture gets its icon loaded in either
        // case.
        const bool keyChanged = held != store->applicationIconKeys_.end() && held->second != iconKey(result);
        if (!store->images->contains(id) || keyChanged) needIcons.push_back(result);
    }
    if (!needIcons.empty()) {
        store.reset();  // not held across the wait
        auto loadIcons = [needIcons](const CancellationView&) {
            std::vector<ApplicationImage> icons;
            for (const auto& result : needIcons) {
                if (!result.url) continue;
                if (auto image = mac::System::current().launchServices().iconForFile(result.url->path()))
                    icons.push_back({result.reference.id, std::move(*image)});
            }
            return icons;
        };
        const std::vector<ApplicationImage> icons = co_await runInBackground(std::move(loadIcons));
        store = weak.lock();
        if (!store) co_return;
        store->applyIcons(icons, fresh, captured);
    }
    // The list may have changed during the icon wait. It is compared again so that writeBack()
    // does not store references from an outdated list.
    if (store->filesChangedSince(captured)) {
        runEnd.armed = false;
        store->restartRefresh();
        co_return;
    }

    store->writeBack(results);

    // An unavailable file shows no picture; forgetting its thumbnail key renders it again when it comes back.
    auto images = store->images.get();
    bool dropped = false;
    for (const auto& result : results) {
        if (result.status == SavedFileStatus::available) continue;
        // An application's icon key is left in place; the missing picture alone makes a later run
        // load the icon once the file is available again.
        dropped |= images.erase(result.reference.id) > 0;
        store->thumbnailKeys_.erase(result.reference.id);
    }
    if (dropped) store->images = std::move(images);
}

// Takes over the icons loaded during the wait, each only if its file's resolution and library
// reference are still those the run worked from. Skipping one leaves the others unaffected.
void SavedSetsStore::applyIcons(const std::vector<ApplicationImage>& icons,
                                const std::map<std::uint64_t, SavedFileResolution>& fresh,
                                const SavedSetsLibrary& captured) {
    auto updated = images.get();
    bool changed = false;
    for (const auto& icon : icons) {
        const auto current = resolutions->find(icon.id);
        const auto expected = fresh.find(icon.id);
        if (current == resolutions->end() || expected == fresh.end() || current->second != expected->second) continue;
        const SavedFileReference* published = library->file(icon.id);
        const SavedFileReference* then = captured.file(icon.id);
        // A reference present on one side only means the file was added or removed meanwhile; the
        // values are compared only when both exist.
        if ((published == nullptr) != (then == nullptr) || (published && *published != *then)) continue;
        if (!current->second.url) continue;
        applicationIconKeys_[icon.id] = iconKey(current->second);
        updated[icon.id] = icon.image;
        changed = true;
    }
    if (changed) images = std::move(updated);
}

// Stores the references as resolving left them. A repository that is not writable is skipped
// without a notice; a failed write sets one and leaves the published library as it was.
void SavedSetsStore::writeBack(const std::vector<SavedFileResolution>& results) {
    if (!repository_->writable()) return;
    std::vector<SavedFileReference> references;
    references.reserve(results.size());
    for (const auto& result : results) references.push_back(result.reference);
    const auto written = repository_->updateReferences(references, library->revision);
    if (!written) {
        notice = L("Изменение ссылки не удалось сохранить. %1$@", failureDescription(written.error()));
        return;
    }
    // Assigned here and not through publish(), so references updated by the run itself do not
    // prune the maps or ask for another refresh.
    if (repository_->library() != library.get()) library = repository_->library();
}

// ---- Imported windows ----

void SavedSetsStore::bindImportedWindow(const AXWindowRecord& record, std::uint32_t windowID, std::uint64_t fileID) {
    // Binding a window again replaces its entry under a new sequence number, so it counts as the
    // newest. A call adds at most one entry, hence a single removal below is enough.
    importedWindows_.insert_or_assign(windowID, Binding{ImportedWindow{fileID, record}, nextBinding_++});
    if (importedWindows_.size() <= importedWindowLimit) return;
    // The oldest binding goes, never the one just made.
    auto oldest = importedWindows_.begin();
    for (auto it = importedWindows_.begin(); it != importedWindows_.end(); ++it)
        if (it->second.sequence < oldest->second.sequence) oldest = it;
    importedWindows_.erase(oldest);
}

std::optional<std::uint64_t> SavedSetsStore::importedFileID(const AXWindowRecord& record) {
    if (importedWindows_.empty()) return std::nullopt;
    if (record.kind != OfficeKind::numbers && record.kind != OfficeKind::keynote) return std::nullopt;
    const std::uint32_t windowID = VRNAXWindowID(record.element);
    if (windowID == 0) return std::nullopt;
    const auto found = importedWindows_.find(windowID);
    if (found == importedWindows_.end()) return std::nullopt;
    const AXWindowRecord& bound = found->second.window.record;
    // The process, kind, element and title must still match, and the window must have no document
    // path. A mismatch removes the binding, so going back to the old title does not revive it.
    if (record.pid == bound.pid && record.kind == bound.kind && record.element == bound.element &&
        record.title == bound.title && !AXRead::documentPath(record.element))
        return found->second.window.fileID;
    // Saved under a path or retitled: the window no longer shows the imported copy.
    importedWindows_.erase(found);
    return std::nullopt;
}

// ---- Thumbnails ----

void SavedSetsStore::prepareThumbnails(const std::vector<std::uint64_t>& fileIDs) {
    // Starts renderings in list order until renderingLimit of them are in flight. The rest are not
    // queued: an accepted rendering calls this again with the same list. With a limit of 2 and
    // three files due, the third starts when one of the first two is accepted.
    for (const std::uint64_t id : fileIDs) {
        if (requestedKeys_.size() >= renderingLimit) return;
        const auto found = resolutions->find(id);
        if (found == resolutions->end()) continue;
        const SavedFileResolution& resolution = found->second;
        if (resolution.status != SavedFileStatus::available) continue;
        if (resolution.reference.isDirectory.value_or(false) || isApplication(resolution.reference)) continue;
        if (!resolution.url) continue;
        const ThumbnailKey key{resolution.url->path(), resolution.modificationDate, resolution.size};
        if (const auto done = thumbnailKeys_.find(id); done != thumbnailKeys_.end() && done->second == key) continue;
        // One rendering per file at a time, even if the key changed meanwhile;
        // thumbnailCompleted() discards the outdated picture.
        if (requestedKeys_.contains(id)) continue;
        requestedKeys_[id] = key;

        const mac::ThumbnailRequest request{key.path, thumbnailWidth, thumbnailHeight, thumbnailScale,
                                            mac::ThumbnailRepresentationIcon | mac::ThumbnailRepresentationThumbnail};
        MainExecutor& main = MainExecutor::current();
        // The callback holds the store weakly, so a picture that arrives after the store is gone
        // is dropped. The executor is captured by reference and must outlive the rendering.
        mac::System::current().thumbnailGenerator().generateBestRepresentation(
            request, [weak = weak_from_this(), &main, id, key, fileIDs](std::optional<mac::Image> image) {
                // On the generator's thread: only the arguments move, to the main thread.
                main.post([weak, id, key, fileIDs, image = std::move(image)]() mutable {
                    if (auto store = weak.lock()) store->thumbnailCompleted(id, key, std::move(image), fileIDs);
                });
            });
    }
}

void SavedSetsStore::thumbnailCompleted(std::uint64_t id, const ThumbnailKey& key, std::optional<mac::Image> image,
                                        const std::vector<std::uint64_t>& fileIDs) {
    // Freed before the checks, so a rendering whose picture is discarded still gives up its slot.
    requestedKeys_.erase(id);
    const auto found = resolutions->find(id);
    if (found == resolutions->end()) return;
    const SavedFileResolution& resolution = found->second;
    if (resolution.status != SavedFileStatus::available || !resolution.url) return;
    // The file changed while it was rendered: the picture is of an old version.
    if (resolution.url->path() != key.path || resolution.modificationDate != key.date || resolution.size != key.size)
        return;
    // Set even without an image, so a file that gave no picture is not tried again until its path,
    // date or size changes or a refresh finds it unavailable.
    thumbnailKeys_[id] = key;
    if (image) images.modify([&](auto& map) { map[id] = std::move(*image); });
    prepareThumbnails(fileIDs);
}

}  // namespace zorlan
