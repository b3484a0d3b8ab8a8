// The processing context on Linux: an OpenGL ES 2.0 context through EGL on Mesa's surfaceless
// platform (falling back to the default display), current for good on the queue's worker thread.
#include "PrismelContext.h"

#include <EGL/eglext.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <sstream>
#include <thread>

#include "PrismelFramebufferCache.h"
#include "platform/Assert.h"
#include "platform/MainQueue.h"

namespace prismel {

namespace {

constexpr const char* kSourceFile = "framework/Source/Linux/PrismelContext";

// Set once when a queue's worker starts and null on other threads, so it tells both whether the
// code runs on a context queue and whose queue that is.
thread_local PrismelContext* tlsQueueContext = nullptr;

// Zero or a negative value means no override.
std::atomic<GLint> maximumTextureSizeOverride{0};

}  // namespace

// ---------------------------------------------------------------------------------------------
// DispatchQueue

struct DispatchQueue::State {
    // Guards tasks and stopping; the worker and the threads that post work share both.
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::thread worker;
};

// The worker holds its own reference to the state and never touches the queue object itself. It
// only stores the context pointer, which matters because PrismelContext passes this while it is
// still being constructed.
DispatchQueue::DispatchQueue(std::string label, PrismelContext* context)
    : label_(std::move(label)), state_(std::make_shared<State>()) {
    state_->worker = std::thread([state = state_, context] {
        tlsQueueContext = context;
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(state->mutex);
                // The condition is checked before sleeping and after each wakeup, so a task queued
                // before the wait began is not missed and a spurious wakeup does no harm.
                state->cv.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
                // Reached with no tasks only when stopping is set. With three tasks queued at that
                // moment, the worker still runs all three before it returns.
                if (state->tasks.empty()) return;
                task = std::move(state->tasks.front());
                state->tasks.pop_front();
            }
            // Runs without the lock, so a task may queue further work on the same queue.
            task();
        }
    });
}

DispatchQueue::~DispatchQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->cv.notify_all();
    if (state_->worker.joinable()) {
        // A thread cannot join itself, which it would try to do when a task on this queue destroys
        // it. The detached worker then finishes on its own reference to the state.
        if (state_->worker.get_id() == std::this_thread::get_id())
            state_->worker.detach();
        else
            state_->worker.join();
    }
}

void DispatchQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
    }
    state_->cv.notify_one();
}

// The references captured below stay valid because this call does not return before the task has
// run. Called on the queue's own worker it would wait forever for a task queued behind the running
// one; the dispatch functions check for that case.
void DispatchQueue::sync(const std::function<void()>& task) {
    std::promise<void> done;
    auto finished = done.get_future();
    async([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

PrismelContext* DispatchQueue::currentContext() { return tlsQueueContext; }

// ---------------------------------------------------------------------------------------------
// Dispatch functions

void dispatchSyncOnContextQueue(PrismelContext* context, const std::function<void()>& task) {
    // Being on the worker of any context counts, not just that of the context passed in. The task
    // then runs in place on the current thread.
    if (DispatchQueue::currentContext())
        task();
    else
        context->contextQueue().sync(task);
}

// Deferred only when called from outside. On a context queue the task has finished when this
// returns, so a caller there must not count on its own remaining code running first.
void dispatchAsyncOnContextQueue(PrismelContext* context, std::function<void()> task) {
    if (DispatchQueue::currentContext())
        task();
    else
        context->contextQueue().async(std::move(task));
}

void dispatchSyncOnProcessingQueue(const std::function<void()>& task) {
    dispatchSyncOnContextQueue(PrismelContext::sharedImageProcessingContext(), task);
}

void dispatchAsyncOnProcessingQueue(std::function<void()> task) {
    dispatchAsyncOnContextQueue(PrismelContext::sharedImageProcessingContext(), std::move(task));
}

void dispatchSyncOnMainThread(const std::function<void()>& task) {
    auto& main = ardeno::MainQueue::current();
    if (main.isMainThread()) {
        task();
        return;
    }
    // The main thread may itself be waiting in dispatchSyncOnProcessingQueue; if the queue waited
    // on it in turn, neither could go on.
    ARDENO_ASSERT(!DispatchQueue::currentContext(), kSourceFile,
                  "dispatchSyncOnMainThread called on a context queue: the processing queue never waits on "
                  "the main thread, post with dispatchAsyncOnMainThread instead");
    std::promise<void> done;
    auto finished = done.get_future();
    main.post([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

void dispatchAsyncOnMainThread(std::function<void()> task) {
    ardeno::MainQueue::current().post(std::move(task));
}

// ---------------------------------------------------------------------------------------------
// PrismelContext

PrismelContext::PrismelContext()
    : contextQueue_(std::make_unique<DispatchQueue>("film.ardeno.openGLESContextQueue", this)) {}

// The remaining tasks may still use the context and the members around it, so the queue has to end
// before the EGL objects are destroyed.
PrismelContext::~PrismelContext() {
    contextQueue_.reset();  // finishes queued work first
    if (context_ != EGL_NO_CONTEXT) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
        eglDestroyContext(display_, context_);
    }
}

PrismelContext* PrismelContext::sharedImageProcessingContext() {
    // Lives for the whole process; never destroyed, so no exit-time teardown races the queue.
    static PrismelContext* shared = new PrismelContext();
    return shared;
}

// The address serves as the key and the value does not matter; each call returns the same pointer.
const void* PrismelContext::contextKey() {
    static const char key = 0;
    return &key;
}

DispatchQueue& PrismelContext::sharedContextQueue() { return sharedImageProcessingContext()->contextQueue(); }

PrismelFramebufferCache& PrismelContext::sharedFramebufferCache() {
    return sharedImageProcessingContext()->framebufferCache();
}

void PrismelContext::useImageProcessingContext() { sharedImageProcessingContext()->useAsCurrentContext(); }

void PrismelContext::setActiveShaderProgram(GLProgram* shaderProgram) {
    sharedImageProcessingContext()->setContextShaderProgram(shaderProgram);
}

namespace {

// Blocks until the worker has answered. Making the context current first also creates it on first
// use, and without a current context the GL query would have nothing to ask.
GLint queryInteger(GLenum name) {
    GLint value = 0;
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        glGetIntegerv(name, &value);
    });
    return value;
}

// Fetched once, by whichever caller comes first; others arriving meanwhile wait for it. If GL
// returns null, the text stays empty and no extension counts as supported.
const std::string& extensionString() {
    static const std::string extensions = [] {
        std::string text;
        dispatchSyncOnProcessingQueue([&] {
            PrismelContext::useImageProcessingContext();
            if (const GLubyte* s = glGetString(GL_EXTENSIONS)) text = reinterpret_cast<const char*>(s);
        });
        return text;
    }();
    return extensions;
}

}  // namespace

// The driver is asked once, while the override is read on each call, so a test can set and clear
// it at any time. The driver's value is queried even while an override is in force.
GLint PrismelContext::maximumTextureSizeForThisDevice() {
    static const GLint size = queryInteger(GL_MAX_TEXTURE_SIZE);
    const GLint injected = maximumTextureSizeOverride.load();
    return injected > 0 ? injected : size;
}

void PrismelContext::overrideMaximumTextureSizeForTesting(GLint size) {
    maximumTextureSizeOverride.store(size);
}

GLint PrismelContext::maximumTextureUnitsForThisDevice() {
    static const GLint units = queryInteger(GL_MAX_TEXTURE_IMAGE_UNITS);
    return units;
}

GLint PrismelContext::maximumVaryingVectorsForThisDevice() {
    static const GLint vectors = queryInteger(GL_MAX_VARYING_VECTORS);
    return vectors;
}

// Compares whole words, since a plain substring search for GL_EXT_texture_rg would also accept a
// longer name that begins with it.
bool PrismelContext::deviceSupportsOpenGLESExtension(const std::string& extension) {
    std::istringstream words(extensionString());
    std::string word;
    while (words >> word)
        if (word == extension) return true;
    return false;
}

bool PrismelContext::deviceSupportsRedTextures() {
    static const bool supported = deviceSupportsOpenGLESExtension("GL_EXT_texture_rg");
    return supported;
}

bool PrismelContext::deviceSupportsFramebufferReads() {
    static const bool supported = deviceSupportsOpenGLESExtension("GL_EXT_shader_framebuffer_fetch");
    return supported;
}

// Keeps the aspect ratio and brings the longer side to the limit. With a limit of 4096, 8192 x
// 4096 becomes 4096 x 2048 and 3000 x 6000 becomes 2048 x 4096. A side exactly at the limit takes
// the scaling path too, with a factor of 1 when it is the longer one.
Size PrismelContext::sizeThatFitsWithinATextureForSize(Size inputSize) {
    const double m = maximumTextureSizeForThisDevice();
    if (inputSize.width < m && inputSize.height < m) return inputSize;
    if (inputSize.width > inputSize.height) return {m, inputSize.height * m / inputSize.width};
    return {inputSize.width * m / inputSize.height, m};
}

// Asks EGL what is current on this thread and skips the switch when it is already this context, as
// switching can be costly.
void PrismelContext::useAsCurrentContext() {
    EGLContext ctx = context();
    if (eglGetCurrentContext() != ctx) eglMakeCurrent(display_, surface_, surface_, ctx);
}

// Skips glUseProgram when the same program was set last. That holds only while programs are
// switched through here: a direct GLProgram::use() would leave currentShaderProgram_ out of step
// with GL.
void PrismelContext::setContextShaderProgram(GLProgram* shaderProgram) {
    useAsCurrentContext();
    if (currentShaderProgram_ != shaderProgram) {
        currentShaderProgram_ = shaderProgram;
        shaderProgram->use();
    }
}

// Hands the queued commands to the driver without waiting for them to finish.
void PrismelContext::presentBufferForDisplay() { glFlush(); }

// The key holds both full sources, so equal text gives the same program. The cache keeps ownership
// of the returned pointer. A new program is compiled here, so the context must be current, but it
// is not linked; callers check initialized() before adding attributes and linking, because a
// cached one may already be done.
GLProgram* PrismelContext::programForVertexShaderString(const std::string& vertexShaderString,
                                                        const std::string& fragmentShaderString) {
    std::string key = "V: " + vertexShaderString + " - F: " + fragmentShaderString;
    std::lock_guard lock(cacheMutex_);
    auto& slot = shaderProgramCache_[std::move(key)];
    if (!slot) slot = std::make_unique<GLProgram>(vertexShaderString, fragmentShaderString);
    return slot.get();
}

std::size_t PrismelContext::programCacheSize() const {
    std::lock_guard lock(cacheMutex_);
    return shaderProgramCache_.size();
}

// The share group is fixed when the EGL context is created, so it has to be set before anything
// calls context().
void PrismelContext::useSharegroup(EGLContext sharegroup) {
    ARDENO_ASSERT(context_ == EGL_NO_CONTEXT, kSourceFile,
                  "Unable to use a share group when the context has already been created. Call this method "
                  "before you use the context for the first time.");
    sharegroup_ = sharegroup;
}

// Creates the context on first use and makes it current on the calling thread. EGL allows a
// context to be current on one thread at a time, so the first call belongs on the queue's worker.
EGLContext PrismelContext::context() {
    if (context_ == EGL_NO_CONTEXT) {
        context_ = createContext();
        eglMakeCurrent(display_, surface_, surface_, context_);
        glDisable(GL_DEPTH_TEST);
    }
    return context_;
}

EGLContext PrismelContext::createContext() {
    constexpr const char* kNoContext =
        "Unable to create an OpenGL ES 2.0 context. The Prismel framework requires OpenGL ES 2.0 support to "
        "work.";
    // An extension function has to be looked up at run time. A non-null pointer does not prove
    // that the platform is supported, so the result of eglInitialize decides whether the default
    // display is tried.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay)
        display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) {
        display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        ARDENO_ASSERT(display_ != EGL_NO_DISPLAY && eglInitialize(display_, nullptr, nullptr), kSourceFile,
                      kNoContext);
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    // The surfaceless platform only offers pbuffer-capable configs; asking for window ones finds none.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES2_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // EGL can report success with no matching config, so the count is what gets checked.
    eglChooseConfig(display_, configAttributes, &config, 1, &count);
    ARDENO_ASSERT(count > 0, kSourceFile, kNoContext);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext ctx = eglCreateContext(display_, config, sharegroup_, contextAttributes);
    ARDENO_ASSERT(ctx != EGL_NO_CONTEXT, kSourceFile, kNoContext);
    // Without surfaceless support a tiny pbuffer stands in as the default surface; rendering always
    // goes to framebuffer objects anyway.
    const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
    // With this extension a context can be current without any surface, so none is made and the 1
    // x 1 pbuffer is needed only when it is absent.
    if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context")) {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface_ = eglCreatePbufferSurface(display_, config, pbufferAttributes);
    }
    return ctx;
}

PrismelFramebufferCache& PrismelContext::framebufferCache() {
    // Built on first request; threads that ask at the same time wait until the one cache exists.
    std::call_once(framebufferCacheOnce_,
                   [this] { framebufferCache_ = std::make_unique<PrismelFramebufferCache>(this); });
    return *framebufferCache_;
}

}  // namespace prismel
