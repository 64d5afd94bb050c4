#pragma once

namespace zorlan {

// What became of one card's window since a remote close was asked for.
enum class RemoteCloseObservation {
    open,         // still there, showing no dialog
    closed,       // gone
    dialog,       // there, with a sheet, or its application shows a modal window
    unavailable,  // not known; waited on like a dialog
};

}  // namespace zorlan
