#include "Zorlan/Groups/ApplicationGroupStore.hpp"

#include <set>
#include <system_error>

#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

ApplicationGroupStore::ApplicationGroupStore(std::optional<std::filesystem::path> url)
    : url_(url ? *url : applicationSupportDirectory() / "ApplicationGroups.json") {
    // Nothing stored yet: empty and writable. Only "no such file" says so; a folder that may not be read hides what
    // is stored, which is then refused below like a damaged file.
    std::error_code code;
    if (std::filesystem::status(url_, code).type() == std::filesystem::file_type::not_found) return;
    std::optional<ApplicationGroupRules> loaded;
    if (auto text = readFile(url_)) {
        if (auto json = parseJson(*text)) {
            if (auto decoded = applicationGroupRulesFromJson(*json); decoded && isValid(*decoded))
                loaded = std::move(*decoded);
        }
    }
    if (loaded) {
        rules = std::move(*loaded);
        return;
    }
    writable_ = false;
    error = L("Не удалось прочитать группы. Исходный файл сохранён.");
}

namespace {

// Sorted keys keep the file's text stable from one save to the next, whatever order the rules were built in.
std::string encodeSorted(const Json& ordered) {
    return withKeysSorted(ordered).dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

bool ApplicationGroupStore::update(const std::function<void(ApplicationGroupRules&)>& mutation) {
    if (!writable_) return false;
    ApplicationGroupRules changed = rules.get();
    mutation(changed);
    if (changed == rules.get()) return true;
    // What is written is what a read accepts: a file this store could not read back is never made.
    if (!isValid(changed)) {
        error = L("Не удалось сохранить группы. Попробуйте ещё раз.");
        return false;
    }
    const auto written = writeFileWithBackup(url_, encodeSorted(toJson(changed)));
    if (!written) {
        error = L("Не удалось сохранить группы. Попробуйте ещё раз.");
        return false;
    }
    rules = std::move(changed);
    error = std::nullopt;
    return true;
}

ApplicationGroupStore& ApplicationGroupStore::shared() {
    static ApplicationGroupStore store;
    return store;
}

bool ApplicationGroupStore::isValid(const ApplicationGroupRules& rules) {
    if (rules.version != 1) return false;
    std::set<DocumentGroup> seen;
    for (const DocumentGroup& group : rules.allGroups())
        if (!seen.insert(group).second) return false;
    for (const auto& [bundleID, group] : rules.assignments)
        if (bundleID.empty() || !seen.contains(group)) return false;
    for (const NamedDocumentGroup& group : rules.groups)
        if (!group.id.isCustom() || trimmed(group.name).empty()) return false;
    return true;
}

}  // namespace zorlan
