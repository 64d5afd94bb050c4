/*
 * Puts one window at a requested frame once it has proved to be the same window in a state that
 * allows it. `place` queues a copy of the request, and `placeNow` runs the tests in order and
 * leaves the write to `WindowFrameMutation`, which adds tests of its own. The tests are snapshots:
 * nothing holds the window still between them and the write.
 */
#include "ZorlanWindowPlatform/Panel/PresentationWindowWriter.hpp"

#include <set>
#include <string>
#include <vector>

#include "MacPlatform/PrivateSpaces.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"
#include "ZorlanWindowPlatform/Panel/WindowFrameMutation.hpp"

namespace zorlan {

Task<bool> PresentationWindowWriter::place(PresentationWindowRequest request) {
    // The work is a named local: g++ 12 frees a capturing lambda made inside the awaited expression twice.
    auto work = [request](const CancellationView& cancellation) { return placeNow(request, cancellation); };
    const bool placed = co_await runOn(queue_, work);
    co_return placed;
}

bool PresentationWindowWriter::placeNow(const PresentationWindowRequest& request,
                                        const CancellationView& cancellation) {
    if (cancellation.isCancelled()) return false;
    const std::uint32_t number = VRNAXWindowID(request.element);
    // Zero is refused by itself, or a request left at its default number would match an element
    // that reports 0.
    if (number == 0 || number != request.windowID) return false;
    if (request.spaceID) {
        const auto list = SpaceTransferService::spaces(number);
        // The set folds repeats: for desktop 7 the list 7, 7 passes, while 7, 9 or an empty list
        // is refused.
        const std::set<std::uint64_t> spaces(list.begin(), list.end());
        if (spaces.size() != 1 || *spaces.begin() != *request.spaceID) return false;
        if (VRNSpaceType(*request.spaceID) != mac::kSpaceTypeUser) return false;
    }
    // Only a clear true refuses; an attribute that cannot be read does not stop the write.
    if (AXRead::value<bool>(request.element, "AXMinimized") == true) return false;
    if (AXRead::value<bool>(request.element, "AXModal") == true) return false;
    const auto children = AXRead::value<std::vector<mac::AXUIElement>>(request.element, "AXChildren")
                              .value_or(std::vector<mac::AXUIElement>{});
    for (const mac::AXUIElement& child : children)
        if (AXRead::value<std::string>(child, "AXRole") == "AXSheet") return false;  // never moved with a sheet open
    return WindowFrameMutation::setFrame(request.frame, request.element, cancellation);
}

}  // namespace zorlan
