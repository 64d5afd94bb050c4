#include "Zorlan/Windows/KnownDocumentWindows.hpp"

namespace zorlan {

KnownDocumentWindows& KnownDocumentWindows::shared() {
    // Lives as long as the process, like the services that share it.
    static auto* instance = new KnownDocumentWindows();
    return *instance;
}

}  // namespace zorlan
