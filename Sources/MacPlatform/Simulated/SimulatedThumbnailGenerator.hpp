#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/ThumbnailGenerator.hpp"

namespace mac {

// The thumbnail generator of the simulated Mac: requests wait until the test completes them, and each completion
// is called on a thread of its own, as the real generator does.
class SimulatedThumbnailGenerator final : public ThumbnailGenerator {
public:
    void generateBestRepresentation(const ThumbnailRequest& request,
                                    std::function<void(std::optional<Image>)> completion) override;

    // Every request made, in order.
    std::vector<ThumbnailRequest> requests() const;
    // The requests not completed yet, in order.
    std::vector<ThumbnailRequest> pendingRequests() const;
    // Completes the oldest pending request for `path` with `image`; false when none is pending.
    bool complete(const std::string& path, std::optional<Image> image);
    // A picture standing for a rendered thumbnail of `path`.
    static Image thumbnailOf(const std::string& path);

private:
    struct Pending {
        ThumbnailRequest request;
        std::function<void(std::optional<Image>)> completion;
    };
    mutable std::mutex mutex_;
    std::vector<ThumbnailRequest> requests_;
    std::vector<Pending> pending_;
};

}  // namespace mac
