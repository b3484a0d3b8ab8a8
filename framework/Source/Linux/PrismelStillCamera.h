// The camera source with stills: a photo is taken at the camera's largest photo mode (a webcam's
// largest MJPEG size, decoded here, or its largest raw size), passed through the very chain the
// live frames take in place of one live frame, and read back from a chosen filter as an image,
// JPEG or PNG, with the photo's capture metadata. The still comes in the live frames' format
// (packed or planar), so it takes the live frames' path through the chain. A camera with no mode
// larger than its preview gives the next live frame.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "Linux/PrismelVideoCamera.h"
#include "platform/Image.h"
#include "platform/ImageProperties.h"

namespace prismel {

struct PrismelCaptureError {
    long code = 0;
    std::string message;
};
// A still asked for while the previous one is still being taken.
inline constexpr long kCaptureErrorSessionBusy = -11830;
// No photo arrived, or it could not be processed.
inline constexpr long kCaptureErrorNoPhoto = -11800;

class PrismelStillCamera : public PrismelVideoCamera {
public:
    static std::shared_ptr<PrismelStillCamera> create(
        const std::string& sessionPreset = kCaptureSessionPresetPhoto, int cameraPosition = backPosition);
    ~PrismelStillCamera() override;

    using ErrorOrNone = std::optional<PrismelCaptureError>;
    // The still is drawn through the chain up to finalFilter; the handler runs on the capture's own
    // thread with frameRenderingSemaphore still taken, so the filter's output is this photo until
    // the caller signals it (the wrappers below do).
    void capturePhotoProcessedUpToFilter(const PrismelOutputPtr& finalFilterInChain,
                                         std::function<void(ErrorOrNone)> block);

    using ImageCompletion = std::function<void(ardeno::Image processedImage, ErrorOrNone error)>;
    using DataCompletion = std::function<void(std::vector<std::uint8_t> processedData, ErrorOrNone error)>;
    void capturePhotoAsImageProcessedUpToFilter(const PrismelOutputPtr& finalFilterInChain,
                                                ImageCompletion block);
    void capturePhotoAsImageProcessedUpToFilter(const PrismelOutputPtr& finalFilterInChain,
                                                ardeno::ImageOrientation orientation, ImageCompletion block);
    void capturePhotoAsJPEGProcessedUpToFilter(const PrismelOutputPtr& finalFilterInChain,
                                               DataCompletion block);
    void capturePhotoAsJPEGProcessedUpToFilter(const PrismelOutputPtr& finalFilterInChain,
                                               ardeno::ImageOrientation orientation, DataCompletion block);
    void capturePhotoAsPNGProcessedUpToFilter(const PrismelOutputPtr& finalFilterInChain,
                                              DataCompletion block);
    void capturePhotoAsPNGProcessedUpToFilter(const PrismelOutputPtr& finalFilterInChain,
                                              ardeno::ImageOrientation orientation, DataCompletion block);
    // Raw frames are not offered while the outputs are set up for filtered capture: logs a notice.
    void capturePhotoAsSampleBufferWithCompletionHandler(const std::function<void()>& block);

    // Set only while a capture's handler runs; empty otherwise.
    ardeno::PropertyDictionary currentCaptureMetadata() const;
    double jpegCompressionQuality() const { return jpegCompressionQuality_; }
    void setJpegCompressionQuality(double q) { jpegCompressionQuality_ = q; }
    // How long a still waits for its frame.
    static constexpr int kPhotoWaitSeconds = 5;
    // The mode a still is taken at; none when the camera names no mode.
    std::optional<PrismelCaptureMode> photoMode() const;

protected:
    using PrismelVideoCamera::PrismelVideoCamera;
    bool takeSampleForStill(GstSample* sample) override;

private:
    // The photo at `mode` from a one-shot pipeline while the live stream waits; null on failure.
    GstSample* captureAtMode(const PrismelCaptureMode& mode);
    GstSample* nextLiveFrame();
    void captureOnThisThread(const PrismelOutputPtr& finalFilterInChain,
                             const std::function<void(ErrorOrNone)>& block);
    void readBack(const PrismelOutputPtr& finalFilterInChain,
                  std::optional<ardeno::ImageOrientation> orientation,
                  const std::function<void(ardeno::Image, ErrorOrNone)>& deliver);
    void readBackEncoded(const PrismelOutputPtr& finalFilterInChain,
                         std::optional<ardeno::ImageOrientation> orientation, bool png, DataCompletion block);

    mutable std::mutex stillMutex_;
    std::condition_variable stillArrived_;
    bool stillWanted_ = false;
    GstSample* stillSample_ = nullptr;
    std::atomic<bool> capturingStill_{false};
    ardeno::PropertyDictionary currentCaptureMetadata_;
    double jpegCompressionQuality_ = 0.8;
};

using PrismelStillCameraPtr = std::shared_ptr<PrismelStillCamera>;

}  // namespace prismel
