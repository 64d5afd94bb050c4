#pragma once

#include "MacPlatform/AccessibilityTypes.hpp"

namespace zorlan {

// Closes one document window the way its user would: by pressing the window's own close button through
// Accessibility, so the application behaves as after a click (asking to save unsaved changes included).
struct DocumentWindowCloseService {
    enum class Result {
        closing,     // pressed and accepted: the window closes, or the application asks its question first
        unanswered,  // the application did not answer in time; the window may still close later
        notPressed,  // no usable close button, or the press failed otherwise
    };

    static constexpr float pressTimeout = 0.5f;

    // Main thread; blocks for the attribute reads plus at most pressTimeout for the press. Nothing is retried and
    // the window is not raised or focused.
    static Result request(const mac::AXUIElement& window);

    DocumentWindowCloseService() = delete;
};

}  // namespace zorlan
