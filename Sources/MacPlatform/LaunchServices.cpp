#include "MacPlatform/LaunchServices.hpp"

#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/UniformTypes.hpp"

namespace mac {

std::string contentTypeForExtension(std::string_view extension) {
    const auto type = zorlan::uniformTypeForExtension(extension);
    return std::string(type ? *type : zorlan::kPlainTextType);
}

std::string NoLaunchServices::displayName(const std::string& path) {
    return zorlan::lastPathComponent(path);
}

void NoLaunchServices::openURLs(const std::vector<std::string>&, const std::string&, const OpenConfiguration&,
                                OpenCompletion completion) {
    if (completion) completion(OpenError{kOSStatusErrorDomain, kLSApplicationNotFoundErr});
}

}  // namespace mac
