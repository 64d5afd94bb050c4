/*
 * Fills in requests for the usual kinds of choice and supplies a chooser that answers each request
 * as cancelled.
 */
#include "MacPlatform/FileChooser.hpp"

#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/UniformTypes.hpp"

namespace mac {

FileChooserRequest FileChooserRequest::openFiles(std::vector<std::string> contentTypes, bool multiple) {
    FileChooserRequest request;
    request.allowedContentTypes = std::move(contentTypes);
    request.allowsMultipleSelection = multiple;
    return request;
}

FileChooserRequest FileChooserRequest::chooseApplication(bool multiple) {
    // An application bundle counts as a file, so the default file selection stays on and the
    // content type does the narrowing.
    return openFiles({std::string(zorlan::kApplicationBundleType)}, multiple);
}

FileChooserRequest FileChooserRequest::chooseFolder() {
    FileChooserRequest request;
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    return request;
}

void CancellingFileChooser::present(const FileChooserRequest&, std::function<void(FileChooserAnswer)> completion) {
    if (!completion) return;
    // The completion is moved into the closure because it may run after present() has returned;
    // without a current executor it runs before present() returns.
    auto cancel = [completion = std::move(completion)] { completion(FileChooserAnswer::cancelled()); };
    if (zorlan::MainExecutor::hasCurrent())
        zorlan::MainExecutor::current().post(std::move(cancel));
    else
        cancel();
}

}  // namespace mac
