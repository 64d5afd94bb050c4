// Saved sets: SavedSets.json and its backup, NUL-separated, read once when the repository is made.
#include <cmath>

#include "FuzzSupport.hpp"
#include "ZorlanCore/SavedSetsRepository.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"

namespace {

// Dates are stored from another epoch, so a far-off one may come back a rounding step away; everything else must be
// exactly equal.
bool sameLibrary(zorlan::SavedSetsLibrary a, zorlan::SavedSetsLibrary b) {
    if (a.files.size() != b.files.size()) return false;
    for (std::size_t i = 0; i < a.files.size(); ++i) {
        auto& first = a.files[i].identity.creationDate;
        auto& second = b.files[i].identity.creationDate;
        if (first.has_value() != second.has_value()) return false;
        if (first && std::abs(*first - *second) > 1e-6 * std::max(1.0, std::abs(*first))) return false;
        first.reset();
        second.reset();
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = zorlan::fuzz::asText(data, size);
    const auto mainText = zorlan::fuzz::takePart(text);
    const auto backupText = text;
    const auto& scratch = zorlan::fuzz::scratch();
    scratch.clear();
    const auto file = scratch.write("Zorlan/SavedSets.json", mainText);
    if (!backupText.empty()) scratch.write("Zorlan/SavedSets.json.backup", backupText);

    zorlan::SavedSetsRepository repository(file);

    // Loading never changes what it read, accepted or not.
    const auto mainAfter = zorlan::readFile(file);
    FUZZ_CHECK(mainAfter && *mainAfter == mainText);
    if (!backupText.empty()) {
        const auto backupAfter = zorlan::readFile(repository.backupURL());
        FUZZ_CHECK(backupAfter && *backupAfter == backupText);
    }

    // What is in force passed the validation, and the bytes kept for the backup read as it.
    const auto& library = repository.library();
    FUZZ_CHECK(library.validate().has_value());
    if (repository.lastGoodData()) {
        const auto kept = zorlan::SavedSetsFile::decode(*repository.lastGoodData());
        FUZZ_CHECK(kept.has_value() && *kept == library);
    } else {
        FUZZ_CHECK(library == zorlan::SavedSetsLibrary());
    }
    if (!repository.writable()) {
        FUZZ_CHECK(repository.loadNotice().has_value());
        return 0;
    }

    // A change of an accepted library is written, and reads back as the library in force.
    const auto before = library.revision;
    const auto changed = repository.create("Проверка", {}, {});
    if (!changed) {
        const auto error = zorlan::savedSetsError(changed.error());
        FUZZ_CHECK(error == zorlan::SavedSetsError::duplicateName ||
                   (error == zorlan::SavedSetsError::corrupt && before == ~std::uint64_t{0}));
        return 0;
    }
    FUZZ_CHECK(repository.library().revision == before + 1);
    const zorlan::SavedSetsRepository reread(file);
    FUZZ_CHECK(reread.writable() && !reread.loadNotice());
    FUZZ_CHECK(sameLibrary(reread.library(), repository.library()));
    return 0;
}
