#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Opening/OpeningDecision.hpp"
#include "Zorlan/Windows/AXWindowRecord.hpp"
#include "ZorlanCore/OfficeDocument.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// The window behind a published card: its process, Accessibility element and editor tab. Title, frame and window
// state do not make another window.
struct RemoteNativeIdentity {
    AXWindowRecord record;

    friend bool operator==(const RemoteNativeIdentity& a, const RemoteNativeIdentity& b) {
        return sameWindow(a.record, b.record);
    }
};

// One card a panel publishes to the companion, and how to reach it again when a command comes back.
struct RemoteCardTarget {
    OfficeDocument card;
    std::optional<Uuid> folder;  // the folder it was first found in; none when first found in «Все»
    std::optional<SavedCardOpeningConfiguration> configuration;  // none without a saved-file reference
    std::optional<RemoteNativeIdentity> nativeIdentity;           // none for saved-only and application cards
    bool isInAll = false;

    // Stable while the card is the same card: "window:<id>" for a live window, else the saved file (or card id)
    // with the application chosen for it ("file:<id>:<configured>:<opening>").
    std::string key() const;
    // Whether a target built later still denotes the same card, with the same window, file and application choice.
    // The folder it was found in and whether «Все» shows it do not count.
    bool matches(const RemoteCardTarget& other) const;
};

// A catalog entry: the target and the saved folders of the panel that hold it, in library order.
struct RemoteCatalogEntry {
    RemoteCardTarget target;
    std::vector<Uuid> folders;
};

}  // namespace zorlan
