#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Finder/DocumentSharingSystem.hpp"

namespace zorlan::ui {

// Sharing on a Linux desktop: no system sharing services are proposed; the general pasteboard is the clipboard
// (the files as a "text/uri-list"); the applications that take "mailto:" addresses are the desktop entries that
// declare the scheme handler, the default one named in "mimeapps.list"; opening an address runs the entry's
// command with the address as one argument, never through a shell.
class LinuxSharingSystem final : public SharingSystem {
public:
    std::vector<SystemSharingService> proposedServices(const std::vector<FileUrl>& files) override;
    bool writeFiles(const std::vector<FileUrl>& files) override;
    std::optional<std::string> defaultMailHandler() override;
    std::vector<MailHandler> mailHandlers() override;
    void openMail(const std::string& address, const std::string& application, SharingCompletion done) override;

    // The program and arguments a desktop entry's Exec line runs for `address`: quoted arguments kept whole,
    // %u/%U/%f/%F replaced by the address (added at the end when there is no such code), other codes dropped.
    // None for an empty or malformed line.
    static std::optional<QStringList> command(const QString& exec, const QString& address);
    // The keys of `group` in a desktop entry or "mimeapps.list" (at most the first megabyte is read).
    static std::map<QString, QString> entries(const QString& text, const QString& group);
};

}  // namespace zorlan::ui
