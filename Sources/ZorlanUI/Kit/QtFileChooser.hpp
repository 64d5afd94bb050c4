#pragma once

#include <QFileDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MacPlatform/FileChooser.hpp"

class QWidget;

namespace zorlan::ui {

// The platform's open panel on this machine: Qt's own file dialog (never the desktop's native one, so it behaves
// the same everywhere). A request with a sheet window becomes a window-modal dialog on that window's Qt window; any
// other is a dialog of its own that blocks nothing. A dialog whose window is drawn inside a graphics scene (the
// stand-in desktop's) is drawn there too, at the scene's zoom: a sheet hangs from its window's title bar, any other
// is centred on the usable area of the screen its pop-up parent's scene shows the program on. The application
// installs it as the platform's open panel.
class QtFileChooser final : public mac::FileChooser {
public:
    // Finds the Qt window of one of the program's own windows by its number; unset, or answering null, every
    // request is a dialog of its own.
    void setWindowResolver(std::function<QWidget*(std::uint32_t windowNumber)> resolver) {
        resolver_ = std::move(resolver);
    }

    // Where a request without a sheet window opens: a widget drawn inside a scene takes the dialog into that scene
    // (the stand-in's pop-up parent, whose coordinates are the window server's points); none: a window of its own.
    void setPopUpParent(QWidget* parent) { popUpParent_ = parent; }

    void present(const mac::FileChooserRequest& request,
                 std::function<void(mac::FileChooserAnswer)> completion) override;

private:
    std::function<QWidget*(std::uint32_t)> resolver_;
    QPointer<QWidget> popUpParent_;
};

// The dialog of one request. It lets the user confirm only what the request allows: a bundle counts as a file, a
// file must conform to one of the allowed types, and a folder that cannot be chosen is opened instead.
class FileChooserDialog final : public QFileDialog {
    Q_OBJECT
public:
    // `window` is the sheet's window (the dialog is window-modal on it) or, when `sheet` is false, only the parent
    // the dialog is drawn with.
    FileChooserDialog(const mac::FileChooserRequest& request, std::function<void(mac::FileChooserAnswer)> completion,
                      QWidget* window, bool sheet = true);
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
