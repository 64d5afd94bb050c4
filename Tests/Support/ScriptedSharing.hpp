#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Finder/DocumentSharingSystem.hpp"

namespace zorlan::testing {

// The system side of sharing as a test scripts it: the services it proposes (each records the files it was handed
// and keeps its completion for the test to answer), a pasteboard that records writes and may fail, the "mailto:"
// handlers, and open requests kept for the test to answer.
class ScriptedSharingSystem final : public SharingSystem {
public:
    struct Service {
        std::string title;
        std::string symbol;
    };
    struct Performed {
        std::string service;
        std::vector<FileUrl> files;
        SharingCompletion done;
    };
    struct OpenRequest {
        std::string address;
        std::string application;
        SharingCompletion done;
        std::size_t pasteboardWritesBefore = 0;
    };

    std::vector<Service> services;
    std::vector<Performed> performed;
    // What the pasteboard holds: cleared by each write, then the files of a successful one.
    std::vector<FileUrl> pasteboard{FileUrl::fromPath("/Users/a/before.txt").value()};
    std::size_t pasteboardWrites = 0;
    bool pasteboardFails = false;
    std::optional<std::string> defaultHandler;
    std::vector<MailHandler> handlers;
    std::size_t handlerListings = 0;
    std::vector<OpenRequest> openRequests;

    std::vector<SystemSharingService> proposedServices(const std::vector<FileUrl>&) override {
        std::vector<SystemSharingService> proposed;
        for (const Service& service : services)
            proposed.push_back(
                {service.title, service.symbol,
                 [this, title = service.title](const std::vector<FileUrl>& files, SharingCompletion done) {
                     performed.push_back({title, files, std::move(done)});
                 }});
        return proposed;
    }
    bool writeFiles(const std::vector<FileUrl>& files) override {
        ++pasteboardWrites;
        pasteboard.clear();
        if (pasteboardFails) return false;
        pasteboard = files;
        return true;
    }
    std::optional<std::string> defaultMailHandler() override { return defaultHandler; }
    std::vector<MailHandler> mailHandlers() override {
        ++handlerListings;
        return handlers;
    }
    void openMail(const std::string& address, const std::string& application, SharingCompletion done) override {
        openRequests.push_back({address, application, std::move(done), pasteboardWrites});
    }
};

// Records the pickers and choosers instead of drawing them; the test chooses, dismisses and answers.
class RecordingSharingPresenter final : public SharingPresenter {
public:
    struct Picker final : SharingPicker {
        WorkspacePanel* panel = nullptr;
        mac::Rect anchor;
        MenuModel menu;
        std::function<void()> closed;
        bool open = true;

        void close() override {
            if (!open) return;
            open = false;
            if (auto done = std::move(closed)) done();
        }
        // The user picks the item titled or identified `name`: its action runs, then the picker goes.
        bool choose(std::string_view name) {
            const auto path = menu.find(name);
            if (!path || !open) return false;
            const bool ran = menu.perform(*path);
            close();
            return ran;
        }
        std::vector<std::string> titles() const {
            std::vector<std::string> result;
            for (const MenuItem& item : menu.items) result.push_back(item.title);
            return result;
        }
    };
    struct Chooser final : MailChooserWindow {
        MailChooserContent content;
        mac::ScreenRef screen;
        std::function<void(std::optional<std::size_t>)> completion;
        bool open = true;

        void dismiss() override {
            completion = nullptr;
            open = false;
        }
        void answer(std::optional<std::size_t> index) {
            open = false;
            if (auto done = std::move(completion)) done(index);
        }
    };

    std::vector<std::shared_ptr<Picker>> pickers;
    std::vector<std::shared_ptr<Chooser>> choosers;

    std::shared_ptr<SharingPicker> showPicker(WorkspacePanel& panel, const mac::Rect& anchor, MenuModel menu,
                                              std::function<void()> closed) override {
        auto picker = std::make_shared<Picker>();
        picker->panel = &panel;
        picker->anchor = anchor;
        picker->menu = std::move(menu);
        picker->closed = std::move(closed);
        pickers.push_back(picker);
        return picker;
    }
    std::shared_ptr<MailChooserWindow> showMailChooser(
        const MailChooserContent& content, const mac::ScreenRef& screen,
        std::function<void(std::optional<std::size_t>)> completion) override {
        auto chooser = std::make_shared<Chooser>();
        chooser->content = content;
        chooser->screen = screen;
        chooser->completion = std::move(completion);
        choosers.push_back(chooser);
        return chooser;
    }
};

}  // namespace zorlan::testing
