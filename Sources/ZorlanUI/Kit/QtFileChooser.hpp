#pragma once

#include <QFileDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MacPlatform/FileChooser.hpp"

class QWidget;

namespace zorlan::ui {

// The platform's open panel on this machine: Qt's own file dialog (never the desktop's native one, so it behaves
// the same everywhere). A request with a sheet window becomes a window-modal dialog on that window's Qt window; any
// other is a dialog of its own that blocks nothing. The application installs it with HostSystem::setFileChooser.
class QtFileChooser final : public mac::FileChooser {
public:
    // Finds the Qt window of one of the program's own windows by its number; unset, or answering null, every
    // request is a dialog of its own.
    void setWindowResolver(std::function<QWidget*(std::uint32_t windowNumber)> resolver) {
        resolver_ = std::move(resolver);
    }

    void present(const mac::FileChooserRequest& request,
                 std::function<void(mac::FileChooserAnswer)> completion) override;

private:
    std::function<QWidget*(std::uint32_t)> resolver_;
};

// The dialog of one request. It lets the user confirm only what the request allows: a bundle counts as a file, a
// file must conform to one of the allowed types, and a folder that cannot be chosen is opened instead.
class FileChooserDialog final : public QFileDialog {
    Q_OBJECT
public:
    FileChooserDialog(const mac::FileChooserRequest& request, std::function<void(mac::FileChooserAnswer)> completion,
                      QWidget* window);
    ~FileChooserDialog() override;

    const mac::FileChooserRequest& request() const { return request_; }
    // Whether the request lets the user choose the item at `path`.
    bool allows(const QString& path) const;

public Q_SLOTS:
    void accept() override;

private:
    void answer(mac::FileChooserAnswer answer);

    mac::FileChooserRequest request_;
    std::function<void(mac::FileChooserAnswer)> completion_;
    std::vector<std::string> chosen_;
};

}  // namespace zorlan::ui
