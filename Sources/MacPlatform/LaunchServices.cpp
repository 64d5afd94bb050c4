/*
 * Supplies the answers for when no application can be launched: an unknown extension counts as
 * plain text, a display name comes from the path alone, and both open calls hand a fixed error to
 * their completion before they return.
 */
#include "MacPlatform/LaunchServices.hpp"

#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/UniformTypes.hpp"

namespace mac {

std::string contentTypeForExtension(std::string_view extension) {
    const auto type = zorlan::uniformTypeForExtension(extension);
    return std::string(type ? *type : zorlan::kPlainTextType);
}

void LaunchServices::openApplication(const std::string& path, bool activates, LaunchCompletion completion) {
    (void)path, (void)activates;
    completion(nullptr, LaunchError{"NSCocoaErrorDomain", 4});  // NSFileNoSuchFileError
}

std::string NoLaunchServices::displayName(const std::string& path) {
    return zorlan::lastPathComponent(path);
}

void NoLaunchServices::openURLs(const std::vector<std::string>&, const std::string&, const OpenConfiguration&,
                                OpenCompletion completion) {
    // An empty completion is accepted and the error is dropped.
    if (completion) completion(LaunchError{kOSStatusErrorDomain, kLSApplicationNotFoundErr});
}

}  // namespace mac
