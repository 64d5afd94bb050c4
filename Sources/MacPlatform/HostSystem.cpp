#include "MacPlatform/HostSystem.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ZorlanFoundation/FileUrl.hpp"

namespace mac {

namespace {

std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return text.str();
}

template <typename T>
std::optional<T> parseInteger(std::string_view text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

class NoScreens final : public Screens {
public:
    std::vector<ScreenRef> screens() const override { return {}; }
    std::optional<zorlan::Uuid> displayUUID(std::uint32_t) const override { return std::nullopt; }
};

class NoSession final : public Session {
public:
    std::optional<Value> copyCurrentDictionary() const override { return std::nullopt; }
};

class NoFrameworks final : public DynamicLoader {
public:
    std::shared_ptr<const DynamicImage> open(std::string_view, int) override { return nullptr; }
};

class NoClasses final : public ObjCRuntime {
public:
    std::shared_ptr<ObjCClass> classFromString(std::string_view) override { return nullptr; }
};

// Linux has no Accessibility of other applications' windows: the program is never trusted, and every call answers
// as an untrusted program's calls do.
class NoAccessibility final : public Accessibility {
public:
    bool isProcessTrusted() override { return false; }
    bool isProcessTrustedWithOptions(bool) override { return false; }
    AXError copyAttributeValue(const AXUIElement&, std::string_view, Value*) override { return kAXErrorAPIDisabled; }
    AXError copyMultipleAttributeValues(const AXUIElement&, std::span<const std::string>, Array*) override {
        return kAXErrorAPIDisabled;
    }
    AXError getAttributeValueCount(const AXUIElement&, std::string_view, std::int64_t*) override {
        return kAXErrorAPIDisabled;
    }
    AXError copyAttributeValues(const AXUIElement&, std::string_view, std::int64_t, std::int64_t, Array*) override {
        return kAXErrorAPIDisabled;
    }
    AXError isAttributeSettable(const AXUIElement&, std::string_view, bool*) override { return kAXErrorAPIDisabled; }
    AXError setAttributeValue(const AXUIElement&, std::string_view, const Value&) override {
        return kAXErrorAPIDisabled;
    }
    AXError performAction(const AXUIElement&, std::string_view) override { return kAXErrorAPIDisabled; }
    AXError copyElementAtPosition(const AXUIElement&, float, float, AXUIElement*) override { return kAXErrorAPIDisabled; }
    AXError setMessagingTimeout(const AXUIElement&, float) override { return kAXErrorAPIDisabled; }
    AXError createObserver(std::int32_t, AXObserverCallback, AXObserverRef*) override { return kAXErrorAPIDisabled; }
    AXError addNotification(AXObserverRef, const AXUIElement&, std::string_view, void*) override {
        return kAXErrorAPIDisabled;
    }
    AXError removeNotification(AXObserverRef, const AXUIElement&, std::string_view) override {
        return kAXErrorAPIDisabled;
    }
    void releaseObserver(AXObserverRef) override {}
};

class NoWindowServer final : public WindowServer {
public:
    std::optional<Value> copyWindowInfo(std::uint32_t, std::uint32_t) override { return std::nullopt; }
};

// Nothing on Linux may be captured this way: access is never granted and every request fails as a declined one.
class NoScreenCapture final : public ScreenCapture {
public:
    bool preflightAccess() override { return false; }
    void getShareableContent(bool, bool, ShareableContentCompletion completion) override {
        completion(std::unexpected(CaptureError{kSCStreamErrorDomain, kSCStreamErrorUserDeclined}));
    }
    void captureImage(const ContentFilter&, const StreamConfiguration&, ImageCompletion completion) override {
        completion(std::unexpected(CaptureError{kSCStreamErrorDomain, kSCStreamErrorUserDeclined}));
    }
    std::shared_ptr<CaptureStream> makeStream(const ContentFilter&, const StreamConfiguration&,
                                              std::function<void(CaptureError)>) override {
        return std::make_shared<DeclinedStream>();
    }

private:
    struct DeclinedStream final : CaptureStream {
        std::optional<CaptureError> addOutput(std::function<void(const StreamSample&)>) override {
            return CaptureError{kSCStreamErrorDomain, kSCStreamErrorUserDeclined};
        }
        void startCapture(StreamCompletion completion) override {
            completion(CaptureError{kSCStreamErrorDomain, kSCStreamErrorUserDeclined});
        }
        void stopCapture(StreamCompletion completion) override { completion(std::nullopt); }
    };
};

constexpr const char* kDesktopOpener = "/usr/bin/xdg-open";

// No other applications are visible; the program itself is its only process.
class HostWorkspace final : public Workspace {
public:
    std::vector<RunningApplicationRef> runningApplications() override { return {}; }
    RunningApplicationRef runningApplication(std::int32_t) override { return nullptr; }
    std::vector<RunningApplicationRef> runningApplications(const std::string&) override { return {}; }
    RunningApplicationRef frontmostApplication() override { return nullptr; }
    std::int32_t ownProcessIdentifier() const override { return static_cast<std::int32_t>(::getpid()); }
    std::string ownBundleIdentifier() const override { return "com.zorlan.app"; }
    bool accessibilityDisplayShouldReduceMotion() const override { return false; }
    NotificationCenter& notificationCenter() override { return center_; }
    // The desktop's opener, with the address as its one argument (no shell); an address that could read as an
    // option or holds spaces or control characters is not handed on.
    bool openURL(const std::string& url) override {
        if (!isOpenableURL(url)) return false;
        return System::current().processLauncher().launch(kDesktopOpener, {url}, [](ProcessTermination) {}).has_value();
    }
    // The desktop has no viewer that selects an item: the folders holding the items are opened with the desktop's
    // opener instead, each once.
    void activateFileViewerSelecting(const std::vector<std::string>& urls) override {
        for (const auto& folder : containingFolders(urls)) {
            auto launched =
                System::current().processLauncher().launch(kDesktopOpener, {folder}, [](ProcessTermination) {});
            (void)launched;  // no opener: nothing to show, as a Mac without Finder would show nothing
        }
    }

private:
    NotificationCenter center_;
};

constexpr std::string_view kBootSessionName = "kern.bootsessionuuid";

}  // namespace

// ---- LinuxProcessInfo ----

LinuxProcessInfo::LinuxProcessInfo(std::string procRoot) : procRoot_(std::move(procRoot)) {}

// The kernel derives "btime" from the current time each time it is read, so it can differ by a second between
// reads; it is read once so that a process's start time stays the same number every time it is asked for.
std::optional<std::int64_t> LinuxProcessInfo::bootTime() const {
    std::call_once(bootTimeOnce_, [this] {
        auto text = readSmallFile(procRoot_ + "/stat");
        if (!text) return;
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("btime ", 0) != 0) continue;
            bootTime_ = parseInteger<std::int64_t>(std::string_view(line).substr(6));
            return;
        }
    });
    return bootTime_;
}

int LinuxProcessInfo::procPidInfo(std::int32_t processID, int flavor, std::uint64_t,
                                  std::span<std::byte> buffer) const {
    if (flavor != PROC_PIDTBSDINFO || buffer.size() < kProcBsdInfoSize || processID < 1) return 0;
    auto stat = readSmallFile(procRoot_ + "/" + std::to_string(processID) + "/stat");
    if (!stat) return 0;
    // "pid (command) state ppid …": the command may hold spaces and parentheses, so fields are counted after the
    // last ')'. The state is field 3 and the start time (clock ticks after boot) field 22.
    const auto close = stat->rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat->substr(close + 1));
    std::vector<std::string> tokens;
    for (std::string token; fields >> token;) tokens.push_back(token);
    if (tokens.size() < 20) return 0;
    if (tokens[0] == "Z" || tokens[0] == "X") return 0;  // exited, only waiting to be reaped
    const auto ticks = parseInteger<std::uint64_t>(tokens[19]);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const auto boot = bootTime();
    if (!ticks || ticksPerSecond <= 0 || !boot) return 0;
    const auto hz = static_cast<std::uint64_t>(ticksPerSecond);
    // A boot time and tick count whose sum the record's signed seconds cannot hold make no record, not a wrapped one.
    const std::uint64_t secondsAfterBoot = *ticks / hz;
    std::int64_t seconds = 0;
    if (secondsAfterBoot > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        __builtin_add_overflow(*boot, static_cast<std::int64_t>(secondsAfterBoot), &seconds))
        return 0;
    const auto microseconds = (*ticks % hz) * 1'000'000 / hz;
    const auto record = encodeProcBsdInfo(static_cast<std::uint32_t>(processID), seconds, microseconds);
    std::memcpy(buffer.data(), record.data(), record.size());
    return static_cast<int>(record.size());
}

int LinuxProcessInfo::sysctlByName(std::string_view name, void* oldValue, std::size_t* oldLength) const {
    if (name != kBootSessionName || !oldLength) return -1;
    auto text = readSmallFile(procRoot_ + "/sys/kernel/random/boot_id");
    if (!text) return -1;
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
    text->push_back('\0');  // the value counts its terminating zero, as the Mac's does
    if (!oldValue) {
        *oldLength = text->size();
        return 0;
    }
    if (*oldLength < text->size()) return -1;
    std::memcpy(oldValue, text->data(), text->size());
    *oldLength = text->size();
    return 0;
}

// ---- HostSystem ----

struct HostSystem::Areas {
    NoScreens screens;
    NoSession session;
    NoFrameworks loader;
    NoClasses runtime;
    LinuxProcessInfo processInfo;
    NoAccessibility accessibility;
    NoWindowServer windowServer;
    HostWorkspace workspace;
    NotificationCenter defaultCenter;
    NoScreenCapture screenCapture;
    TimerDisplayLinks displayLinks;
    // Nothing on the host delivers other applications' input: global monitors register and never fire, and taps
    // are refused, as a Mac refuses them to a program it does not trust. What the program's own windows receive
    // reaches the local monitors and is the only input the event times know of.
    OwnWindowInputMonitors inputMonitors;
    RecordedInputEvents inputEvents;

    Areas() {
        inputMonitors.setObserver([this](const InputEvent& event) {
            inputEvents.record(static_cast<std::uint32_t>(event.type), event.timestamp);
        });
    }
    CancellingFileChooser cancellingChooser;
    std::mutex chooserMutex;
    std::shared_ptr<FileChooser> fileChooser;
    XdgAutostartLoginItems loginItems{XdgAutostartLoginItems::defaultFolder(),
                                      XdgAutostartLoginItems::runningExecutable()};
};

HostSystem::HostSystem() : areas_(std::make_unique<Areas>()) {}
HostSystem::~HostSystem() = default;

Screens& HostSystem::screens() {
    return areas_->screens;
}
Session& HostSystem::session() {
    return areas_->session;
}
DynamicLoader& HostSystem::dynamicLoader() {
    return areas_->loader;
}
ObjCRuntime& HostSystem::objcRuntime() {
    return areas_->runtime;
}
ProcessInfo& HostSystem::processInfo() {
    return areas_->processInfo;
}

Accessibility& HostSystem::accessibility() {
    return areas_->accessibility;
}
WindowServer& HostSystem::windowServer() {
    return areas_->windowServer;
}
Workspace& HostSystem::workspace() {
    return areas_->workspace;
}
NotificationCenter& HostSystem::defaultNotificationCenter() {
    return areas_->defaultCenter;
}

ScreenCapture& HostSystem::screenCapture() {
    return areas_->screenCapture;
}

DisplayLinks& HostSystem::displayLinks() {
    return areas_->displayLinks;
}

InputEvents& HostSystem::inputEvents() {
    return areas_->inputEvents;
}

InputMonitors& HostSystem::inputMonitors() {
    return areas_->inputMonitors;
}

LoginItems& HostSystem::loginItems() {
    return areas_->loginItems;
}

FileChooser& HostSystem::fileChooser() {
    std::lock_guard lock(areas_->chooserMutex);
    if (areas_->fileChooser) return *areas_->fileChooser;
    return areas_->cancellingChooser;
}

void HostSystem::setFileChooser(std::shared_ptr<FileChooser> chooser) {
    std::lock_guard lock(areas_->chooserMutex);
    areas_->fileChooser = std::move(chooser);
}

bool isOpenableURL(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == url.size()) return false;
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(url.front())) return false;
    for (const char c : url.substr(0, colon))
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    return std::all_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7f; });
}

std::vector<std::string> containingFolders(const std::vector<std::string>& urls) {
    std::vector<std::string> folders;
    for (const auto& text : urls) {
        const auto url = zorlan::FileUrl::parse(text);
        if (!url) continue;
        const std::string folder = url->standardized().deletingLastPathComponent().path();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    return folders;
}

HostSystem& HostSystem::shared() {
    static HostSystem system;
    return system;
}

}  // namespace mac
