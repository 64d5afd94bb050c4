// Runs the fuzz target named first once on each file given, or on each file of each folder given, so a saved corpus
// (and any crasher kept in it) is replayed by the ordinary test build without libFuzzer:
//   FuzzReplay Scenario fuzz/corpus/Scenario
// Every target is linked in, its LLVMFuzzerTestOneInput renamed zorlanFuzz<Name> (fuzz/CMakeLists.txt).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#define ZORLAN_FUZZ_TARGET(name) extern "C" int zorlanFuzz##name(const std::uint8_t* data, std::size_t size);
#include "FuzzTargets.inc"
#undef ZORLAN_FUZZ_TARGET

namespace {

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
    std::string_view name;
    FuzzEntry entry;
};

constexpr FuzzTarget fuzzTargets[] = {
#define ZORLAN_FUZZ_TARGET(name) {#name, zorlanFuzz##name},
#include "FuzzTargets.inc"
#undef ZORLAN_FUZZ_TARGET
};

bool replay(FuzzEntry entry, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A copy of exactly the input's size, so reading past its end is caught as it is under libFuzzer.
    std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    std::fprintf(stderr, "replaying %s\n", file.c_str());
    entry(input.empty() ? nullptr : input.data(), input.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    FuzzEntry entry = nullptr;
    if (argc > 1) {
        const std::string_view name(argv[1]);
        for (const auto& target : fuzzTargets)
            if (target.name == name) entry = target.entry;
    }
    if (entry == nullptr) {
        std::fprintf(stderr, "usage: %s TARGET FILE-OR-FOLDER...\ntargets:", argv[0]);
        for (const auto& target : fuzzTargets)
            std::fprintf(stderr, " %.*s", static_cast<int>(target.name.size()), target.name.data());
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::vector<std::filesystem::path> files;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path argument(argv[i]);
        if (std::filesystem::is_directory(argument)) {
            for (const auto& entry : std::filesystem::directory_iterator(argument))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else {
            files.push_back(argument);
        }
    }
    std::sort(files.begin(), files.end());
    // An empty corpus replays nothing and would pass unnoticed; a wrong path is a failure.
    if (files.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    for (const auto& file : files)
        if (!replay(entry, file)) return 1;
    std::fprintf(stderr, "replayed %zu inputs\n", files.size());
    return 0;
}
