#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "MacPlatform/NotificationCenter.hpp"
#include "MacPlatform/ScreenCapture.hpp"
#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanCore/OpeningApplication.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Published.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// Which installed applications open a kind of document (named by its lower-cased file-name extension), where a
// chosen application is installed now, and its icon. Answers are kept in memory: views read them at once and ask
// for a refresh with `prepare`, whose result is announced by raising `revision`; the opening of saved files asks
// Launch Services now with `formatForOpening` or `validate`. Launch Services is never asked on the main thread.
//
// An answer is fresh for 180 s of system uptime after it was stored, and every answer turns stale when an
// application is launched or a volume is mounted or unmounted. A stale answer is still returned; the next
// `prepare` for it asks again. Main thread only.
class ApplicationCatalog {
public:
    struct Format {
        std::vector<OpeningApplication> applications;
        std::optional<OpeningApplication> systemDefault;
        friend bool operator==(const Format&, const Format&) = default;
    };
    struct Located {
        OpeningApplication application;  // as read from the installed bundle
        FileUrl url;                     // the bundle
        friend bool operator==(const Located&, const Located&) = default;
    };
    using IconMap = std::map<std::string, mac::Image>;

    static constexpr double lifetime = 180;
    static constexpr std::size_t formatLimit = 128;
    static constexpr std::size_t locatedLimit = 256;
    static constexpr std::size_t iconLimit = 256;

    // With `observeApplications`, application launches and volume changes mark every answer stale.
    explicit ApplicationCatalog(bool observeApplications);
    ~ApplicationCatalog();
    ApplicationCatalog(const ApplicationCatalog&) = delete;
    ApplicationCatalog& operator=(const ApplicationCatalog&) = delete;

    static ApplicationCatalog& shared();

    Published<std::int64_t> revision{0};

    // Whether any answer for the application was stored, also one saying it is not installed.
    bool located(const OpeningApplication& application) const;
    // The probe URL standing for a document group: "/Zorlan-type." with the group's extension.
    static FileUrl sample(const DocumentGroup& group);
    // The stored answers, fresh or stale.
    std::optional<Format> format(const FileUrl& url) const;
    std::optional<Located> application(const OpeningApplication& application) const;
    std::optional<mac::Image> icon(const OpeningApplication& application) const;

    // Refreshes in the background unless a refresh runs or the stored answer is fresh.
    void prepare(const FileUrl& url);
    void prepare(const OpeningApplication& application);

    // Asks now which application opens the file: the choice alone when it is installed and registered for the
    // type, else the system's application in both fields, else nothing. Stores the choice's location only.
    Task<Format> formatForOpening(FileUrl url, std::optional<OpeningApplication> choice);
    // Locates the application now and stores its location and icon; none: not installed.
    Task<std::optional<Located>> validate(OpeningApplication application);

    // "bundle id:path" (the path empty when there is none).
    static std::string iconKey(const OpeningApplication& application);
    // The lower-cased path extension.
    static std::string formatKey(const FileUrl& url);

    // For tests and diagnostics.
    std::size_t formatCount() const { return formats_.size(); }
    std::size_t locatedCount() const { return located_.size(); }
    std::size_t iconCount() const { return icons_.size(); }
    bool isRefreshing(const FileUrl& url) const { return formatTasks_.contains(formatKey(url)); }

private:
    template <typename T>
    struct Entry {
        T value;
        double date = 0;             // uptime when stored; -infinity once marked stale
        std::uint64_t sequence = 0;  // storing order, which breaks ties between equal dates
    };
    struct StoredIcon {
        mac::Image image;
        std::uint64_t sequence = 0;
    };
    struct TypeAnswer {
        Format format;
        IconMap icons;
    };
    struct LocationAnswer {
        std::optional<Located> location;
        IconMap icons;
    };

    void expire();
    void remember(const OpeningApplication& application, const IconMap& loadedIcons);
    std::set<std::string> iconKeys() const;
    bool isFresh(double date) const;
    Task<void> refreshFormat(std::string key);
    Task<void> refreshLocation(OpeningApplication application);
    void storeLocation(const OpeningApplication& application, const LocationAnswer& answer);

    static std::optional<OpeningApplication> read(const std::string& path);
    static std::optional<Located> locate(const OpeningApplication& application);
    static IconMap loadIcons(const std::vector<OpeningApplication>& applications,
                             const std::set<std::string>& excluding);
    static TypeAnswer applicationsForType(const std::string& extension, const std::set<std::string>& excluding);
    static LocationAnswer locateWithIcon(const OpeningApplication& application, const std::set<std::string>& excluding);

    std::map<std::string, Entry<Format>> formats_;
    std::unordered_map<OpeningApplication, Entry<std::optional<Located>>> located_;
    std::map<std::string, StoredIcon> icons_;
    std::map<std::string, Task<void>> formatTasks_;
    std::unordered_map<OpeningApplication, Task<void>> appTasks_;
    std::uint64_t nextSequence_ = 1;
    mac::NotificationCenter* observedCenter_ = nullptr;
    std::vector<mac::NotificationObserverToken> observers_;
    // Tasks and observers hold this weakly: a result arriving after the catalog went is dropped.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace zorlan
