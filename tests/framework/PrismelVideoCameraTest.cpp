#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "EngineTestSupport.h"
#include "Linux/PrismelStillCamera.h"
#include "Linux/PrismelVideoCamera.h"
#include "Linux/PrismelView.h"
#include "LookupTestSupport.h"
#include "MainQueueTest.h"
#include "PrismelContext.h"
#include "PrismelExposureFilter.h"
#include "PrismelFilmLookupFilter.h"
#include "TempDirectory.h"
#include "platform/ImageCodec.h"

using namespace prismel;
using namespace ardeno::test;
using ardeno::Bitmap;

namespace {

// A camera frame as straight RGBA on the CPU: packed frames as they are (padding opaque), planar
// ones through the conversion formula with the given matrix, chroma sampled bilinearly as the GPU
// samples its half-size plane.
Bitmap rgbaOfSample(GstSample* sample, const GLfloat* matrix = nullptr) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) return {};
    const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    Bitmap out;
    const GstVideoFormat f = GST_VIDEO_INFO_FORMAT(&info);
    if (f == GST_VIDEO_FORMAT_NV12) {
        const auto* Y = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const auto* UV = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1));
        const int ys = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), uvs = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1);
        const int cw = GST_VIDEO_FRAME_COMP_WIDTH(&frame, 1), ch = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, 1);
        const bool full = GST_VIDEO_INFO_COLORIMETRY(&info).range == GST_VIDEO_COLOR_RANGE_0_255;
        auto chroma = [&](int cx, int cy, int c) {
            cx = std::clamp(cx, 0, cw - 1);
            cy = std::clamp(cy, 0, ch - 1);
            return UV[cy * uvs + cx * 2 + c] / 255.0;
        };
        out = makeBitmap(w, h, [&](int x, int y) {
            const double u = (x + 0.5) * cw / w - 0.5, v = (y + 0.5) * ch / h - 0.5;
            const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
            const double fx = u - x0, fy = v - y0;
            double cbcr[2];
            for (int c = 0; c < 2; ++c)
                cbcr[c] = (1 - fy) * ((1 - fx) * chroma(x0, y0, c) + fx * chroma(x0 + 1, y0, c)) +
                          fy * ((1 - fx) * chroma(x0, y0 + 1, c) + fx * chroma(x0 + 1, y0 + 1, c));
            const double yy = Y[y * ys + x] / 255.0 - (full ? 0.0 : 16.0 / 255.0);
            const double cb = cbcr[0] - 0.5, cr = cbcr[1] - 0.5;
            auto level = [](double v) {
                return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
            };
            return RGBA{level(matrix[0] * yy + matrix[6] * cr),
                        level(matrix[1] * yy + matrix[4] * cb + matrix[7] * cr),
                        level(matrix[2] * yy + matrix[5] * cb), 255};
        });
    } else {
        const auto* p = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        const bool bgr = f == GST_VIDEO_FORMAT_BGRx || f == GST_VIDEO_FORMAT_BGRA;
        out = makeBitmap(w, h, [&](int x, int y) {
            const std::uint8_t* q = p + y * stride + x * 4;
            return bgr ? RGBA{q[2], q[1], q[0], 255} : RGBA{q[0], q[1], q[2], 255};
        });
    }
    gst_video_frame_unmap(&frame);
    return out;
}

// Keeps every processed frame (as RGBA) next to what the view then presented.
struct Recorder : PrismelVideoCameraDelegate {
    const GLfloat* matrix = nullptr;  // for planar frames
    std::mutex mutex;
    Bitmap lastFrame;
    std::vector<std::pair<Bitmap, Bitmap>> pairs;  // (camera frame, presented frame)
    std::atomic<int> inFlight{0}, maxInFlight{0}, processed{0};
    std::chrono::milliseconds delay{0};

    void willOutputSampleBuffer(const PrismelCameraFrame& f) override {
        const int now = ++inFlight;
        maxInFlight = std::max(maxInFlight.load(), now);
        Bitmap rgba = rgbaOfSample(f.sample, matrix);
        std::this_thread::sleep_for(delay);
        std::lock_guard lock(mutex);
        lastFrame = std::move(rgba);
        ++processed;
        --inFlight;
    }
    void present(const Bitmap& presented) {
        std::lock_guard lock(mutex);
        if (!lastFrame.empty()) pairs.emplace_back(lastFrame, presented);
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return pairs.size();
    }
};

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The same frame, rendered by the engine from a picture: the expected result of a chain.
Bitmap renderReference(const Bitmap& frame, PrismelInputRotation rotation,
                       const std::vector<std::shared_ptr<PrismelOutput>>& chain) {
    auto picture = std::make_shared<PrismelPicture>(frame);
    auto turn = std::make_shared<PrismelFilter>();
    turn->setInputRotation(rotation, 0);
    std::shared_ptr<PrismelOutput> last = turn;
    picture->addTarget(turn);
    for (const auto& link : chain) {
        last->addTarget(std::dynamic_pointer_cast<PrismelInput>(link));
        last = link;
    }
    last->useNextFrameForImageCapture();
    picture->processImage();
    Bitmap out = last->imageFromCurrentFramebuffer().bitmap();
    picture->removeAllTargets();
    turn->removeAllTargets();
    for (const auto& link : chain) link->removeAllTargets();
    return out;
}

struct Camera : MainQueueTest {
    ResourceFolder bundle;
    PrismelFilmLook look = PrismelFilmLook::forTable("TLVN_03.jpg", 6);
    void SetUp() override {
        MainQueueTest::SetUp();
        bundle.add("LKUP.png", identityLookupTable());
        bundle.add("TLVN_03.jpg", syntheticFilmLookupTable(1));
        PrismelCaptureDevice::overrideDevicesForTesting(std::vector<PrismelCaptureDevicePtr>{
            PrismelCaptureDevice::testPattern(backPosition, 0, "back"),
            PrismelCaptureDevice::testPattern(frontPosition, 18, "front")});
    }
    void TearDown() override {
        PrismelCaptureDevice::overrideDevicesForTesting(std::nullopt);
        PrismelOutput::setDeviceOrientationSource(nullptr);
        MainQueueTest::TearDown();
    }
    std::shared_ptr<PrismelFilmLookupFilter> film() {
        auto group = PrismelFilmLookupFilter::create(look);
        EXPECT_TRUE(group.ok());
        return group.ok() ? *group : nullptr;
    }
    static std::shared_ptr<PrismelExposureFilter> exposure() {
        auto e = std::make_shared<PrismelExposureFilter>();
        e->setExposure(-0.1);
        return e;
    }
};

}  // namespace

TEST_F(Camera, LiveFramesReachTheViewThroughTheFilmAtItsStrength) {
    auto camera = PrismelVideoCamera::create(kCaptureSessionPreset640x480, backPosition);
    ASSERT_TRUE(camera);
    camera->setOutputImageOrientation(3);  // landscape: no turn for the back camera
    auto e = exposure();
    auto f = film();
    auto view = std::make_shared<PrismelView>(Size{640, 480});
    Recorder recorder;
    view->setPresenter([&](const Bitmap& b) { recorder.present(b); });
    camera->setDelegate(&recorder);
    camera->addTarget(e);
    e->addTarget(f);
    f->addTarget(view);
    camera->startCameraCapture();
    ASSERT_TRUE(waitFor([&] { return recorder.count() >= 3; }));
    camera->stopCameraCapture();
    dispatchSyncOnProcessingQueue([] {});

    const auto [frame, presented] = recorder.pairs.back();
    ASSERT_EQ(frame.width(), 640);
    EXPECT_LE(maxChannelDifference(presented, renderReference(frame, noRotation, {exposure(), film()})), 2);
    // The film at 6 tenths really changed the frame (the comparison is not vacuous).
    EXPECT_GT(maxChannelDifference(presented, frame), 20);
}

struct FrameCase {
    const char* what;
    bool planar;
    PrismelVideoCamera::PackedFormat packed;
    const char* preset;
    std::int64_t orientation;
    const GLfloat* matrix;  // expected for planar frames
    PrismelInputRotation internal, output;
};

TEST_F(Camera, PackedAndPlanarFramesAreConvertedAndTurned) {
    constexpr auto RGBA = PrismelVideoCamera::PackedFormat::RGBA,
                   BGRx = PrismelVideoCamera::PackedFormat::BGRx;
    const FrameCase cases[] = {
        {"RGBA, landscape", false, RGBA, kCaptureSessionPreset640x480, 3, nullptr, noRotation, noRotation},
        {"BGRx, landscape", false, BGRx, kCaptureSessionPreset640x480, 3, nullptr, noRotation, noRotation},
        {"RGBA, portrait: the targets turn it", false, RGBA, kCaptureSessionPreset640x480, 1, nullptr,
         noRotation, rotateRight},
        {"planar SD: BT.601 video range", true, RGBA, kCaptureSessionPreset640x480, 3, kColorConversion601,
         noRotation, noRotation},
        {"planar HD: BT.709", true, RGBA, kCaptureSessionPreset1280x720, 3, kColorConversion709, noRotation,
         noRotation},
        {"planar, portrait: the conversion turns it", true, RGBA, kCaptureSessionPreset640x480, 1,
         kColorConversion601, rotateRight, noRotation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto camera = PrismelVideoCamera::create(c.preset, backPosition);
        ASSERT_TRUE(camera);
        camera->setPreferPlanarFrames(c.planar);
        camera->setPackedFormat(c.packed);
        camera->setOutputImageOrientation(c.orientation);
        EXPECT_EQ(camera->internalRotation(), c.internal);
        EXPECT_EQ(camera->outputRotation(), c.output);

        Recorder recorder;
        recorder.matrix = c.matrix;
        int w = 640, h = 480;
        if (std::string(c.preset) == kCaptureSessionPreset1280x720) w = 1280, h = 720;
        if (c.orientation == 1) std::swap(w, h);
        auto view = std::make_shared<PrismelView>(Size{double(w), double(h)});
        view->setFillMode(stretch);
        view->setPresenter([&](const Bitmap& b) { recorder.present(b); });
        camera->setDelegate(&recorder);
        camera->addTarget(view);
        camera->startCameraCapture();
        ASSERT_TRUE(waitFor([&] { return recorder.count() >= 2; }));
        camera->stopCameraCapture();
        dispatchSyncOnProcessingQueue([] {});
        if (c.planar) {
            EXPECT_EQ(camera->preferredConversion(), c.matrix);
        }

        const auto [frame, presented] = recorder.pairs.back();
        ASSERT_EQ(presented.width(), w);
        const auto rotation = c.planar ? c.internal : c.output;
        EXPECT_LE(maxChannelDifference(presented, renderReference(frame, rotation, {})), c.planar ? 3 : 1);
        camera->setDelegate(nullptr);
    }
}

// A camera fed by hand with frames of our own making.
struct HandFedCamera : PrismelVideoCamera {
    HandFedCamera()
        : PrismelVideoCamera(PrismelCaptureDevice::testPattern(backPosition, 0, "hand"), "640x480") {}
    void feed(GstSample* sample) {
        dispatchSyncOnProcessingQueue([&] { processVideoSampleBuffer(sample); });
    }
};

TEST_F(Camera, PaddedFramesAreMadeOpaqueWhateverThePaddingHeld) {
    auto camera = std::make_shared<HandFedCamera>();
    // BGRx with the padding byte 0 (a camera may leave anything there): blue, green, red, grey.
    const std::uint8_t bytes[] = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 128, 128, 128, 0};
    GstBuffer* buffer = gst_buffer_new_memdup(bytes, sizeof bytes);
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                        2, "height", G_TYPE_INT, 2, nullptr);
    GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);

    auto f = std::make_shared<PrismelFilter>();
    camera->addTarget(f);
    f->useNextFrameForImageCapture();
    camera->feed(sample);
    gst_sample_unref(sample);
    const Bitmap out = f->imageFromCurrentFramebuffer().bitmap();
    const RGBA expected[] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {128, 128, 128, 255}};
    ASSERT_EQ(out.width(), 2);
    EXPECT_TRUE(pixelsNear(
        out, [&](int x, int y) { return expected[y * 2 + x]; }, 0));
    camera->removeAllTargets();
}

TEST_F(Camera, AFrameArrivingWhileOneIsProcessedIsDroppedNotQueued) {
    auto camera = PrismelVideoCamera::create(kCaptureSessionPreset640x480, backPosition);
    ASSERT_TRUE(camera);
    camera->setFrameRate(30);
    Recorder slow;
    slow.delay = std::chrono::milliseconds(100);  // three frame times
    auto view = std::make_shared<PrismelView>(Size{64, 48});
    camera->setDelegate(&slow);
    camera->addTarget(view);
    camera->startCameraCapture();
    ASSERT_TRUE(waitFor([&] { return slow.processed >= 6; }));
    camera->stopCameraCapture();
    dispatchSyncOnProcessingQueue([] {});

    EXPECT_EQ(slow.maxInFlight, 1);
    EXPECT_GE(camera->numberOfFramesDropped(), 6u);
    // Every delivered frame was either processed or dropped: none waits in a queue.
    const auto accounted =
        static_cast<std::uint64_t>(slow.processed.load()) + camera->numberOfFramesDropped();
    EXPECT_LE(accounted, camera->numberOfFramesDelivered());
    EXPECT_GE(accounted + 2, camera->numberOfFramesDelivered());
}

TEST_F(Camera, AStillPassesThroughTheLiveChainAndReadsBackAtFullSize) {
    // A still pattern (every colour): frames before and after the still are the same.
    PrismelCaptureDevice::overrideDevicesForTesting(
        std::vector<PrismelCaptureDevicePtr>{PrismelCaptureDevice::testPattern(backPosition, 24, "colours")});
    auto camera = PrismelStillCamera::create(kCaptureSessionPreset640x480, backPosition);
    ASSERT_TRUE(camera);
    camera->setOutputImageOrientation(3);
    auto e = exposure();
    auto f = film();
    camera->addTarget(e);
    e->addTarget(f);
    Recorder recorder;
    camera->setDelegate(&recorder);
    camera->startCameraCapture();

    std::atomic<bool> done = false;
    std::vector<std::uint8_t> png;
    ardeno::PropertyDictionary metadata;
    camera->capturePhotoAsPNGProcessedUpToFilter(f, [&](std::vector<std::uint8_t> data, auto error) {
        EXPECT_FALSE(error);
        png = std::move(data);
        metadata = camera->currentCaptureMetadata();
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    EXPECT_TRUE(camera->currentCaptureMetadata().empty());
    camera->stopCameraCapture();

    auto decoded = ardeno::decodeImage(png);
    ASSERT_TRUE(decoded.ok());
    Bitmap frame;
    {
        std::lock_guard lock(recorder.mutex);
        frame = recorder.lastFrame;
    }
    ASSERT_EQ(decoded->bitmap().width(), 640);
    EXPECT_LE(maxChannelDifference(decoded->bitmap().toRGBA(),
                                   renderReference(frame, noRotation, {exposure(), film()})),
              1);
    const auto* exif = metadata.dictionary(ardeno::kImagePropertyExifDictionary);
    ASSERT_TRUE(exif);
    EXPECT_EQ(exif->find(ardeno::kImagePropertyExifPixelXDimension)->integer(), 640);
    camera->setDelegate(nullptr);
}

TEST_F(Camera, StillsCarryTheDeviceOrientationAndQueueBehindEachOther) {
    auto camera = PrismelStillCamera::create(kCaptureSessionPreset640x480, backPosition);
    ASSERT_TRUE(camera);
    auto f = std::make_shared<PrismelFilter>();
    camera->addTarget(f);
    camera->startCameraCapture();
    const std::pair<int, ardeno::ImageOrientation> cases[] = {
        {0, ardeno::ImageOrientation::Up},
        {2, ardeno::ImageOrientation::Down},
        {3, ardeno::ImageOrientation::Left},
        {4, ardeno::ImageOrientation::Right},
    };
    std::mutex mutex;
    std::vector<ardeno::ImageOrientation> seen;
    for (const auto& [device, expected] : cases) {
        SCOPED_TRACE(device);
        PrismelOutput::setDeviceOrientationSource([device = device] { return device; });
        std::atomic<bool> done = false;
        camera->capturePhotoAsImageProcessedUpToFilter(f, [&](ardeno::Image image, auto error) {
            EXPECT_FALSE(error);
            EXPECT_EQ(image.imageOrientation(), expected);
            done = true;
        });
        ASSERT_TRUE(waitFor([&] { return done.load(); }));
    }

    // Two requests back to back: the second waits for the first, both succeed, in order.
    PrismelOutput::setDeviceOrientationSource(nullptr);
    std::atomic<int> finished = 0;
    for (int i = 0; i < 2; ++i)
        camera->capturePhotoAsJPEGProcessedUpToFilter(f, [&](std::vector<std::uint8_t> jpeg, auto error) {
            EXPECT_FALSE(error);
            EXPECT_TRUE(ardeno::decodeImage(jpeg).ok());
            ++finished;
        });
    ASSERT_TRUE(waitFor([&] { return finished == 2; }));

    // A stopped camera delivers no photo: an error, not an empty success.
    camera->stopCameraCapture();
    std::atomic<bool> failed = false;
    camera->capturePhotoAsJPEGProcessedUpToFilter(f, [&](std::vector<std::uint8_t> jpeg, auto error) {
        EXPECT_TRUE(jpeg.empty());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, kCaptureErrorNoPhoto);
        failed = true;
    });
    ASSERT_TRUE(waitFor([&] { return failed.load(); }));
}

TEST_F(Camera, ACameraThatGoesAwayEndsTheStreamWithANotice) {
    for (bool asError : {true, false}) {
        SCOPED_TRACE(asError ? "error" : "end of stream");
        auto camera = PrismelVideoCamera::create(kCaptureSessionPreset640x480, backPosition);
        ASSERT_TRUE(camera);
        std::string notice;
        camera->setStreamEndedHandler([&](const std::string& message) { notice = message; });
        Recorder recorder;
        auto view = std::make_shared<PrismelView>(Size{64, 48});
        view->setPresenter([&](const Bitmap& b) { recorder.present(b); });
        camera->setDelegate(&recorder);
        camera->addTarget(view);
        camera->startCameraCapture();
        ASSERT_TRUE(waitFor([&] { return recorder.count() >= 1; }));

        GstElement* source = gst_bin_get_by_name(GST_BIN(camera->captureSession()), "camera-source");
        ASSERT_TRUE(source);
        if (asError) {
            GError* error =
                g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "Device unplugged");
            gst_element_post_message(source, gst_message_new_error(GST_OBJECT(source), error, nullptr));
            g_error_free(error);
        } else {
            gst_element_send_event(source, gst_event_new_eos());  // the source's stream ends
        }
        gst_object_unref(source);
        ASSERT_TRUE(runUntil([&] { return !notice.empty(); }));
        EXPECT_FALSE(camera->isRunning());
        EXPECT_EQ(notice, asError ? "Device unplugged" : "The camera stream ended");
        camera->setDelegate(nullptr);
    }
}

TEST_F(Camera, SwitchingCamerasChangesTheSourceAndItsTurn) {
    auto camera = PrismelVideoCamera::create(kCaptureSessionPreset640x480, backPosition);
    ASSERT_TRUE(camera);
    camera->setHorizontallyMirrorFrontFacingCamera(true);
    camera->setOutputImageOrientation(4);
    EXPECT_EQ(camera->outputRotation(), rotate180);
    Recorder recorder;
    auto view = std::make_shared<PrismelView>(Size{64, 48});
    view->setPresenter([&](const Bitmap& b) { recorder.present(b); });
    camera->setDelegate(&recorder);
    camera->addTarget(view);
    camera->startCameraCapture();
    ASSERT_TRUE(waitFor([&] { return recorder.count() >= 1; }));

    camera->rotateCamera();
    EXPECT_EQ(camera->cameraPosition(), frontPosition);
    EXPECT_EQ(camera->inputCamera()->localizedName(), "front");
    EXPECT_EQ(camera->outputRotation(), flipHorizontal);  // mirrored selfie
    const auto before = recorder.count();
    ASSERT_TRUE(waitFor([&] { return recorder.count() >= before + 2; }));
    EXPECT_TRUE(camera->isRunning());
    camera->rotateCamera();
    EXPECT_EQ(camera->cameraPosition(), backPosition);
    camera->stopCameraCapture();
    camera->setDelegate(nullptr);

    // Without a front camera there is nothing to switch to.
    PrismelCaptureDevice::overrideDevicesForTesting(
        std::vector<PrismelCaptureDevicePtr>{PrismelCaptureDevice::testPattern(backPosition, 0, "back")});
    auto only = PrismelVideoCamera::create(kCaptureSessionPreset640x480, backPosition);
    ASSERT_TRUE(only);
    EXPECT_FALSE(PrismelVideoCamera::isFrontFacingCameraPresent());
    only->rotateCamera();
    EXPECT_EQ(only->cameraPosition(), backPosition);
    EXPECT_FALSE(PrismelVideoCamera::create(kCaptureSessionPreset640x480, frontPosition));
}

TEST_F(Camera, TheEnvironmentPicksOnlyFromFixedStandIns) {
    PrismelCaptureDevice::overrideDevicesForTesting(std::nullopt);
    TempDirectory dir;
    const Bitmap photo = asymmetricBitmap(64, 48);
    const auto png = ardeno::encodePNG(photo);
    ASSERT_TRUE(png.ok());
    ASSERT_TRUE(ardeno::writeFileAtomically(dir / "photo.png", *png).ok());
    setenv("ARDENO_CAMERA_PHOTO", (dir / "photo.png").c_str(), 1);

    struct Case {
        const char* value;
        std::vector<int> positions;
    };
    const Case cases[] = {
        {"test", {backPosition, frontPosition}},
        {"test-back", {backPosition}},
        {"photo", {backPosition}},
        {"none", {}},
        {"videotestsrc ! fakesink", {}},  // not a pipeline: an unknown choice
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("ARDENO_CAMERA", c.value, 1);
        std::vector<int> positions;
        for (const auto& d : PrismelCaptureDevice::devices()) positions.push_back(d->position());
        EXPECT_EQ(positions, c.positions);
    }

    // The photo plays live at its own size, pixel for pixel.
    setenv("ARDENO_CAMERA", "photo", 1);
    auto camera = PrismelVideoCamera::create(kCaptureSessionPresetPhoto, backPosition);
    ASSERT_TRUE(camera);
    camera->setOutputImageOrientation(3);
    Recorder recorder;
    auto view = std::make_shared<PrismelView>(Size{64, 48});
    view->setPresenter([&](const Bitmap& b) { recorder.present(b); });
    camera->setDelegate(&recorder);
    camera->addTarget(view);
    camera->startCameraCapture();
    ASSERT_TRUE(waitFor([&] { return recorder.count() >= 2; }));
    camera->stopCameraCapture();
    dispatchSyncOnProcessingQueue([] {});
    EXPECT_LE(maxChannelDifference(recorder.pairs.back().second, photo), 1);
    camera->setDelegate(nullptr);
    unsetenv("ARDENO_CAMERA");
    unsetenv("ARDENO_CAMERA_PHOTO");
}
