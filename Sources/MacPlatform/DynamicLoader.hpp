#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string_view>

namespace mac {

// dlopen mode bits as the Mac defines them.
inline constexpr int RTLD_LAZY_MAC = 0x1;
inline constexpr int RTLD_LOCAL_MAC = 0x4;

// A loaded library image (what dlopen hands out). Images stay loaded for the life of the process.
class DynamicImage {
public:
    virtual ~DynamicImage() = default;
    // dlsym: the entry point under `name`, held as a std::function of its signature; empty when the image has no
    // such name.
    virtual std::any symbol(std::string_view name) const = 0;
};

// The run-time loader, through which the program reaches functions it must not link against.
class DynamicLoader {
public:
    virtual ~DynamicLoader() = default;
    // dlopen: the image at `path`, or nullptr when it cannot be opened.
    virtual std::shared_ptr<const DynamicImage> open(std::string_view path, int mode) = 0;
};

// The entry point `name` of `image` with the signature `Signature`; empty when the name is missing or is
// something else.
template <typename Signature>
std::function<Signature> lookupSymbol(const DynamicImage& image, std::string_view name) {
    std::any found = image.symbol(name);
    if (auto* function = std::any_cast<std::function<Signature>>(&found)) return *function;
    return {};
}

}  // namespace mac
