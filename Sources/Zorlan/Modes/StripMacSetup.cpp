/*
 * Gathers warnings about the Mac's state from three sources: the workspace's running applications,
 * a pgrep run for a window manager that has no bundle, and two system preference flags. Names of
 * conflicting programs collect in one set before any warning is built, so the different ways of
 * finding a program merge. The work is a coroutine that suspends while pgrep runs; the preferences
 * are read after it resumes.
 */
#include "Zorlan/Modes/StripMacSetup.hpp"

#include <algorithm>
#include <set>

#include "MacPlatform/System.hpp"
#include "MacPlatform/SystemDefaults.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan::StripMacSetup {

namespace {

// Folds case on both sides, so "com.mrkai77.loop" finds Loop. The returned view points into the
// constant table and stays valid; an empty view means no match.
std::string_view conflictingAppName(const std::string& bundleIdentifier) {
    const std::string folded = caseFolded(bundleIdentifier);
    for (const auto& [identifier, name] : conflictingApps)
        if (caseFolded(identifier) == folded) return name;
    return {};
}

// Whether a process of exactly this name runs; false when pgrep cannot be started.
Task<bool> processRunning(std::string name) {
    // Each outcome has to complete the wait: the termination handler does it after a launch, the
    // branch below when there was none. Without that branch the coroutine would never resume.
    // pgrep exits with success only when a process matched.
    auto startPgrep = [name](Completion<bool> done) {
        auto launched = mac::System::current().processLauncher().launch(
            "/usr/bin/pgrep", {"-x", name},
            [done](mac::ProcessTermination termination) { done(termination.succeeded()); });
        if (!launched) done(false);
    };
    const bool running = co_await withCompletion<bool>(std::move(startPgrep));
    co_return running;
}

// A missing suite, a missing key and a value that is not a boolean all read as false, so they
// raise no warning.
bool defaultsFlag(const std::string& suiteName, const std::string& key) {
    const auto suite = mac::System::current().systemDefaults().suite(suiteName);
    if (!suite) return false;
    const auto found = suite->find(key);
    return found != suite->end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

Task<std::vector<Issue>> issues() {
    std::set<std::string> names;  // sorted, so a program found twice is listed once
    for (const auto& application : mac::System::current().workspace().runningApplications()) {
        if (!application || application->isTerminated()) continue;
        if (const auto identifier = application->bundleIdentifier()) {
            if (const auto name = conflictingAppName(*identifier); !name.empty()) {
                // The identifier settles the name, so the localized name is not checked as well;
                // it is the fallback for applications with no identifier or one outside the table,
                // and must match exactly, case included.
                names.emplace(name);
                continue;
            }
        }
        const auto localizedName = application->localizedName();
        if (localizedName && std::ranges::find(conflictingProcesses, *localizedName) != conflictingProcesses.end())
            names.insert(*localizedName);
    }
    // yabai runs without an application bundle.
    const bool yabaiRunning = co_await processRunning("yabai");
    if (yabaiRunning) names.emplace("yabai");

    // Ids are built from the shown name, such as "app-Magnet", so they do not depend on how the
    // program was found.
    std::vector<Issue> found;
    for (const auto& name : names)
        found.push_back({"app-" + name, L("Запущен %1$@: он тоже переставляет окна и может спорить с Лентой. Закройте "
                                          "его или отключите его сочетания и привязку окон.",
                                          name)});
    if (defaultsFlag("com.apple.WindowManager", "GloballyEnabled"))
        found.push_back({"stage-manager", L("Включён Stage Manager. Лента рассчитана на обычный рабочий стол — "
                                            "выключите его в Пункте управления.")});
    // The key has the opposite sense to the setting in the text: true means one space spans all
    // displays, so separate spaces are off.
    if (defaultsFlag("com.apple.spaces", "spans-displays"))
        found.push_back({"spans-displays",
                         L("Выключен параметр «Мониторы с отдельными пространствами Spaces». Для своей Ленты на "
                           "каждом дисплее включите его: Системные настройки → Рабочий стол и Dock (нужен "
                           "повторный вход).")});
    co_return found;
}

}  // namespace zorlan::StripMacSetup
