#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Support/ScriptedSaveCloseDriver.hpp"
#include "WorkspaceControllerFixture.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {

// One instance on display 1's desktop 101 with Excel (pid 20), Numbers (pid 70), Keynote (pid 80) and TextEdit
// (pid 50) running. Its batches get scripted drivers (made afresh per batch; a confirmed close takes the window
// away) and its questions go to recording alerts.
class ClosingWorld : public PanelWorld {
public:
    std::shared_ptr<testing::RecordingAlerts> alerts = std::make_shared<testing::RecordingAlerts>();
    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
    std::vector<OfficeKind> driverRequests;
    // Failures of the drivers made from now on, by kind and card id.
    std::map<OfficeKind, std::map<std::uint64_t, SaveCloseError>> failures;
    double stepTime = 0;
    std::shared_ptr<WorkspaceController> instance;
    LogCapture log;

    void SetUp() override {
        sim.addApplication(20, "com.microsoft.Excel", "Microsoft Excel");
        sim.addApplication(50, "com.apple.TextEdit", "TextEdit");
        sim.addApplication(70, "com.apple.iWork.Numbers", "Numbers");
        sim.addApplication(80, "com.apple.iWork.Keynote", "Keynote");
        auto seams = environment();
        seams.alerts = alerts;
        seams.makeSaveCloseDriver = [this](OfficeKind kind, const std::map<std::uint64_t, SublimeViewReference>&) {
            driverRequests.push_back(kind);
            auto driver = std::make_shared<testing::ScriptedSaveCloseDriver>(kind, journal);
            driver->failures = failures[kind];
            driver->stepTime = stepTime;
            driver->closed = [this](const SaveCloseTarget& target) { sim.removeWindow(target.windowID); };
            return driver;
        };
        instance = WorkspaceController::make(2, defaults, owner, true, collaborators(), seams);
        instance->start(nullptr, std::nullopt);
        executor.runUntilIdle();
        executor.cancel(*instance->timer);  // passes below come from the closing alone
    }

    // A document window of `pid` showing `path` (none: no "AXDocument").
    mac::SimWindow& addDocument(std::uint32_t number, std::int32_t pid, std::string title,
                                std::optional<std::string> path, std::vector<std::uint64_t> spaces = {101}) {
        mac::SimWindow window;
        window.number = number;
        window.ownerPID = pid;
        window.title = std::move(title);
        window.spaces = std::move(spaces);
        window.frame = {300, 100, 800, 600};
        if (path) window.document = mac::Value(mac::Url{"file://" + *path});
        sim.addWindow(std::move(window));
        return sim.window(number);
    }

    // Reads the windows and makes every current record a card, as a pass does; window number → card id.
    std::map<std::uint32_t, std::uint64_t> track() {
        // Other applications' windows come from a scan the first read starts.
        instance->office.records(instance->enabledKinds());
        executor.runUntilIdle();
        std::vector<AXWindowRecord> records;
        for (auto& record : instance->office.records(instance->enabledKinds()))
            if (instance->recordEnabled(record)) records.push_back(std::move(record));
        instance->resolveMembership(records);
        std::vector<OfficeDocument> cards;
        std::map<std::uint32_t, std::uint64_t> ids;
        for (const auto& [id, record] : instance->currentRecords) {
            cards.push_back(cardOf(id));
            instance->managed[id] = record;
            if (const auto window = instance->windowIDs.find(id); window != instance->windowIDs.end())
                ids[window->second] = id;
        }
        instance->documents = cards;
        return ids;
    }

    OfficeDocument cardOf(std::uint64_t id) {
        const AXWindowRecord& record = instance->currentRecords.at(id);
        OfficeDocument card;
        card.id = id;
        card.kind = record.kind;
        card.title = record.title;
        if (const auto window = instance->windowIDs.find(id); window != instance->windowIDs.end())
            card.windowID = window->second;
        if (const auto path = instance->documentPath(record)) card.fileURL = FileUrl::fromPath(*path);
        return card;
    }

    // Runs the clock in small steps until no batch runs any more.
    void finish() {
        for (int step = 0; step < 2000 && *instance->closingDocuments; ++step) executor.advance(0.01);
        ASSERT_FALSE(*instance->closingDocuments);
    }

    bool exists(std::uint32_t number) {
        try {
            sim.window(number);
            return true;
        } catch (const std::out_of_range&) {
            return false;
        }
    }

    std::vector<std::string> saveCloseLines() const { return log.messages("SaveClose"); }
};

}  // namespace zorlan
