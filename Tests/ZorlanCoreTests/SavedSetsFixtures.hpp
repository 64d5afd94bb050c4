#pragma once

#include <cstdint>
#include <string>

#include "ZorlanCore/SavedSetsLibrary.hpp"

namespace zorlan::fixtures {

// File ids carry the top bit; `n` tells them apart.
inline constexpr std::uint64_t fileID(std::uint64_t n) { return (std::uint64_t{1} << 63) + n; }

// A remembered file whose identity is its own inode on one volume, so two references with one `item` are the same
// file to `SavedFileIdentity::matches`.
inline SavedFileReference savedFile(std::uint64_t n, std::uint64_t item = 0) {
    SavedFileReference reference;
    reference.id = fileID(n);
    reference.bookmark = {0x62, static_cast<std::uint8_t>(n)};
    reference.lastPath = "/Users/me/Документы/file" + std::to_string(n) + ".docx";
    reference.name = "file" + std::to_string(n) + ".docx";
    reference.kind = "word";
    reference.identity.volume = "6F1C2C3E-0000-4000-8000-000000000001";
    reference.identity.device = 16777220;
    reference.identity.inode = 1000 + (item == 0 ? n : item);
    return reference;
}

inline Uuid folderID(std::uint8_t n) {
    Uuid::Bytes bytes{};
    bytes[0] = 0xF0;
    bytes[15] = n;
    return Uuid(bytes);
}

inline SavedOpeningRule ruleFor(const std::string& bundleID) {
    return SavedOpeningRule{OpeningApplication{bundleID, bundleID, std::nullopt}};
}

// Two folders sharing file 2, pins of file 3 and a default: every part of a library present and valid.
inline SavedSetsLibrary sampleLibrary() {
    SavedSetsLibrary library;
    library.revision = 7;
    library.files = {savedFile(1), savedFile(2), savedFile(3)};
    library.folders = {SavedSet(folderID(1), " Отчёты ", {fileID(1), fileID(2)}),
                       SavedSet(folderID(2), "Проекты", {fileID(2)})};
    library.folders[0].openingRules = SavedOpeningRules{{std::to_string(fileID(1)), ruleFor("com.apple.TextEdit")}};
    library.pins = SavedPins{{fileID(3)}, {{std::to_string(fileID(3)), SavedOpeningRule::inherit()}}};
    library.openingDefaults = SavedOpeningRules{{"tables", ruleFor("com.microsoft.Excel")}};
    return library;
}

}  // namespace zorlan::fixtures
