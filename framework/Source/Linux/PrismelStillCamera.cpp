#include "Linux/PrismelStillCamera.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "PrismelContext.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"

namespace prismel {

namespace {

std::string exifDateTimeNow() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

// A packed frame as a bitmap over the sample's bytes (copied).
ardeno::Bitmap bitmapOfPackedSample(GstSample* sample, const GstVideoInfo& info) {
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, const_cast<GstVideoInfo*>(&info), gst_sample_get_buffer(sample),
                             GST_MAP_READ))
        return {};
    ardeno::BitmapLayout layout;
    layout.width = GST_VIDEO_INFO_WIDTH(&info);
    layout.height = GST_VIDEO_INFO_HEIGHT(&info);
    layout.bytesPerRow = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
    const GstVideoFormat f = GST_VIDEO_INFO_FORMAT(&info);
    if (f == GST_VIDEO_FORMAT_RGBA) {
        layout.alphaInfo = ardeno::AlphaInfo::Last;
    } else {
        layout.alphaInfo =
            f == GST_VIDEO_FORMAT_BGRA ? ardeno::AlphaInfo::First : ardeno::AlphaInfo::NoneSkipFirst;
        layout.byteOrder = ardeno::ByteOrder::Little32;
    }
    const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    std::vector<std::uint8_t> pixels(data,
                                     data + layout.bytesPerRow * static_cast<std::size_t>(layout.height));
    gst_video_frame_unmap(&frame);
    return ardeno::Bitmap(layout, std::move(pixels));
}

// A BGRA sample of the bitmap, presented 1/30 s in and lasting 1/30 s.
GstSample* sampleOfBGRA(const ardeno::Bitmap& bgra) {
    GstBuffer* buffer = gst_buffer_new_memdup(bgra.data(), bgra.byteCount());
    GST_BUFFER_PTS(buffer) = GST_SECOND / 30;
    GST_BUFFER_DURATION(buffer) = GST_SECOND / 30;
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRA", "width", G_TYPE_INT,
                                        bgra.width(), "height", G_TYPE_INT, bgra.height(), nullptr);
    GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
    return sample;
}

}  // namespace

std::shared_ptr<PrismelStillCamera> PrismelStillCamera::create(const std::string& sessionPreset,
                                                               int cameraPosition) {
    PrismelCaptureDevicePtr camera;
    for (const auto& d : PrismelCaptureDevice::devices())
        if (d->position() == cameraPosition) camera = d;
    if (!camera) return nullptr;
    std::shared_ptr<PrismelStillCamera> c(new PrismelStillCamera(camera, sessionPreset));
    if (!c->buildPipeline()) {
        std::fprintf(stderr, "Couldn't add video output\n");
        return nullptr;
    }
    return c;
}

PrismelStillCamera::~PrismelStillCamera() {
    std::lock_guard lock(stillMutex_);
    if (stillSample_) gst_sample_unref(stillSample_);
}

bool PrismelStillCamera::takeSampleForStill(GstSample* sample) {
    std::lock_guard lock(stillMutex_);
    if (!stillWanted_) return false;
    stillWanted_ = false;
    stillSample_ = sample;
    stillArrived_.notify_all();
    return true;
}

ardeno::PropertyDictionary PrismelStillCamera::currentCaptureMetadata() const {
    std::lock_guard lock(stillMutex_);
    return currentCaptureMetadata_;
}

void PrismelStillCamera::capturePhotoProcessedUpToFilter(const PrismelOutputPtr& finalFilterInChain,
                                                         std::function<void(ErrorOrNone)> block) {
    // The photo is delivered on a thread of its own, as a platform still output would: the caller
    // (the main thread) never waits for it.
    auto self = std::static_pointer_cast<PrismelStillCamera>(shared_from_this());
    std::thread([self, finalFilterInChain, block = std::move(block)] {
        self->captureOnThisThread(finalFilterInChain, block);
    }).detach();
}

void PrismelStillCamera::captureOnThisThread(const PrismelOutputPtr& finalFilterInChain,
                                             const std::function<void(ErrorOrNone)>& block) {
    // No live frame is processed from here until the caller signals.
    frameRenderingSemaphore_.acquire();
    if (capturingStill_.exchange(true)) {
        block(PrismelCaptureError{kCaptureErrorSessionBusy, "The camera is already taking a photo"});
        return;
    }

    inputCamera()->controls().willCaptureStill();
    GstSample* photo = nullptr;
    {
        std::unique_lock lock(stillMutex_);
        stillWanted_ = isRunning();
        if (stillWanted_)
            stillArrived_.wait_for(lock, std::chrono::seconds(kPhotoWaitSeconds),
                                   [&] { return stillSample_ != nullptr; });
        stillWanted_ = false;
        photo = stillSample_;
        stillSample_ = nullptr;
    }
    capturingStill_ = false;
    if (!photo) {
        block(PrismelCaptureError{kCaptureErrorNoPhoto, "No photo arrived from the camera"});
        return;
    }

    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(photo))) {
        gst_sample_unref(photo);
        block(PrismelCaptureError{kCaptureErrorNoPhoto, "The camera's photo has no known format"});
        return;
    }
    const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
    const Size photoSize{static_cast<double>(width), static_cast<double>(height)};
    const Size fitting = PrismelContext::sizeThatFitsWithinATextureForSize(photoSize);
    GstSample* toProcess = photo;
    if (!(fitting == photoSize)) {
        if (GST_VIDEO_INFO_IS_YUV(&info)) {
            gst_sample_unref(photo);
            block(PrismelCaptureError{kCaptureErrorNoPhoto, "The photo is larger than the GPU can take"});
            return;
        }
        const ardeno::Bitmap packed = bitmapOfPackedSample(photo, info);
        toProcess = sampleOfBGRA(ardeno::redrawPremultipliedBGRA(packed, static_cast<int>(fitting.width),
                                                                 static_cast<int>(fitting.height)));
    }

    // Processed on the processing queue like a live frame, but with the semaphore kept: a live
    // frame slipping in between would take the still's place at the final filter.
    finalFilterInChain->useNextFrameForImageCapture();
    const auto arrival = std::chrono::steady_clock::now();
    dispatchSyncOnProcessingQueue([&] {
        currentFrameArrival_ = arrival;
        notifyDelegate(toProcess, arrival);
        processVideoSampleBuffer(toProcess);
    });
    if (toProcess != photo) gst_sample_unref(toProcess);
    gst_sample_unref(photo);

    {
        std::lock_guard lock(stillMutex_);
        currentCaptureMetadata_.clear();
        auto& exif = currentCaptureMetadata_.ensureDictionary(ardeno::kImagePropertyExifDictionary);
        exif.set(ardeno::kImagePropertyExifPixelXDimension, width);
        exif.set(ardeno::kImagePropertyExifPixelYDimension, height);
        exif.set(ardeno::kImagePropertyExifDateTimeOriginal, exifDateTimeNow());
        auto& tiff = currentCaptureMetadata_.ensureDictionary(ardeno::kImagePropertyTIFFDictionary);
        tiff.set(ardeno::kImagePropertyTIFFModel, inputCamera()->localizedName());
        tiff.set(ardeno::kImagePropertyTIFFSoftware, "Ardeno Film");
    }
    block(std::nullopt);
    std::lock_guard lock(stillMutex_);
    currentCaptureMetadata_.clear();
}

void PrismelStillCamera::readBack(const PrismelOutputPtr& finalFilterInChain,
                                  std::optional<ardeno::ImageOrientation> orientation,
                                  const std::function<void(ardeno::Image, ErrorOrNone)>& deliver) {
    capturePhotoProcessedUpToFilter(finalFilterInChain, [this, finalFilterInChain, orientation,
                                                         deliver](ErrorOrNone error) {
        ardeno::Image image;
        if (!error) {
            image = orientation ? finalFilterInChain->imageFromCurrentFramebufferWithOrientation(*orientation)
                                : finalFilterInChain->imageFromCurrentFramebuffer();
            if (image.empty())
                error = PrismelCaptureError{kCaptureErrorNoPhoto, "The camera's photo could not be drawn"};
        }
        if (!error) {
            // The metadata describes the picture delivered, which a crop in the chain may have cut.
            std::lock_guard lock(stillMutex_);
            auto& exif = currentCaptureMetadata_.ensureDictionary(ardeno::kImagePropertyExifDictionary);
            exif.set(ardeno::kImagePropertyExifPixelXDimension, image.bitmap().width());
            exif.set(ardeno::kImagePropertyExifPixelYDimension, image.bitmap().height());
        }
        frameRenderingSemaphore_.release();
        deliver(std::move(image), std::move(error));
    });
}

void PrismelStillCamera::capturePhotoAsImageProcessedUpToFilter(const PrismelOutputPtr& f,
                                                                ImageCompletion block) {
    readBack(f, std::nullopt, block);
}

void PrismelStillCamera::capturePhotoAsImageProcessedUpToFilter(const PrismelOutputPtr& f,
                                                                ardeno::ImageOrientation orientation,
                                                                ImageCompletion block) {
    readBack(f, orientation, block);
}

void PrismelStillCamera::readBackEncoded(const PrismelOutputPtr& finalFilterInChain,
                                         std::optional<ardeno::ImageOrientation> orientation, bool png,
                                         DataCompletion block) {
    readBack(finalFilterInChain, orientation, [this, png, block](ardeno::Image image, ErrorOrNone error) {
        if (error) return block({}, error);
        ardeno::JPEGOptions options;
        options.quality = static_cast<int>(jpegCompressionQuality_ * 100.0 + 0.5);
        auto data = png ? ardeno::encodePNG(image.bitmap()) : ardeno::encodeJPEG(image, options);
        if (!data) return block({}, PrismelCaptureError{kCaptureErrorNoPhoto, data.error()});
        block(std::move(*data), std::nullopt);
    });
}

void PrismelStillCamera::capturePhotoAsJPEGProcessedUpToFilter(const PrismelOutputPtr& f,
                                                               DataCompletion block) {
    readBackEncoded(f, std::nullopt, false, std::move(block));
}

void PrismelStillCamera::capturePhotoAsJPEGProcessedUpToFilter(const PrismelOutputPtr& f,
                                                               ardeno::ImageOrientation orientation,
                                                               DataCompletion block) {
    readBackEncoded(f, orientation, false, std::move(block));
}

void PrismelStillCamera::capturePhotoAsPNGProcessedUpToFilter(const PrismelOutputPtr& f,
                                                              DataCompletion block) {
    readBackEncoded(f, std::nullopt, true, std::move(block));
}

void PrismelStillCamera::capturePhotoAsPNGProcessedUpToFilter(const PrismelOutputPtr& f,
                                                              ardeno::ImageOrientation orientation,
                                                              DataCompletion block) {
    readBackEncoded(f, orientation, true, std::move(block));
}

void PrismelStillCamera::capturePhotoAsSampleBufferWithCompletionHandler(const std::function<void()>&) {
    std::fprintf(stderr,
                 "Capturing a raw sample buffer is not available while the camera's outputs are set up "
                 "for filtered capture\n");
}

}  // namespace prismel
