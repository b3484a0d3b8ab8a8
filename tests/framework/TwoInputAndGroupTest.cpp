/*
 * Feeds flat-coloured pictures into filters with two and three inputs and into a filter group, and
 * checks when they draw, which slot each source fills and what comes out. A multi-input filter
 * holds back until its inputs have sent, so the order of the process calls is the substance of
 * these tests. Completion blocks count the draws on the processing queue, and the helper waits for
 * that queue before a count is read. The group test checks that calls made on the group reach its
 * first or its last filter.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "EngineTestSupport.h"
#include "Linux/PrismelPicture.h"
#include "PrismelContext.h"
#include "PrismelFilterGroup.h"
#include "PrismelFramebufferCache.h"
#include "PrismelThreeInputFilter.h"
#include "PrismelTwoInputFilter.h"

using namespace prismel;
using ardeno::test::kPairShader;
using ardeno::test::makeBitmap;
using ardeno::test::pixelAt;
using ardeno::test::RGBA;

namespace {

// With one colour throughout, a pixel read back does not depend on where or how the image was
// sampled.
ardeno::Bitmap solid(int w, int h, RGBA c) {
    return makeBitmap(w, h, [c](int, int) { return c; });
}

// The completion block captures this, so a pair must not move; the atomic member already rules out
// copying it. The counter is atomic because the block runs on the processing queue while the test
// reads it.
struct CountingPair {
    std::shared_ptr<PrismelTwoInputFilter> filter = std::make_shared<PrismelTwoInputFilter>(kPairShader);
    std::atomic<int> draws{0};
    CountingPair() {
        filter->setFrameProcessingCompletionBlock([this](PrismelOutput*, FrameTime) { ++draws; });
    }
};

void process(const PrismelPicturePtr& picture) {
    picture->processImage();
    dispatchSyncOnProcessingQueue([] {});
}

}  // namespace

TEST(PrismelTwoInputFilter, SlotsFollowArrivalAndTheOutputTakesInputZerosSize) {
    CountingPair pair;
    auto leak = std::make_shared<PrismelPicture>(solid(8, 6, {200, 0, 0, 255}));
    auto photo = std::make_shared<PrismelPicture>(solid(4, 4, {0, 100, 0, 255}));
    // Attached first, leak takes input 0 and photo input 1. The output is therefore 8 × 6,
    // although photo sends last.
    leak->addTarget(pair.filter);
    photo->addTarget(pair.filter);
    // Asked for before the draw, so that the result is kept for reading back.
    pair.filter->useNextFrameForImageCapture();
    process(leak);
    EXPECT_EQ(pair.draws.load(), 0);  // waits for its partner
    process(photo);
    EXPECT_EQ(pair.draws.load(), 1);
    const auto out = pair.filter->imageFromCurrentFramebuffer().bitmap();
    ASSERT_EQ(out.width(), 8);
    ASSERT_EQ(out.height(), 6);
    // Red 200 comes from leak and green 100 from photo, so both were read, each from its own slot.
    EXPECT_EQ(pixelAt(out, 3, 3), (RGBA{200, 100, 0, 255}));
}

TEST(PrismelTwoInputFilter, AStillProcessedAgainAloneDrawsNothingUntilItsPartnerSends) {
    CountingPair pair;
    auto first = std::make_shared<PrismelPicture>(solid(4, 4, {10, 0, 0, 255}));
    auto second = std::make_shared<PrismelPicture>(solid(4, 4, {0, 20, 0, 255}));
    first->addTarget(pair.filter);
    second->addTarget(pair.filter);
    process(first);
    process(second);
    EXPECT_EQ(pair.draws.load(), 1);
    // The draw used up both arrivals, so first alone is again half a pair.
    process(first);
    EXPECT_EQ(pair.draws.load(), 1);
    process(second);
    EXPECT_EQ(pair.draws.load(), 2);
}

TEST(PrismelTwoInputFilter, AMovingFrameAgainstAStillDrawsEveryTime) {
    CountingPair pair;
    auto still = std::make_shared<PrismelPicture>(solid(4, 4, {0, 50, 0, 255}));
    auto frame = PrismelContext::sharedFramebufferCache().fetchFramebufferForSize({4, 4}, false);
    // The same framebuffer is handed over again and again, so it is taken out of lock counting.
    frame->disableReferenceCounting();
    // The camera stream is input 0, the still input 1.
    dispatchSyncOnProcessingQueue([&] {
        // Filling slot 0 by hand leaves slot 1 as the next free one for the still.
        pair.filter->setInputFramebuffer(frame, 0);
        pair.filter->setInputSize({4, 4}, 0);
    });
    still->addTarget(pair.filter);
    process(still);
    for (int i = 1; i <= 3; ++i) {
        dispatchSyncOnProcessingQueue([&] {
            pair.filter->setInputFramebuffer(frame, 0);
            // Carries a valid time, and input 0 alone sends. The still's single arrival has to
            // serve all three draws.
            pair.filter->newFrameReadyAtTime(FrameTime{i * 100, 600, FrameTime::kValid, 0}, 0);
        });
        EXPECT_EQ(pair.draws.load(), i);
    }
}

TEST(PrismelTwoInputFilter, SecondInputRotationAndZeroSizeResetSlots) {
    auto filter = std::make_shared<PrismelTwoInputFilter>(kPairShader);
    filter->setInputRotation(rotateLeft, 1);
    EXPECT_EQ(filter->inputRotation(), noRotation);
    EXPECT_EQ(filter->inputRotation2(), rotateLeft);
    EXPECT_EQ(filter->rotatedSize({3, 2}, 1), (Size{2, 3}));
    EXPECT_EQ(filter->rotatedSize({3, 2}, 0), (Size{3, 2}));
    EXPECT_EQ(filter->nextAvailableTextureIndex(), 0);
    // Even a null framebuffer claims slot 0, so the next source would get slot 1.
    filter->setInputFramebuffer(nullptr, 0);
    EXPECT_EQ(filter->nextAvailableTextureIndex(), 1);
    // An empty size frees the slot again.
    filter->setInputSize({0, 0}, 0);
    EXPECT_EQ(filter->nextAvailableTextureIndex(), 0);
}

// Red from the first input, green from the second, blue from the third; it draws once all three
// have sent since its last draw, whatever their order.
TEST(PrismelThreeInputFilter, DrawsOnceAllThreeHaveSentAndReadsEachFromItsSlot) {
    auto filter = std::make_shared<PrismelThreeInputFilter>(
        "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; uniform sampler2D "
        "inputImageTexture2; uniform sampler2D inputImageTexture3; void main() { gl_FragColor = "
        "vec4(texture2D(inputImageTexture, textureCoordinate).r, texture2D(inputImageTexture2, "
        "textureCoordinate).g, "
        "texture2D(inputImageTexture3, textureCoordinate).b, 1.0); }");
    std::atomic<int> draws{0};
    filter->setFrameProcessingCompletionBlock([&](PrismelOutput*, FrameTime) { ++draws; });
    const std::shared_ptr<PrismelPicture> inputs[] = {
        std::make_shared<PrismelPicture>(solid(6, 4, {30, 200, 200, 255})),
        std::make_shared<PrismelPicture>(solid(6, 4, {200, 60, 200, 255})),
        std::make_shared<PrismelPicture>(solid(6, 4, {200, 200, 90, 255}))};
    // Slots are given explicitly, so the sending order 2, 0, 1 below cannot change which input is
    // which.
    for (int i = 0; i < 3; ++i) inputs[i]->addTarget(filter, i);
    filter->useNextFrameForImageCapture();
    process(inputs[2]);
    process(inputs[0]);
    EXPECT_EQ(draws.load(), 0);
    process(inputs[1]);
    EXPECT_EQ(draws.load(), 1);
    const auto out = filter->imageFromCurrentFramebuffer().bitmap();
    ASSERT_EQ(out.width(), 6);
    // Each input has 200 in the two channels it should not supply, so a mixed-up slot would show
    // as 200 instead of 30, 60 or 90.
    EXPECT_EQ(pixelAt(out, 2, 2), (RGBA{30, 60, 90, 255}));
    process(inputs[0]);
    process(inputs[1]);
    EXPECT_EQ(draws.load(), 1);
    process(inputs[2]);
    EXPECT_EQ(draws.load(), 2);
}

TEST(PrismelFilterGroup, ForwardsInputToInitialFiltersAndOutputToTheTerminal) {
    auto group = std::make_shared<PrismelFilterGroup>();
    auto head = std::make_shared<PrismelFilter>();
    auto tail = std::make_shared<PrismelFilter>();
    head->addTarget(tail);
    group->addFilter(head);
    group->addFilter(tail);
    group->setInitialFilters({head});
    group->setTerminalFilter(tail);

    // Only head may turn the image: if tail did so too, two half turns would cancel out.
    group->setInputRotation(rotate180, 0);
    EXPECT_EQ(head->inputRotation(), rotate180);
    EXPECT_EQ(tail->inputRotation(), noRotation);
    group->forceProcessingAtSize({4, 2});
    // Both filters are offered 100 × 100 and must keep the forced 4 × 2.
    head->setInputSize({100, 100}, 0);
    tail->setInputSize({100, 100}, 0);
    EXPECT_EQ(head->sizeOfFBO(), (Size{4, 2}));
    EXPECT_EQ(tail->sizeOfFBO(), (Size{4, 2}));
    // An empty size lifts the forcing, so the 4 × 3 picture below comes out at its own size.
    group->forceProcessingAtSize({0, 0});

    const auto input = ardeno::test::asymmetricBitmap(4, 3);
    auto picture = std::make_shared<PrismelPicture>(input);
    picture->addTarget(group);
    group->useNextFrameForImageCapture();
    picture->processImage();
    const auto out = group->imageFromCurrentFramebuffer().bitmap();
    // After a half turn, output (0, 0) shows input (3, 2). No difference is allowed.
    EXPECT_TRUE(ardeno::test::pixelsNear(
        out, 4, 3, [&](int x, int y) { return pixelAt(input, 3 - x, 2 - y); }, 0));

    auto target = std::make_shared<PrismelFilter>();
    group->addTarget(target);
    // The target added to the group hangs on tail, and the group reports the same list.
    EXPECT_EQ(tail->targets().size(), 1u);
    EXPECT_EQ(group->targets().size(), 1u);
    group->endProcessing();
    EXPECT_TRUE(head->isEndProcessing());
}
