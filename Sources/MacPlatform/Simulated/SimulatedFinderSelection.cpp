/*
 * Holds the items selected in Finder and answers the one script that reads them. A source that
 * differs from script() in any character gets no answer, which lets SimulatedFinder::run() go on
 * to its window scripts. A matching one is counted, then checked for a running Finder and for the
 * automation permission, and only then answered with the paths.
 */
#include "MacPlatform/Simulated/SimulatedFinderSelection.hpp"

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedPermissions.hpp"

namespace mac {

const std::string& SimulatedFinderSelection::script() {
    static const std::string text =
        "tell application id \"com.apple.finder\"\n"
        "    set zorlanPaths to {}\n"
        "    set zorlanSelection to (get selection)\n"
        "    repeat with zorlanItem in zorlanSelection\n"
        "        try\n"
        "            set end of zorlanPaths to POSIX path of (zorlanItem as alias)\n"
        "        end try\n"
        "    end repeat\n"
        "    return zorlanPaths\n"
        "end tell";
    return text;
}

SimulatedFinderSelection& SimulatedFinderSelection::setSelection(std::vector<SimFinderItem> items) {
    std::lock_guard lock(mutex_);
    selection_ = std::move(items);
    return *this;
}

std::vector<SimFinderItem> SimulatedFinderSelection::selection() const {
    std::lock_guard lock(mutex_);
    return selection_;
}

std::optional<AppleScriptOutcome> SimulatedFinderSelection::answer(const std::string& source) {
    if (source != script()) return std::nullopt;
    const auto fail = [](std::int64_t number) { return AppleScriptOutcome{true, number, AEDescriptor()}; };
    {
        // Counted before the checks below, so failed runs count too. The lock is released again
        // before the workspace and the permissions are asked.
        std::lock_guard lock(mutex_);
        ++runs_;
    }
    bool running = false;
    for (const auto& finder : mac_.workspace().runningApplications("com.apple.finder"))
        running = running || !finder->isTerminated();
    // This check comes first, so without a running Finder the answer is procNotFound whatever the
    // automation status is.
    if (!running) return fail(procNotFound);
    if (const std::int32_t status = mac_.simulatedPermissions().automationStatus("com.apple.finder"); status != 0)
        return fail(status);

    std::lock_guard lock(mutex_);
    // Items that are no alias are left out without an error, as the script's try block does: /a/
    // with an alias and /b without give a list of just /a/. An empty selection gives an empty
    // list, not a failure.
    AEDescriptor paths = AEDescriptor::list();
    for (const SimFinderItem& item : selection_)
        if (item.alias) paths.append(AEDescriptor::text(item.path));
    return AppleScriptOutcome{false, std::nullopt, paths};
}

std::size_t SimulatedFinderSelection::runCount() const {
    std::lock_guard lock(mutex_);
    return runs_;
}

}  // namespace mac

namespace mac {

SimulatedFinderSelection& SimulatedMac::simulatedFinderSelection() {
    std::lock_guard lock(mutex_);
    if (!finderSelection_) finderSelection_ = std::make_shared<SimulatedFinderSelection>(*this);
    return *finderSelection_;
}

}  // namespace mac
