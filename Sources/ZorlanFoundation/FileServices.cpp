#include "ZorlanFoundation/FileServices.hpp"

#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/LinuxFileServices.hpp"
#include "ZorlanFoundation/UniformTypes.hpp"

namespace zorlan {

namespace {

const FileServices* installedServices = nullptr;

}  // namespace

const FileServices& FileServices::current() {
    return installedServices ? *installedServices : LinuxFileServices::shared();
}

ScopedFileServices::ScopedFileServices(const FileServices& services) : previous_(installedServices) {
    installedServices = &services;
}

ScopedFileServices::~ScopedFileServices() { installedServices = previous_; }

bool hasPackageExtension(std::string_view path) { return isPackageExtension(pathExtension(path)); }

}  // namespace zorlan
