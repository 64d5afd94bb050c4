#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

// What every fuzz target shares: a property check that fails as a crash does, the input as text, and a scratch
// folder for readers that only take a file.
namespace zorlan::fuzz {

// A wrong result must stop the fuzzer exactly as a crash would, in every build (asserts may be compiled out).
#define FUZZ_CHECK(condition)                                                                                       \
    do {                                                                                                            \
        if (!(condition)) {                                                                                         \
            std::fprintf(stderr, "fuzz property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);             \
            std::abort();                                                                                           \
        }                                                                                                           \
    } while (0)

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

// The part of `text` before the first `separator` byte, consuming it and the separator from `text`; all of it when
// there is none. Targets that read several files split one input this way.
inline std::string_view takePart(std::string_view& text, char separator = '\0') {
    const auto end = text.find(separator);
    const std::string_view part = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return part;
}

// One folder per process under the temporary folder, removed when the process ends.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code error;
        path_ = std::filesystem::temp_directory_path(error);
        if (error) path_ = "/tmp";
        path_ /= "zorlan-fuzz-" + std::to_string(::getpid());
        std::filesystem::create_directories(path_, error);
        if (error) std::abort();
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Empties the folder so no input sees files an earlier one left behind.
    void clear() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path_, error))
            std::filesystem::remove_all(entry.path(), error);
    }

    std::filesystem::path write(const std::filesystem::path& relative, std::string_view contents) const {
        const auto file = path_ / relative;
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        if (!out) std::abort();
        return file;
    }

private:
    std::filesystem::path path_;
};

inline const ScratchFolder& scratch() {
    static const ScratchFolder folder;
    return folder;
}

}  // namespace zorlan::fuzz
