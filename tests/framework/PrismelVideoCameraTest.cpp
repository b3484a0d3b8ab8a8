/*
 * Runs live and still cameras on GStreamer test sources and compares their output with the
 * engine's own rendering of the same frame from a still picture. A camera hands each frame first
 * to its delegate, which keeps it as RGBA, then down the filter chain to a view whose presenter
 * pairs the shown picture with that frame. These calls come from other threads while the test
 * thread polls, so shared results sit behind a mutex or in atomics. Most tests stop the camera,
 * let the processing queue run dry and detach the delegate before the recorder goes out of scope.
 * A device provider registered here lets cameras appear and vanish as the system's would.
 */
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "CameraTestSupport.h"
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

// Keeps every processed frame (as RGBA) next to what the view then presented.
struct Recorder : PrismelVideoCameraDelegate {
    // Null when the frames are packed. It is read without the lock, so it has to be set before the
    // recorder becomes the camera's delegate.
    const GLfloat* matrix = nullptr;  // for planar frames
    // Guards lastFrame and pairs. The counters are atomic, so tests can poll them without it.
    std::mutex mutex;
    Bitmap lastFrame;
    std::vector<std::pair<Bitmap, Bitmap>> pairs;  // (camera frame, presented frame)
    // inFlight counts delegate calls that have begun and not yet ended. maxInFlight keeps its
    // highest value, which stays at 1 if frames are handed over one at a time.
    std::atomic<int> inFlight{0}, maxInFlight{0}, processed{0};
    // Stretches each delegate call, so that new frames arrive while one is still being handled.
    std::chrono::milliseconds delay{0};

    // Converts and sleeps before taking the lock, so a slow delegate does not hold up count() or
    // present(). processed rises before inFlight falls: whoever sees inFlight back at 0 also finds
    // that call counted in processed.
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
    // Pairs the shown picture with the frame the delegate kept last. The pair matches only if the
    // view presents a frame before the delegate is handed the next one. Nothing is recorded until
    // a first frame has been kept.
    void present(const Bitmap& presented) {
        std::lock_guard lock(mutex);
        if (!lastFrame.empty()) pairs.emplace_back(lastFrame, presented);
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return pairs.size();
    }
};

// Checks the condition first, then every 5 ms until the limit, and returns false on a timeout
// instead of failing, so callers assert the result. It merely sleeps in between: a condition that
// depends on this thread's main queue would not come true here, and those waits use runUntil.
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
    // A plain filter takes the turn at its input, so the frame is turned before the first link
    // sees it. With an empty chain this filter is also the one read back.
    auto turn = std::make_shared<PrismelFilter>();
    turn->setInputRotation(rotation, 0);
    std::shared_ptr<PrismelOutput> last = turn;
    picture->addTarget(turn);
    for (const auto& link : chain) {
        // Each link has to be an output and an input at once. The cast crosses from one base to
        // the other and would give null for a link that takes no input.
        last->addTarget(std::dynamic_pointer_cast<PrismelInput>(link));
        last = link;
    }
    // The request concerns the next frame rendered, so it has to come before processImage.
    last->useNextFrameForImageCapture();
    picture->processImage();
    Bitmap out = last->imageFromCurrentFramebuffer().bitmap();
    // The result is already copied out as a bitmap, so the links can be taken apart and leave no
    // target behind in the filters the caller passed in.
    picture->removeAllTargets();
    turn->removeAllTargets();
    for (const auto& link : chain) link->removeAllTargets();
    return out;
}

// A device provider of our own stands in for the system's (v4l2, PipeWire): the device monitor
// sees its cameras come and go exactly as it sees theirs, and each streams a test pattern.
struct FakeCamera {
    // GObject needs the parent's struct as the first member, so that a pointer to the camera is
    // also a pointer to its GstDevice. The same holds for the three structs like it below.
    GstDevice parent;
};
struct FakeCameraClass {
    GstDeviceClass parentClass;
};
// While set, the sources made from now on end at once, as a camera that will not stream at a mode.
std::atomic<bool> fakeCameraSourcesEnd = false;
// The macro defines fake_camera_get_type() and refers to fake_camera_class_init and
// fake_camera_init by exactly these names, so none of them can be renamed alone.
G_DEFINE_TYPE(FakeCamera, fake_camera, GST_TYPE_DEVICE)
void fake_camera_class_init(FakeCameraClass* c) {
    // GStreamer stores a plain C function pointer here, so the lambda can capture nothing. That is
    // why the switch that makes sources end is a global.
    GST_DEVICE_CLASS(c)->create_element = [](GstDevice*, const gchar* name) {
        GstElement* source = gst_element_factory_make("videotestsrc", name);
        // A live source produces frames at the pace of the clock, as a camera does, instead of as
        // fast as they are taken.
        g_object_set(source, "is-live", TRUE, nullptr);
        // With a budget of 0 buffers the source sends end of stream before its first frame. The
        // flag is read when the source is made, so a source already streaming is not affected.
        if (fakeCameraSourcesEnd) g_object_set(source, "num-buffers", 0, nullptr);
        return source;
    };
}
void fake_camera_init(FakeCamera*) {}

struct FakeCameraProvider {
    GstDeviceProvider parent;
};
struct FakeCameraProviderClass {
    GstDeviceProviderClass parentClass;
};
// Stays null until the first look at the devices starts the monitor, which is why tests look first
// and then assert it. No reference is taken.
GstDeviceProvider* fakeCameraProvider = nullptr;  // the one the monitor started
G_DEFINE_TYPE(FakeCameraProvider, fake_camera_provider, GST_TYPE_DEVICE_PROVIDER)
void fake_camera_provider_class_init(FakeCameraProviderClass* c) {
    auto* provider = GST_DEVICE_PROVIDER_CLASS(c);
    // Reports no camera of its own, so a camera exists for the monitor only between a test's add
    // and remove calls.
    provider->probe = [](GstDeviceProvider*) -> GList* { return nullptr; };
    provider->start = [](GstDeviceProvider* p) -> gboolean {
        fakeCameraProvider = p;
        return TRUE;
    };
    provider->stop = [](GstDeviceProvider*) {};
    // GStreamer compares classes by their parts, not their order, so "Source/Video" here and
    // "Video/Source" on the devices answer to the same filter.
    gst_device_provider_class_set_static_metadata(provider, "Plugged cameras", "Source/Video",
                                                  "Cameras a test plugs in and out", "Ardeno Film");
}
void fake_camera_provider_init(FakeCameraProvider*) {}

// Has to run before the first look at the devices, because the monitor then starts the providers
// it knows. More than one test calls it, and they may share a process, so the plugin is registered
// once.
void registerFakeCameraProvider() {
    gst_init(nullptr, nullptr);
    static bool registered = false;
    // exchange returns the old value and sets the new one in one step: the first call gets false
    // and goes on, later calls get true and leave.
    if (std::exchange(registered, true)) return;
    gst_plugin_register_static(
        GST_VERSION_MAJOR, GST_VERSION_MINOR, "ardenopluggedcameras", "Cameras a test plugs in and out",
        [](GstPlugin* plugin) -> gboolean {
            // The rank has to be above none for the monitor to take the provider into account.
            return gst_device_provider_register(plugin, "ardenopluggedcameras", GST_RANK_PRIMARY,
                                                fake_camera_provider_get_type());
        },
        "1.0", "LGPL", "ardeno", "ardeno", "https://ardeno.film");
}

// A camera as a provider describes it: its name, in its properties the way it faces, and the
// modes it lists (its source draws raw frames at whatever size is asked).
GstDevice* pluggedCamera(const char* name, const char* facing, const char* modes = "video/x-raw") {
    // The new device keeps its own hold on the caps and its own copy of the properties, so both
    // are released here once it is made.
    GstCaps* caps = gst_caps_from_string(modes);
    GstStructure* properties = gst_structure_new("camera", "camera.location", G_TYPE_STRING, facing, nullptr);
    auto* device = GST_DEVICE(g_object_new(fake_camera_get_type(), "display-name", name, "device-class",
                                           "Video/Source", "caps", caps, "properties", properties, nullptr));
    gst_caps_unref(caps);
    gst_structure_free(properties);
    // A new device starts with a floating reference. Sinking it gives the caller a real one, so
    // the object outlives its removal from the provider and the caller has to unref it at the end.
    return GST_DEVICE(gst_object_ref_sink(device));
}

// Replaces the system's cameras with two test patterns, one at the back and one at the front, so
// the tests need no hardware. A test that wants other devices overrides them again after SetUp.
struct Camera : MainQueueTest {
    ResourceFolder bundle;
    PrismelFilmLook look = PrismelFilmLook::forTable("TLVN_03.jpg", 6);
    void SetUp() override {
        MainQueueTest::SetUp();
        // Both tables have to be in the bundle before film() builds its lookup.
        bundle.add("LKUP.png", identityLookupTable());
        bundle.add("TLVN_03.jpg", syntheticFilmLookupTable(1));
        PrismelCaptureDevice::overrideDevicesForTesting(std::vector<PrismelCaptureDevicePtr>{
            PrismelCaptureDevice::testPattern(backPosition, 0, "back"),
            PrismelCaptureDevice::testPattern(frontPosition, 18, "front")});
    }
    void TearDown() override {
        // The device list and the orientation source are static, so whatever a test leaves in them
        // would reach the next test.
        PrismelCaptureDevice::overrideDevicesForTesting(std::nullopt);
        PrismelOutput::setDeviceOrientationSource(nullptr);
        MainQueueTest::TearDown();
    }
    // Builds a new filter on each call. The reference rendering therefore wires up filters of its
    // own and never touches those in the live chain. On failure the test is marked failed and null
    // comes back.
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

// One row of the live test. A turn happens in one of two places: in the conversion for planar
// frames (internal) or at the targets for packed ones (output). Orientation 1 asks for a right
// turn on the back camera, orientation 3 for none.
struct FrameCase {
    const char* what;
    bool planar;
    PrismelVideoCamera::PackedFormat packed;
    const char* preset;
    std::int64_t orientation;
    const GLfloat* matrix;  // expected for planar frames
    PrismelInputRotation internal, output;
    bool throughFilm = false;  // camera → exposure −0.1 → the film at 6 → view
};

// Each row runs a camera of its own until two frames have been shown, then compares the last
// picture presented with renderReference's rendering of the frame behind it.
TEST_F(Camera, LiveFramesReachTheViewConvertedTurnedAndThroughTheChain) {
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
        {"RGBA through exposure and the film", false, RGBA, kCaptureSessionPreset640x480, 3, nullptr,
         noRotation, noRotation, true},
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
        // A turned frame swaps its sides: 640 × 480 is shown in a view of 480 × 640.
        if (c.orientation == 1) std::swap(w, h);
        auto view = std::make_shared<PrismelView>(Size{double(w), double(h)});
        // The view has exactly the size of the turned frame, so stretching maps pixel to pixel
        // with no border and no scaling, and the bitmaps can be compared directly.
        view->setFillMode(stretch);
        view->setPresenter([&](const Bitmap& b) { recorder.present(b); });
        camera->setDelegate(&recorder);
        std::vector<std::shared_ptr<PrismelOutput>> chain;
        if (c.throughFilm) chain = {exposure(), film()};
        std::shared_ptr<PrismelOutput> last = camera;
        for (const auto& link : chain) {
            last->addTarget(std::dynamic_pointer_cast<PrismelInput>(link));
            last = link;
        }
        last->addTarget(view);
        camera->startCameraCapture();
        ASSERT_TRUE(waitFor([&] { return recorder.count() >= 2; }));
        camera->stopCameraCapture();
        // An empty block run synchronously returns once the work queued before it has ended. After
        // that no frame is in progress, and pairs can be read below without the lock.
        dispatchSyncOnProcessingQueue([] {});
        if (c.planar) {
            // This compares pointers, not numbers: the camera has to have picked that very matrix,
            // SD size for BT.601 and 1280 × 720 for BT.709.
            EXPECT_EQ(camera->preferredConversion(), c.matrix);
        }

        const auto [frame, presented] = recorder.pairs.back();
        ASSERT_EQ(presented.width(), w);
        // The recorded frame is as the camera delivered it, not yet turned, so the reference
        // applies whichever of the two turns this row expects.
        const auto rotation = c.planar ? c.internal : c.output;
        // Leaves room for rounding in steps of 255. A planar frame is converted from YUV twice, by
        // the recorder and by the camera, and gets 3; the film chain gets 2, a plain copy 1.
        const int tolerance = c.planar ? 3 : (c.throughFilm ? 2 : 1);
        if (c.throughFilm) {
            EXPECT_LE(maxChannelDifference(presented, renderReference(frame, rotation, {exposure(), film()})),
                      tolerance);
            // The film at 6 tenths really changed the frame (the comparison is not vacuous).
            EXPECT_GT(maxChannelDifference(presented, frame), 20);
        } else {
            EXPECT_LE(maxChannelDifference(presented, renderReference(frame, rotation, {})), tolerance);
        }
        camera->removeAllTargets();
        for (const auto& link : chain) link->removeAllTargets();
        // The recorder ends with this turn of the loop, so the camera must let go of it first.
        camera->setDelegate(nullptr);
    }
}

// A camera fed by hand with frames of our own making.
struct HandFedCamera : PrismelVideoCamera {
    HandFedCamera()
        : PrismelVideoCamera(PrismelCaptureDevice::testPattern(backPosition, 0, "hand"), "640x480") {}
    // Processing runs on the processing queue and has ended when this returns, so the caller may
    // read the result and release the sample straight away.
    void feed(GstSample* sample) {
        dispatchSyncOnProcessingQueue([&] { processVideoSampleBuffer(sample); });
    }
};

TEST_F(Camera, PaddedFramesAreMadeOpaqueWhateverThePaddingHeld) {
    auto camera = std::make_shared<HandFedCamera>();
    // BGRx with the padding byte 0 (a camera may leave anything there): blue, green, red, grey.
    const std::uint8_t bytes[] = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 128, 128, 128, 0};
    // Copies the array. A row is 2 × 4 = 8 bytes, which needs no padding at its end.
    GstBuffer* buffer = gst_buffer_new_memdup(bytes, sizeof bytes);
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                        2, "height", G_TYPE_INT, 2, nullptr);
    GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    // The sample holds its own references to the buffer and the caps, so the ones made here are
    // given up.
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);

    auto f = std::make_shared<PrismelFilter>();
    camera->addTarget(f);
    // Has to come before the feed: one frame is all this filter will get.
    f->useNextFrameForImageCapture();
    camera->feed(sample);
    gst_sample_unref(sample);
    const Bitmap out = f->imageFromCurrentFramebuffer().bitmap();
    // The same four pixels in RGBA order. The first one, bytes 255, 0, 0, 0 read as B, G, R and
    // padding, becomes {0, 0, 255, 255}.
    const RGBA expected[] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {128, 128, 128, 255}};
    ASSERT_EQ(out.width(), 2);
    // A tolerance of 0 demands an alpha of exactly 255, although the padding byte held 0.
    EXPECT_TRUE(pixelsNear(
        out, 2, 2, [&](int x, int y) { return expected[y * 2 + x]; }, 0));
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
    // At 30 frames a second a frame comes about every 33 ms while each call takes at least 100 ms,
    // so around two frames are lost for each one processed. Six processed leave ample margin for
    // the six drops expected below.
    ASSERT_TRUE(waitFor([&] { return slow.processed >= 6; }));
    camera->stopCameraCapture();
    dispatchSyncOnProcessingQueue([] {});

    EXPECT_EQ(slow.maxInFlight, 1);
    EXPECT_GE(camera->numberOfFramesDropped(), 6u);
    // Every delivered frame was either processed or dropped: none waits in a queue.
    const auto accounted =
        static_cast<std::uint64_t>(slow.processed.load()) + camera->numberOfFramesDropped();
    EXPECT_LE(accounted, camera->numberOfFramesDelivered());
    // Stopping can catch frames already counted as delivered but not yet as processed or dropped,
    // and up to two are allowed. With 20 delivered, the sum has to lie between 18 and 20.
    EXPECT_GE(accounted + 2, camera->numberOfFramesDelivered());
}

// A delegate taken away while it is handed a frame: the call in progress ends before
// setDelegate returns, and no later frame reaches it, so its owner may then go.
TEST_F(Camera, ADelegateTakenAwayIsNotCalledAfterwards) {
    auto camera = PrismelVideoCamera::create(kCaptureSessionPreset640x480, backPosition);
    ASSERT_TRUE(camera);
    Recorder slow;
    slow.delay = std::chrono::milliseconds(200);
    camera->setDelegate(&slow);
    camera->startCameraCapture();
    // Waits until the delegate is inside its 200 ms sleep, so that it is taken away in the middle
    // of a call.
    ASSERT_TRUE(waitFor([&] { return slow.inFlight == 1; }));
    camera->setDelegate(nullptr);
    // Zero at once, with no further waiting, shows that setDelegate itself waited for the call to
    // end.
    EXPECT_EQ(slow.inFlight, 0);
    const int processed = slow.processed;
    // The very first call was caught, and its count was raised before inFlight fell.
    EXPECT_EQ(processed, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a few more frames
    camera->stopCameraCapture();
    dispatchSyncOnProcessingQueue([] {});
    EXPECT_EQ(slow.processed, processed);
}

TEST(CaptureModes, ThePhotoModeIsTheLargestMJPEGOneElseTheLargestRawOne) {
    gst_init(nullptr, nullptr);
    struct Case {
        const char* caps;
        // The mode expected when a JPEG decoder is at hand, and when there is none; nullopt means
        // no photo mode at all.
        std::optional<PrismelCaptureMode> photo, withoutJpegDecoder;
    };
    // In the first row MJPEG at 2592 × 1944 wins; without a decoder it is raw 1920 × 1080,
    // although that mode runs at just 5 frames a second. Lists and ranges count by their largest
    // values: widths of 160 to 1280 and heights of 120 to 960 give 1280 × 960. A range up to the
    // largest integer means any size and gives no mode.
    const Case cases[] = {
        {"video/x-raw,format=YUY2,width=640,height=480; video/x-raw,format=YUY2,width=1920,height=1080,"
         "framerate=5/1; image/jpeg,width=1280,height=720; image/jpeg,width=2592,height=1944",
         PrismelCaptureMode{true, 2592, 1944}, PrismelCaptureMode{false, 1920, 1080}},
        {"video/x-raw,width={ 320, 640 },height={ 240, 480 }", PrismelCaptureMode{false, 640, 480},
         PrismelCaptureMode{false, 640, 480}},
        {"video/x-raw,width=[ 160, 1280 ],height=[ 120, 960 ]", PrismelCaptureMode{false, 1280, 960},
         PrismelCaptureMode{false, 1280, 960}},
        // Other encodings are not decoded here; a source that draws at any size names no mode.
        {"video/x-h264,width=3840,height=2160; video/x-raw,width=640,height=480",
         PrismelCaptureMode{false, 640, 480}, PrismelCaptureMode{false, 640, 480}},
        {"video/x-raw,width=[ 1, 2147483647 ],height=[ 1, 2147483647 ]", std::nullopt, std::nullopt},
        {"video/x-raw", std::nullopt, std::nullopt},
        {"image/jpeg,width=1920,height=1080", PrismelCaptureMode{true, 1920, 1080}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caps);
        GstCaps* caps = gst_caps_from_string(c.caps);
        ASSERT_TRUE(caps);
        const auto modes = captureModesOfCaps(caps);
        // The modes are plain values by now and do not need the caps any more.
        gst_caps_unref(caps);
        EXPECT_EQ(photoModeAmong(modes, true), c.photo);
        EXPECT_EQ(photoModeAmong(modes, false), c.withoutJpegDecoder);
    }
}

TEST_F(Camera, AStillIsTakenAtTheLargestPhotoModeThroughTheLiveChain) {
    // The still colour pattern: every frame of one size is the same picture. The preview runs at
    // 352 × 288 whatever the modes.
    struct Case {
        const char* what;
        std::vector<PrismelCaptureMode> modes;
        int width, height;  // of the photo
    };
    // In the first row MJPEG at 320 × 240 is smaller than the preview and is passed over for 640 ×
    // 480. In the last row nothing exceeds 352 × 288, so the photo has the preview's size.
    const Case cases[] = {
        {"MJPEG larger than the preview: decoded",
         {{false, 352, 288}, {true, 320, 240}, {true, 640, 480}},
         640,
         480},
        {"raw modes only: the largest", {{false, 160, 120}, {false, 352, 288}, {false, 640, 480}}, 640, 480},
        {"no mode larger than the preview: the next live frame", {{false, 352, 288}}, 352, 288},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrismelCaptureDevice::overrideDevicesForTesting(std::vector<PrismelCaptureDevicePtr>{
            PrismelCaptureDevice::testPattern(backPosition, 24, "colours", c.modes)});
        auto camera = PrismelStillCamera::create(kCaptureSessionPreset352x288, backPosition);
        ASSERT_TRUE(camera);
        camera->setOutputImageOrientation(3);
        auto e = exposure();
        auto f = film();
        camera->addTarget(e);
        e->addTarget(f);
        FrameKeeper keeper;
        camera->setDelegate(&keeper);
        camera->startCameraCapture();
        // The preview has to be streaming before the photo is asked for, so that the camera really
        // changes mode and comes back.
        ASSERT_TRUE(waitFor([&] { return !keeper.lastOfSize(352, 288).empty(); }));

        std::atomic<bool> done = false;
        std::vector<std::uint8_t> png;
        ardeno::PropertyDictionary metadata;
        // Runs on another thread while this one waits. It writes the data and the metadata before
        // it sets done, so both are complete once the wait below ends.
        camera->capturePhotoAsPNGProcessedUpToFilter(f, [&](std::vector<std::uint8_t> data, auto error) {
            EXPECT_FALSE(error);
            png = std::move(data);
            // Copied inside the callback because the camera holds the metadata only while it hands
            // over the photo; after the wait it is expected to be empty.
            metadata = camera->currentCaptureMetadata();
            done = true;
        });
        ASSERT_TRUE(waitFor([&] { return done.load(); }));
        EXPECT_TRUE(camera->currentCaptureMetadata().empty());

        // The photo mode's frame went through the live chain, film and all.
        const Bitmap frame = keeper.lastOfSize(c.width, c.height);
        ASSERT_FALSE(frame.empty()) << "no frame of the photo's size reached the chain";
        auto decoded = ardeno::decodeImage(png);
        ASSERT_TRUE(decoded.ok());
        ASSERT_EQ(decoded->bitmap().width(), c.width);
        ASSERT_EQ(decoded->bitmap().height(), c.height);
        // The film's result is computed again from the very frame the delegate saw at the photo's
        // size, so the photo must have passed through the exposure and the film in that order.
        EXPECT_LE(maxChannelDifference(decoded->bitmap().toRGBA(),
                                       renderReference(frame, noRotation, {exposure(), film()})),
                  1);
        const auto* exif = metadata.dictionary(ardeno::kImagePropertyExifDictionary);
        ASSERT_TRUE(exif);
        // The Exif width has to follow the photo, 640 in the first row, and not the preview's 352.
        EXPECT_EQ(exif->find(ardeno::kImagePropertyExifPixelXDimension)->integer(), c.width);

        // The preview comes back at its own size once the photo is taken.
        const auto delivered = camera->numberOfFramesDelivered();
        // Waits for more than two further frames, so that the last one kept comes from the resumed
        // preview and not from the photo's stream.
        EXPECT_TRUE(waitFor([&] { return camera->numberOfFramesDelivered() > delivered + 2; }));
        EXPECT_TRUE(camera->isRunning());
        EXPECT_EQ(keeper.last().width(), 352);
        camera->stopCameraCapture();
        camera->setDelegate(nullptr);
    }
}

TEST_F(Camera, ASystemCameraIsAskedForTheModesItsDeviceLists) {
    registerFakeCameraProvider();
    // Drops the test patterns SetUp put in; with the environment variable unset as well, the
    // devices come from the monitor.
    PrismelCaptureDevice::overrideDevicesForTesting(std::nullopt);
    unsetenv("ARDENO_CAMERA");
    PrismelCaptureDevice::devices();  // the monitor runs from the first look on
    ASSERT_TRUE(fakeCameraProvider);
    struct Case {
        const char* modes;
        bool photoModeEnds;
        int width, height;
    };
    // The first row's 640 × 480 is really drawn by the source. In the second, JPEG is listed but
    // videotestsrc makes raw video, so the mode cannot be had. In the third the mode exists, but
    // its source ends before the first frame.
    const Case cases[] = {
        {"video/x-raw,width=352,height=288; video/x-raw,width=640,height=480", false, 640, 480},
        // A mode listed that the camera does not give, or that streams nothing: the photo is the
        // preview's frame.
        {"video/x-raw,width=352,height=288; image/jpeg,width=640,height=480", false, 352, 288},
        {"video/x-raw,width=352,height=288; video/x-raw,width=640,height=480", true, 352, 288},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modes);
        GstDevice* plugged = pluggedCamera("Webcam", "back", c.modes);
        gst_device_provider_device_add(fakeCameraProvider, plugged);
        // The monitor reports the new camera through the main queue, so the wait has to run that
        // queue and not just sleep.
        ASSERT_TRUE(runUntil([&] { return PrismelVideoCamera::isBackFacingCameraPresent(); }));
        auto camera = PrismelStillCamera::create(kCaptureSessionPreset352x288, backPosition);
        ASSERT_TRUE(camera);
        // Makes sure the camera came through the monitor and is not a test pattern.
        ASSERT_EQ(camera->inputCamera()->kind(), PrismelCaptureDevice::Kind::System);
        auto f = std::make_shared<PrismelFilter>();
        camera->addTarget(f);
        camera->startCameraCapture();
        // Raised after the preview has started, so the preview's own source keeps streaming and
        // the one made for the photo ends.
        fakeCameraSourcesEnd = c.photoModeEnds;
        std::atomic<bool> done = false;
        ardeno::Image photo;
        camera->capturePhotoAsImageProcessedUpToFilter(f, [&](ardeno::Image image, auto error) {
            EXPECT_FALSE(error);
            photo = std::move(image);
            done = true;
        });
        ASSERT_TRUE(waitFor([&] { return done.load(); }));
        fakeCameraSourcesEnd = false;
        EXPECT_EQ(photo.bitmap().width(), c.width);
        EXPECT_EQ(photo.bitmap().height(), c.height);
        EXPECT_TRUE(camera->isRunning());
        camera->stopCameraCapture();
        camera.reset();
        gst_device_provider_device_remove(fakeCameraProvider, plugged);
        // The next row plugs in another back camera. Without this wait its presence check could be
        // met by the old one.
        ASSERT_TRUE(runUntil([&] { return !PrismelVideoCamera::isBackFacingCameraPresent(); }));
        gst_object_unref(plugged);
    }
}

TEST_F(Camera, StillsCarryTheDeviceOrientationAndQueueBehindEachOther) {
    auto camera = PrismelStillCamera::create(kCaptureSessionPreset640x480, backPosition);
    ASSERT_TRUE(camera);
    auto f = std::make_shared<PrismelFilter>();
    camera->addTarget(f);
    camera->startCameraCapture();
    // Pairs the number the orientation source returns with the orientation the photo has to carry:
    // 3 gives Left, 4 gives Right.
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
        // The lambda keeps its own copy of the number, since the source stays installed after this
        // turn of the loop has ended.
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
        // A failing ASSERT leaves just this callback: the error is then not dereferenced, failed
        // stays false and the wait below times out.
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

        // Returns a new reference, which is released once the message or the event has been sent.
        GstElement* source = gst_bin_get_by_name(GST_BIN(camera->captureSession()), "camera-source");
        ASSERT_TRUE(source);
        if (asError) {
            GError* error =
                g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "Device unplugged");
            // The message copies the error, so the original is freed here, and posting takes
            // ownership of the message.
            gst_element_post_message(source, gst_message_new_error(GST_OBJECT(source), error, nullptr));
            g_error_free(error);
        } else {
            gst_element_send_event(source, gst_event_new_eos());  // the source's stream ends
        }
        gst_object_unref(source);
        ASSERT_TRUE(runUntil([&] { return !notice.empty(); }));
        EXPECT_FALSE(camera->isRunning());
        // An error's own text is passed on as it is; a plain end of stream carries no text and
        // gets a fixed one.
        EXPECT_EQ(notice, asError ? "Device unplugged" : "The camera stream ended");
        camera->setDelegate(nullptr);
    }
}

TEST_F(Camera, SwitchingCamerasChangesTheSourceAndItsTurn) {
    auto camera = PrismelVideoCamera::create(kCaptureSessionPreset640x480, backPosition);
    ASSERT_TRUE(camera);
    // Has no effect on the back camera: orientation 4 turns its frames by 180 degrees. After the
    // switch the same orientation gives the front camera a horizontal flip.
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
    // Counted after the switch, so frames shown before it cannot satisfy the wait.
    const auto before = recorder.count();
    ASSERT_TRUE(waitFor([&] { return recorder.count() >= before + 2; }));
    EXPECT_TRUE(camera->isRunning());
    camera->rotateCamera();
    EXPECT_EQ(camera->cameraPosition(), backPosition);
    // A frame still in processing must not reach the recorder once it is gone.
    camera->stopCameraCapture();
    dispatchSyncOnProcessingQueue([] {});
    camera->setDelegate(nullptr);
    // The presenter refers to recorder, which is destroyed before camera because locals go in
    // reverse order, and camera still holds the view until then.
    view->setPresenter(nullptr);

    // Without a front camera there is nothing to switch to.
    PrismelCaptureDevice::overrideDevicesForTesting(
        std::vector<PrismelCaptureDevicePtr>{PrismelCaptureDevice::testPattern(backPosition, 0, "back")});
    auto only = PrismelVideoCamera::create(kCaptureSessionPreset640x480, backPosition);
    ASSERT_TRUE(only);
    EXPECT_FALSE(PrismelVideoCamera::isFrontFacingCameraPresent());
    // With no camera on the other side the call leaves the position as it was. Creating a camera
    // for a side that has none gives null.
    only->rotateCamera();
    EXPECT_EQ(only->cameraPosition(), backPosition);
    EXPECT_FALSE(PrismelVideoCamera::create(kCaptureSessionPreset640x480, frontPosition));
}

TEST_F(Camera, TheDeviceMonitorNoticesCamerasPluggedInAndOut) {
    registerFakeCameraProvider();
    PrismelCaptureDevice::overrideDevicesForTesting(std::nullopt);
    unsetenv("ARDENO_CAMERA");  // the system's cameras, through the device monitor
    int heard = 0;
    // The observer refers to the local heard, so it has to be removed with this token before the
    // test returns.
    const int token = PrismelCaptureDevice::addDevicesObserver([&] { ++heard; });
    auto find = [](const std::string& name) {
        for (const auto& d : PrismelCaptureDevice::devices())
            if (d->localizedName() == name) return d;
        // A null pointer stands for a camera that is not in the list, so the result can be tested
        // as a condition.
        return PrismelCaptureDevicePtr();
    };
    EXPECT_FALSE(find("Plugged front"));  // the monitor runs from the first look on
    ASSERT_TRUE(fakeCameraProvider);

    GstDevice* plugged = pluggedCamera("Plugged front", "front");
    gst_device_provider_device_add(fakeCameraProvider, plugged);
    // The news comes through the monitor's bus, on this thread's main queue.
    EXPECT_EQ(heard, 0);
    ASSERT_TRUE(runUntil([&] { return heard > 0; }));
    const auto camera = find("Plugged front");
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->position(), frontPosition);
    EXPECT_EQ(find("Plugged front"), camera);  // one object for as long as it is plugged in
    EXPECT_TRUE(PrismelCaptureDevice::isPresent(camera));

    // Streaming from it, then unplugged: the stream ends with a notice, as a vanished camera's should.
    auto video = PrismelVideoCamera::create(kCaptureSessionPreset640x480, frontPosition);
    ASSERT_TRUE(video);
    ASSERT_EQ(video->inputCamera(), camera);
    std::string notice;
    video->setStreamEndedHandler([&](const std::string& message) { notice = message; });
    Recorder recorder;
    auto view = std::make_shared<PrismelView>(Size{64, 48});
    view->setPresenter([&](const Bitmap& b) { recorder.present(b); });
    video->setDelegate(&recorder);
    video->addTarget(view);
    video->startCameraCapture();
    ASSERT_TRUE(waitFor([&] { return recorder.count() >= 1; }));

    // Starts again from 0, so that what is counted below is the news of the removal and not of the
    // arrival.
    heard = 0;
    gst_device_provider_device_remove(fakeCameraProvider, plugged);
    ASSERT_TRUE(runUntil([&] { return !notice.empty(); }));
    EXPECT_EQ(notice, kCameraUnpluggedMessage);
    EXPECT_FALSE(video->isRunning());
    EXPECT_GT(heard, 0);
    EXPECT_FALSE(find("Plugged front"));
    // The object stays valid because this test still holds it, but it no longer counts as present.
    EXPECT_FALSE(PrismelCaptureDevice::isPresent(camera));

    // A frame still in processing must not reach the recorder once it is gone.
    video->stopCameraCapture();
    dispatchSyncOnProcessingQueue([] {});
    video->setDelegate(nullptr);
    view->setPresenter(nullptr);
    video.reset();
    PrismelCaptureDevice::removeDevicesObserver(token);
    gst_object_unref(plugged);
}

TEST_F(Camera, TheEnvironmentPicksOnlyFromFixedStandIns) {
    PrismelCaptureDevice::overrideDevicesForTesting(std::nullopt);
    TempDirectory dir;
    // An asymmetric picture, so that a flip or a turn on the way would show up in the comparison.
    const Bitmap photo = asymmetricBitmap(64, 48);
    const auto png = ardeno::encodePNG(photo);
    ASSERT_TRUE(png.ok());
    ASSERT_TRUE(ardeno::writeFileAtomically(dir / "photo.png", *png).ok());
    setenv("ARDENO_CAMERA_PHOTO", (dir / "photo.png").c_str(), 1);

    struct Case {
        const char* value;
        std::vector<int> positions;
    };
    // "test" gives two cameras, the back one first. A value that is none of the known words gives
    // an empty list: it is not run as a GStreamer description.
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
    // Orientation 3 gives the back camera no turn, and the view has the photo's own 64 × 48, so
    // the frame can be compared with the file's picture directly.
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
    // Environment variables belong to the whole process and would otherwise decide which cameras
    // later tests see.
    unsetenv("ARDENO_CAMERA");
    unsetenv("ARDENO_CAMERA_PHOTO");
}
