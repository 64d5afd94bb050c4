/*
 * Holds thumbnail requests until complete is called for their path. A request goes into two lists
 * under one lock: requests_ keeps the whole history, while pending_ also holds the completion and
 * loses the entry once it is completed.
 */
#include "MacPlatform/Simulated/SimulatedThumbnailGenerator.hpp"

#include <thread>

#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace mac {

void SimulatedThumbnailGenerator::generateBestRepresentation(const ThumbnailRequest& request,
                                                             std::function<void(std::optional<Image>)> completion) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    pending_.push_back({request, std::move(completion)});
}

std::vector<ThumbnailRequest> SimulatedThumbnailGenerator::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<ThumbnailRequest> SimulatedThumbnailGenerator::pendingRequests() const {
    std::lock_guard lock(mutex_);
    std::vector<ThumbnailRequest> result;
    for (const auto& pending : pending_) result.push_back(pending.request);
    return result;
}

bool SimulatedThumbnailGenerator::complete(const std::string& path, std::optional<Image> image) {
    std::function<void(std::optional<Image>)> completion;
    {
        std::lock_guard lock(mutex_);
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->request.path != path) continue;
            completion = std::move(it->completion);
            // The completion is moved out first, as erasing destroys the entry; the loop must then
            // end because the iterator is no longer valid.
            pending_.erase(it);
            break;
        }
    }
    if (!completion) return false;
    // Runs without the lock, so the completion may ask for another thumbnail. Capturing by
    // reference works because the join below keeps these locals alive until the thread ends. The
    // completion must not wait for the thread that called complete, which is blocked here.
    std::thread generatorThread([&] { completion(std::move(image)); });
    generatorThread.join();
    return true;
}

Image SimulatedThumbnailGenerator::thumbnailOf(const std::string& path) {
    Image image;
    image.width = 1;
    image.height = 1;
    // std::hash promises equal values only within one run of the program, so these colours must
    // not be stored for comparison. The shifts by 32 and 40 need a 64-bit size_t.
    const std::size_t hash = std::hash<std::string>{}(path);
    image.rgba = {static_cast<std::uint8_t>(hash >> 24), static_cast<std::uint8_t>(hash >> 32),
                  static_cast<std::uint8_t>(hash >> 40), 255};
    return image;
}

// ---- SimulatedMac's accessors ----

ThumbnailGenerator& SimulatedMac::thumbnailGenerator() {
    return simulatedThumbnailGenerator();
}

SimulatedThumbnailGenerator& SimulatedMac::simulatedThumbnailGenerator() {
    std::lock_guard lock(mutex_);
    if (!thumbnailGenerator_) thumbnailGenerator_ = std::make_shared<SimulatedThumbnailGenerator>();
    return *thumbnailGenerator_;
}

}  // namespace mac
