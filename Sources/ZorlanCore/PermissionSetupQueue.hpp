#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "ZorlanFoundation/Hashing.hpp"

namespace zorlan {

// One system permission the panel asks the user for. Automation carries the bundle identifier of the application
// that receives the Apple events; the other cases carry nothing.
class PermissionSetupRequest {
public:
    enum class Kind { automation, accessibility, screenCapture };

    static PermissionSetupRequest automation(std::string bundleID) {
        return PermissionSetupRequest(Kind::automation, std::move(bundleID));
    }
    static PermissionSetupRequest accessibility() { return PermissionSetupRequest(Kind::accessibility, {}); }
    static PermissionSetupRequest screenCapture() { return PermissionSetupRequest(Kind::screenCapture, {}); }

    Kind kind() const { return kind_; }
    // Empty for every case but automation.
    const std::string& bundleID() const { return bundleID_; }

    // Names the attempt in the stored list: "accessibility", "screenCapture" or "automation:<bundle id>".
    std::string storageKey() const;

    friend bool operator==(const PermissionSetupRequest&, const PermissionSetupRequest&) = default;

private:
    PermissionSetupRequest(Kind kind, std::string bundleID) : kind_(kind), bundleID_(std::move(bundleID)) {}

    Kind kind_;
    std::string bundleID_;
};

// Hands out the missing permissions one at a time — Accessibility, then Screen Recording, then Automation per
// application — so that each is asked for at most once per run. The attempts survive launches through the owner,
// which stores `attempted` and rebuilds the queue from it.
class PermissionSetupQueue {
public:
    explicit PermissionSetupQueue(std::set<std::string> attempted = {}) : attempted_(std::move(attempted)) {}

    const std::set<std::string>& attempted() const { return attempted_; }

    void start() { active_ = true; }
    // A fresh run: every earlier attempt is forgotten.
    void retry(bool requestCapture);
    // Re-opens only the Screen Recording step.
    void requestScreenCapture();

    // The next request to make, recorded as attempted; none when nothing is left to ask in this run.
    std::optional<PermissionSetupRequest> next(bool accessibilityAllowed, bool captureAllowed,
                                               std::span<const std::string> automationTargets, bool captureEnabled);

    friend bool operator==(const PermissionSetupQueue&, const PermissionSetupQueue&) = default;

private:
    std::set<std::string> attempted_;
    bool active_ = false;
    bool captureRequested_ = false;
};

}  // namespace zorlan

template <>
struct std::hash<zorlan::PermissionSetupRequest> {
    std::size_t operator()(const zorlan::PermissionSetupRequest& request) const noexcept {
        std::size_t seed = std::hash<int>{}(static_cast<int>(request.kind()));
        zorlan::hashCombine(seed, std::hash<std::string>{}(request.bundleID()));
        return seed;
    }
};
