#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ZorlanWindowPlatform/Strip/NativeWindowBackend.hpp"

namespace zorlan {

// A window backend whose answers a test writes down: one window, the session facts and the displays as plain
// fields, the answers of the next writes as a queue, and a log of every call in the order made. Writes that land
// change the window's reading the way a cooperative application would, unless a hook says otherwise.
class ScriptedWindowBackend final : public NativeWindowBackend {
public:
    bool unlocked = true;
    bool accessibility = true;
    std::vector<NativeDisplay> displayList;
    int displayReads = 0;

    // The window's current reading; none when it is gone.
    std::optional<NativeWindowSnapshot> window;
    // Runs before every reading is handed out (inspections and the readings behind the writes).
    std::function<void(std::optional<NativeWindowSnapshot>&)> beforeReading;
    // How the next writes end; written when empty.
    std::deque<NativeWriteResult> writeAnswers;
    // How a landed write changes the window; by default it takes the written values.
    std::function<void(NativeWindowSnapshot&, double width, double height)> applySize =
        [](NativeWindowSnapshot& s, double width, double height) {
            s.frame.width = width;
            s.frame.height = height;
        };
    std::function<void(NativeWindowSnapshot&, double x, double y)> applyPosition = [](NativeWindowSnapshot& s, double x,
                                                                                      double y) {
        s.frame.x = x;
        s.frame.y = y;
    };
    std::function<bool()> focused = [] { return true; };

    // "inspect", "setSize 800x600", "setPosition 10,20", "submitPosition 10,20", "verifiedPosition 10,20",
    // "focus raise", "isFocused".
    std::vector<std::string> calls;

    bool hasAccessibility() override { return accessibility; }
    bool sessionIsUnlocked() override { return unlocked; }
    std::vector<NativeDisplay> displays() override {
        ++displayReads;
        return displayList;
    }

    std::optional<NativeWindowSnapshot> inspect(const NativeWindowIdentity&) override {
        calls.push_back("inspect");
        return reading();
    }

    NativeWriteResult setPosition(const NativeWindowIdentity&, double x, double y,
                                  const NativeWriteAuthorization& authorize) override {
        calls.push_back("setPosition " + pair(x, ",", y));
        return guarded(authorize, [&](NativeWindowSnapshot& s) { applyPosition(s, x, y); });
    }

    NativePositionResult submitPosition(const NativeWindowIdentity&, double x, double y,
                                        const NativePositionDecider& decide) override {
        calls.push_back("submitPosition " + pair(x, ",", y));
        const auto before = reading();
        if (!before) return NativePositionResult::blocked(WindowBlockReason::missingWindow);
        const NativePositionDecision decision = decide(*before);
        if (decision.kind() == NativePositionDecision::Kind::blocked)
            return NativePositionResult::blocked(*decision.reason());
        if (decision.kind() == NativePositionDecision::Kind::unchanged) return NativePositionResult::unchanged(*before);
        const NativeWriteResult answer = nextAnswer();
        switch (answer.kind()) {
            case NativeWriteResult::Kind::written:
                applyPosition(*window, x, y);
                return NativePositionResult::submitted(*before);
            case NativeWriteResult::Kind::rejected:
                return NativePositionResult::rejected();
            case NativeWriteResult::Kind::unknown:
                return NativePositionResult::unknown();
            case NativeWriteResult::Kind::blocked:
                return NativePositionResult::blocked(*answer.reason());
        }
        return NativePositionResult::unknown();
    }

    NativeWriteResult writeVerifiedPosition(const NativeWindowIdentity&, double x, double y,
                                            const NativeWindowSnapshot&) override {
        calls.push_back("verifiedPosition " + pair(x, ",", y));
        const NativeWriteResult answer = nextAnswer();
        if (answer.kind() == NativeWriteResult::Kind::written && window) applyPosition(*window, x, y);
        return answer;
    }

    NativeWriteResult setSize(const NativeWindowIdentity&, double width, double height,
                              const NativeWriteAuthorization& authorize) override {
        calls.push_back("setSize " + pair(width, "x", height));
        return guarded(authorize, [&](NativeWindowSnapshot& s) { applySize(s, width, height); });
    }

    NativeWriteResult focus(const NativeWindowIdentity&, NativeFocusStep step,
                            const NativeWriteAuthorization& authorize) override {
        calls.push_back("focus " + std::string(toString(step)));
        return guarded(authorize, [](NativeWindowSnapshot&) {});
    }

    bool isFocused(const NativeWindowIdentity&) override {
        calls.push_back("isFocused");
        return focused();
    }

    // How many calls began with `prefix`.
    int count(const std::string& prefix) const {
        int n = 0;
        for (const auto& call : calls)
            if (call.rfind(prefix, 0) == 0) ++n;
        return n;
    }

private:
    std::optional<NativeWindowSnapshot> reading() {
        if (beforeReading) beforeReading(window);
        return window;
    }

    NativeWriteResult nextAnswer() {
        if (writeAnswers.empty()) return NativeWriteResult::written();
        const NativeWriteResult answer = writeAnswers.front();
        writeAnswers.pop_front();
        return answer;
    }

    template <typename Apply>
    NativeWriteResult guarded(const NativeWriteAuthorization& authorize, Apply apply) {
        const auto fresh = reading();
        if (!fresh) return NativeWriteResult::blocked(WindowBlockReason::identityChanged);
        if (auto reason = authorize(*fresh)) return NativeWriteResult::blocked(*reason);
        const NativeWriteResult answer = nextAnswer();
        if (answer.kind() == NativeWriteResult::Kind::written && window) apply(*window);
        return answer;
    }

    static std::string pair(double a, const char* separator, double b) {
        std::ostringstream text;
        text << a << separator << b;
        return text.str();
    }
};

}  // namespace zorlan
