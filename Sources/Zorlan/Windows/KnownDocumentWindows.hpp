#pragma once

#include <cstdint>
#include <map>

#include "Zorlan/Windows/AXWindowRecord.hpp"

namespace zorlan {

// The document windows the panel has read, by window number, kept from one read to the next and shared by every
// document window service of the program: a window that went into full screen leaves its application's window
// list, and only this still knows it and the document it showed. Main thread only.
class KnownDocumentWindows {
public:
    KnownDocumentWindows() = default;
    KnownDocumentWindows(const KnownDocumentWindows&) = delete;
    KnownDocumentWindows& operator=(const KnownDocumentWindows&) = delete;

    // The program's one instance, made on first use; each test gives its services one of its own.
    static KnownDocumentWindows& shared();

    std::map<std::uint32_t, AXWindowRecord>& windows() { return windows_; }
    const std::map<std::uint32_t, AXWindowRecord>& windows() const { return windows_; }

private:
    std::map<std::uint32_t, AXWindowRecord> windows_;
};

}  // namespace zorlan
