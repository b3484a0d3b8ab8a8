/*
 * Runs a GStreamer pipeline from the camera to an appsink and feeds its frames to the filter
 * targets as OpenGL ES textures. A sample arrives on the streaming thread in newSample, must win
 * the rendering semaphore in captureOutput, and is then uploaded on the processing queue: NV12
 * goes through a shader pass to RGB, packed frames straight into the output framebuffer. Setters
 * that change the frame format rebuild the pipeline and restart it if it was running.
 * pipelineMutex_ is locked again by nested calls such as buildPipeline to destroyPipeline, so it
 * has to be recursive. Failures and the end of the stream meet in streamEnded, which stops the
 * pipeline from the main queue.
 */
#include "Linux/PrismelVideoCamera.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "PrismelContext.h"
#include "PrismelFilter.h"
#include "PrismelFramebufferCache.h"
#include "PrismelShaderSource.h"
#include "platform/Assert.h"
#include "platform/MainQueue.h"

namespace prismel {

namespace {

constexpr const char* kSourceFile = "framework/Source/PrismelVideoCamera";

// Corners in strip order: bottom left, bottom right, top left, top right. Four vertices drawn as
// GL_TRIANGLE_STRIP cover the whole target; another order would leave a gap.
const GLfloat kSquareVertices[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};

struct PresetSize {
    const char* name;
    int width, height;
};
// The sizes a preset asks for; "Photo" asks a system camera for nothing in particular.
constexpr PresetSize kPresets[] = {
    {kCaptureSessionPreset352x288, 352, 288},
    {kCaptureSessionPreset640x480, 640, 480},
    {kCaptureSessionPreset1280x720, 1280, 720},
    {kCaptureSessionPreset1920x1080, 1920, 1080},
};

// Writes w and h only when it returns true. On false buildPipeline leaves the size out of the
// caps, so the source and the negotiation settle it; that is also what an unknown preset name
// leads to.
bool presetSize(const std::string& preset, const PrismelCaptureDevice& camera, int* w, int* h) {
    for (const auto& p : kPresets)
        if (preset == p.name) {
            *w = p.width;
            *h = p.height;
            return true;
        }
    if (camera.kind() == PrismelCaptureDevice::Kind::TestPattern && preset == kCaptureSessionPresetPhoto) {
        // As a webcam previews: at its largest raw mode.
        *w = 1280;
        *h = 960;
        // 1280x960 stands when the device lists no raw mode. The strict comparison keeps the first
        // of several modes with equal area.
        long long largest = 0;
        for (const auto& m : camera.modes())
            if (!m.jpeg && static_cast<long long>(m.width) * m.height > largest) {
                largest = static_cast<long long>(m.width) * m.height;
                *w = m.width;
                *h = m.height;
            }
        return true;
    }
    return false;
}

// Texture parameters for the two plane textures: clamped, linear.
void setPlaneTextureParameters() {
    // GLES 2 samples a texture whose sides are not powers of two only with clamped edges and a
    // filter without mipmaps. GL's defaults are repeat and a mipmapped filter, under which a
    // 1280x720 plane would read as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Uploads one plane whose rows are `rowBytes` long and `stride` apart. GLES 2 has no row length,
// so rows are packed first unless the stride is what 4-byte alignment gives anyway.
void uploadPlane(GLuint texture, GLenum unit, GLenum format, int width, int height, int bytesPerPixel,
                 const std::uint8_t* data, int stride, bool reallocate, std::vector<std::uint8_t>& scratch) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    const int rowBytes = width * bytesPerPixel;
    // Rounds up to a multiple of 4: a row of 642 bytes gives 645 & ~3 = 644. With a stride of 644
    // GL can read the plane in place; with a stride of 704 the rows must be packed first.
    const int aligned = (rowBytes + 3) & ~3;
    const std::uint8_t* pixels = data;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (stride != aligned) {
        // Packed rows lie exactly rowBytes apart, hence the alignment of 1 below: at 4, GL would
        // look for the second 642-byte row at offset 644. resize keeps the vector's capacity, so
        // later frames of the same size allocate nothing.
        scratch.resize(static_cast<std::size_t>(rowBytes) * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(scratch.data() + static_cast<std::size_t>(y) * rowBytes,
                        data + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(rowBytes));
        pixels = scratch.data();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    // New storage is made only for a new texture or a changed size; otherwise the pixels are
    // overwritten in place. The caller must pass true whenever the size differs from the last
    // upload.
    if (reallocate) {
        setPlaneTextureParameters();
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                     pixels);
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
    }
    // Back to GL's default, since the setting belongs to the context and other uploads would
    // inherit it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Ownership moves along twice: the list takes over each string value, and the caller takes over
// the list, which buildPipeline hands to the structure. That is why nothing is unset here.
GValue formatList(std::initializer_list<const char*> formats) {
    GValue list = G_VALUE_INIT;
    g_value_init(&list, GST_TYPE_LIST);
    for (const char* f : formats) {
        GValue v = G_VALUE_INIT;
        g_value_init(&v, G_TYPE_STRING);
        g_value_set_string(&v, f);
        gst_value_list_append_and_take_value(&list, &v);
    }
    return list;
}

}  // namespace

// Column by column, as glUniformMatrix3fv reads it: the weights of Y for red, green and blue, then
// those of U, then those of V. Multiplied with (Y, U, V), red is 1.164 Y + 1.596 V and green is
// 1.164 Y - 0.392 U - 0.813 V. The full-range table needs no stretching of Y, so its weight there
// is 1.
const GLfloat kColorConversion601[9] = {1.164f, 1.164f, 1.164f, 0.0f, -0.392f, 2.017f, 1.596f, -0.813f, 0.0f};
const GLfloat kColorConversion601FullRange[9] = {1.0f,   1.0f, 1.0f,    0.0f, -0.343f,
                                                 1.765f, 1.4f, -0.711f, 0.0f};
const GLfloat kColorConversion709[9] = {1.164f, 1.164f, 1.164f, 0.0f, -0.213f, 2.112f, 1.793f, -0.533f, 0.0f};

// Set-up ----------------------------------------------------------------------------------------

std::shared_ptr<PrismelVideoCamera> PrismelVideoCamera::create(const std::string& sessionPreset,
                                                               int cameraPosition) {
    // As the loop does not stop at a match, the last device listed at the position is used.
    PrismelCaptureDevicePtr camera;
    for (const auto& d : PrismelCaptureDevice::devices())
        if (d->position() == cameraPosition) camera = d;
    if (!camera) return nullptr;
    std::shared_ptr<PrismelVideoCamera> c(new PrismelVideoCamera(camera, sessionPreset));
    if (!c->buildPipeline()) {
        std::fprintf(stderr, "Couldn't add video output\n");
        return nullptr;
    }
    return c;
}

// Builds no pipeline; create() does that afterwards and can report failure, which a constructor
// returning nothing could not. The queue current at construction is remembered, and streamEnded
// later posts the shutdown and the handler call to it.
PrismelVideoCamera::PrismelVideoCamera(PrismelCaptureDevicePtr camera, std::string sessionPreset)
    : inputCamera_(std::move(camera)), captureSessionPreset_(std::move(sessionPreset)) {
    gst_init(nullptr, nullptr);
    mainQueue_ = &ardeno::MainQueue::current();
}

// The order matters. The device observer goes first, then the pipeline, whose callbacks hold a
// plain pointer to this object and must have stopped before its members go. The textures are
// deleted on the processing queue because that needs the GL context to be current.
PrismelVideoCamera::~PrismelVideoCamera() {
    *alive_ = false;
    if (devicesObserver_) PrismelCaptureDevice::removeDevicesObserver(devicesObserver_);
    destroyPipeline();
    if (luminanceTexture_ || chrominanceTexture_) {
        const GLuint textures[2] = {luminanceTexture_, chrominanceTexture_};
        dispatchSyncOnProcessingQueue([&] {
            PrismelContext::useImageProcessingContext();
            glDeleteTextures(2, textures);
        });
    }
}

// Tells what a pipeline built now would use. planarPipeline_ tells what the existing one was built
// with, and the two can differ between a change of setting and the rebuild.
bool PrismelVideoCamera::usesPlanarFrames() const {
    return captureAsYUV_ && (PrismelContext::supportsFastTextureUpload() || preferPlanarFrames_);
}

// Replaces the existing pipeline with source, videoconvert, videoscale and appsink, and leaves it
// stopped; startCameraCapture sets it playing. On failure pipeline_ is null, which
// startCameraCapture takes as the sign to try building again.
bool PrismelVideoCamera::buildPipeline() {
    std::lock_guard lock(pipelineMutex_);
    destroyPipeline();
    GstElement* source = inputCamera_->createSourceElement();
    if (!source) return false;
    pipeline_ = gst_pipeline_new("camera");
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", "camera-sink");
    if (!convert || !scale || !sink) {
        for (GstElement* e : {source, convert, scale, sink})
            if (e) gst_object_unref(e);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
        return false;
    }

    // Fixed at build time so that liveFrameFormat and the rotation logic go by the format really
    // flowing, whatever the settings say later.
    planarPipeline_ = usesPlanarFrames();
    GstStructure* s = gst_structure_new_empty("video/x-raw");
    GValue formats =
        planarPipeline_ ? formatList({"NV12"})
                        : (packedFormat_ == PackedFormat::RGBA ? formatList({"RGBA"}) : formatList({"BGRx"}));
    gst_structure_take_value(s, "format", &formats);
    int w = 0, h = 0;
    if (presetSize(captureSessionPreset_, *inputCamera_, &w, &h))
        gst_structure_set(s, "width", G_TYPE_INT, w, "height", G_TYPE_INT, h, nullptr);
    // Zero or less means that no rate was asked for. Anything but a system camera then gets 30
    // frames a second; a system camera gets the preference list below.
    int rate = frameRate_;
    if (rate <= 0 && inputCamera_->kind() != PrismelCaptureDevice::Kind::System) rate = 30;
    GstCaps* caps = nullptr;
    if (rate > 0) {
        gst_structure_set(s, "framerate", GST_TYPE_FRACTION, rate, 1, nullptr);
        caps = gst_caps_new_full(s, nullptr);
    } else {
        // A webcam's largest raw size often comes at a few frames a second: prefer a live rate,
        // and take whatever the camera offers only when it has none.
        GstStructure* live = gst_structure_copy(s);
        // Earlier structures in caps are preferred: first the wanted format at 24 frames a second
        // or more, then the same without a rate. The caps take over both structures, so neither is
        // freed here.
        gst_structure_set(live, "framerate", GST_TYPE_FRACTION_RANGE, 24, 1, G_MAXINT, 1, nullptr);
        caps = gst_caps_new_full(live, s, nullptr);
    }
    // The newest frame wins: one buffer held, older ones dropped, no waiting on the clock.
    g_object_set(sink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "emit-signals", FALSE,
                 nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    // Runs on the streaming thread with a plain this pointer, which is valid because the
    // destructor brings the pipeline to NULL before the object goes.
    callbacks.new_sample = [](GstAppSink* appsink, gpointer self) -> GstFlowReturn {
        return static_cast<GstFlowReturn>(newSample(GST_ELEMENT(appsink), self));
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);

    // From here on the pipeline owns the four elements, so destroyPipeline is enough to clean up
    // after a failed link.
    gst_bin_add_many(GST_BIN(pipeline_), source, convert, scale, sink, nullptr);
    if (!gst_element_link_many(source, convert, scale, sink, nullptr)) {
        destroyPipeline();
        return false;
    }
    // A borrowed pointer: the pipeline holds the reference. destroyPipeline therefore clears it
    // together with pipeline_.
    appsink_ = sink;
    // A sync handler is called at once on the posting thread, so errors are noticed without a main
    // loop watching the bus.
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus* b, GstMessage* m, gpointer self) -> GstBusSyncReply {
            return static_cast<GstBusSyncReply>(busSyncHandler(b, m, self));
        },
        this, nullptr);
    gst_object_unref(bus);

    // Prepared now so that the first frame does not have to wait for a compile and link. Each
    // planar frame calls this again with its real range, which may select the other program.
    if (planarPipeline_) {
        dispatchSyncOnProcessingQueue([&] { ensureConversionProgram(isFullYUVRange_); });
    }
    return true;
}

void PrismelVideoCamera::destroyPipeline() {
    std::lock_guard lock(pipelineMutex_);
    if (!pipeline_) return;
    // Cleared here as well as in stopCameraCapture, so code that rebuilds and wants to go on
    // capturing must read running_ beforehand, as rotateCamera and setCaptureSessionPreset do.
    running_ = false;
    // Going to NULL stops the streaming thread, so it comes before the handler is removed and the
    // last reference dropped. The bus reference got below is separate from the pipeline's and is
    // released on its own.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    appsink_ = nullptr;
}

// True only for the caller that really stopped the stream; that caller must call resumeLiveStream.
// running_ stays true, which marks the stream as wanted and lets resumeLiveStream tell a pause
// from a stop.
bool PrismelVideoCamera::suspendLiveStream() {
    std::lock_guard lock(pipelineMutex_);
    if (!running_ || !pipeline_ || liveSuspended_) return false;
    liveSuspended_ = true;
    // NULL, not READY: only then does a V4L2 source close the device for another to open it.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    return true;
}

void PrismelVideoCamera::resumeLiveStream() {
    std::lock_guard lock(pipelineMutex_);
    if (!liveSuspended_) return;
    // Cleared before the checks below, so that a camera stopped during the pause can be started
    // again later; startCameraCapture does not set the pipeline playing while this flag is up.
    liveSuspended_ = false;
    // Stopped, switched or unplugged meanwhile: the stream stays as it was left.
    if (!running_ || !pipeline_ || ended_) return;
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        running_ = false;
        streamEnded("The camera cannot be started");
    }
}

// The still camera puts this into the caps of its one-shot pipeline so that its photo matches the
// live frames. It returns a string literal, so there is nothing to free.
const char* PrismelVideoCamera::liveFrameFormat() const {
    std::lock_guard lock(pipelineMutex_);
    if (planarPipeline_) return "NV12";
    return packedFormat_ == PackedFormat::RGBA ? "RGBA" : "BGRx";
}

// Reads the format agreed on the sink's pad, not the preset, so there is no size before
// negotiation has taken place. captureOnThisThread treats that as any photo mode being larger.
std::optional<std::pair<int, int>> PrismelVideoCamera::liveFrameSize() const {
    std::lock_guard lock(pipelineMutex_);
    if (!appsink_) return std::nullopt;
    GstPad* pad = gst_element_get_static_pad(appsink_, "sink");
    GstCaps* caps = gst_pad_get_current_caps(pad);
    gst_object_unref(pad);
    if (!caps) return std::nullopt;
    GstVideoInfo info;
    std::optional<std::pair<int, int>> size;
    if (gst_video_info_from_caps(&info, caps))
        size = {GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)};
    gst_caps_unref(caps);
    return size;
}

// The caller owns the returned caps and must unref them. Null comes back without a pipeline or
// when no element is named "camera-source", so the device's source element has to carry that name.
GstCaps* PrismelVideoCamera::liveSourceCaps() const {
    std::lock_guard lock(pipelineMutex_);
    if (!pipeline_) return nullptr;
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline_), "camera-source");
    if (!source) return nullptr;
    GstPad* pad = gst_element_get_static_pad(source, "src");
    GstCaps* caps = pad ? gst_pad_query_caps(pad, nullptr) : nullptr;
    if (pad) gst_object_unref(pad);
    gst_object_unref(source);
    return caps;
}

// Needs the GL context, so its callers run it on the processing queue. A program that is already
// initialized skips the attribute names and the link, which makes the call for each planar frame
// light after the first.
void PrismelVideoCamera::ensureConversionProgram(bool fullRange) {
    PrismelContext::useImageProcessingContext();
    yuvConversionProgram_ = PrismelContext::sharedImageProcessingContext()->programForVertexShaderString(
        kPrismelVertexShaderString, fullRange ? shaderSource("PrismelVideoCameraFullRange.frag")
                                              : shaderSource("PrismelVideoCameraVideoRange.frag"));
    if (!yuvConversionProgram_->initialized()) {
        // The attributes are named before linking, because GL applies attribute bindings only at
        // link time.
        yuvConversionProgram_->addAttribute("position");
        yuvConversionProgram_->addAttribute("inputTextureCoordinate");
        if (!yuvConversionProgram_->link()) {
            std::fprintf(stderr, "Program link log: %s\n", yuvConversionProgram_->programLog().c_str());
            std::fprintf(stderr, "Fragment shader compile log: %s\n",
                         yuvConversionProgram_->fragmentShaderLog().c_str());
            std::fprintf(stderr, "Vertex shader compile log: %s\n",
                         yuvConversionProgram_->vertexShaderLog().c_str());
            yuvConversionProgram_ = nullptr;
            ardeno::fail(kSourceFile, "Filter shader link failed");
        }
    }
    // Read again on each call because the two range variants are separate programs whose locations
    // may differ. convertYUVToRGBOutput relies on these matching the program chosen last.
    yuvConversionPositionAttribute_ = static_cast<GLint>(yuvConversionProgram_->attributeIndex("position"));
    yuvConversionTextureCoordinateAttribute_ =
        static_cast<GLint>(yuvConversionProgram_->attributeIndex("inputTextureCoordinate"));
    yuvConversionLuminanceTextureUniform_ = yuvConversionProgram_->uniformIndex("luminanceTexture");
    yuvConversionChrominanceTextureUniform_ = yuvConversionProgram_->uniformIndex("chrominanceTexture");
    yuvConversionMatrixUniform_ = yuvConversionProgram_->uniformIndex("colorConversionMatrix");
    PrismelContext::setActiveShaderProgram(yuvConversionProgram_);
    glEnableVertexAttribArray(static_cast<GLuint>(yuvConversionPositionAttribute_));
    glEnableVertexAttribArray(static_cast<GLuint>(yuvConversionTextureCoordinateAttribute_));
}

// Devices -------------------------------------------------------------------------------------

bool PrismelVideoCamera::isFrontFacingCameraPresent() {
    for (const auto& d : PrismelCaptureDevice::devices())
        if (d->position() == frontPosition) return true;
    return false;
}

bool PrismelVideoCamera::isBackFacingCameraPresent() {
    for (const auto& d : PrismelCaptureDevice::devices())
        if (d->position() == backPosition) return true;
    return false;
}

int PrismelVideoCamera::cameraPosition() const { return inputCamera_->position(); }

// Does nothing while running. A pipeline left by an earlier stop is reused, and a missing one is
// built; failures are reported through streamEnded, not to the caller.
void PrismelVideoCamera::startCameraCapture() {
    if (running_) return;
    if (!devicesObserver_) {
        // A camera unplugged mid-stream may never say so on its own bus (a stand-in would go on
        // playing): the device list is what tells.
        std::weak_ptr<PrismelOutput> weak = weak_from_this();
        // Registered at the first start and kept until destruction. The weak pointer keeps the
        // observer from holding the camera alive, and one that is stopped or already gone is left
        // alone.
        devicesObserver_ = PrismelCaptureDevice::addDevicesObserver([weak] {
            auto self = std::static_pointer_cast<PrismelVideoCamera>(weak.lock());
            if (self && self->running_ && !PrismelCaptureDevice::isPresent(self->inputCamera_))
                self->streamEnded(kCameraUnpluggedMessage);
        });
    }
    std::lock_guard lock(pipelineMutex_);
    if (!pipeline_ && !buildPipeline()) {
        streamEnded("The camera cannot be opened");
        return;
    }
    // Lets this run report its own end, as streamEnded stays silent while the flag is set.
    // running_ goes up before the pipeline plays because captureOutput discards frames while it is
    // false.
    ended_ = false;
    running_ = true;
    startingCaptureTime_ = std::chrono::system_clock::now();
    if (liveSuspended_) return;  // a one-shot capture holds the device: it starts the stream after
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        running_ = false;
        streamEnded("The camera cannot be started");
    }
}

// The pipeline is kept in NULL, which closes the device but lets the next start reuse it. running_
// is cleared first so that a frame still on its way is discarded.
void PrismelVideoCamera::stopCameraCapture() {
    std::lock_guard lock(pipelineMutex_);
    if (!running_) return;
    running_ = false;
    if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
}

// Does nothing without a front camera. A camera that is not at the back position switches to the
// back one, and if no device is found there the current one stays in use.
void PrismelVideoCamera::rotateCamera() {
    if (!isFrontFacingCameraPresent()) return;
    const int wanted = cameraPosition() == backPosition ? frontPosition : backPosition;
    PrismelCaptureDevicePtr found;
    for (const auto& d : PrismelCaptureDevice::devices())
        if (d->position() == wanted) found = d;
    if (found) {
        // Read before the stop, which clears running_.
        const bool wasRunning = running_;
        stopCameraCapture();
        auto previous = inputCamera_;
        inputCamera_ = found;
        if (!buildPipeline()) {
            // The new camera would not open: keep the old one.
            inputCamera_ = previous;
            buildPipeline();
        }
        if (wasRunning) startCameraCapture();
    }
    // Sets the same orientation again on purpose: rotationFor depends on the camera's position,
    // which may have just changed.
    setOutputImageOrientation(outputImageOrientation_);
}

// Also the common way to rebuild: the setters for YUV, planar frames, packed format and frame rate
// pass in the current preset. Without a pipeline the values are just stored for the next build.
void PrismelVideoCamera::setCaptureSessionPreset(const std::string& preset) {
    captureSessionPreset_ = preset;
    if (!pipeline_) return;
    const bool wasRunning = running_;
    stopCameraCapture();
    buildPipeline();
    if (wasRunning) startCameraCapture();
}

void PrismelVideoCamera::setCaptureAsYUV(bool v) {
    captureAsYUV_ = v;
    setCaptureSessionPreset(captureSessionPreset_);
    // After the rebuild, because a switch between planar and packed frames moves the rotation
    // between the conversion pass and the targets.
    updateOrientationSendToTargets();
}

void PrismelVideoCamera::setPreferPlanarFrames(bool v) {
    preferPlanarFrames_ = v;
    setCaptureSessionPreset(captureSessionPreset_);
    updateOrientationSendToTargets();
}

// Sends no rotation, unlike the two setters above: the byte order of packed frames has no say in
// whether frames are planar.
void PrismelVideoCamera::setPackedFormat(PackedFormat format) {
    packedFormat_ = format;
    setCaptureSessionPreset(captureSessionPreset_);
}

void PrismelVideoCamera::setFrameRate(int framesPerSecond) {
    frameRate_ = framesPerSecond;
    setCaptureSessionPreset(captureSessionPreset_);
}

void PrismelVideoCamera::setStreamEndedHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(handlerMutex_);
    streamEndedHandler_ = std::move(handler);
}

// Called from streaming threads, the device observer and the start code. The exchange lets one
// report through until startCameraCapture clears ended_, so an error followed by an end of stream
// reaches the handler once.
void PrismelVideoCamera::streamEnded(const std::string& message) {
    if (ended_.exchange(true)) return;
    running_ = false;
    // Streaming threads must not stop their own pipeline: the main queue does it.
    std::weak_ptr<PrismelOutput> weak = weak_from_this();
    mainQueue_->post([weak, message] {
        auto self = std::static_pointer_cast<PrismelVideoCamera>(weak.lock());
        if (!self) return;
        {
            std::lock_guard lock(self->pipelineMutex_);
            if (self->pipeline_) gst_element_set_state(self->pipeline_, GST_STATE_NULL);
        }
        // Copied under the lock and called outside it, so the handler may itself call
        // setStreamEndedHandler without blocking on handlerMutex_.
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard lock(self->handlerMutex_);
            handler = self->streamEndedHandler_;
        }
        if (handler) handler(message);
    });
}

// Runs on whichever thread posted the message, so it leaves the stopping of the pipeline to
// streamEnded's job on the main queue.
int PrismelVideoCamera::busSyncHandler(GstBus*, GstMessage* message, void* data) {
    auto* self = static_cast<PrismelVideoCamera*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            std::string text = error && error->message ? error->message : "The camera stopped";
            if (error) g_error_free(error);
            self->streamEnded(text);
            break;
        }
        case GST_MESSAGE_EOS:
            self->streamEnded("The camera stream ended");
            break;
        default:
            break;
    }
    // Nobody pops this bus: drop everything so messages do not pile up.
    gst_message_unref(message);
    // With this reply the message belongs to the handler, which is why it is released just above.
    return GST_BUS_DROP;
}

// Orientation ------------------------------------------------------------------------------------

PrismelInputRotation PrismelVideoCamera::rotationFor(int position, bool mirrored, std::int64_t o) {
    // Orientations 1 to 4 have a rotation each; any other value leaves the picture as it is.
    // Unmirrored, the front and back cameras differ by half a turn for 3 and 4: for 3 the back
    // camera gives noRotation and the front rotate180, and for 4 it is the other way round.
    const bool front = position == frontPosition;
    if (!mirrored) {
        switch (o) {
            case 1:
                return rotateRight;
            case 2:
                return rotateLeft;
            case 3:
                return front ? rotate180 : noRotation;
            case 4:
                return front ? noRotation : rotate180;
            default:
                return noRotation;
        }
    }
    switch (o) {
        case 1:
            return rotateRightFlipVertical;
        case 2:
            return front ? rotateRightFlipHorizontal : rotate180;
        case 3:
            return flipVertical;
        case 4:
            return flipHorizontal;
        default:
            return noRotation;
    }
}

void PrismelVideoCamera::setOutputImageOrientation(std::int64_t orientation) {
    outputImageOrientation_ = orientation;
    updateOrientationSendToTargets();
}

void PrismelVideoCamera::setHorizontallyMirrorFrontFacingCamera(bool v) {
    horizontallyMirrorFrontFacingCamera_ = v;
    updateOrientationSendToTargets();
}

void PrismelVideoCamera::setHorizontallyMirrorRearFacingCamera(bool v) {
    horizontallyMirrorRearFacingCamera_ = v;
    updateOrientationSendToTargets();
}

// Works out one rotation and gives it to one of two places, with noRotation in the other; setting
// both would turn the picture twice. The format of the existing pipeline decides, or the settings
// when there is none. Running on the processing queue keeps the change from falling into the
// middle of a frame.
void PrismelVideoCamera::updateOrientationSendToTargets() {
    dispatchSyncOnProcessingQueue([&] {
        const int position = cameraPosition();
        const bool mirrored = position == frontPosition ? horizontallyMirrorFrontFacingCamera_
                                                        : horizontallyMirrorRearFacingCamera_;
        const PrismelInputRotation r = rotationFor(position, mirrored, outputImageOrientation_);
        // The conversion pass of planar frames turns the picture itself; packed frames are
        // turned by their targets.
        if (pipeline_ ? planarPipeline_ : usesPlanarFrames()) {
            internalRotation_ = r;
            outputRotation_ = noRotation;
        } else {
            internalRotation_ = noRotation;
            outputRotation_ = r;
        }
        for (std::size_t i = 0; i < targets_.size(); ++i)
            targets_[i]->setInputRotation(outputRotation_, targetTextureIndices_[i]);
    });
}

void PrismelVideoCamera::addTarget(const PrismelInputPtr& newTarget, int textureLocation) {
    PrismelOutput::addTarget(newTarget, textureLocation);
    // Hands the new target the current rotation at once, so it need not wait for a frame or an
    // orientation change to learn it.
    dispatchSyncOnProcessingQueue([&] { newTarget->setInputRotation(outputRotation_, textureLocation); });
}

// Frames ---------------------------------------------------------------------------------------

int PrismelVideoCamera::newSample(GstElement* sink, void* data) {
    // Runs on the streaming thread and owns one reference to the pulled sample. Either the still
    // takes that reference over, or captureOutput takes one of its own and this one is released at
    // the end. Frames taken by a still count in framesDelivered_ too.
    auto* self = static_cast<PrismelVideoCamera*>(data);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample) return GST_FLOW_EOS;
    const auto arrival = std::chrono::steady_clock::now();
    ++self->framesDelivered_;
    if (self->takeSampleForStill(sample)) return GST_FLOW_OK;  // the still owns it now
    self->captureOutput(sample, arrival);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Does not wait for the processing, so the streaming thread is free to fetch the next frame. Once
// the semaphore is taken, each way out has to release it: the early return below or the end of the
// queued job.
void PrismelVideoCamera::captureOutput(GstSample* sample, std::chrono::steady_clock::time_point arrival) {
    if (!running_) return;
    if (!frameRenderingSemaphore_.try_acquire()) {
        ++framesDropped_;  // the previous frame is still being processed
        return;
    }
    // A frame racing the camera's destruction finds no owner left and is dropped.
    auto self = std::static_pointer_cast<PrismelVideoCamera>(weak_from_this().lock());
    if (!self) {
        frameRenderingSemaphore_.release();
        return;
    }
    // The job runs after newSample has dropped its reference, so it needs its own. The captured
    // self keeps the camera alive just as long.
    gst_sample_ref(sample);
    dispatchAsyncOnProcessingQueue([self, sample, arrival] {
        self->currentFrameArrival_ = arrival;
        self->notifyDelegate(sample, arrival);
        self->processVideoSampleBuffer(sample);
        gst_sample_unref(sample);
        self->frameRenderingSemaphore_.release();
    });
}

// Changed on the queue where notifyDelegate reads it, so the pointer does not change in the middle
// of a frame. The camera does not own the delegate: its owner should set null before deleting it.
void PrismelVideoCamera::setDelegate(PrismelVideoCameraDelegate* delegate) {
    dispatchSyncOnProcessingQueue([&] { delegate_ = delegate; });
}

// The sample is lent for the duration of the call; a delegate that keeps it must take its own
// reference. Width and height keep their defaults if the caps describe no video format.
void PrismelVideoCamera::notifyDelegate(GstSample* sample, std::chrono::steady_clock::time_point arrival) {
    if (!delegate_) return;
    PrismelCameraFrame frame;
    frame.sample = sample;
    frame.arrival = arrival;
    GstVideoInfo info;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
        frame.width = GST_VIDEO_INFO_WIDTH(&info);
        frame.height = GST_VIDEO_INFO_HEIGHT(&info);
    }
    delegate_->willOutputSampleBuffer(frame);
}

// Handles live frames and stills alike, on the processing queue and with the semaphore taken by
// the caller. When capture is paused, or the buffer or its caps cannot be used, it returns before
// the targets hear of a frame.
void PrismelVideoCamera::processVideoSampleBuffer(GstSample* sample) {
    if (capturePaused_) return;
    const auto start = std::chrono::steady_clock::now();
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return;

    int bufferWidth = GST_VIDEO_INFO_WIDTH(&info), bufferHeight = GST_VIDEO_INFO_HEIGHT(&info);
    FrameTime currentTime;
    // The PTS is in nanoseconds, hence the timescale of 1,000,000,000: a value of 33,333,333
    // stands for about 1/30 s.
    if (GST_BUFFER_PTS_IS_VALID(buffer))
        currentTime = {static_cast<std::int64_t>(GST_BUFFER_PTS(buffer)), 1000000000, FrameTime::kValid, 0};
    else
        currentTime = FrameTime::indefinite();

    PrismelContext::useImageProcessingContext();
    const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&info);
    if (format == GST_VIDEO_FORMAT_NV12 || format == GST_VIDEO_FORMAT_NV21) {
        const GstVideoColorimetry& c = GST_VIDEO_INFO_COLORIMETRY(&info);
        // Range and matrix are read from each frame, since the source decides them and not the
        // preset. Frames not marked BT.709, including those that name no matrix, are treated as
        // 601 in the range they state.
        isFullYUVRange_ = c.range == GST_VIDEO_COLOR_RANGE_0_255;
        if (c.matrix == GST_VIDEO_COLOR_MATRIX_BT709)
            preferredConversion_ = kColorConversion709;
        else
            preferredConversion_ = isFullYUVRange_ ? kColorConversion601FullRange : kColorConversion601;
        ensureConversionProgram(isFullYUVRange_);

        if (bufferWidth != imageBufferWidth_ || bufferHeight != imageBufferHeight_) {
            imageBufferWidth_ = bufferWidth;
            imageBufferHeight_ = bufferHeight;
        }
        // One test serves both planes, because the chroma size follows from the luma size. The
        // remembered size must be updated along with it, or uploadPlane would write into storage
        // of the wrong size.
        const bool reallocate =
            !luminanceTexture_ || lumaTextureWidth_ != bufferWidth || lumaTextureHeight_ != bufferHeight;
        if (!luminanceTexture_) {
            glGenTextures(1, &luminanceTexture_);
            glGenTextures(1, &chrominanceTexture_);
        }
        lumaTextureWidth_ = bufferWidth;
        lumaTextureHeight_ = bufferHeight;
        // Shared by both planes and kept between frames. The second upload may overwrite it
        // because glTexImage2D and glTexSubImage2D have read the pixels by the time they return.
        static thread_local std::vector<std::uint8_t> scratch;
        uploadPlane(luminanceTexture_, GL_TEXTURE4, GL_LUMINANCE, bufferWidth, bufferHeight, 1,
                    static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                    GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), reallocate, scratch);
        // NV12 keeps one pair of chroma bytes for each 2x2 block: a 1280x720 frame has 640x360
        // pairs, again 1280 bytes a row. GL_LUMINANCE_ALPHA puts the first byte of a pair in the
        // colour channels and the second in alpha, so one fetch gives both.
        uploadPlane(chrominanceTexture_, GL_TEXTURE5, GL_LUMINANCE_ALPHA,
                    GST_VIDEO_FRAME_COMP_WIDTH(&frame, 1), GST_VIDEO_FRAME_COMP_HEIGHT(&frame, 1), 2,
                    static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1)),
                    GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1), reallocate, scratch);
        convertYUVToRGBOutput();
        // The conversion has already turned the picture, so the targets are told the turned size:
        // 1280x720 after a quarter turn is 720x1280.
        if (rotationSwapsWidthAndHeight(internalRotation_)) std::swap(bufferWidth, bufferHeight);
        updateTargetsForVideoCameraUsingCacheTextureAtWidth(bufferWidth, bufferHeight, currentTime);
        gst_video_frame_unmap(&frame);
    } else {
        const int bytesPerRow = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        // The texture is as wide as the stride so that the plane can be uploaded in one call
        // without a row length. 5120 bytes give 1280 pixels; a stride of 5376 gives 1344, and the
        // targets are told that width as well.
        const int textureWidth = bytesPerRow / 4;
        GPUTextureOptions options;
        GLenum uploadFormat = GL_BGRA_EXT;
        // In GLES the upload format has to match the format the texture was made with, so both are
        // changed together.
        if (format == GST_VIDEO_FORMAT_RGBA || format == GST_VIDEO_FORMAT_RGBx) {
            options.format = GL_RGBA;
            uploadFormat = GL_RGBA;
        }
        outputFramebuffer_ = PrismelContext::sharedFramebufferCache().fetchFramebufferForSize(
            {static_cast<double>(textureWidth), static_cast<double>(bufferHeight)}, options, false);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, outputFramebuffer_->texture());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, textureWidth, bufferHeight, uploadFormat, GL_UNSIGNED_BYTE,
                        GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        // The pixels have been copied by the time glTexSubImage2D returns, so the frame can be
        // unmapped before the targets draw.
        gst_video_frame_unmap(&frame);
        if (!GST_VIDEO_INFO_HAS_ALPHA(&info)) {
            // The padding byte of BGRx is whatever the camera left there: force it opaque.
            outputFramebuffer_->activateFramebuffer();
            // With only alpha writable, the clear sets it to 1 and leaves the colours alone. The
            // mask belongs to the context and must be opened again, or later drawing would change
            // nothing but alpha.
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
        updateTargetsForVideoCameraUsingCacheTextureAtWidth(textureWidth, bufferHeight, currentTime);
    }

    if (runBenchmark_) {
        const auto n = ++numberOfFramesCaptured_;
        // The first five frames count in n but add no time; averageFrameDurationDuringCapture
        // subtracts the same five.
        if (n > 5) {
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            totalFrameTimeDuringCapture_ += elapsed;
            if (planarPipeline_) {
                std::fprintf(stderr, "Average frame time : %f ms\n", averageFrameDurationDuringCapture());
                std::fprintf(stderr, "Current frame time : %f ms\n", 1000.0 * elapsed);
            }
        }
    }
}

// Expects the planes to be uploaded and ensureConversionProgram to have run for this frame, since
// it uses that program's locations. The framebuffer has the size after rotation, while the turn
// itself comes from the texture coordinates and the square stays the same.
void PrismelVideoCamera::convertYUVToRGBOutput() {
    PrismelContext::setActiveShaderProgram(yuvConversionProgram_);
    int rotatedImageBufferWidth = imageBufferWidth_, rotatedImageBufferHeight = imageBufferHeight_;
    if (rotationSwapsWidthAndHeight(internalRotation_))
        std::swap(rotatedImageBufferWidth, rotatedImageBufferHeight);
    outputFramebuffer_ = PrismelContext::sharedFramebufferCache().fetchFramebufferForSize(
        {static_cast<double>(rotatedImageBufferWidth), static_cast<double>(rotatedImageBufferHeight)},
        outputTextureOptions_, false);
    outputFramebuffer_->activateFramebuffer();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, luminanceTexture_);
    // The uniform takes the unit's number, so 4 goes with GL_TEXTURE4 and 5 with GL_TEXTURE5
    // below.
    glUniform1i(yuvConversionLuminanceTextureUniform_, 4);
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, chrominanceTexture_);
    glUniform1i(yuvConversionChrominanceTextureUniform_, 5);
    // The tables are already stored by column, and GLES 2 accepts no transpose flag other than
    // GL_FALSE.
    glUniformMatrix3fv(yuvConversionMatrixUniform_, 1, GL_FALSE, preferredConversion_);
    glEnableVertexAttribArray(static_cast<GLuint>(yuvConversionPositionAttribute_));
    glEnableVertexAttribArray(static_cast<GLuint>(yuvConversionTextureCoordinateAttribute_));
    glVertexAttribPointer(static_cast<GLuint>(yuvConversionPositionAttribute_), 2, GL_FLOAT, GL_FALSE, 0,
                          kSquareVertices);
    glVertexAttribPointer(static_cast<GLuint>(yuvConversionTextureCoordinateAttribute_), 2, GL_FLOAT,
                          GL_FALSE, 0, PrismelFilter::textureCoordinatesForRotation(internalRotation_));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Goes over the targets twice: first each enabled one gets rotation, size and framebuffer, then
// each is told to draw. In a single loop the first target could finish with the shared framebuffer
// before the others had been given it.
void PrismelVideoCamera::updateTargetsForVideoCameraUsingCacheTextureAtWidth(int bufferWidth,
                                                                             int bufferHeight,
                                                                             FrameTime frameTime) {
    const Size size{static_cast<double>(bufferWidth), static_cast<double>(bufferHeight)};
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        const auto& currentTarget = targets_[i];
        if (!currentTarget->enabled()) continue;
        const int textureIndexOfTarget = targetTextureIndices_[i];
        currentTarget->setInputRotation(outputRotation_, textureIndexOfTarget);
        // The ignored target has its rotation kept up to date but gets no framebuffer here, and
        // the second loop skips it too.
        if (currentTarget.get() == targetToIgnoreForUpdates_) continue;
        currentTarget->setInputSize(size, textureIndexOfTarget);
        currentTarget->setCurrentlyReceivingMonochromeInput(currentTarget->wantsMonochromeInput() &&
                                                            captureAsYUV_);
        currentTarget->setInputFramebuffer(outputFramebuffer_, textureIndexOfTarget);
    }
    // The camera gives up its own hold only after the handover above, so that the framebuffer can
    // go back to the cache when the targets are done with it.
    outputFramebuffer_->unlock();
    outputFramebuffer_.reset();
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        const auto& currentTarget = targets_[i];
        if (!currentTarget->enabled() || currentTarget.get() == targetToIgnoreForUpdates_) continue;
        currentTarget->newFrameReadyAtTime(frameTime, targetTextureIndices_[i]);
    }
}

// Benchmark ------------------------------------------------------------------------------------

double PrismelVideoCamera::averageFrameDurationDuringCapture() const {
    // In milliseconds, without the five start-up frames: 25 frames with a total of 0.1 s give 1000
    // * 0.1 / 20 = 5. Up to the fifth frame the result is 0, which also avoids dividing by zero.
    const auto n = numberOfFramesCaptured_.load();
    return n > 5 ? 1000.0 * totalFrameTimeDuringCapture_ / static_cast<double>(n - 5) : 0.0;
}

// Both values are reset together, because the average divides one by the other; the next five
// frames are then left out again.
void PrismelVideoCamera::resetBenchmarkAverage() {
    numberOfFramesCaptured_ = 0;
    totalFrameTimeDuringCapture_ = 0;
}

}  // namespace prismel
