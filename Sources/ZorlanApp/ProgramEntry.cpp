#include "ZorlanApp/ProgramEntry.hpp"

#include <QApplication>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QObject>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "StandInDesktop/StandInDesktop.hpp"
#include "Zorlan/Account/AccountController.hpp"
#include "Zorlan/Account/KeychainAccountStore.hpp"
#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "Zorlan/Program/CommandLine.hpp"
#include "Zorlan/Program/ProgramInfo.hpp"
#include "Zorlan/Program/StartupTrace.hpp"
#include "ZorlanApp/AppDelegate.hpp"
#include "ZorlanApp/ApplicationEnvironment.hpp"
#include "ZorlanApp/LoopbackBrowser.hpp"
#include "ZorlanApp/QtMainExecutor.hpp"
#include "ZorlanApp/SingleCopyChannel.hpp"
#include "ZorlanApp/StandInInput.hpp"
#include "ZorlanApp/StandInShell.hpp"
#include "ZorlanApp/StandInState.hpp"
#include "ZorlanApp/StandInWindowHost.hpp"
#include "ZorlanUI/Account/GateViewWidget.hpp"
#include "ZorlanUI/Kit/QtFileChooser.hpp"
#include "ZorlanUI/Settings/ModeSettingsView.hpp"
#include "ZorlanUI/Strip/StripOverlayFactory.hpp"
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Resources.hpp"

namespace zorlan {

namespace {

// Signals reach the event loop through a socket pair: the handler only notes the signal and writes its number, which
// is all a handler may safely do, and the loop reads it on the main thread. A signal noted and not yet handled writes
// nothing more, so a script asking for the state in a tight loop gets it as often as it can be written, and the
// socket never fills: a handler that waited for room in it would wait for ever on the main thread, which empties it.
int signalSockets[2] = {-1, -1};
std::array<std::atomic<bool>, NSIG> signalsNoted{};

void relaySignal(int number) {
    if (signalsNoted[static_cast<std::size_t>(number)].exchange(true)) return;
    const int savedError = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(signalSockets[0], &byte, 1);
    errno = savedError;
}

class SignalRelay {
public:
    template <typename Handler>
    explicit SignalRelay(Handler handler) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSockets) != 0) return;
        notifier_ = std::make_unique<QSocketNotifier>(signalSockets[1], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [handler] {
            char byte = 0;
            if (::read(signalSockets[1], &byte, 1) != 1) return;
            const int number = byte;
            // Cleared before it is handled: a request that comes while the state is written gets a write of its own.
            if (number > 0 && number < NSIG) signalsNoted[static_cast<std::size_t>(number)].store(false);
            handler(number);
        });
        struct sigaction action {};
        action.sa_handler = relaySignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int number : {SIGINT, SIGTERM, SIGUSR1}) ::sigaction(number, &action, nullptr);
    }
    ~SignalRelay() {
        // A state request that comes while the program ends is too late to be answered, and is ignored: its default
        // action would end the process with status 138 and skip the sanitizer's leak check at exit. SIGINT and
        // SIGTERM still end it.
        std::signal(SIGUSR1, SIG_IGN);
        for (int number : {SIGINT, SIGTERM}) std::signal(number, SIG_DFL);
        notifier_.reset();
        for (int& socket : signalSockets)
            if (socket >= 0) ::close(std::exchange(socket, -1));
    }
    SignalRelay(const SignalRelay&) = delete;
    SignalRelay& operator=(const SignalRelay&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

// The program as it runs: the application delegate over the workspace manager, the mode coordinator and the
// process's account, shown in the stand-in desktop.
std::shared_ptr<AppDelegate> makeApplicationDelegate(standin::StandInDesktop& desktop, SimulatedMacInputSink& input) {
    WorkspaceManager::Environment environment;
    environment.instanceEnvironment = applicationInstanceEnvironment;
    auto workspaces = WorkspaceManager::make(std::move(environment));
    workspaces->remoteLinkSources = applicationRemoteLinkSources(ProgramInfo::value);
    auto& account = AccountController::shared();
    auto shell = std::make_shared<StandInShell>(desktop);
    auto delegate = AppDelegate::make({
        .workspaces = workspaces,
        .account = account.shared_from_this(),
        .keychain = std::make_shared<KeychainAccountStore>(KeychainAccountStore::defaultService),
        .makeModes =
            [](std::shared_ptr<WorkspaceManager> manager, std::shared_ptr<AccountController> controller) {
                ModeCoordinator::Inputs inputs;
                inputs.manager = std::move(manager);
                inputs.views = std::make_shared<ui::QtModeViewFactory>(controller.get());
                inputs.account = std::move(controller);
                inputs.overlays = std::make_shared<ui::QtStripOverlayFactory>();
                return ModeCoordinator::make(std::move(inputs));
            },
        // The coordinator shows the settings itself (its own window in strip mode) and gives every instance the
        // mode picker and switch.
        .installModeViews = [](ModeCoordinator& coordinator) { coordinator.installSettingsHeaders(); },
        .makeSignInWindow =
            [&account](std::function<void()> quit) { return ui::QtGateWindow::factory(account, std::move(quit))(); },
        .shell = shell,
    });
    shell->connectDock(delegate);
    input.setKeyEquivalents([weakShell = std::weak_ptr<StandInShell>(shell)](const standin::KeyChord& chord) {
        const auto owner = weakShell.lock();
        return owner && owner->performKeyEquivalent(chord);
    });
    return delegate;
}

int runStandIn(int& argc, char** argv, mac::SimulatedMac& simulated, const std::string& scenario,
               const std::optional<std::string>& url) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zorlan"));
    QApplication::setApplicationVersion(QString::fromStdString(ProgramInfo::version()));
    // The account service is told the program's version as its Info dictionary gives it.
    AccountController::setProgramInfo(ProgramInfo::text);
    QtMainExecutor executor;
    const mac::ScopedSystem installed(simulated);
    // The strip knows a window's process by its start time, read from the platform it runs on: without this reader
    // no application counts as running and the strip collects nothing.
    const NativeProcessIdentity::ScopedProcessInfoQuery processInfo(platformProcessInfoQuery());
    StartupTrace::mark("application");

    // A later launch hands over to the earliest running copy and quits before it shows anything, waiting for that copy
    // as long as it runs.
    std::unique_ptr<SingleCopyChannel> channel;
    std::weak_ptr<AppDelegate> receiver;
    if (const auto sources = SingleCopyChannel::hostSources()) {
        const auto launch = SingleCopyChannel::start(
            *sources, url,
            [&receiver, &simulated](const InstanceMessage& message) {
                if (message.kind == InstanceMessage::Kind::openURL) {
                    // A "zorlan:" link given to a later launch arrives as this copy's get-URL event.
                    simulated.deliverGetURLEvent(message.url);
                    return;
                }
                if (const auto delegate = receiver.lock()) delegate->externalInstanceRequest();
            },
            channel);
        if (launch == SingleCopyChannel::Launch::handedOff) return 0;
        if (launch == SingleCopyChannel::Launch::notTaken) return 1;
    }

    // Addresses the program opens on this machine (its sign-in against a local service) are gone through.
    const auto browser = LoopbackBrowser::installOn(simulated);
    standin::StandInDesktop desktop(simulated);
    // The program's own windows are drawn inside the stand-in, among the windows they manage.
    const StandInWindowHost host(desktop);
    // The program's open panels are file dialogs a person answers, drawn in the picture like its menus: a sheet on
    // its window, any other over the screen the program is on.
    const auto chooser = std::make_shared<ui::QtFileChooser>();
    chooser->setPopUpParent(&desktop.popUpParent());
    chooser->setWindowResolver([&desktop](std::uint32_t number) -> QWidget* {
        const QGraphicsProxyWidget* proxy = desktop.scene().proxyOf(number);
        return proxy ? proxy->widget() : nullptr;
    });
    simulated.setFileChooser(chooser);
    // Keys typed into the stand-in reach the program's event taps on the simulated Mac first.
    SimulatedMacInputSink input(simulated);
    desktop.setInputSink(&input);
    desktop.setWindowTitle(
        QStringLiteral("Zorlan — stand-in desktop (%1)").arg(QFileInfo(QString::fromStdString(scenario)).fileName()));
    // The signals are taken before the window shows: a script that sees it may ask for the state at once.
    std::shared_ptr<AppDelegate> delegate;
    const char* stateFolder = std::getenv("ZORLAN_STAND_IN_STATE");
    std::optional<OwnWindowShowings> showings;
    if (stateFolder && *stateFolder) showings.emplace(simulated);
    const auto writeState = [&] {
        if (showings && !writeStandInState(desktop, simulated, stateFolder, &*showings))
            std::cerr << "zorlan: cannot write the stand-in's state into " << stateFolder << "\n";
    };
    const SignalRelay relay([&](int number) {
        if (number == SIGUSR1)
            writeState();
        else if (delegate)
            delegate->terminate();
        else
            QApplication::quit();
    });
    // As large as the screen allows, so the program's windows can be read at first sight.
    if (const QScreen* screen = QApplication::primaryScreen()) desktop.openOn(screen->availableGeometry());
    desktop.show();
    StartupTrace::mark("desktop-shown");

    delegate = makeApplicationDelegate(desktop, input);
    receiver = delegate;
    delegate->applicationDidFinishLaunching();
    // A link this first copy was given is its own get-URL event, once the program listens for them.
    if (url) QTimer::singleShot(0, [&simulated, text = *url] { simulated.deliverGetURLEvent(text); });

    const int status = QApplication::exec();
    writeState();
    // Quit accepted: the delegate and everything it made go while the executor and the simulated Mac still stand.
    desktop.setInputSink(nullptr);
    delegate.reset();
    simulated.setFileChooser(nullptr);
    return status;
}

}  // namespace

bool hasDisplay(const std::function<const char*(const char*)>& environment) {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = environment(name); value && *value) return true;
    return false;
}

std::string noDisplayMessage() {
    return "zorlan: there is no display to open the stand-in desktop on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
           "Run it on a virtual display:\n"
           "    xvfb-run -a ./scripts/run.sh [--scenario FILE]\n"
           "or on Qt's VNC platform, and look at it with a VNC viewer on port 5900:\n"
           "    QT_QPA_PLATFORM=vnc ./scripts/run.sh [--scenario FILE]\n"
           "or print the diagnostics snapshot of the scenario instead:\n"
           "    ./scripts/run.sh --diagnostics [--scenario FILE]\n";
}

std::string demoScenarioPath() {
    return (resourceFolder() / "Scenarios" / "demo.json").string();
}

int runZorlan(int& argc, char** argv) {
    StartupTrace::mark("main");
    loadDefaultStringTable();
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (const auto ended = runProgram(arguments, std::cout, std::cerr)) return *ended;
    const auto options = parseProgramOptions(arguments);

    // Kept to the end of the process: the process-wide services (the application catalog, the account) observe it
    // and let go of it only when they go, at exit.
    static mac::SimulatedMac simulated;
    const std::string scenario = options->scenario.value_or(demoScenarioPath());
    if (const auto loaded = loadProgramScenario(simulated, scenario); !loaded) {
        std::cerr << loaded.error() << "\n";
        return 1;
    }
    // Just launched, this program (one of the scenario's running applications) is the one in front, as a program a
    // person opens is on a Mac.
    simulated.setFrontmostApplication(simulated.workspace().ownProcessIdentifier());
    if (!hasDisplay([](const char* name) { return std::getenv(name); })) {
        std::cerr << noDisplayMessage();
        return 1;
    }
    return runStandIn(argc, argv, simulated, scenario, options->url);
}

}  // namespace zorlan
