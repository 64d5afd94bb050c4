#pragma once

#include <QtCore/Qt>

#include <cstddef>
#include <cstdint>
#include <deque>

namespace zorlan::standin {

// A key pressed while the stand-in has the focus, as Qt reports it (Qt::Key and Qt's modifiers); turning it into
// the platform's key codes and flags is left to whoever takes it.
struct KeyChord {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    bool repeat = false;  // held down

    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

enum class SwipeDirection { left, right };  // the way the fingers move
enum class SwipePhase { began, changed, ended, cancelled };

// A horizontal swipe across a display, from a modifier drag or a horizontal two-finger scroll.
struct Swipe {
    std::uint32_t display = 0;  // the display it started on
    SwipeDirection direction = SwipeDirection::left;
    double progress = 0;  // how far the fingers went, in widths of that display (0 … 1, more for a long one)
    SwipePhase phase = SwipePhase::began;

    friend bool operator==(const Swipe&, const Swipe&) = default;
};

// Where the stand-in hands the keys and swipes of the person in front of it: the input the whole system sees before
// any window does. The answer says whether it was taken (swallowed, as an event tap may); a key that is not goes on
// to the stand-in's own shortcuts and then to the focused window, and a swipe that is not taken switches the
// desktop, as on a Mac.
class InputSink {
public:
    virtual ~InputSink() = default;
    virtual bool keyChord(const KeyChord& chord) = 0;
    // Every phase of one swipe comes here; the swipe counts as taken when any of them was.
    virtual bool swipe(const Swipe& swipe) = 0;
};

// Takes nothing and keeps the latest of what came, for a look.
class RecordingInputSink final : public InputSink {
public:
    static constexpr std::size_t kept = 256;

    bool keyChord(const KeyChord& chord) override {
        keep(chords, chord);
        return false;
    }
    bool swipe(const Swipe& swipe) override {
        keep(swipes, swipe);
        return false;
    }

    std::deque<KeyChord> chords;
    std::deque<Swipe> swipes;

private:
    template <typename T>
    static void keep(std::deque<T>& list, const T& item) {
        list.push_back(item);
        if (list.size() > kept) list.pop_front();
    }
};

}  // namespace zorlan::standin
