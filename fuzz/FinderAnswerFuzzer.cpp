// Finder's answer when a window is pointed at a folder: the folder it now shows, as text Finder writes.
#include "FuzzSupport.hpp"
#include "Zorlan/Finder/FinderService.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty disk: no link resolves, so the answer is judged on its text alone.
    static zorlan::ScriptedFileServices files;
    static zorlan::ScopedFileServices installed(files);
    const std::string text(zorlan::fuzz::asText(data, size));
    const auto answer = mac::AEDescriptor::text(text);

    const bool shows = zorlan::FinderService::answerShowsFolder(answer, "/Users/a/Docs");
    FUZZ_CHECK(!shows || (!text.empty() && text.front() == '/'));
    // Finder writes a folder with a trailing slash; that is the same folder.
    if (!text.empty() && text.front() == '/')
        FUZZ_CHECK(zorlan::FinderService::answerShowsFolder(mac::AEDescriptor::text(text + "/"), text));
    // Only text names a folder.
    FUZZ_CHECK(!zorlan::FinderService::answerShowsFolder(mac::AEDescriptor::int32(7), text));
    return 0;
}
