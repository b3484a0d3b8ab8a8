// The processing context: one serial queue (a worker thread) that owns one OpenGL ES 2.0 context,
// the shader program cache, the device limits and the framebuffer pool.
#pragma once

#include <EGL/egl.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "GLProgram.h"
#include "PrismelTypes.h"

namespace prismel {

class PrismelFramebufferCache;
class DispatchQueue;

class PrismelContext {
public:
    PrismelContext();
    ~PrismelContext();
    PrismelContext(const PrismelContext&) = delete;
    PrismelContext& operator=(const PrismelContext&) = delete;

    // Class-level operations; all act on the shared instance.
    static PrismelContext* sharedImageProcessingContext();
    static const void* contextKey();
    static DispatchQueue& sharedContextQueue();
    static PrismelFramebufferCache& sharedFramebufferCache();
    static void useImageProcessingContext();
    static void setActiveShaderProgram(GLProgram* shaderProgram);
    static GLint maximumTextureSizeForThisDevice();
    static GLint maximumTextureUnitsForThisDevice();
    static GLint maximumVaryingVectorsForThisDevice();
    static bool deviceSupportsOpenGLESExtension(const std::string& extension);
    static bool deviceSupportsRedTextures();
    static bool deviceSupportsFramebufferReads();
    static Size sizeThatFitsWithinATextureForSize(Size inputSize);
    // No CPU-visible pixel buffers shared with the GPU on this platform: the plain paths are used.
    static bool supportsFastTextureUpload() { return false; }

    // Tests of the size rules inject a smaller limit than the GPU's; 0 restores the GPU's answer.
    static void overrideMaximumTextureSizeForTesting(GLint size);

    void useAsCurrentContext();
    void setContextShaderProgram(GLProgram* shaderProgram);
    // Presents the bound colour renderbuffer: without a window surface there is nothing to swap;
    // views read their renderbuffer back and hand the frame to their presenter instead.
    void presentBufferForDisplay();
    GLProgram* programForVertexShaderString(const std::string& vertexShaderString,
                                            const std::string& fragmentShaderString);
    // An EGL context to share objects with; only before the context is made.
    void useSharegroup(EGLContext sharegroup);

    EGLContext context();
    EGLDisplay display() const { return display_; }
    PrismelFramebufferCache& framebufferCache();
    DispatchQueue& contextQueue() { return *contextQueue_; }
    GLProgram* currentShaderProgram() const { return currentShaderProgram_; }
    void setCurrentShaderProgram(GLProgram* program) { currentShaderProgram_ = program; }
    std::size_t programCacheSize() const;

private:
    EGLContext createContext();

    std::map<std::string, std::unique_ptr<GLProgram>> shaderProgramCache_;
    mutable std::mutex cacheMutex_;
    EGLContext sharegroup_ = EGL_NO_CONTEXT;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLSurface surface_ = EGL_NO_SURFACE;
    GLProgram* currentShaderProgram_ = nullptr;
    std::unique_ptr<DispatchQueue> contextQueue_;
    std::unique_ptr<PrismelFramebufferCache> framebufferCache_;
    std::once_flag framebufferCacheOnce_;
};

// A serial queue served by one worker thread. While a task runs, the thread is marked with the
// queue's context, which is how the dispatch functions tell that a caller is on a context queue.
class DispatchQueue {
public:
    DispatchQueue(std::string label, PrismelContext* context);
    ~DispatchQueue();
    const std::string& label() const { return label_; }
    void async(std::function<void()> task);
    void sync(const std::function<void()>& task);
    // The context whose queue runs the calling thread's current task, or null.
    static PrismelContext* currentContext();

private:
    struct State;
    std::string label_;
    std::shared_ptr<State> state_;
};

void dispatchSyncOnProcessingQueue(const std::function<void()>& task);
void dispatchAsyncOnProcessingQueue(std::function<void()> task);
void dispatchSyncOnContextQueue(PrismelContext* context, const std::function<void()>& task);
void dispatchAsyncOnContextQueue(PrismelContext* context, std::function<void()> task);
// Runs the task on the main thread and waits for it. The processing queue must never wait on the
// main thread (the main thread may be waiting for a frame from it): called there, this stops.
void dispatchSyncOnMainThread(const std::function<void()>& task);
// Posts the task to the main thread and returns at once: how work on the processing queue (a
// view's presenter, a completion handler) hands results to the screens.
void dispatchAsyncOnMainThread(std::function<void()> task);

}  // namespace prismel
