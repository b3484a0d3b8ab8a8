/*
 * Sends small test bitmaps from a picture, sometimes through a filter, into an off-screen view,
 * and checks the frames its presenter receives, the corners of the quad it draws, and the GL
 * objects and locks it leaves behind. Work runs on the shared processing queue, so tests wait on
 * that queue before they read a result. A picture is attached to its target first and processed
 * afterwards, and a presenter has to be set before the frame it is meant to catch. The framebuffer
 * cache is shared by the whole process, so tests that fetch from it unlock what they took.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "EngineTestSupport.h"
#include "Linux/PrismelPicture.h"
#include "Linux/PrismelView.h"
#include "PrismelContext.h"
#include "PrismelFilter.h"
#include "PrismelFramebufferCache.h"

using namespace prismel;
using ardeno::test::asymmetricBitmap;
using ardeno::test::makeBitmap;
using ardeno::test::pixelAt;
using ardeno::test::RGBA;

namespace {

const RGBA kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};
// The bytes of the colour the tests set as 0.2, 0.4, 0.6: 0.2 × 255 = 51, 0.4 × 255 = 102, 0.6 ×
// 255 = 153. Change both together.
const RGBA kBackground{51, 102, 153, 255};

// 40 × 30 (the shape of a 4000 × 3000 photo): red above, blue below, a green stripe down the
// left fifth. Every half and the stripe are large, flat areas, so points away from their edges
// read back exactly whatever the scaling, and a flip or a turn shows.
ardeno::Bitmap landscapeTestImage() {
    // Green is tested first, so the stripe runs the full height over both halves.
    return makeBitmap(40, 30, [](int x, int y) { return x < 8 ? kGreen : (y < 15 ? kRed : kBlue); });
}

// Keeps every frame the view presents.
struct PresentedFrames {
    // The presenter captures this, so the object must stay where it was built and outlive any
    // frame the view still draws.
    explicit PresentedFrames(PrismelView& view) {
        view.setPresenter([this](const ardeno::Bitmap& frame) {
            // Overwrites the frame before it: a test can examine the latest frame and the number
            // presented, but not an earlier picture.
            last = frame;
            ++count;
        });
    }
    ardeno::Bitmap last;
    int count = 0;
};

// Runs one frame from the picture down to its targets and waits until it has been presented.
void processAndWait(const PrismelPicturePtr& picture) {
    while (!picture->processImageWithCompletionHandler(nullptr)) dispatchSyncOnProcessingQueue([] {});
    // The empty block runs synchronously behind the work already queued, so count and last are
    // settled when this returns.
    dispatchSyncOnProcessingQueue([] {});
}

::testing::AssertionResult regionIs(const ardeno::Bitmap& frame, int x0, int y0, int x1, int y1,
                                    RGBA colour) {
    // Checks a half-open rectangle: x1 and y1 lie just outside it. One level of difference per
    // channel is allowed.
    return ardeno::test::pixelsNear(
        frame, frame.width(), frame.height(),
        [&](int x, int y) {
            // Pixels outside the rectangle are compared with themselves and so cannot fail, which
            // lets a whole-frame comparison test one region.
            return (x >= x0 && x < x1 && y >= y0 && y < y1) ? colour : pixelAt(frame, x, y);
        },
        1);
}

// sx and sy are the half extents of the quad in clip space, where 1 reaches the edge of the view
// and more is cut off. The corners come in triangle-strip order: bottom left, bottom right, top
// left, top right.
void expectVertices(PrismelView& view, double sx, double sy) {
    const auto v = view.imageVertices();
    const double expected[8] = {-sx, -sy, sx, -sy, -sx, sy, sx, sy};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(v[i], expected[i], 1e-5) << "component " << i;
}

}  // namespace

// A 4000 × 3000-shaped photo through a filter into a 300 × 400 view, in each fill mode.
TEST(PrismelView, FillModesScaleTheQuadAndThePresentedFrameShowsIt) {
    struct Case {
        PrismelFillMode mode;
        double sx, sy;
    };
    // At the view's full width the 4 : 3 image is 300 × 30 / 40 = 225 high, and 225 / 400 = 0.5625
    // fits it. Filling enlarges that until the height reaches 400, so the width grows by 400 /
    // 225, about 1.78.
    const Case cases[] = {{stretch, 1.0, 1.0}, {aspectFit, 1.0, 0.5625}, {aspectFill, 400.0 / 225.0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto view = std::make_shared<PrismelView>(Size{300, 400});
        // Read before the mode is set, this pins the default.
        EXPECT_EQ(view->fillMode(), aspectFit);
        view->setBackgroundColorRed(0.2f, 0.4f, 0.6f, 1.0f);
        view->setFillMode(c.mode);
        PresentedFrames presented(*view);
        auto filter = std::make_shared<PrismelFilter>();
        filter->addTarget(view);
        auto picture = std::make_shared<PrismelPicture>(landscapeTestImage());
        picture->addTarget(filter);
        processAndWait(picture);

        EXPECT_EQ(view->inputImageSize(), (Size{40, 30}));
        expectVertices(*view, c.sx, c.sy);
        // Fatal, as are the size checks: the pixel reads below need a frame of 300 × 400.
        ASSERT_EQ(presented.count, 1);
        const ardeno::Bitmap& frame = presented.last;
        ASSERT_EQ(frame.width(), 300);
        ASSERT_EQ(frame.height(), 400);

        switch (c.mode) {
            case stretch:
                // Stretched, an image pixel is 7.5 columns wide and 13.3 rows high, so the stripe
                // covers columns 0 to 59 and red meets blue at row 200.
                EXPECT_EQ(pixelAt(frame, 5, 5), kGreen);
                EXPECT_EQ(pixelAt(frame, 150, 5), kRed);
                EXPECT_EQ(pixelAt(frame, 150, 395), kBlue);
                EXPECT_EQ(pixelAt(frame, 299, 399), kBlue);
                break;
            case aspectFit:
                // The image occupies rows 87.5 to 312.5; bars of the background above and below.
                EXPECT_TRUE(regionIs(frame, 0, 0, 300, 87, kBackground));
                // Rows 87 and 312 are cut through the middle by the image's edges, so neither
                // region includes them.
                EXPECT_TRUE(regionIs(frame, 0, 313, 300, 400, kBackground));
                EXPECT_EQ(pixelAt(frame, 5, 200), kGreen);
                EXPECT_EQ(pixelAt(frame, 150, 100), kRed);
                // The last column, 10 rows above the middle: the image reaches the right edge and
                // is still red there.
                EXPECT_EQ(pixelAt(frame, 299, 190), kRed);
                EXPECT_EQ(pixelAt(frame, 150, 300), kBlue);
                break;
            default: {
                // The height fills the view; about 22% of the width is cut off on each side,
                // which takes the whole green stripe with it.
                EXPECT_EQ(pixelAt(frame, 0, 0), kRed);
                // The scale is 400 / 30 = 13.3, which makes the image 533.3 wide and cuts 116.7
                // from each side. The stripe is 8 × 13.3 = 106.7 wide, so it ends 10 columns short
                // of the view.
                EXPECT_EQ(pixelAt(frame, 299, 0), kRed);
                EXPECT_EQ(pixelAt(frame, 0, 399), kBlue);
                EXPECT_EQ(pixelAt(frame, 299, 399), kBlue);
                // Red and blue both have a green level of 0. A pixel counts from level 9 up, so
                // slight rounding passes while a trace of the stripe does not.
                int greenish = 0;
                for (int y = 0; y < 400; ++y)
                    for (int x = 0; x < 300; ++x) greenish += pixelAt(frame, x, y)[1] > 8;
                EXPECT_EQ(greenish, 0);
            }
        }
        picture->removeAllTargets();
    }
}

TEST(PrismelView, UnknownFillModeStretches) {
    auto view = std::make_shared<PrismelView>(Size{300, 400});
    // 7 matches none of the modes tested above. The result has to be the full quad; had the
    // default stayed in force, the height would be 0.5625.
    view->setFillMode(static_cast<PrismelFillMode>(7));
    // Giving the size directly is enough to work out the quad; no frame has to be drawn.
    view->setInputSize({40, 30}, 0);
    expectVertices(*view, 1.0, 1.0);
}

// The presented frame is upright: row 0 is the top of the view, exactly what a filter with the
// same rotation reads back, in every rotation mode.
TEST(PrismelView, PresentedFramesMatchTheFilterReadbackInEveryRotation) {
    // Unequal sides, so that a rotation that swaps width and height shows in the frame's size too.
    const int w = 5, h = 3;
    const ardeno::Bitmap input = asymmetricBitmap(w, h);
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        const auto rotation = static_cast<PrismelInputRotation>(mode);
        auto filter = std::make_shared<PrismelFilter>();
        filter->setInputRotation(rotation, 0);
        const ardeno::Bitmap expected = ardeno::test::renderThrough(input, filter);

        const bool swaps = rotationSwapsWidthAndHeight(rotation);
        // The view takes the turned image's size, 3 × 5 when the sides swap. Stretching then maps
        // one image pixel to one view pixel, and the comparison below can demand a difference of
        // 0.
        auto view = std::make_shared<PrismelView>(swaps ? Size{h, w} : Size{w, h});
        view->setFillMode(stretch);
        PresentedFrames presented(*view);
        auto picture = std::make_shared<PrismelPicture>(input);
        picture->addTarget(view);
        view->setInputRotation(rotation, 0);
        processAndWait(picture);

        ASSERT_EQ(presented.count, 1);
        EXPECT_EQ(ardeno::test::maxChannelDifference(presented.last, expected), 0);
        picture->removeAllTargets();
    }
}

// A presenter that asks for B, G, R, A gets the same picture, its bytes in that order.
TEST(PrismelView, AFramePresentedInBGRAOrderIsTheSamePicture) {
    const ardeno::Bitmap input = asymmetricBitmap(5, 3);
    auto view = std::make_shared<PrismelView>(Size{5, 3});
    view->setFillMode(stretch);
    auto picture = std::make_shared<PrismelPicture>(input);
    picture->addTarget(view);
    ardeno::Bitmap rgba, bgra;
    view->setPresenter([&](const ardeno::Bitmap& frame) { rgba = frame; });
    processAndWait(picture);
    // Replaces the first presenter, so rgba keeps the first frame while bgra receives the second.
    // Both are drawn from the same still picture.
    view->setPresenter([&](const ardeno::Bitmap& frame) { bgra = frame; }, PrismelView::PresentedOrder::BGRA);
    processAndWait(picture);
    picture->removeAllTargets();

    ASSERT_FALSE(rgba.empty());
    ASSERT_FALSE(bgra.empty());
    EXPECT_EQ(bgra.layout().byteOrder, ardeno::ByteOrder::Little32);
    // Together these describe a 32-bit word with the unused byte highest, then red, green and
    // blue. Stored little-endian, its bytes lie in memory as B, G, R, unused.
    EXPECT_EQ(bgra.layout().alphaInfo, ardeno::AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Rows are found through each bitmap's own bytesPerRow, since the two need not be
            // padded alike.
            const std::uint8_t* p = rgba.data() + y * rgba.bytesPerRow() + x * 4;
            const std::uint8_t* q = bgra.data() + y * bgra.bytesPerRow() + x * 4;
            // Swapping bytes 0 and 2 of the BGRA pixel must give the RGBA one; byte 3 keeps its
            // place. The bytes are widened to int so that a failure prints numbers rather than
            // characters.
            EXPECT_EQ((std::array<int, 4>{q[2], q[1], q[0], q[3]}),
                      (std::array<int, 4>{p[0], p[1], p[2], p[3]}))
                << "at " << x << ", " << y;
        }
}

TEST(PrismelView, RotateRightTurnsTheInputSizeBeforeFitting) {
    auto view = std::make_shared<PrismelView>(Size{300, 400});
    // Set before the size, because the size is turned as it comes in: 4000 × 3000 is stored as
    // 3000 × 4000.
    view->setInputRotation(rotateRight, 0);
    view->setInputSize({4000, 3000}, 0);
    EXPECT_EQ(view->inputImageSize(), (Size{3000, 4000}));
    expectVertices(*view, 1.0, 1.0);  // a 3 : 4 image fits a 3 : 4 view exactly

    // Drawn: turned clockwise, the top of the photo (red) is on the right, its left stripe on top.
    PresentedFrames presented(*view);
    view->setBackgroundColorRed(0.2f, 0.4f, 0.6f, 1.0f);
    auto picture = std::make_shared<PrismelPicture>(landscapeTestImage());
    picture->addTarget(view);
    // Given again now that the picture is attached, so the turn is in force for the frame about to
    // be drawn.
    view->setInputRotation(rotateRight, 0);
    processAndWait(picture);
    ASSERT_EQ(presented.count, 1);
    // The turned 30 × 40 image is drawn ten times as large: the stripe fills rows 0 to 79, and
    // below it blue takes columns 0 to 149 and red 150 to 299.
    EXPECT_EQ(pixelAt(presented.last, 150, 20), kGreen);
    EXPECT_EQ(pixelAt(presented.last, 290, 300), kRed);
    EXPECT_EQ(pixelAt(presented.last, 10, 300), kBlue);
    picture->removeAllTargets();
}

TEST(PrismelView, SizeInPixelsFollowsTheBoundsUntilASurfaceExists) {
    auto view = std::make_shared<PrismelView>(Size{0, 0}, 2.0);
    // With empty bounds no surface is made at construction, and the name stays 0.
    EXPECT_EQ(view->displayFramebuffer(), 0u);
    view->setBounds({30, 40});
    EXPECT_EQ(view->maximumOutputSize(), (Size{60, 80}));
    // With no surface to measure, the size is the bounds times the scale: 30 × 2 by 40 × 2.
    EXPECT_EQ(view->sizeInPixels(), (Size{60, 80}));
    EXPECT_EQ(view->displayFramebuffer(), 0u);  // no layout pass yet

    view->layoutSubviews();
    EXPECT_NE(view->displayFramebuffer(), 0u);
    EXPECT_NE(view->displayRenderbuffer(), 0u);
    // Recorded in the units of the bounds, before scaling, while sizeInPixels counts pixels.
    EXPECT_EQ(view->boundsSizeAtFrameBufferEpoch(), (Size{30, 40}));
    EXPECT_EQ(view->sizeInPixels(), (Size{60, 80}));

    PresentedFrames presented(*view);
    auto picture = std::make_shared<PrismelPicture>(landscapeTestImage());
    picture->addTarget(view);
    processAndWait(picture);
    ASSERT_EQ(presented.count, 1);
    EXPECT_EQ(presented.last.width(), 60);
    EXPECT_EQ(presented.last.height(), 80);
    picture->removeAllTargets();
}

TEST(PrismelView, AViewNeverLaidOutMakesItsSurfaceWithTheFirstFrame) {
    auto view = std::make_shared<PrismelView>(Size{0, 0});
    // The bounds are set but layoutSubviews is not called, so the surface has to come from drawing
    // the frame.
    view->setBounds({12, 8});
    PresentedFrames presented(*view);
    auto picture = std::make_shared<PrismelPicture>(landscapeTestImage());
    picture->addTarget(view);
    processAndWait(picture);
    ASSERT_EQ(presented.count, 1);
    EXPECT_EQ(presented.last.width(), 12);
    EXPECT_EQ(presented.last.height(), 8);
    picture->removeAllTargets();
}

TEST(PrismelView, AFillModeChangeShowsWithTheNextFrame) {
    auto view = std::make_shared<PrismelView>(Size{30, 40});
    view->setBackgroundColorRed(0.2f, 0.4f, 0.6f, 1.0f);
    PresentedFrames presented(*view);
    auto picture = std::make_shared<PrismelPicture>(landscapeTestImage());
    picture->addTarget(view);
    processAndWait(picture);
    ASSERT_EQ(presented.count, 1);
    // Fitted, the image is 22.5 rows high in a view of 40, which leaves bars of 8.75 rows. Row 2
    // lies in the upper one.
    EXPECT_EQ(pixelAt(presented.last, 15, 2), kBackground);

    view->setFillMode(aspectFill);
    dispatchSyncOnProcessingQueue([] {});
    EXPECT_EQ(presented.count, 1);  // nothing is redrawn until a frame arrives
    processAndWait(picture);
    ASSERT_EQ(presented.count, 2);
    // The same pixel, now inside the image: filling removes the bars, and column 15 is near the
    // image's centre, well clear of the stripe.
    EXPECT_EQ(pixelAt(presented.last, 15, 2), kRed);
    picture->removeAllTargets();
}

TEST(PrismelView, GeometryIsRecomputedOnlyWhenInputSizeFillModeOrBoundsChange) {
    auto view = std::make_shared<PrismelView>(Size{30, 40});
    auto picture = std::make_shared<PrismelPicture>(landscapeTestImage());
    picture->addTarget(view);
    // Neither building the view nor attaching the picture works out the quad; the first processed
    // frame does.
    EXPECT_EQ(view->geometryRecalculationCount(), 0u);
    expectVertices(*view, 0, 0);  // no geometry pass yet

    processAndWait(picture);
    EXPECT_EQ(view->geometryRecalculationCount(), 1u);
    for (int i = 0; i < 5; ++i) processAndWait(picture);
    EXPECT_EQ(view->geometryRecalculationCount(), 1u);  // frames of the same size

    view->setFillMode(aspectFit);  // unchanged
    view->layoutSubviews();        // bounds unchanged
    EXPECT_EQ(view->geometryRecalculationCount(), 1u);

    view->setFillMode(aspectFill);
    // The count rises within the call, without a frame or a wait.
    EXPECT_EQ(view->geometryRecalculationCount(), 2u);

    view->setBounds({60, 40});
    EXPECT_EQ(view->geometryRecalculationCount(), 2u);  // the layout pass does it
    view->layoutSubviews();
    EXPECT_EQ(view->geometryRecalculationCount(), 3u);

    // The quad comes out the same for 80 × 60 as for 40 × 30, yet the count rises: sizes are
    // compared, not proportions.
    view->setInputSize({80, 60}, 0);  // same aspect, new size
    EXPECT_EQ(view->geometryRecalculationCount(), 4u);
    picture->removeAllTargets();
}

TEST(PrismelView, ALayoutAtNewBoundsRemakesTheSurfaceAndRefitsTheImage) {
    auto view = std::make_shared<PrismelView>(Size{30, 40});
    view->setBackgroundColorRed(0.2f, 0.4f, 0.6f, 1.0f);
    PresentedFrames presented(*view);
    auto picture = std::make_shared<PrismelPicture>(landscapeTestImage());
    picture->addTarget(view);
    processAndWait(picture);
    expectVertices(*view, 1.0, 0.5625);
    // Kept so that its deletion can be checked after the layout.
    const GLuint oldFramebuffer = view->displayFramebuffer();

    view->setBounds({80, 30});
    view->layoutSubviews();
    EXPECT_EQ(view->sizeInPixels(), (Size{80, 30}));
    EXPECT_EQ(view->boundsSizeAtFrameBufferEpoch(), (Size{80, 30}));
    // The 40 × 30 image already has the full height of the 80 × 30 view and covers 40 of its 80
    // columns: 0.5.
    expectVertices(*view, 0.5, 1.0);  // pillarboxed now
    dispatchSyncOnProcessingQueue([&] {
        // GL may give a freed name to the next object. If the new surface got the old name,
        // glIsFramebuffer would rightly say true, so the check applies only when the names differ.
        if (oldFramebuffer != view->displayFramebuffer()) {
            EXPECT_FALSE(glIsFramebuffer(oldFramebuffer));
        }
    });

    processAndWait(picture);
    // Two frames processed, two presented: the layout in between presented none.
    ASSERT_EQ(presented.count, 2);
    ASSERT_EQ(presented.last.width(), 80);
    ASSERT_EQ(presented.last.height(), 30);
    // The image covers columns 20 to 59 at its own size, with the stripe in 20 to 27 and red
    // meeting blue at row 15.
    EXPECT_TRUE(regionIs(presented.last, 0, 0, 20, 30, kBackground));
    EXPECT_TRUE(regionIs(presented.last, 60, 0, 80, 30, kBackground));
    EXPECT_EQ(pixelAt(presented.last, 22, 15), kGreen);
    EXPECT_EQ(pixelAt(presented.last, 40, 5), kRed);
    EXPECT_EQ(pixelAt(presented.last, 40, 25), kBlue);

    // A layout to zero bounds keeps the surface it has.
    view->setBounds({0, 0});
    // The recorded bounds stay at 80 × 30, which shows the surface was not remade for the empty
    // size.
    view->layoutSubviews();
    EXPECT_EQ(view->boundsSizeAtFrameBufferEpoch(), (Size{80, 30}));
    EXPECT_NE(view->displayFramebuffer(), 0u);
    picture->removeAllTargets();
}

TEST(PrismelView, ARemovedSourceLeavesAnEmptyQuadNotNaNs) {
    auto view = std::make_shared<PrismelView>(Size{30, 40});
    auto picture = std::make_shared<PrismelPicture>(landscapeTestImage());
    picture->addTarget(view);
    processAndWait(picture);
    picture->removeTarget(view);
    EXPECT_EQ(view->inputImageSize(), (Size{0, 0}));
    // An aspect worked out from a 0 × 0 image would be 0 / 0. NaN equals nothing, so this exact
    // comparison catches it as well as any leftover corner.
    for (GLfloat v : view->imageVertices()) EXPECT_EQ(v, 0.0f);
}

TEST(PrismelView, HeldFramesAreLockedOnceAndGivenBack) {
    auto& cache = PrismelContext::sharedFramebufferCache();
    // Fetching gives the test one reference to each framebuffer, so below a count of 1 means the
    // view holds nothing and 2 means it holds one lock.
    auto a = cache.fetchFramebufferForSize({4, 4}, false);
    auto b = cache.fetchFramebufferForSize({4, 4}, false);
    {
        auto view = std::make_shared<PrismelView>(Size{4, 4});
        PresentedFrames presented(*view);
        view->setInputFramebuffer(a, 0);
        EXPECT_EQ(a->framebufferReferenceCount(), 2u);
        view->setInputFramebuffer(b, 0);  // replaced before it was drawn
        EXPECT_EQ(a->framebufferReferenceCount(), 1u);
        EXPECT_EQ(b->framebufferReferenceCount(), 2u);
        // Handing over the framebuffer already held must leave one lock, not two; a second would
        // never be given back, since drawing releases one.
        view->setInputFramebuffer(b, 0);
        EXPECT_EQ(b->framebufferReferenceCount(), 2u);

        // Called directly, the view draws before returning, so the frame can be counted at once
        // and the lock on b is already gone.
        view->newFrameReadyAtTime(FrameTime::indefinite(), 0);
        EXPECT_EQ(presented.count, 1);
        EXPECT_EQ(b->framebufferReferenceCount(), 1u);
        view->newFrameReadyAtTime(FrameTime::indefinite(), 0);  // nothing held: nothing drawn
        EXPECT_EQ(presented.count, 1);

        // Held but not drawn, so that the destructor has a lock to give back.
        view->setInputFramebuffer(a, 0);
        EXPECT_EQ(a->framebufferReferenceCount(), 2u);
    }  // destroyed while holding a frame
    EXPECT_EQ(a->framebufferReferenceCount(), 1u);
    a->unlock();
    b->unlock();
}

// A picture's texture is held without a lock. Released before the view drew it, the texture goes
// back to the pool; the view must not then give back a lock it never took, neither from the next
// user of that texture nor, with none, by over-releasing it.
TEST(PrismelView, APictureReleasedBeforeTheViewDrewItKeepsItsLocksToItself) {
    auto& cache = PrismelContext::sharedFramebufferCache();
    for (const bool reused : {true, false}) {
        SCOPED_TRACE(reused ? "texture taken by another user" : "texture left in the pool");
        auto view = std::make_shared<PrismelView>(Size{8, 8});
        // These pointers keep the object alive for the checks but take no lock, so they do not
        // stop the texture from going back to the pool.
        PrismelFramebufferPtr texture, other;
        {
            auto picture = std::make_shared<PrismelPicture>(asymmetricBitmap(8, 8));
            texture = picture->framebufferForOutput();
            picture->addTarget(view);  // handed the texture at once
        }
        if (reused) {
            // Same size and again texture only, so the pool hands out the very object the picture
            // gave up. The test means nothing unless it does, hence the fatal check.
            other = cache.fetchFramebufferForSize({8, 8}, true);
            ASSERT_EQ(other, texture);
        }
        view->setInputFramebuffer(nullptr, 0);  // replaced before it was drawn
        // Destruction is the second moment at which the view could release a texture it still
        // remembers.
        view.reset();
        if (reused) {
            // The one lock belongs to the fetch above. The other case has no count to compare and
            // passes by getting this far.
            EXPECT_EQ(other->framebufferReferenceCount(), 1u);
            other->unlock();
        }
    }
}

TEST(PrismelView, AChainIntoAViewReturnsItsFramebuffersToThePool) {
    auto view = std::make_shared<PrismelView>(Size{16, 16});
    PresentedFrames presented(*view);
    auto filter = std::make_shared<PrismelFilter>();
    filter->addTarget(view);
    auto picture = std::make_shared<PrismelPicture>(asymmetricBitmap(16, 16));
    picture->addTarget(filter);
    processAndWait(picture);
    // Counted after the first frame, which creates what the chain needs; later frames should find
    // it in the pool.
    const auto framebuffers = PrismelFramebuffer::liveFramebufferObjects();
    const auto textures = PrismelFramebuffer::liveTextures();
    for (int i = 0; i < 20; ++i) processAndWait(picture);
    // The first frame plus the 20 in the loop, so none was dropped while the counts stayed level.
    EXPECT_EQ(presented.count, 21);
    EXPECT_EQ(PrismelFramebuffer::liveFramebufferObjects(), framebuffers);
    EXPECT_EQ(PrismelFramebuffer::liveTextures(), textures);
    picture->removeAllTargets();
}

TEST(PrismelView, DestructionDeletesTheDisplayObjects) {
    GLuint framebuffer = 0, renderbuffer = 0;
    {
        auto view = std::make_shared<PrismelView>(Size{8, 8});
        // Read without a layout pass: a view built with a real size has its surface from the
        // start.
        framebuffer = view->displayFramebuffer();
        renderbuffer = view->displayRenderbuffer();
        ASSERT_NE(framebuffer, 0u);
        ASSERT_NE(renderbuffer, 0u);
    }
    // The names are looked up on the processing queue, behind any deletion the destructor left
    // there.
    dispatchSyncOnProcessingQueue([&] {
        EXPECT_FALSE(glIsFramebuffer(framebuffer));
        EXPECT_FALSE(glIsRenderbuffer(renderbuffer));
    });
}

TEST(PrismelView, TextureCoordinateTableIsTheFilterTableBottomUp) {
    for (int mode = 0; mode < 8; ++mode) {
        const GLfloat* view =
            PrismelView::textureCoordinatesForRotation(static_cast<PrismelInputRotation>(mode));
        const GLfloat* filter =
            PrismelFilter::textureCoordinatesForRotation(static_cast<PrismelInputRotation>(mode));
        // A table holds four corners of two coordinates. Exchanging the first two corners with the
        // last two turns it upside down: component 1 of the view's table is component 5 of the
        // filter's.
        const int swapped[8] = {4, 5, 6, 7, 0, 1, 2, 3};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(view[i], filter[swapped[i]]) << "mode " << mode << " component " << i;
    }
    // 9 is beyond the eight modes; the lookup must still return a readable table.
    EXPECT_EQ(PrismelView::textureCoordinatesForRotation(static_cast<PrismelInputRotation>(9))[1], 1.0f);
}
