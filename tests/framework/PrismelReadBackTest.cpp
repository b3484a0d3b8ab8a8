// Drawing a filter over still images and reading the frame back: inputs go to their slots in
// order, a group draws through its chain, the pictures come off the filter afterwards and a frame
// that does not come back is an error that says why.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "PrismelBrightnessFilter.h"
#include "PrismelExposureFilter.h"
#include "PrismelFilterGroup.h"
#include "PrismelReadBack.h"
#include "PrismelTwoInputFilter.h"

using namespace prismel;
using ardeno::test::kPairShader;
using ardeno::test::makeBitmap;
using ardeno::test::pixelAt;
using ardeno::test::RGBA;

namespace {

ardeno::Image solid(int w, int h, RGBA c) {
    return ardeno::Image(makeBitmap(w, h, [c](int, int) { return c; }));
}

}  // namespace

TEST(PrismelReadBack, EachInputGoesToItsSlotInOrderAndTheFirstGivesTheSize) {
    const ardeno::Image a = solid(8, 6, {200, 30, 0, 255}), b = solid(4, 4, {50, 100, 0, 255});
    auto pair = std::make_shared<PrismelTwoInputFilter>(kPairShader);
    auto ab = drawAndReadBack(pair, {a, b});
    ASSERT_TRUE(ab.ok()) << ab.error();
    ASSERT_EQ(ab->width(), 8);
    ASSERT_EQ(ab->height(), 6);
    EXPECT_EQ(pixelAt(*ab, 3, 3), (RGBA{200, 100, 0, 255}));
    // The same filter again, the other way round: nothing of the last draw's wiring is left.
    auto ba = drawAndReadBack(pair, {b, a});
    ASSERT_TRUE(ba.ok()) << ba.error();
    ASSERT_EQ(ba->width(), 4);
    EXPECT_EQ(pixelAt(*ba, 1, 1), (RGBA{50, 30, 0, 255}));
}

TEST(PrismelReadBack, AGroupDrawsThroughItsChainAndThePicturesComeOff) {
    auto exposure = std::make_shared<PrismelExposureFilter>();
    exposure->setExposure(1.0);
    auto brightness = std::make_shared<PrismelBrightnessFilter>();
    brightness->setBrightness(-0.2);
    exposure->addTarget(brightness);
    auto group = std::make_shared<PrismelFilterGroup>();
    group->setInitialFilters({exposure});
    group->setTerminalFilter(brightness);
    auto picture = std::make_shared<PrismelPicture>(solid(4, 4, {60, 100, 20, 255}));
    auto frame = drawAndReadBack(group, {picture});
    ASSERT_TRUE(frame.ok()) << frame.error();
    // 2 × c - 51 levels, each channel.
    EXPECT_TRUE(ardeno::test::pixelsNear(
        *frame, 4, 4,
        [](int, int) {
            return RGBA{69, 149, 0, 255};
        },
        1));
    EXPECT_TRUE(picture->targets().empty());
    // The filter's own chain is left as it was.
    EXPECT_EQ(exposure->targets().size(), 1u);
    exposure->removeAllTargets();
}

TEST(PrismelReadBack, AFrameThatDoesNotComeBackIsAnErrorThatSaysWhy) {
    PrismelFilter::setCaptureWaitLimit(std::chrono::milliseconds(300));
    auto filter = std::make_shared<PrismelFilter>();
    filter->setPreventRendering(true);
    auto frame = drawAndReadBack(filter, {solid(4, 4, {1, 2, 3, 255})});
    PrismelFilter::setCaptureWaitLimit(std::chrono::milliseconds(0));
    ASSERT_FALSE(frame.ok());
    EXPECT_NE(frame.error().find("frame"), std::string::npos) << frame.error();
}
