/*
 * Takes a photo from the camera, sends it through the filter chain in place of a live frame and
 * returns the filtered result as an image, JPEG or PNG. Each capture runs on its own detached
 * thread: it takes frameRenderingSemaphore_, gets a sample from a one-shot pipeline or from the
 * live stream, and pushes it synchronously through the processing queue. The completion runs with
 * the semaphore still taken and has to release it, which readBack does for the image and data
 * variants. stillMutex_ guards both the handover of a live sample from the streaming thread and
 * the metadata, which is filled just before the completion and cleared after it.
 */
#include "Linux/PrismelStillCamera.h"

#include <gst/app/gstappsink.h>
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

// Local time rather than UTC, in the colon-separated form Exif uses. The text is 19 characters
// plus the terminator, so it fits the 32-byte buffer. localtime_r writes into a struct of its own,
// as this runs on a capture thread while other threads may be converting times.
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
    // The stride is the row length, not width * 4, because rows may end in padding. The copy below
    // takes the padding along, so layout and bytes agree.
    layout.bytesPerRow = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
    const GstVideoFormat f = GST_VIDEO_INFO_FORMAT(&info);
    if (f == GST_VIDEO_FORMAT_RGBA) {
        layout.alphaInfo = ardeno::AlphaInfo::Last;
    } else {
        // BGRA bytes B, G, R, A read as a little-endian 32-bit word give 0xAARRGGBB, hence alpha
        // first with Little32. Whatever is neither RGBA nor BGRA is described the same way but
        // with the top byte ignored, which suits BGRx, whose fourth byte carries no alpha.
        layout.alphaInfo =
            f == GST_VIDEO_FORMAT_BGRA ? ardeno::AlphaInfo::First : ardeno::AlphaInfo::NoneSkipFirst;
        layout.byteOrder = ardeno::ByteOrder::Little32;
    }
    const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    // Copied before the unmap, since the plane pointer holds only while the frame is mapped. An
    // unpadded 1280x960 frame is 5120 * 960 = 4,915,200 bytes.
    std::vector<std::uint8_t> pixels(data,
                                     data + layout.bytesPerRow * static_cast<std::size_t>(layout.height));
    gst_video_frame_unmap(&frame);
    return ardeno::Bitmap(layout, std::move(pixels));
}

// A BGRA sample of the bitmap, presented 1/30 s in and lasting 1/30 s.
GstSample* sampleOfBGRA(const ardeno::Bitmap& bgra) {
    // The bytes are duplicated, so the bitmap may be a temporary, as it is in captureOnThisThread.
    // The caps below carry no stride, so rows must be tightly packed at width * 4 bytes.
    GstBuffer* buffer = gst_buffer_new_memdup(bgra.data(), bgra.byteCount());
    // processVideoSampleBuffer turns a valid PTS into the frame time given to the targets; without
    // one they would get an indefinite time. GST_SECOND / 30 is 33,333,333 ns.
    GST_BUFFER_PTS(buffer) = GST_SECOND / 30;
    GST_BUFFER_DURATION(buffer) = GST_SECOND / 30;
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRA", "width", G_TYPE_INT,
                                        bgra.width(), "height", G_TYPE_INT, bgra.height(), nullptr);
    // The sample takes its own references to buffer and caps, so the local ones are dropped and
    // the caller ends up with the single reference to the sample.
    GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
    return sample;
}

}  // namespace

// Uses the device at the wanted position; if several share it, the last one listed wins, because
// the loop does not stop at a match. Null means that no device matched or that the live pipeline
// could not be built.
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

// Releases a sample that was handed over but not collected. A capture thread holds a shared_ptr to
// the camera, so no capture is in progress when this runs.
PrismelStillCamera::~PrismelStillCamera() {
    std::lock_guard lock(stillMutex_);
    if (stillSample_) gst_sample_unref(stillSample_);
}

// Called by newSample on the streaming thread. Returning true moves the sample's reference to this
// object, and newSample then neither processes nor unrefs it; false leaves it an ordinary live
// frame. Clearing stillWanted_ under the lock makes one request claim one frame, so the next frame
// cannot overwrite stillSample_ and leak the first.
bool PrismelStillCamera::takeSampleForStill(GstSample* sample) {
    std::lock_guard lock(stillMutex_);
    if (!stillWanted_) return false;
    stillWanted_ = false;
    stillSample_ = sample;
    stillArrived_.notify_all();
    return true;
}

// Returns a copy made under the lock, so a handler can keep it after the camera has cleared its
// own.
ardeno::PropertyDictionary PrismelStillCamera::currentCaptureMetadata() const {
    std::lock_guard lock(stillMutex_);
    return currentCaptureMetadata_;
}

void PrismelStillCamera::capturePhotoProcessedUpToFilter(const PrismelOutputPtr& finalFilterInChain,
                                                         std::function<void(ErrorOrNone)> block) {
    // The photo is delivered on a thread of its own, as a platform still output would: the caller
    // (the main thread) never waits for it.
    auto self = std::static_pointer_cast<PrismelStillCamera>(shared_from_this());
    // self keeps the camera alive until the thread ends, which is what allows the thread to be
    // detached and readBack to capture a plain this.
    std::thread([self, finalFilterInChain, block = std::move(block)] {
        self->captureOnThisThread(finalFilterInChain, block);
    }).detach();
}

// Calls block exactly once on each path, errors included, and each time with the semaphore still
// taken. A block that does not lead to a release therefore stops the preview, even after an error.
void PrismelStillCamera::captureOnThisThread(const PrismelOutputPtr& finalFilterInChain,
                                             const std::function<void(ErrorOrNone)>& block) {
    // No live frame is processed from here until the caller signals.
    frameRenderingSemaphore_.acquire();
    // exchange tests and sets in one step, so of two threads arriving together just one goes on.
    // The flag covers obtaining the sample and is cleared before the processing.
    if (capturingStill_.exchange(true)) {
        block(PrismelCaptureError{kCaptureErrorSessionBusy, "The camera is already taking a photo"});
        return;
    }

    inputCamera()->controls().willCaptureStill();
    GstSample* photo = nullptr;
    if (isRunning()) {
        // The photo mode first; the next live frame when there is none larger than the preview,
        // or when the camera refuses it (a mode listed but not delivered): a photo at the
        // preview's size beats no photo.
        if (const auto mode = photoMode()) {
            const auto live = liveFrameSize();
            // Areas are compared as long long because the product of two ints may overflow. A
            // 1920x1080 mode (2,073,600 pixels) beats a 1280x960 preview (1,228,800) and is worth
            // the pause; an equal area is not. An unknown preview size counts as smaller.
            if (!live || static_cast<long long>(mode->width) * mode->height >
                             static_cast<long long>(live->first) * live->second)
                photo = captureAtMode(*mode);
        }
        // A photo mode that fails by running out of time is followed by this second wait, so a
        // capture can take about twice kPhotoWaitSeconds before it gives up.
        if (!photo) photo = nextLiveFrame();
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
        // The redraw below works on one packed plane, so an oversized planar frame is refused.
        // captureAtMode has already scaled its frame with the same size function, so this mainly
        // concerns a frame taken from the live stream.
        if (GST_VIDEO_INFO_IS_YUV(&info)) {
            gst_sample_unref(photo);
            block(PrismelCaptureError{kCaptureErrorNoPhoto, "The photo is larger than the GPU can take"});
            return;
        }
        const ardeno::Bitmap packed = bitmapOfPackedSample(photo, info);
        // toProcess becomes a second sample with its own reference, while photo stays owned as
        // before. The redrawn sample is BGRA whatever packed format came in.
        toProcess = sampleOfBGRA(ardeno::redrawPremultipliedBGRA(packed, static_cast<int>(fitting.width),
                                                                 static_cast<int>(fitting.height)));
    }

    // Processed on the processing queue like a live frame, but with the semaphore kept: a live
    // frame slipping in between would take the still's place at the final filter.
    finalFilterInChain->useNextFrameForImageCapture();
    const auto arrival = std::chrono::steady_clock::now();
    // Does the same steps as captureOutput's job, but waits for them. The wait is needed: the
    // lambda refers to locals of this thread, the samples are released right after, and block
    // expects the filter's output to be finished.
    dispatchSyncOnProcessingQueue([&] {
        currentFrameArrival_ = arrival;
        notifyDelegate(toProcess, arrival);
        processVideoSampleBuffer(toProcess);
    });
    // Without a redraw both names mean the same sample, and a second unref would release a
    // reference that is not held.
    if (toProcess != photo) gst_sample_unref(toProcess);
    gst_sample_unref(photo);

    {
        // The lock ends with this scope, before block runs: readBack and currentCaptureMetadata()
        // lock the same mutex from within block, and std::mutex cannot be locked twice by one
        // thread.
        std::lock_guard lock(stillMutex_);
        currentCaptureMetadata_.clear();
        auto& exif = currentCaptureMetadata_.ensureDictionary(ardeno::kImagePropertyExifDictionary);
        // The size as taken, before any fitting to a texture. readBack replaces both values with
        // those of the delivered image, so this pair is what direct callers of
        // capturePhotoProcessedUpToFilter see.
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

// Works from the device's own list, or, for a system camera that lists nothing, from what the open
// live source reports. That fallback needs a built pipeline, since liveSourceCaps() gives null
// without one.
std::optional<PrismelCaptureMode> PrismelStillCamera::photoMode() const {
    auto modes = inputCamera()->modes();
    if (modes.empty() && inputCamera()->kind() == PrismelCaptureDevice::Kind::System) {
        // A device that lists no sizes: what its open source says it delivers.
        GstCaps* caps = liveSourceCaps();
        modes = captureModesOfCaps(caps);
        if (caps) gst_caps_unref(caps);
    }
    // Looked up at the first call and kept for the life of the process, so a decoder installed
    // later goes unnoticed. The factory reference is dropped at once because only its presence
    // matters.
    static const bool jpegDecodable = [] {
        GstElementFactory* factory = gst_element_factory_find("jpegdec");
        if (factory) gst_object_unref(factory);
        return factory != nullptr;
    }();
    return photoModeAmong(modes, jpegDecodable);
}

// Asks the streaming thread for one frame and sleeps until it comes. wait_for gives up stillMutex_
// while sleeping, which lets takeSampleForStill in, and the predicate filters out spurious
// wake-ups. The caller owns the returned sample; null means the time ran out.
GstSample* PrismelStillCamera::nextLiveFrame() {
    std::unique_lock lock(stillMutex_);
    stillWanted_ = true;
    stillArrived_.wait_for(lock, std::chrono::seconds(kPhotoWaitSeconds),
                           [&] { return stillSample_ != nullptr; });
    // Withdraws the request after a timeout, under the same lock, so a late frame goes to the
    // preview instead of being parked in stillSample_ with nobody waiting.
    stillWanted_ = false;
    GstSample* photo = stillSample_;
    stillSample_ = nullptr;
    return photo;
}

// The live stream is stopped and a pipeline of its own opens the camera at the photo mode, for a
// few frames, and is gone again before the live stream restarts. Switching the one pipeline's caps
// in place would keep the device open, but it rests on each driver renegotiating mid-stream and on
// swapping a decoder in and out of a running chain; closing and reopening is what every V4L2 and
// PipeWire camera does reliably, at the price of a short pause in the preview.
GstSample* PrismelStillCamera::captureAtMode(const PrismelCaptureMode& mode) {
    // The clock starts before the elements are made and the live stream is stopped, so both count
    // against kPhotoWaitSeconds.
    const auto started = std::chrono::steady_clock::now();
    GstElement* pipeline = gst_pipeline_new("still");
    GstElement* source = inputCamera()->createSourceElement(mode);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* decode = mode.jpeg ? gst_element_factory_make("jpegdec", nullptr) : nullptr;
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    // No element is in the pipeline yet, so each must be released by hand. After gst_bin_add_many
    // the pipeline owns them, and releasing it is enough, as after a failed link.
    if (!source || !filter || (mode.jpeg && !decode) || !convert || !scale || !sink) {
        for (GstElement* e : {source, filter, decode, convert, scale, sink})
            if (e) gst_object_unref(e);
        gst_object_unref(pipeline);
        std::fprintf(stderr, "The camera's photo mode cannot be opened: an element is missing\n");
        return nullptr;
    }
    // Pins the source to this very size and encoding. Without the filter, negotiation could settle
    // on a smaller size and videoscale would blow it up to the size asked for at the sink.
    GstCaps* modeCaps = gst_caps_new_simple(mode.jpeg ? "image/jpeg" : "video/x-raw", "width", G_TYPE_INT,
                                            mode.width, "height", G_TYPE_INT, mode.height, nullptr);
    g_object_set(filter, "caps", modeCaps, nullptr);
    gst_caps_unref(modeCaps);
    // In the live frames' format, so that the still takes the live frames' path through the chain;
    // made to fit a texture here when the mode is larger than the GPU takes.
    const Size fitting = PrismelContext::sizeThatFitsWithinATextureForSize(
        {static_cast<double>(mode.width), static_cast<double>(mode.height)});
    GstCaps* frameCaps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, liveFrameFormat(),
                                             "width", G_TYPE_INT, static_cast<int>(fitting.width), "height",
                                             G_TYPE_INT, static_cast<int>(fitting.height),
                                             "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    // At most two frames wait in the sink and older ones are dropped, so the loop below sees
    // recent frames. With sync off they come as they arrive, not by the clock.
    g_object_set(sink, "caps", frameCaps, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, nullptr);
    gst_caps_unref(frameCaps);
    gst_bin_add_many(GST_BIN(pipeline), source, filter, convert, scale, sink, nullptr);
    bool linked = false;
    if (decode) {
        gst_bin_add(GST_BIN(pipeline), decode);
        linked = gst_element_link_many(source, filter, decode, convert, scale, sink, nullptr);
    } else {
        linked = gst_element_link_many(source, filter, convert, scale, sink, nullptr);
    }
    // The live stream is still untouched here, so a mode that cannot be linked costs the preview
    // nothing. It is suspended only once the one-shot pipeline is complete.
    if (!linked) {
        gst_object_unref(pipeline);
        std::fprintf(stderr, "The camera's photo mode cannot be opened: %dx%d %s not offered\n", mode.width,
                     mode.height, mode.jpeg ? "MJPEG" : "raw");
        return nullptr;
    }

    const bool suspended = suspendLiveStream();
    GstSample* kept = nullptr;
    std::string failure;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        failure = "it does not start";
    } else {
        // The first frames of a webcam just opened are often dark while its exposure settles:
        // several are taken and the last is kept.
        const auto deadline = started + std::chrono::seconds(kPhotoWaitSeconds);
        // taken grows only when a sample arrives, so an empty pull does not use up a settling
        // frame. If framesToSettle() is 5, four frames are released in turn and the fifth is kept.
        for (int taken = 0; taken < inputCamera()->framesToSettle();) {
            // One deadline covers the whole loop, so each pull may wait only for the rest: after
            // 3.2 s of 5 s, 1.8 s. The check for zero or less matters because a negative count
            // cast to the unsigned GstClockTime would become an enormous wait.
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                failure = "no frame in time";
                break;
            }
            GstSample* sample =
                gst_app_sink_try_pull_sample(GST_APP_SINK(sink), static_cast<GstClockTime>(left.count()));
            // Null can mean a timeout, an error or the end of the stream. This pipeline has no
            // sync handler on its bus, unlike the live one, so an error message is still queued
            // and can be popped for its text.
            if (!sample) {
                GstBus* bus = gst_element_get_bus(pipeline);
                GstMessage* error = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
                gst_object_unref(bus);
                failure = "the stream ended";
                if (error) {
                    GError* e = nullptr;
                    gst_message_parse_error(error, &e, nullptr);
                    if (e && e->message) failure = e->message;
                    if (e) g_error_free(e);
                    gst_message_unref(error);
                }
                // After a plain timeout neither condition holds; the loop goes round and the
                // deadline check ends it with its own message.
                if (gst_app_sink_is_eos(GST_APP_SINK(sink)) || error) break;
                continue;
            }
            if (kept) gst_sample_unref(kept);
            kept = sample;
            ++taken;
        }
    }
    // This pipeline must reach NULL, and so close the device, before the live stream opens it
    // again. The kept sample has its own reference and outlives the pipeline.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (suspended) resumeLiveStream();
    // Fewer frames than asked for still give a photo at this mode: the last one that came.
    if (!kept)
        std::fprintf(stderr, "The camera's %dx%d %s mode gave no photo (%s): the preview's frame is taken\n",
                     mode.width, mode.height, mode.jpeg ? "MJPEG" : "raw", failure.c_str());
    return kept;
}

// Common path of the image and encoded variants. The framebuffer is read while the semaphore is
// taken, so no live frame can replace the photo in it; a missing image becomes an error, and
// deliver is called once either way.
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
        // Released on success and failure alike, to match the acquire in captureOnThisThread. It
        // comes before deliver so that slow work there, such as encoding, does not hold up the
        // preview.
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
        // Adding 0.5 rounds to the nearest whole number instead of truncating. The default 0.8
        // gives 80.5, cut to 80; 0.29 * 100 comes out just below 29 in binary and would be cut to
        // 28 without it.
        options.quality = static_cast<int>(jpegCompressionQuality_ * 100.0 + 0.5);
        // PNG is given only the bitmap, so neither the quality nor anything else the Image holds
        // reaches it. An encoder that fails passes its own message on in the error below.
        auto data = png ? ardeno::encodePNG(image.bitmap()) : ardeno::encodeJPEG(image, options);
        if (!data) return block({}, PrismelCaptureError{kCaptureErrorNoPhoto, data.error()});
        block(std::move(*data), std::nullopt);
    });
}

void PrismelStillCamera::capturePhotoAsJPEGProcessedUpToFilter(const PrismelOutputPtr& f,
                                                               DataCompletion block) {
    // No orientation means readBack uses the filter's default image call; false selects JPEG over
    // PNG.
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

// The handler is not called, so a caller must not wait for it.
void PrismelStillCamera::capturePhotoAsSampleBufferWithCompletionHandler(const std::function<void()>&) {
    std::fprintf(stderr,
                 "Capturing a raw sample buffer is not available while the camera's outputs are set up "
                 "for filtered capture\n");
}

}  // namespace prismel
