/*
 * Tests the threading rules and the services of the GL context class. Work goes to a serial
 * processing queue, and a call made from a context queue runs at once instead of waiting for
 * itself. The main-thread tests need an installed run loop, and the rest cover the program cache,
 * device limits, size clamping and share groups. The shared context, the installed main queue and
 * the texture size override outlive a single test, so tests that set the latter two reset them
 * before they end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "PrismelContext.h"
#include "PrismelFilter.h"
#include "platform/MainQueue.h"

using namespace prismel;

TEST(PrismelContext, SynchronousSubmissionFromInsideTheQueueRunsInline) {
    // Needs no lock, because the outer synchronous call returns only after its block has finished.
    std::vector<int> order;
    dispatchSyncOnProcessingQueue([&] {
        order.push_back(1);
        dispatchSyncOnProcessingQueue([&] { order.push_back(2); });
        // An asynchronous submission from the queue also runs inline, which is why 3 comes before
        // 4 and 5 and not after them.
        dispatchAsyncOnProcessingQueue([&] { order.push_back(3); });
        // The context-queue forms look for any context queue, not the given one.
        PrismelContext other;
        dispatchSyncOnContextQueue(&other, [&] { order.push_back(4); });
        order.push_back(5);
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(PrismelContext, AsynchronousSubmissionsRunInOrderOffTheCallingThread) {
    std::vector<int> order;
    std::atomic<bool> onQueue{true};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 50; ++i)
        dispatchAsyncOnProcessingQueue([&, i] {
            order.push_back(i);
            if (std::this_thread::get_id() == caller) onQueue = false;
        });
    // An empty synchronous block serves as a barrier: the queue is serial, so the 50 earlier tasks
    // have finished when it returns and the vector can be read here.
    dispatchSyncOnProcessingQueue([] {});
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(onQueue);
    // The calling thread is not on a context queue, so it has no current context even after
    // submitting work.
    EXPECT_EQ(DispatchQueue::currentContext(), nullptr);
}

TEST(PrismelContext, MainThreadDispatchRunsOnTheMainQueue) {
    ardeno::RunLoop loop;
    ardeno::MainQueue::install(&loop);
    int ranOn = 0;
    dispatchSyncOnMainThread([&] { ranOn = 1; });  // already on the main thread: inline
    EXPECT_EQ(ranOn, 1);
    std::atomic<bool> done{false};
    std::thread::id taskThread;
    std::thread worker([&] {
        // The worker blocks here until this thread runs its loop, so the thread id is written
        // before done is set.
        dispatchSyncOnMainThread([&] { taskThread = std::this_thread::get_id(); });
        done = true;
    });
    // Must come before the join. Joining first would wait for a worker that is itself waiting for
    // this loop.
    loop.runUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(taskThread, std::this_thread::get_id());
    // The loop is a local variable, so it is uninstalled before it goes out of scope.
    ardeno::MainQueue::install(nullptr);
}

// The main thread may be waiting for a frame from the processing queue; the queue waiting back on
// it would hang both, so it is refused, and posting is the way to hand work over.
TEST(PrismelContextDeathTest, TheProcessingQueueNeverWaitsOnTheMainThread) {
    // This style runs the death test in a freshly started process. A plain fork would copy only
    // the calling thread and leave the queue without its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ardeno::RunLoop loop;
            ardeno::MainQueue::install(&loop);
            dispatchSyncOnProcessingQueue([] { dispatchSyncOnMainThread([] {}); });
        },
        "dispatchSyncOnMainThread called on a context queue");

    ardeno::RunLoop loop;
    ardeno::MainQueue::install(&loop);
    std::atomic<bool> ran{false};
    // Posting does not wait, so the queue is free again at once and the task runs when the loop
    // below picks it up.
    dispatchSyncOnProcessingQueue([&] { dispatchAsyncOnMainThread([&] { ran = true; }); });
    loop.runUntil([&] { return ran.load(); });
    EXPECT_TRUE(ran);
    ardeno::MainQueue::install(nullptr);
}

TEST(PrismelContext, ProgramCacheIsKeyedByTheFullTexts) {
    auto* context = PrismelContext::sharedImageProcessingContext();
    const std::string fragment = kPrismelPassthroughFragmentShaderString;
    GLProgram *a = nullptr, *b = nullptr, *c = nullptr;
    dispatchSyncOnProcessingQueue([&] {
        // GL calls need a current context on the thread that makes them, so this comes before any
        // program is requested.
        PrismelContext::useImageProcessingContext();
        a = context->programForVertexShaderString(kPrismelVertexShaderString, fragment);
        b = context->programForVertexShaderString(kPrismelVertexShaderString, fragment);
        // The added space changes nothing for the compiler but makes a different key, hence a
        // separate program.
        c = context->programForVertexShaderString(kPrismelVertexShaderString, fragment + " ");
    });
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Two filters of one source share the program.
    auto f1 = std::make_shared<PrismelFilter>();
    auto f2 = std::make_shared<PrismelFilter>();
    EXPECT_EQ(f1->filterProgram(), f2->filterProgram());
    EXPECT_EQ(f1->filterProgram(), a);
}

TEST(PrismelContext, AFragmentShaderThatFailsToCompileKeepsItsLogAndDoesNotLink) {
    auto* context = PrismelContext::sharedImageProcessingContext();
    GLProgram* program = nullptr;
    bool linked = true;
    // The compile error is reported on stderr, so capturing starts before the program is
    // requested.
    testing::internal::CaptureStderr();
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        // The undeclared name breaks only the fragment shader. A program object is still returned,
        // which keeps the log readable after the failed link.
        program = context->programForVertexShaderString(kPrismelVertexShaderString,
                                                        "void main() { gl_FragColor = nope; }");
        program->addAttribute("position");
        linked = program->link();
    });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Failed to compile fragment shader"), std::string::npos);
    EXPECT_FALSE(linked);
    EXPECT_FALSE(program->initialized());
    EXPECT_FALSE(program->fragmentShaderLog().empty());
    EXPECT_TRUE(program->vertexShaderLog().empty());
}

TEST(PrismelContext, DeviceLimitsAndExtensions) {
    EXPECT_GE(PrismelContext::maximumTextureSizeForThisDevice(), 2048);
    EXPECT_GE(PrismelContext::maximumTextureUnitsForThisDevice(), 8);
    EXPECT_GE(PrismelContext::maximumVaryingVectorsForThisDevice(), 8);
    EXPECT_TRUE(PrismelContext::deviceSupportsOpenGLESExtension("GL_EXT_texture_format_BGRA8888"));
    // Whole words only: a prefix of a listed name is not an extension.
    EXPECT_FALSE(PrismelContext::deviceSupportsOpenGLESExtension("GL_EXT_texture_format_BGRA"));
    EXPECT_FALSE(PrismelContext::deviceSupportsOpenGLESExtension(""));
    EXPECT_FALSE(PrismelContext::supportsFastTextureUpload());
}

TEST(PrismelContext, SizeClampingToTheTextureLimit) {
    // A fixed limit makes the expected sizes independent of the machine's GPU.
    PrismelContext::overrideMaximumTextureSizeForTesting(4096);
    struct Case {
        Size in, out;
    } cases[] = {
        {{5000, 3000}, {4096, 2457.6}}, {{3000, 5000}, {2457.6, 4096}}, {{4096, 4096}, {4096, 4096}},
        {{4000, 4000}, {4000, 4000}},   {{4096, 10}, {4096, 10}},
    };
    for (const auto& c : cases) {
        // The longer side is cut to the limit and the other keeps the proportion, unrounded: 5000
        // x 3000 is scaled by 0.8192 to 4096 x 2457.6. Sizes that already fit are unchanged.
        const Size s = PrismelContext::sizeThatFitsWithinATextureForSize(c.in);
        EXPECT_DOUBLE_EQ(s.width, c.out.width) << c.in.width << "x" << c.in.height;
        EXPECT_DOUBLE_EQ(s.height, c.out.height) << c.in.width << "x" << c.in.height;
    }
    PrismelContext::overrideMaximumTextureSizeForTesting(0);
}

TEST(PrismelContextDeathTest, ShareGroupAfterTheContextExistsStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Asking for context.context() is what creates the GL context, so the share group set after it
    // comes too late and the process stops.
    EXPECT_DEATH(
        {
            PrismelContext context;
            dispatchSyncOnContextQueue(&context, [&] { context.context(); });
            context.useSharegroup(EGL_NO_CONTEXT);
        },
        "Unable to use a share group when the context has already been created");
}
