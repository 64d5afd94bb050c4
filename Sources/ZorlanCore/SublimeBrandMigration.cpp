#include "ZorlanCore/SublimeBrandMigration.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "ZorlanFoundation/Text.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan::SublimeBrandMigration {

namespace fs = std::filesystem;

namespace {

constexpr auto privateFolder = fs::perms::owner_all;
constexpr auto privateFile = fs::perms::owner_read | fs::perms::owner_write;
constexpr std::string_view inactiveConfig = R"({"active":false})";
constexpr std::array<std::string_view, 4> packageEntries = {"SublimeVarnel.py", ".python-version", "__pycache__",
                                                            ".DS_Store"};

// Cutting the script at a fixed byte count can split a character; the cut part is not the script's fault.
std::string_view withoutIncompleteTail(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back for the lead byte
        const std::size_t length = (byte & 0xE0) == 0xC0   ? 2
                                   : (byte & 0xF0) == 0xE0 ? 3
                                   : (byte & 0xF8) == 0xF0 ? 4
                                                           : 1;
        return length > back ? text.substr(0, text.size() - back) : text;
    }
    return text;
}

std::expected<void, Error> preserve(const fs::path& item, const fs::path& archive, std::string_view label,
                                    FileManager& manager) {
    if (auto made = manager.createFolder(archive, privateFolder); !made) return std::unexpected(made.error());
    const auto target = archive / (std::string(label) + "-" + Uuid::random().uuidString());
    if (auto moved = manager.move(item, target); !moved) return std::unexpected(moved.error());
    return {};
}

}  // namespace

bool hasMarker(std::string_view script) {
    std::string_view head = script.substr(0, markerWindow);
    if (script.size() > markerWindow) head = withoutIncompleteTail(head);
    return isValidUtf8(head) && head.starts_with(marker);
}

std::expected<void, Error> migrate(const fs::path& applicationSupport, FileManager& manager) {
    const fs::path oldRoot = applicationSupport / oldRootName;
    const fs::path newRoot = applicationSupport / newRootName;
    const fs::path oldBridge = oldRoot / "SublimeBridge";
    const fs::path newBridge = newRoot / "SublimeBridge";
    const fs::path archive = newRoot / archiveName;

    // Only what can be reached is the earlier product's to migrate: a dangling link or a folder that may not be
    // searched holds nothing of it to move, and must not keep the bridge off at every start.
    std::vector<fs::path> packages;
    for (const auto* editor : {"Sublime Text", "Sublime Text 3"}) {
        const auto package = applicationSupport / editor / "Packages" / "VarnelBridge";
        if (manager.isReachable(package)) packages.push_back(package);
    }

    // Everything is checked before anything changes: a package holding the user's own files is never moved.
    for (const auto& package : packages) {
        const auto entries = manager.contentsOfFolder(package);
        if (!entries) return std::unexpected(entries.error());
        const auto script = manager.read(package / scriptName);
        if (!script) return std::unexpected(script.error());
        for (const auto& entry : *entries)
            if (std::ranges::find(packageEntries, entry) == packageEntries.end())
                return std::unexpected(Failure::unrecognizedPackage);
        if (!hasMarker(*script)) return std::unexpected(Failure::unrecognizedPackage);
    }

    const bool hasOldBridge = manager.isReachable(oldBridge);
    if (packages.empty() && !hasOldBridge) return {};

    if (auto made = manager.createFolder(newRoot, privateFolder); !made) return std::unexpected(made.error());
    if (auto tightened = manager.setPermissions(newRoot, privateFolder); !tightened)
        return std::unexpected(tightened.error());

    if (hasOldBridge) {
        // The earlier plug-in may still be running inside the editor: it must stop acting before its folder moves.
        const auto config = oldBridge / "config.json";
        if (auto written = manager.write(config, inactiveConfig); !written) return std::unexpected(written.error());
        if (auto narrowed = manager.setPermissions(config, privateFile); !narrowed)
            return std::unexpected(narrowed.error());
        if (manager.isReachable(newBridge)) {
            if (auto kept = preserve(oldBridge, archive, "bridge", manager); !kept) return kept;
        } else if (auto moved = manager.move(oldBridge, newBridge); !moved) {
            return std::unexpected(moved.error());
        }
    }

    for (const auto& package : packages)
        if (auto kept = preserve(package, archive, "sublime-package", manager); !kept) return kept;

    if (manager.isReachable(oldRoot)) {
        const auto left = manager.contentsOfFolder(oldRoot);
        if (!left) return std::unexpected(left.error());
        if (left->empty())
            if (auto removed = manager.remove(oldRoot); !removed) return std::unexpected(removed.error());
    }
    return {};
}

}  // namespace zorlan::SublimeBrandMigration
