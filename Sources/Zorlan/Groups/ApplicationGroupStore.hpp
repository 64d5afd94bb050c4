#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanFoundation/Published.hpp"

namespace zorlan {

// The application-wide group rules, read from "ApplicationGroups.json" once when the store is made and written after
// every change. A file that cannot be read or fails a rule leaves the rules empty and the store read-only for the
// life of the process; the file itself is never touched then. Main thread only.
class ApplicationGroupStore {
public:
    // `url` none: "ApplicationGroups.json" in the Application Support folder.
    explicit ApplicationGroupStore(std::optional<std::filesystem::path> url = std::nullopt);

    // Made on first use at the default location.
    static ApplicationGroupStore& shared();

    Published<ApplicationGroupRules> rules;
    Published<std::optional<std::string>> error;  // the user-visible text of the last failed read or save
    const std::filesystem::path& url() const { return url_; }
    bool writable() const { return writable_; }

    // Applies `mutation` to a copy of the rules and stores the copy: the file (pretty-printed, sorted keys) is
    // written after its previous contents went to the backup, then `rules` takes the copy. True when the rules are
    // stored, also when the mutation changed nothing (then no file is touched); false on a read-only store (which
    // never writes), for rules that fail `isValid` (nothing is written) or a failed save (for both, the rules stay as
    // they were and `error` says so).
    bool update(const std::function<void(ApplicationGroupRules&)>& mutation);

    // The checks a stored file must pass beyond its shape: version 1, no group key twice, assignments to known
    // groups under non-empty identifiers, custom ids and non-blank names.
    static bool isValid(const ApplicationGroupRules& rules);

private:
    std::filesystem::path url_;
    bool writable_ = true;
};

}  // namespace zorlan
