/*
 * Drives single filters and short chains and checks their pixels, sizes and waits, what they tell
 * their targets and what they give back to the framebuffer pool. Work runs in order on one
 * processing queue, so an empty synchronous task serves as a barrier: once it returns, everything
 * queued before it is done. Some tests hold the queue shut with a promise, and they have to open
 * it before their next synchronous call, or that call would never return. A recording target ends
 * the chain where the messages matter more than the picture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "EngineTestSupport.h"
#include "Linux/PrismelPicture.h"
#include "PrismelContext.h"
#include "PrismelFilter.h"
#include "PrismelFramebufferCache.h"
#include "PrismelTwoInputFilter.h"

using namespace prismel;
using ardeno::test::asymmetricBitmap;
using ardeno::test::pixelAt;
using ardeno::test::renderThrough;
using ardeno::test::RGBA;

namespace {

// A target that records what its output tells it.
class RecordingTarget : public PrismelInput {
public:
    void newFrameReadyAtTime(FrameTime t, int) override { frames.push_back(t); }
    // The lock keeps the framebuffer out of the pool after the filter has let go of it, so a test
    // can look at it later. The test that receives one unlocks it itself. Null is recorded without
    // a lock.
    void setInputFramebuffer(const PrismelFramebufferPtr& fb, int) override {
        if (fb) fb->lock();
        held = fb;
    }
    int nextAvailableTextureIndex() override { return 0; }
    void setInputSize(Size s, int) override { size = s; }
    void setInputRotation(PrismelInputRotation r, int) override { rotation = r; }
    Size maximumOutputSize() override { return {}; }
    void endProcessing() override { ++endProcessingCalls; }
    bool shouldIgnoreUpdatesToThisTarget() const override { return false; }
    bool enabled() const override { return true; }
    bool wantsMonochromeInput() override { return false; }
    void setCurrentlyReceivingMonochromeInput(bool) override {}

    std::vector<FrameTime> frames;
    PrismelFramebufferPtr held;
    // The starting size and rotation differ from the {0, 0} and noRotation that a removed target
    // has to be sent, so a reset that never arrives shows up.
    Size size{-1, -1};
    PrismelInputRotation rotation = rotate180;
    int endProcessingCalls = 0;
};

// Red carries the uniform, so one pixel tells which level was used. Blue is read from the input,
// so a draw also needs its texture.
const char* kLevelShader =
    "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; uniform lowp float level; "
    "void main() { gl_FragColor = vec4(level, 1.0 - level, texture2D(inputImageTexture, "
    "textureCoordinate).b, 1.0); }";

}  // namespace

TEST(PrismelFilter, EveryRotationModeDrawsItsCoordinateTable) {
    const int w = 5, h = 3;
    // Unequal sides make a missing swap of width and height fail the size checks.
    const ardeno::Bitmap input = asymmetricBitmap(w, h);
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        const auto rotation = static_cast<PrismelInputRotation>(mode);
        auto filter = std::make_shared<PrismelFilter>();
        filter->setInputRotation(rotation, 0);
        const ardeno::Bitmap out = renderThrough(input, filter);
        const bool swaps = rotationSwapsWidthAndHeight(rotation);
        ASSERT_EQ(out.width(), swaps ? h : w);
        ASSERT_EQ(out.height(), swaps ? w : h);
        // The texture coordinate table and the point rotation describe the same mapping.
        EXPECT_TRUE(ardeno::test::pixelsNear(
            out, swaps ? h : w, swaps ? w : h,
            [&](int x, int y) {
                // Takes the centre of the output pixel, in the range 0 to 1, back to the input. In
                // mode 1 the output is 3 by 5, and its pixel (0, 0) has its centre at (0.167,
                // 0.1). That turns into (0.9, 0.167), or (4.5, 0.5) in input pixels, which is
                // pixel (4, 0). Centres stay clear of pixel borders, so no difference is allowed.
                const Point p = PrismelFilter::rotatedPoint(
                    {(x + 0.5) / out.width(), (y + 0.5) / out.height()}, rotation);
                return pixelAt(input, static_cast<int>(p.x * w), static_cast<int>(p.y * h));
            },
            0));
    }
}

// Column x of the output comes from column 3 - x of the four, while the rows keep their order.
TEST(PrismelFilter, HorizontalFlipMirrorsRows) {
    const ardeno::Bitmap input = asymmetricBitmap(4, 2);
    auto filter = std::make_shared<PrismelFilter>();
    filter->setInputRotation(flipHorizontal, 0);
    const ardeno::Bitmap out = renderThrough(input, filter);
    EXPECT_TRUE(ardeno::test::pixelsNear(
        out, 4, 2, [&](int x, int y) { return pixelAt(input, 3 - x, y); }, 0));
}

TEST(PrismelFilter, RotatingRightSwapsTheSizeOfALargeFrame) {
    auto filter = std::make_shared<PrismelFilter>();
    filter->setInputRotation(rotateRight, 0);
    const ardeno::Bitmap out = renderThrough(ardeno::Bitmap::rgba(3000, 2000), filter);
    EXPECT_EQ(out.width(), 2000);
    EXPECT_EQ(out.height(), 3000);
}

TEST(PrismelFilter, FiltersSharingAProgramEachDrawWithTheirOwnUniforms) {
    auto low = std::make_shared<PrismelFilter>(kLevelShader);
    auto high = std::make_shared<PrismelFilter>(kLevelShader);
    // Uniform values belong to the GL program, not to the filter. Two filters with the same shader
    // share one program, so each has to set its own value before it draws, or both would show the
    // same level. Without the sharing the test would prove nothing.
    ASSERT_EQ(low->filterProgram(), high->filterProgram());
    low->setFloat(0.25f, "level");
    high->setFloat(0.75f, "level");
    auto picture = std::make_shared<PrismelPicture>(asymmetricBitmap(4, 4));
    picture->addTarget(low);
    picture->addTarget(high);
    low->useNextFrameForImageCapture();
    high->useNextFrameForImageCapture();
    picture->processImage();
    const auto a = low->imageFromCurrentFramebuffer().bitmap();
    const auto b = high->imageFromCurrentFramebuffer().bitmap();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // 0.25 * 255 is 63.75 and 0.75 * 255 is 191.25, hence 64 and 191.
    EXPECT_NEAR(pixelAt(a, 1, 1)[0], 64, 1);
    EXPECT_NEAR(pixelAt(b, 1, 1)[0], 191, 1);
}

// The queue can hold the last reference to a filter (a picture's processing task keeps its
// chain); a uniform set just before must not reach the filter once it is gone.
TEST(PrismelFilter, AUniformQueuedBehindTheFiltersLastReferenceIsDropped) {
    auto filter = std::make_shared<PrismelFilter>(kLevelShader);
    auto picture = std::make_shared<PrismelPicture>(asymmetricBitmap(4, 4));
    picture->addTarget(filter);
    PrismelFilter* const raw = filter.get();
    GLint location = -1;
    // Has to be looked up before the gate shuts, because a synchronous task behind the gate would
    // wait for ever.
    dispatchSyncOnProcessingQueue([&] { location = raw->filterProgram()->uniformIndex("level"); });
    std::promise<void> open;
    dispatchAsyncOnProcessingQueue([gate = open.get_future().share()] { gate.wait(); });
    picture->processImage();  // queued behind the gate, holding the picture and so the filter
    filter.reset();
    picture.reset();
    // The raw pointer is still good here, since the shut gate keeps the picture's task waiting
    // with its references. Both forms of the setter, by name and by location, are queued behind
    // that task and so run after it has let the filter go.
    raw->setFloat(0.25f, "level");
    raw->setFloat(0.75f, location, raw->filterProgram());
    open.set_value();
    dispatchSyncOnProcessingQueue([] {});  // the filter died on the queue; the setters ran after
    SUCCEED();
}

// A frame announced without the inputs a draw needs is no frame: nothing drawn, nothing passed
// on, no image, never a crash.
TEST(PrismelFilter, AFrameWithoutItsInputsIsNoFrame) {
    auto target = std::make_shared<RecordingTarget>();
    for (const bool preventRendering : {false, true}) {
        SCOPED_TRACE(preventRendering);
        auto filter = std::make_shared<PrismelFilter>();
        filter->setPreventRendering(preventRendering);
        filter->addTarget(target);
        filter->useNextFrameForImageCapture();
        // The frame is announced by hand, with no framebuffer set first, and on the queue, where
        // filters do their work.
        dispatchSyncOnProcessingQueue([&] { filter->newFrameReadyAtTime(FrameTime::indefinite(), 0); });
        EXPECT_TRUE(target->frames.empty());
        // The next round attaches the same target to a new filter.
        filter->removeAllTargets();
    }

    // A two-input filter told not to wait for its second input, which never came.
    auto pair = std::make_shared<PrismelTwoInputFilter>(kLevelShader);
    // With the check off, the first input's frame is enough to start a draw, though the second has
    // no framebuffer. The upstream filter is there so that the first input does receive one.
    pair->disableSecondFrameCheck();
    pair->addTarget(target);
    auto upstream = std::make_shared<PrismelFilter>();
    upstream->addTarget(pair);
    auto picture = std::make_shared<PrismelPicture>(asymmetricBitmap(4, 4));
    picture->addTarget(upstream);
    const auto framebuffers = PrismelFramebuffer::liveFramebufferObjects();
    // If each round left its framebuffer locked, the pool could not reuse it and three rounds
    // would add three. One more than before is allowed, for the framebuffer the chain itself
    // needs.
    for (int i = 0; i < 3; ++i) {
        picture->processImage();
        dispatchSyncOnProcessingQueue([] {});
    }
    EXPECT_TRUE(target->frames.empty());
    // The first input's frames were let go of, not kept locked out of the pool.
    EXPECT_LE(PrismelFramebuffer::liveFramebufferObjects(), framebuffers + 1);
    picture->removeAllTargets();
}

// Nothing is queued, so no frame can come and the reader has to sit out the whole wait before it
// reports no image. The test therefore takes about three seconds.
TEST(PrismelFilter, CaptureWithoutAFrameReturnsNoImageAfterTheWait) {
    auto filter = std::make_shared<PrismelFilter>();
    filter->useNextFrameForImageCapture();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(filter->imageFromCurrentFramebuffer().empty());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
}

TEST(PrismelFilter, AFrameStillDrawingWhenTheWaitEndsIsReturned) {
    // A software GPU can spend longer than the wait on one large pass; the queue being busy with
    // the frame must not turn into a lost image.
    auto filter = std::make_shared<PrismelFilter>();
    auto picture = std::make_shared<PrismelPicture>(asymmetricBitmap(8, 8));
    picture->addTarget(filter);
    filter->useNextFrameForImageCapture();
    // Queued ahead of the picture, so the frame cannot start until after the reader's ordinary
    // wait has run out.
    dispatchAsyncOnProcessingQueue([] { std::this_thread::sleep_for(std::chrono::milliseconds(3500)); });
    picture->processImage();
    EXPECT_EQ(ardeno::test::maxChannelDifference(filter->imageFromCurrentFramebuffer().bitmap(),
                                                 asymmetricBitmap(8, 8)),
              0);
}

// A frame that never finishes (here: stuck behind a task that does not end) must not hang the
// reader for ever: past the limit the readback gives up with an error.
TEST(PrismelFilter, AFrameThatNeverFinishesGivesUpAtTheWaitLimit) {
    // The limit is shared by all filters, so it has to be put back before the test ends.
    PrismelFilter::setCaptureWaitLimit(std::chrono::milliseconds(1500));
    auto filter = std::make_shared<PrismelFilter>();
    auto picture = std::make_shared<PrismelPicture>(asymmetricBitmap(4, 4));
    picture->addTarget(filter);
    std::promise<void> open;
    dispatchAsyncOnProcessingQueue([gate = open.get_future().share()] { gate.wait(); });
    filter->useNextFrameForImageCapture();
    picture->processImage();
    const auto start = std::chrono::steady_clock::now();
    // capturedFrame() gives the reason for a failure, where imageFromCurrentFramebuffer() gives
    // just an empty image.
    const ardeno::Expected<ardeno::Bitmap> frame = filter->capturedFrame();
    const auto waited = std::chrono::steady_clock::now() - start;
    // The gate is opened and the limit put back before the first assertion, so a failure here
    // cannot leave the queue blocked or the short limit in force for later tests.
    open.set_value();
    dispatchSyncOnProcessingQueue([] {});
    // Zero stands for the default limit, as the check of captureWaitLimit() below confirms.
    PrismelFilter::setCaptureWaitLimit(std::chrono::milliseconds(0));
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error(), "The frame did not finish within 1500 ms");
    EXPECT_GE(waited, std::chrono::milliseconds(1500));
    // A loose upper bound: it leaves room for a slow machine and still tells giving up from
    // hanging.
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(PrismelFilter::captureWaitLimit(), PrismelFilter::kDefaultCaptureWaitLimit);
    picture->removeAllTargets();
}

TEST(PrismelFilter, ReadbackWithoutACaptureRequestReturnsNoImage) {
    auto filter = std::make_shared<PrismelFilter>();
    auto picture = std::make_shared<PrismelPicture>(asymmetricBitmap(4, 4));
    picture->addTarget(filter);
    picture->processImage();
    // Waits until the frame has been drawn, so the missing image cannot be put down to a frame
    // that is merely late.
    dispatchSyncOnProcessingQueue([] {});
    EXPECT_TRUE(filter->imageFromCurrentFramebuffer().empty());
}

TEST(PrismelFilter, FrameTimeAndSizeReachTheTargetsUnchanged) {
    auto filter = std::make_shared<PrismelFilter>();
    auto target = std::make_shared<RecordingTarget>();
    filter->addTarget(target);
    // The framebuffer arrives already locked for the caller, and the unlock() after the draw gives
    // that lock back.
    auto input = PrismelContext::sharedFramebufferCache().fetchFramebufferForSize({6, 4}, false);
    const FrameTime stamp{123456789, 600, FrameTime::kValid, 7};
    dispatchSyncOnProcessingQueue([&] {
        // The framebuffer and the size have to be in place before the frame is announced, because
        // the announcement is what starts the draw.
        filter->setInputFramebuffer(input, 0);
        filter->setInputSize({6, 4}, 0);
        filter->newFrameReadyAtTime(stamp, 0);
    });
    input->unlock();
    ASSERT_EQ(target->frames.size(), 1u);
    EXPECT_EQ(target->frames[0], stamp);
    EXPECT_EQ(target->size, (Size{6, 4}));
    ASSERT_TRUE(target->held);
    EXPECT_EQ(target->held->framebufferReferenceCount(), 1u);  // only the target's lock remains
    target->held->unlock();
}

// Adding a target twice keeps one entry. Removing a single target resets its size and rotation and
// also ends its processing, while removeAllTargets() resets them without ending it.
TEST(PrismelFilter, TargetListOperations) {
    auto source = std::make_shared<PrismelFilter>();
    auto a = std::make_shared<RecordingTarget>();
    auto b = std::make_shared<RecordingTarget>();
    source->addTarget(a);
    source->addTarget(a);
    source->addTarget(b);
    EXPECT_EQ(source->targets().size(), 2u);
    source->removeTarget(std::make_shared<RecordingTarget>());  // absent: nothing changes
    EXPECT_EQ(source->targets().size(), 2u);

    source->removeTarget(a);
    EXPECT_EQ(a->size, (Size{0, 0}));
    EXPECT_EQ(a->rotation, noRotation);
    EXPECT_EQ(a->endProcessingCalls, 1);

    source->removeAllTargets();
    EXPECT_TRUE(source->targets().empty());
    EXPECT_EQ(b->size, (Size{0, 0}));
    EXPECT_EQ(b->rotation, noRotation);
    EXPECT_EQ(b->endProcessingCalls, 0);
}

TEST(PrismelFilter, EndProcessingPassesOnOnce) {
    auto filter = std::make_shared<PrismelFilter>();
    auto target = std::make_shared<RecordingTarget>();
    filter->addTarget(target);
    // The second call has to stop at the filter, so the target hears of the end once.
    filter->endProcessing();
    filter->endProcessing();
    EXPECT_TRUE(filter->isEndProcessing());
    EXPECT_EQ(target->endProcessingCalls, 1);
}

TEST(PrismelFilter, ForcedSizing) {
    auto filter = std::make_shared<PrismelFilter>();
    filter->forceProcessingAtSize({800, 600});
    filter->setInputSize({4000, 3000}, 0);
    EXPECT_EQ(filter->sizeOfFBO(), (Size{800, 600}));
    filter->forceProcessingAtSize({0, 0});
    EXPECT_EQ(filter->sizeOfFBO(), (Size{800, 600}));  // kept until the next input
    filter->setInputSize({40, 30}, 0);
    EXPECT_EQ(filter->sizeOfFBO(), (Size{40, 30}));

    // Here the forced size is a box to fit into: 4000 by 3000 is scaled by the smaller of 800 /
    // 4000 and 800 / 3000, which is 0.2, and gives 800 by 600.
    filter->forceProcessingAtSizeRespectingAspectRatio({800, 800});
    filter->setInputSize({4000, 3000}, 0);
    EXPECT_EQ(filter->sizeOfFBO(), (Size{800, 600}));
    // A zero size lifts the forcing, and the next input sets the size again.
    filter->forceProcessingAtSizeRespectingAspectRatio({0, 0});
    filter->setInputSize({40, 30}, 0);
    EXPECT_EQ(filter->sizeOfFBO(), (Size{40, 30}));
}

TEST(PrismelFilter, RotatedPointTable) {
    // 0.2, 0.7 and their mirrored values 0.8 and 0.3 all differ, so a result shows which
    // coordinate was used and whether it was mirrored. Mode 1 turns (x, y) into (1 - y, x), here
    // (0.3, 0.2).
    const Point p{0.2, 0.7};
    const Point expected[8] = {{0.2, 0.7}, {0.3, 0.2}, {0.7, 0.8}, {0.2, 0.3},
                               {0.8, 0.7}, {0.7, 0.2}, {0.3, 0.8}, {0.8, 0.3}};
    for (int mode = 0; mode < 8; ++mode) {
        const Point r = PrismelFilter::rotatedPoint(p, static_cast<PrismelInputRotation>(mode));
        EXPECT_NEAR(r.x, expected[mode].x, 1e-12) << mode;
        EXPECT_NEAR(r.y, expected[mode].y, 1e-12) << mode;
    }
}

TEST(PrismelFilter, AChainReturnsItsFramebuffersToThePool) {
    auto first = std::make_shared<PrismelFilter>();
    auto second = std::make_shared<PrismelFilter>();
    first->addTarget(second);
    auto picture = std::make_shared<PrismelPicture>(asymmetricBitmap(16, 16));
    picture->addTarget(first);
    // The first run lets the pool create what the chain needs. The counts taken after it are the
    // level that the later runs must not exceed.
    picture->processImage();
    dispatchSyncOnProcessingQueue([] {});
    const auto framebuffers = PrismelFramebuffer::liveFramebufferObjects();
    const auto textures = PrismelFramebuffer::liveTextures();
    for (int i = 0; i < 20; ++i) {
        while (!picture->processImageWithCompletionHandler(nullptr)) std::this_thread::yield();
    }
    dispatchSyncOnProcessingQueue([] {});
    EXPECT_EQ(PrismelFramebuffer::liveFramebufferObjects(), framebuffers);
    EXPECT_EQ(PrismelFramebuffer::liveTextures(), textures);
}

TEST(PrismelFilterDeathTest, AShaderPairThatDoesNotLinkStops) {
    // The threadsafe style starts the test program afresh for the child process. A plain fork
    // would copy a process whose other threads are gone, and the processing queue could not be
    // relied on there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The shader uses a name it never declares, so it cannot compile and the program cannot link.
    // The constructor itself has to stop the process, as nothing is drawn here.
    EXPECT_DEATH(PrismelFilter("void main() { gl_FragColor = broken; }"), "Filter shader link failed");
}
