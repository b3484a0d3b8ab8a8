// The live camera source: a GStreamer pipeline of our own (camera → convert → scale → appsink that
// keeps one buffer and drops the rest), whose frames become textures on the processing queue and
// go down the chain like any source's. A counting semaphore admits one frame at a time: a frame
// that arrives while the previous one is still being processed is dropped, never queued.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>

#include "GLProgram.h"
#include "Linux/PrismelCaptureDevice.h"
#include "PrismelOutput.h"

namespace ardeno {
class MainQueue;
}

typedef struct _GstCaps GstCaps;
typedef struct _GstSample GstSample;
typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

namespace prismel {

// Session presets: the frame size asked of the camera. "Photo" takes what the camera offers (a
// stand-in's largest raw mode: 1280 × 960 for its usual modes). Stills have a mode of their own
// (PrismelStillCamera).
inline constexpr const char* kCaptureSessionPresetPhoto = "Photo";
inline constexpr const char* kCaptureSessionPreset352x288 = "352x288";
inline constexpr const char* kCaptureSessionPreset640x480 = "640x480";
inline constexpr const char* kCaptureSessionPreset1280x720 = "1280x720";
inline constexpr const char* kCaptureSessionPreset1920x1080 = "1920x1080";

// What the stream-ended handler hears when the camera left the device list.
inline constexpr const char* kCameraUnpluggedMessage = "The camera was unplugged";

// Colour matrices, column by column (uploaded without transposition).
extern const GLfloat kColorConversion601[9];
extern const GLfloat kColorConversion601FullRange[9];
extern const GLfloat kColorConversion709[9];

// One delivered frame, as the delegate sees it just before it is processed.
struct PrismelCameraFrame {
    GstSample* sample = nullptr;  // borrowed
    int width = 0, height = 0;
    std::chrono::steady_clock::time_point arrival;  // when the appsink handed it over
};

class PrismelVideoCameraDelegate {
public:
    virtual ~PrismelVideoCameraDelegate() = default;
    virtual void willOutputSampleBuffer(const PrismelCameraFrame& sampleBuffer) = 0;
};

class PrismelVideoCamera : public PrismelOutput {
public:
    // Empty when no camera of that position exists or its pipeline cannot be built.
    static std::shared_ptr<PrismelVideoCamera> create(
        const std::string& sessionPreset = kCaptureSessionPreset640x480, int cameraPosition = backPosition);
    ~PrismelVideoCamera() override;

    static bool isFrontFacingCameraPresent();
    static bool isBackFacingCameraPresent();

    void startCameraCapture();
    void stopCameraCapture();
    void pauseCameraCapture() { capturePaused_ = true; }
    void resumeCameraCapture() { capturePaused_ = false; }
    bool isRunning() const { return running_; }
    // When the capture last started.
    std::chrono::system_clock::time_point startingCaptureTime() const { return startingCaptureTime_; }
    bool capturePaused() const { return capturePaused_; }

    // Switches between the back and the front camera (only when a front camera exists).
    void rotateCamera();
    int cameraPosition() const;
    const PrismelCaptureDevicePtr& inputCamera() const { return inputCamera_; }
    GstElement* captureSession() const { return pipeline_; }

    void setOutputImageOrientation(std::int64_t orientation);
    std::int64_t outputImageOrientation() const { return outputImageOrientation_; }
    void setHorizontallyMirrorFrontFacingCamera(bool v);
    void setHorizontallyMirrorRearFacingCamera(bool v);
    bool horizontallyMirrorFrontFacingCamera() const { return horizontallyMirrorFrontFacingCamera_; }
    bool horizontallyMirrorRearFacingCamera() const { return horizontallyMirrorRearFacingCamera_; }
    void updateOrientationSendToTargets();
    PrismelInputRotation outputRotation() const { return outputRotation_; }
    PrismelInputRotation internalRotation() const { return internalRotation_; }
    // The rotation a camera position, mirroring and interface orientation call for.
    static PrismelInputRotation rotationFor(int position, bool mirrored, std::int64_t orientation);

    // Takes effect at the next start (the pipeline is rebuilt when running).
    void setCaptureSessionPreset(const std::string& preset);
    const std::string& captureSessionPreset() const { return captureSessionPreset_; }
    void setFrameRate(int framesPerSecond);
    int frameRate() const { return frameRate_; }

    // Planar 4:2:0 frames converted by a shader pass, or packed RGBA/BGRx frames uploaded as they
    // are. Planar is used when it is asked for and the frame upload is cheap (fast texture upload);
    // preferPlanarFrames makes it the choice anyway (a GPU whose shading is cheaper than the
    // CPU conversion). Decided when the pipeline is built.
    bool captureAsYUV() const { return captureAsYUV_; }
    void setCaptureAsYUV(bool v);
    void setPreferPlanarFrames(bool v);
    bool usesPlanarFrames() const;
    // Packed frames come as RGBA (the converter fills alpha) or BGRx (no conversion for cameras
    // that deliver it, the padding forced opaque on the GPU).
    enum class PackedFormat { RGBA, BGRx };
    void setPackedFormat(PackedFormat format);
    PackedFormat packedFormat() const { return packedFormat_; }
    bool isFullYUVRange() const { return isFullYUVRange_; }
    const GLfloat* preferredConversion() const { return preferredConversion_; }

    // Frames are handed to the delegate on the processing queue. Once this returns, the previous
    // delegate is called no more, even for a frame that was already being processed.
    void setDelegate(PrismelVideoCameraDelegate* delegate);

    // Called once, on the main queue, when the stream ends or fails, or when the camera is no
    // longer among the devices (unplugged): the capture has stopped by then.
    void setStreamEndedHandler(std::function<void(const std::string& message)> handler);

    // Benchmark figures.
    bool runBenchmark() const { return runBenchmark_; }
    void setRunBenchmark(bool v) { runBenchmark_ = v; }
    double averageFrameDurationDuringCapture() const;
    void resetBenchmarkAverage();
    std::uint64_t numberOfFramesCaptured() const { return numberOfFramesCaptured_; }
    std::uint64_t numberOfFramesDelivered() const { return framesDelivered_; }
    std::uint64_t numberOfFramesDropped() const { return framesDropped_; }
    // When the frame now being processed reached the appsink (processing queue only).
    std::chrono::steady_clock::time_point currentFrameArrival() const { return currentFrameArrival_; }

    // PrismelOutput
    using PrismelOutput::addTarget;
    void addTarget(const PrismelInputPtr& newTarget, int textureLocation) override;

protected:
    PrismelVideoCamera(PrismelCaptureDevicePtr camera, std::string sessionPreset);

    // Delivery: runs on GStreamer's streaming thread (and for stills, on the capture thread).
    void captureOutput(GstSample* sample, std::chrono::steady_clock::time_point arrival);
    void processVideoSampleBuffer(GstSample* sample);
    void notifyDelegate(GstSample* sample, std::chrono::steady_clock::time_point arrival);
    // A still waiting for the next frame takes it instead of the live chain; set to receive it.
    virtual bool takeSampleForStill(GstSample*) { return false; }

    std::counting_semaphore<> frameRenderingSemaphore_{1};
    std::chrono::steady_clock::time_point currentFrameArrival_;

    bool buildPipeline();

    // A capture at another mode needs the device to itself (a V4L2 device streams one mode at a
    // time): the live stream stops, and starts again when the capture is done. False when it was
    // not streaming. Starting and stopping meanwhile are remembered for the resume.
    bool suspendLiveStream();
    void resumeLiveStream();
    // The live frames' format ("NV12", "RGBA" or "BGRx") and size as negotiated.
    const char* liveFrameFormat() const;
    std::optional<std::pair<int, int>> liveFrameSize() const;
    // What the live source says it can deliver (full reference), or null.
    GstCaps* liveSourceCaps() const;

private:
    void destroyPipeline();
    void convertYUVToRGBOutput();
    void updateTargetsForVideoCameraUsingCacheTextureAtWidth(int bufferWidth, int bufferHeight,
                                                             FrameTime frameTime);
    void ensureConversionProgram(bool fullRange);
    void streamEnded(const std::string& message);
    static int busSyncHandler(GstBus* bus, GstMessage* message, void* self);
    static int newSample(GstElement* sink, void* self);

    PrismelCaptureDevicePtr inputCamera_;
    std::string captureSessionPreset_;
    int frameRate_ = 0;
    // Guards the pipeline against a still's suspend and resume on the capture thread.
    mutable std::recursive_mutex pipelineMutex_;
    GstElement* pipeline_ = nullptr;
    GstElement* appsink_ = nullptr;
    bool liveSuspended_ = false;
    std::atomic<bool> running_{false};
    std::atomic<bool> capturePaused_{false};
    std::atomic<bool> ended_{false};
    std::chrono::system_clock::time_point startingCaptureTime_;

    std::int64_t outputImageOrientation_ = 1;
    bool horizontallyMirrorFrontFacingCamera_ = false;
    bool horizontallyMirrorRearFacingCamera_ = false;
    PrismelInputRotation outputRotation_ = noRotation;
    PrismelInputRotation internalRotation_ = noRotation;

    bool captureAsYUV_ = true;
    bool preferPlanarFrames_ = false;
    PackedFormat packedFormat_ = PackedFormat::RGBA;
    bool planarPipeline_ = false;  // what the built pipeline delivers
    bool isFullYUVRange_ = false;
    const GLfloat* preferredConversion_ = kColorConversion709;
    GLProgram* yuvConversionProgram_ = nullptr;
    GLint yuvConversionPositionAttribute_ = 0, yuvConversionTextureCoordinateAttribute_ = 0;
    GLint yuvConversionLuminanceTextureUniform_ = 0, yuvConversionChrominanceTextureUniform_ = 0;
    GLint yuvConversionMatrixUniform_ = 0;
    GLuint luminanceTexture_ = 0, chrominanceTexture_ = 0;
    int imageBufferWidth_ = 0, imageBufferHeight_ = 0;
    int lumaTextureWidth_ = 0, lumaTextureHeight_ = 0;

    PrismelVideoCameraDelegate* delegate_ = nullptr;  // on the processing queue only
    ardeno::MainQueue* mainQueue_ = nullptr;          // where stream-end notices go
    std::mutex handlerMutex_;
    std::function<void(const std::string&)> streamEndedHandler_;
    int devicesObserver_ = 0;  // watches for this camera being unplugged
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);

    bool runBenchmark_ = false;
    std::atomic<std::uint64_t> numberOfFramesCaptured_{0};
    double totalFrameTimeDuringCapture_ = 0;
    std::atomic<std::uint64_t> framesDelivered_{0}, framesDropped_{0};
};

using PrismelVideoCameraPtr = std::shared_ptr<PrismelVideoCamera>;

}  // namespace prismel
