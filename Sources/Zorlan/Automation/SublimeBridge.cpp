#include "Zorlan/Automation/SublimeBridge.hpp"

#include "MacPlatform/System.hpp"
#include "Zorlan/Automation/ExtensionSettings.hpp"
#include "ZorlanCore/SublimeBrandMigration.hpp"
#include "ZorlanCore/SublimeResponse.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Resources.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

namespace fs = std::filesystem;

namespace {

constexpr auto privateFolder = fs::perms::owner_all;
constexpr auto privateFile = fs::perms::owner_read | fs::perms::owner_write;
constexpr auto ordinaryFolder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
constexpr std::string_view inactiveConfig = R"({"active":false})";
constexpr const char* installationFailure = "Не удалось подключить Sublime. Проверьте доступ к папке его расширений.";

// Removes a request's files on every way out, and its id from the requests in flight.
struct RequestFiles {
    std::shared_ptr<SublimeBridge::State> state;
    std::string id;
    fs::path request;
    fs::path response;
    ~RequestFiles() {
        std::error_code ignored;  // the plug-in may have removed the request already
        fs::remove(request, ignored);
        fs::remove(response, ignored);
        state->inFlight.erase(id);
    }
};

// One reading of a response file: nothing yet (missing or unreadable: read again later), an answer, or an error that
// ends the request. A file over the answers' limit is refused by the read before it is read; it is there all the
// same and will not get better by waiting, so it fails at once, whatever its size, as text that is no JSON does.
Decoded<std::optional<SublimeResponse>> readAnswer(const fs::path& file, std::string_view requestID) {
    const auto text = readFile(file, SublimeResponse::maxBytes);
    if (!text) {
        std::error_code code;
        const auto size = fs::file_size(file, code);
        if (code || size <= SublimeResponse::maxBytes) return std::nullopt;
        return decodeFailure("the answer of " + std::to_string(size) + " bytes exceeds the limit of " +
                             std::to_string(SublimeResponse::maxBytes) + " bytes");
    }
    auto response = readSublimeResponse(*text, requestID);
    if (!response) return std::unexpected(response.error());
    return std::optional(std::move(*response));
}

Task<SaveCloseOutcome<std::optional<std::string>>> send(std::shared_ptr<SublimeBridge::State> state, std::string action,
                                                        SublimeViewReference reference,
                                                        std::optional<std::string> ticket) {
    using Result = SaveCloseOutcome<std::optional<std::string>>;
    if (!state->enabled || isCancelled())
        co_return Result(std::unexpected(SaveCloseError::of(SaveCloseFailure::closeFailed)));

    const std::string id = Uuid::random().uuidString();
    state->inFlight.insert(id);
    const RequestFiles files{state, id, state->root / "requests" / (id + ".json"),
                             state->root / "responses" / (id + ".json")};

    Json body = Json::object();
    body["action"] = action;
    body["reference"] = toJson(reference);
    body["token"] = state->token;
    body["requestID"] = id;
    body["deadline"] = Clock::current().wallClock() + SublimeBridge::requestLifetime;
    if (ticket) body["ticket"] = *ticket;
    AtomicWriteOptions ownerOnly;
    ownerOnly.fileMode = privateFile;
    if (auto written = writeFileAtomically(files.request, encodeJson(body), ownerOnly); !written)
        co_return Result(std::unexpected(SaveCloseError::other(written.error().message)));

    for (int readings = 0;;) {
        if (isCancelled()) co_return Result(std::unexpected(SaveCloseError::cancellation()));
        const auto answer = readAnswer(files.response, id);
        if (!answer) co_return Result(std::unexpected(SaveCloseError::other(answer.error().description())));
        if (const auto& response = *answer) {
            if (response->kind == SublimeResponse::Kind::failed)
                co_return Result(std::unexpected(SaveCloseError::of(SaveCloseFailure::saveFailed)));
            if (response->kind == SublimeResponse::Kind::succeeded) co_return Result(response->ticket);
        }
        const bool slept = co_await sleepFor(SublimeBridge::readingInterval);
        if (!slept) co_return Result(std::unexpected(SaveCloseError::cancellation()));
        if (++readings == SublimeBridge::maxReadings)
            co_return Result(std::unexpected(SaveCloseError::of(SaveCloseFailure::closeFailed)));
    }
}

}  // namespace

SublimeBridge::Environment SublimeBridge::standardEnvironment() {
    // The program's folder stands for "<Application Support>/Zorlan"; the editor's folders lie beside it. The bridge
    // is always "Zorlan/SublimeBridge" there, whatever $ZORLAN_HOME's own name: that is where the plug-in, which
    // knows only its package's place, looks for it.
    return Environment{
        .applicationSupport = applicationSupportDirectory().parent_path(),
        .script = [] { return bundledResource("Sublime/ZorlanSublime.py"); },
        .extensionEnabled =
            [] { return ExtensionSettings::shared().preferences.get().isEnabled(ZorlanExtension::sublimeTabs); },
        .files = nullptr,
    };
}

SublimeBridge::SublimeBridge(Environment environment)
    : environment_(std::move(environment)), state_(std::make_shared<State>()) {
    state_->root = environment_.applicationSupport / SublimeBrandMigration::newRootName / "SublimeBridge";
    state_->token = Uuid::random().uuidString();
}

SublimeBridge::~SublimeBridge() = default;

SublimeBridge& SublimeBridge::shared() {
    static SublimeBridge bridge(standardEnvironment());
    static SublimeTabBridge::Installed installed(bridge);
    return bridge;
}

FileManager& SublimeBridge::files() const {
    return environment_.files ? *environment_.files : FileManager::standard();
}

void SublimeBridge::start() {
    if (!environment_.extensionEnabled || !environment_.extensionEnabled()) return;
    if (state_->enabled) return;
    // Without Sublime Text 4 there is nothing to install into; not an error the user has to see.
    if (!mac::System::current().launchServices().applicationWithBundleIdentifier(bundleIdentifier)) return;
    installationError_.reset();
    if (!install()) {
        installationError_ = L(installationFailure);
        return;
    }
    state_->enabled = true;
    deactivated_ = false;
}

bool SublimeBridge::install() {
    FileManager& manager = files();
    if (!SublimeBrandMigration::migrate(environment_.applicationSupport, manager)) return false;

    const fs::path& root = state_->root;
    for (const fs::path& folder : {root, root / "requests", root / "responses"}) {
        if (!manager.createFolder(folder, privateFolder)) return false;
        if (!manager.setPermissions(folder, privateFolder)) return false;
    }
    // A request left by a crashed run, or put there by another local process, must not be acted on once the
    // plug-in is switched on again: only this run's requests still waiting for their answer stay.
    for (const fs::path& folder : {root / "requests", root / "responses"}) {
        const auto entries = manager.contentsOfFolder(folder);
        if (!entries) return false;
        for (const auto& name : *entries) {
            const std::string id = fs::path(name).stem().string();
            if (fs::path(name).extension() == ".json" && state_->inFlight.contains(id)) continue;
            (void)manager.remove(folder / name);  // the plug-in's token check still guards what cannot go
        }
    }

    fs::path editor = environment_.applicationSupport / "Sublime Text";
    for (const auto* name : {"Sublime Text", "Sublime Text 3"}) {
        // A "Packages" that cannot be reached (a dangling link, a folder that may not be searched) is not there.
        if (manager.isReachable(environment_.applicationSupport / name / "Packages")) {
            editor = environment_.applicationSupport / name;
            break;
        }
    }
    const fs::path package = editor / "Packages" / "ZorlanBridge";
    if (!manager.createFolder(package, ordinaryFolder)) return false;

    const auto resource = environment_.script ? environment_.script() : std::nullopt;
    if (!resource) return false;
    const auto script = manager.read(*resource);
    if (!script) return false;
    const auto installed = manager.read(package / "ZorlanSublime.py");
    if (!installed || *installed != *script)
        if (!manager.write(package / "ZorlanSublime.py", *script)) return false;
    if (!manager.write(package / ".python-version", "3.8")) return false;

    Json config = Json::object();
    config["active"] = true;
    config["appPID"] = mac::System::current().workspace().ownProcessIdentifier();
    config["token"] = state_->token;
    if (!manager.write(root / "config.json", encodeJson(config))) return false;
    if (!manager.setPermissions(root / "config.json", privateFile)) return false;
    return true;
}

void SublimeBridge::stop() {
    if (!state_->enabled && deactivated_) return;
    const fs::path config = state_->root / "config.json";
    if (files().exists(config).value_or(false)) (void)files().write(config, inactiveConfig);
    state_->enabled = false;
    deactivated_ = true;
    installationError_.reset();
}

std::optional<SublimeSnapshot> SublimeBridge::snapshot(std::int32_t pid) {
    if (!state_->enabled) return std::nullopt;
    const auto text = readFile(state_->root / "snapshot.json", SublimeSnapshot::maxBytes);
    if (!text) return std::nullopt;
    auto decoded = decodeSublimeSnapshot(*text);
    if (!decoded || !decoded->isUsable(pid, Clock::current().wallClock())) return std::nullopt;
    return std::move(*decoded);
}

Task<SaveCloseOutcome<std::optional<std::string>>> SublimeBridge::request(std::string action,
                                                                          SublimeViewReference reference,
                                                                          std::optional<std::string> ticket) {
    return send(state_, std::move(action), std::move(reference), std::move(ticket));
}

}  // namespace zorlan
