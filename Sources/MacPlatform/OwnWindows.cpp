/*
 * Simulates the program's windows in memory: each call looks up a record by number, changes it and
 * reports through the signal that record owns. Visibility follows from the ordered-in and
 * minimised flags, and the key window from those flags plus the last window made key, so a call
 * that changes a flag goes through settleKey. Handlers run in the middle of these calls and may
 * destroy the window, so code that runs after an emission goes by number and looks the record up
 * again.
 */
#include "MacPlatform/OwnWindows.hpp"

#include <utility>

namespace mac {

// The switch has no default, so a compiler can warn when a new event is left out; a value outside
// the enum gives "?".
const char* ownWindowEventName(OwnWindowEvent event) {
    switch (event) {
        case OwnWindowEvent::didMove:
            return "didMove";
        case OwnWindowEvent::didResize:
            return "didResize";
        case OwnWindowEvent::didChangeScreen:
            return "didChangeScreen";
        case OwnWindowEvent::didBecomeKey:
            return "didBecomeKey";
        case OwnWindowEvent::didResignKey:
            return "didResignKey";
        case OwnWindowEvent::willMiniaturize:
            return "willMiniaturize";
        case OwnWindowEvent::didMiniaturize:
            return "didMiniaturize";
        case OwnWindowEvent::didDeminiaturize:
            return "didDeminiaturize";
        case OwnWindowEvent::willClose:
            return "willClose";
    }
    return "?";
}

ScreenRef screenHolding(const std::vector<ScreenRef>& screens, const Rect& frame) {
    ScreenRef best;
    // Starting from zero with a strict comparison leaves out screens that only touch the frame,
    // and on a tie the earlier screen wins. A frame sharing areas of 600 and 400 with two screens
    // goes to the first.
    double bestArea = 0;
    for (const ScreenRef& screen : screens) {
        const double area = screen->frame.intersectionArea(frame);
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

RecordedOwnWindows::Record* RecordedOwnWindows::find(std::uint32_t number) {
    const auto found = windows_.find(number);
    return found == windows_.end() ? nullptr : &found->second;
}

const RecordedOwnWindows::Record* RecordedOwnWindows::find(std::uint32_t number) const {
    const auto found = windows_.find(number);
    return found == windows_.end() ? nullptr : &found->second;
}

void RecordedOwnWindows::emit(std::uint32_t number, OwnWindowEvent event) {
    // The handler may destroy the window: the signal is kept alive through the emission.
    const Record* record = find(number);
    if (!record) return;
    const auto events = record->events;
    events->emit(event);
}

// Derives the key window from the candidate and reports only a difference. The candidate is kept
// while its window is off screen or minimised, so that window becomes key again when it returns,
// unless another was made key meanwhile.
void RecordedOwnWindows::settleKey() {
    const Record* candidate = find(keyCandidate_);
    const std::uint32_t key = candidate && candidate->orderedIn && !candidate->minimized ? keyCandidate_ : 0;
    if (key == key_) return;
    // key_ changes before either signal, so a handler that asks isKey or keyWindow gets the new
    // answer. The old window hears first.
    const std::uint32_t resigned = std::exchange(key_, key);
    if (resigned != 0) emit(resigned, OwnWindowEvent::didResignKey);
    if (key != 0) emit(key, OwnWindowEvent::didBecomeKey);
}

std::uint32_t RecordedOwnWindows::create(const OwnWindowStyle& style) {
    // Numbers start at 1, which leaves 0 free to mean no window, and destroy does not hand a
    // number back.
    const std::uint32_t number = nextNumber_++;
    windows_[number].style = style;
    return number;
}

// The record and its signal go first and key_ is cleared directly, so no didResignKey is sent and
// no other window becomes key.
void RecordedOwnWindows::destroy(std::uint32_t number) {
    windows_.erase(number);
    if (keyCandidate_ == number) keyCandidate_ = 0;
    if (key_ == number) key_ = 0;
}

OwnWindowStyle RecordedOwnWindows::style(std::uint32_t number) const {
    const Record* record = find(number);
    return record ? record->style : OwnWindowStyle{};
}

void RecordedOwnWindows::setTitle(std::uint32_t number, const std::string& title) {
    if (Record* record = find(number)) record->style.title = title;
}

void RecordedOwnWindows::setLevel(std::uint32_t number, int level) {
    if (Record* record = find(number)) record->style.level = level;
}

void RecordedOwnWindows::setCollectionBehavior(std::uint32_t number, std::uint64_t behavior) {
    if (Record* record = find(number)) record->style.collectionBehavior = behavior;
}

Rect RecordedOwnWindows::frame(std::uint32_t number) const {
    const Record* record = find(number);
    return record ? record->style.frame : Rect{};
}

void RecordedOwnWindows::setFrame(std::uint32_t number, const Rect& frame) {
    Record* record = find(number);
    if (!record) return;
    const Rect before = record->style.frame;
    if (before == frame) return;
    // Must be read before the new frame is stored, since screen() works from the stored frame and
    // would otherwise give the same answer twice.
    const ScreenRef screenBefore = screen(number);
    record->style.frame = frame;
    // Each event depends on its own half of the frame: going from x 0 to x 10 at the same size
    // sends didMove and no didResize.
    if (before.x != frame.x || before.y != frame.y) emit(number, OwnWindowEvent::didMove);
    if (before.width != frame.width || before.height != frame.height) emit(number, OwnWindowEvent::didResize);
    if (exists(number) && screen(number) != screenBefore) emit(number, OwnWindowEvent::didChangeScreen);
}

double RecordedOwnWindows::alpha(std::uint32_t number) const {
    const Record* record = find(number);
    return record ? record->alpha : 0;
}

void RecordedOwnWindows::setAlpha(std::uint32_t number, double alpha) {
    if (Record* record = find(number)) record->alpha = alpha;
}

void RecordedOwnWindows::orderFront(std::uint32_t number) {
    if (Record* record = find(number)) record->orderedIn = true;
    settleKey();
}

// No stacking order is recorded, so the place and the other window are ignored and this only puts
// the window on screen.
void RecordedOwnWindows::order(std::uint32_t number, WindowOrdering, std::uint32_t) {
    orderFront(number);
}

void RecordedOwnWindows::makeKeyAndOrderFront(std::uint32_t number) {
    Record* record = find(number);
    // An unknown number must stop here, or it would replace the candidate and the present key
    // window would resign.
    if (!record) return;
    record->orderedIn = true;
    keyCandidate_ = number;
    settleKey();
}

void RecordedOwnWindows::orderOut(std::uint32_t number) {
    if (Record* record = find(number)) record->orderedIn = false;
    settleKey();
}

bool RecordedOwnWindows::isVisible(std::uint32_t number) const {
    const Record* record = find(number);
    return record && record->orderedIn && !record->minimized;
}

bool RecordedOwnWindows::isKey(std::uint32_t number) const {
    // key_ is 0 while no window is key, so without the first test isKey(0) would be true.
    return number != 0 && key_ == number;
}

void RecordedOwnWindows::miniaturize(std::uint32_t number) {
    const Record* record = find(number);
    if (!record || record->minimized) return;
    emit(number, OwnWindowEvent::willMiniaturize);
    // Looked up again because a willMiniaturize handler may have destroyed the window. A key
    // window hears willMiniaturize, didResignKey, then didMiniaturize.
    if (Record* still = find(number)) still->minimized = true;
    settleKey();
    emit(number, OwnWindowEvent::didMiniaturize);
}

void RecordedOwnWindows::deminiaturize(std::uint32_t number) {
    Record* record = find(number);
    if (!record || !record->minimized) return;
    record->minimized = false;
    // A window ordered out while it was minimised also comes back on screen here.
    record->orderedIn = true;
    settleKey();
    emit(number, OwnWindowEvent::didDeminiaturize);
}

bool RecordedOwnWindows::isMiniaturized(std::uint32_t number) const {
    const Record* record = find(number);
    return record && record->minimized;
}

void RecordedOwnWindows::close(std::uint32_t number) {
    if (!find(number)) return;
    // Sent while the window is still ordered in; a key window then hears didResignKey from
    // orderOut. The record stays, so it can be ordered in again.
    emit(number, OwnWindowEvent::willClose);
    orderOut(number);
}

void RecordedOwnWindows::clickedByUser(std::uint32_t number) {
    const Record* record = find(number);
    if (record && record->style.activatesOnClick) makeKeyAndOrderFront(number);
}

ScreenRef RecordedOwnWindows::screen(std::uint32_t number) const {
    const Record* record = find(number);
    return record ? screenHolding(screens_.screens(), record->style.frame) : nullptr;
}

zorlan::Subscription RecordedOwnWindows::observe(std::uint32_t number, std::function<void(OwnWindowEvent)> handler) {
    Record* record = find(number);
    if (!record) return {};
    return record->events->connect(std::move(handler));
}

}  // namespace mac
