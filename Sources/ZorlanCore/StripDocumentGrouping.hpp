#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ZorlanCore/ApplicationGroupRules.hpp"

namespace zorlan {

// The document group key of a strip window, the same one the panel gives a card of that application and document,
// so columns of one kind of document sort together in the strip as they do in the panel.
namespace StripDocumentGrouping {

// `document` is what the window reports: a file URL text or an absolute path; anything else is ignored and the
// title decides. The user's assignment of the application wins while its group exists. Pure.
std::string group(const std::optional<std::string>& bundleID, const std::optional<std::string>& document,
                  std::string_view title, const ApplicationGroupRules& rules);

}  // namespace StripDocumentGrouping

}  // namespace zorlan
