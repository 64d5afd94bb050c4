#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "MacPlatform/ScreenCapture.hpp"

namespace mac {

// QLThumbnailGenerationRequest's representation types.
enum ThumbnailRepresentationTypes : std::uint32_t {
    ThumbnailRepresentationIcon = 1u << 0,
    ThumbnailRepresentationLowQualityThumbnail = 1u << 1,
    ThumbnailRepresentationThumbnail = 1u << 2,
};

// One request for a file's thumbnail: the largest size in points, the scale, and which representations may answer.
struct ThumbnailRequest {
    std::string path;
    double width = 0;
    double height = 0;
    double scale = 1;
    std::uint32_t representationTypes = 0;

    friend bool operator==(const ThumbnailRequest&, const ThumbnailRequest&) = default;
};

// The shared thumbnail generator (QLThumbnailGenerator's best representation). The completion is called once,
// later and on a thread of the generator's own, with the image or none (the generator's error is not reported).
class ThumbnailGenerator {
public:
    virtual ~ThumbnailGenerator() = default;
    virtual void generateBestRepresentation(const ThumbnailRequest& request,
                                            std::function<void(std::optional<Image>)> completion) = 0;
};

// A platform that renders no thumbnails: every request completes at once without an image.
class NoThumbnailGenerator final : public ThumbnailGenerator {
public:
    void generateBestRepresentation(const ThumbnailRequest&,
                                    std::function<void(std::optional<Image>)> completion) override {
        completion(std::nullopt);
    }
};

}  // namespace mac
