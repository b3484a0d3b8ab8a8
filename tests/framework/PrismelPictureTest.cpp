/*
 * Checks how a picture source turns bitmaps of different layouts and sizes into textures and hands
 * them to filters. Most tests build a PrismelPicture, attach a filter, ask it to keep its next
 * frame, process the picture and compare the frame read back with the source pixels. The
 * framebuffer cache, the texture size limit and the processing queue are shared across tests, so a
 * test that overrides the limit or blocks the queue has to undo that itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "EngineTestSupport.h"
#include "Linux/PrismelPicture.h"
#include "PrismelContext.h"
#include "PrismelFilter.h"
#include "PrismelFramebufferCache.h"
#include "platform/ImageCodec.h"

using namespace prismel;
using ardeno::test::asymmetricBitmap;
using ardeno::test::pixelAt;
using ardeno::test::renderThrough;

namespace {

// Repacks 4-byte pixels into another layout, one pack call per pixel. The source must be at least
// as large as the layout. With 32-byte rows, pixel (1, 2) is written at 2 * 32 + 4 = 68; with
// tight 24-byte rows it goes to 52.
ardeno::Bitmap withLayout(const ardeno::Bitmap& rgba, ardeno::BitmapLayout layout,
                          const std::function<void(const std::uint8_t* rgbaPixel, std::uint8_t* out)>& pack) {
    // Bytes that pack never writes, such as the 8 at the end of each padded row, stay zero.
    std::vector<std::uint8_t> bytes(layout.bytesPerRow * static_cast<std::size_t>(layout.height), 0);
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x)
            pack(rgba.row(y) + x * 4, bytes.data() + y * layout.bytesPerRow + x * (layout.bitsPerPixel / 8));
    return ardeno::Bitmap(layout, std::move(bytes));
}

}  // namespace

TEST(PrismelPicture, LayoutsUploadedUnchangedOrRedrawn) {
    const ardeno::Bitmap rgba = asymmetricBitmap(6, 4);
    ardeno::BitmapLayout big;  // RGBA, straight alpha last, tight rows
    big.width = 6;
    big.height = 4;
    big.bytesPerRow = 24;
    big.byteOrder = ardeno::ByteOrder::Big32;
    ardeno::BitmapLayout padded = big;
    padded.bytesPerRow = 32;
    ardeno::BitmapLayout bgra = big;
    bgra.byteOrder = ardeno::ByteOrder::Little32;
    bgra.alphaInfo = ardeno::AlphaInfo::PremultipliedFirst;
    ardeno::BitmapLayout rgb = big;
    rgb.bitsPerPixel = 24;
    // Six pixels of 3 bytes fill the row exactly, so the redraw expected for this case comes from
    // the pixel format and not from padding.
    rgb.bytesPerRow = 18;
    rgb.alphaInfo = ardeno::AlphaInfo::None;

    auto copyRGBA = [](const std::uint8_t* p, std::uint8_t* o) { std::copy(p, p + 4, o); };
    // Alpha first in a little-endian 32-bit word puts blue at the lowest address. The colours are
    // copied without multiplying by alpha, which gives the same bytes as premultiplying when alpha
    // is 255.
    auto toBGRA = [](const std::uint8_t* p, std::uint8_t* o) {
        o[0] = p[2];
        o[1] = p[1];
        o[2] = p[0];
        o[3] = p[3];
    };
    auto toRGB = [](const std::uint8_t* p, std::uint8_t* o) { std::copy(p, p + 3, o); };
    struct Case {
        const char* name;
        ardeno::BitmapLayout layout;
        std::function<void(const std::uint8_t*, std::uint8_t*)> pack;
        bool redrawn;
    } cases[] = {
        {"RGBA big-endian, tight", big, copyRGBA, false},
        {"RGBA big-endian, padded rows", padded, copyRGBA, true},
        {"BGRA little-endian premultiplied", bgra, toBGRA, false},
        {"RGB without alpha", rgb, toRGB, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ardeno::Bitmap input = withLayout(rgba, c.layout, c.pack);
        auto picture = std::make_shared<PrismelPicture>(input);
        EXPECT_EQ(picture->wasRedrawn(), c.redrawn);
        auto filter = std::make_shared<PrismelFilter>();
        picture->addTarget(filter);
        // The request has to come before processImage, because it applies to the next frame drawn.
        filter->useNextFrameForImageCapture();
        picture->processImage();
        const auto out = filter->imageFromCurrentFramebuffer().bitmap();
        // Whatever the path, the same colours arrive.
        EXPECT_TRUE(ardeno::test::pixelsNear(
            out, rgba.width(), rgba.height(), [&](int x, int y) { return pixelAt(rgba, x, y); }, 1));
    }
}

TEST(PrismelPicture, SmoothScalingUsesPowerOfTwoTexturesButReportsTheImageSize) {
    // Each side is rounded up on its own: 1000 and 600 both become 1024. Sides that are already
    // powers of two, like 1024 x 512 below, stay as they are.
    auto picture = std::make_shared<PrismelPicture>(ardeno::Bitmap::rgba(1000, 600), true);
    EXPECT_EQ(picture->textureSize(), (Size{1024, 1024}));
    EXPECT_EQ(picture->outputImageSize(), (Size{1000, 600}));
    EXPECT_TRUE(picture->wasRedrawn());
    auto exact = std::make_shared<PrismelPicture>(ardeno::Bitmap::rgba(1024, 512), true);
    EXPECT_EQ(exact->textureSize(), (Size{1024, 512}));

    auto filter = std::make_shared<PrismelFilter>();
    const auto out = renderThrough(ardeno::Bitmap::rgba(1000, 600), filter);
    EXPECT_EQ(out.width(), 1000);
    EXPECT_EQ(out.height(), 600);
}

// A smoothly scaled picture's texture carries mip levels and mipmap filtering. After it is gone,
// a plain picture of the same texture size must not sample those stale levels when shrunk.
TEST(PrismelPicture, APlainPictureNeverInheritsAnEarlierPicturesMipLevels) {
    const ardeno::test::RGBA red{255, 0, 0, 255}, green{0, 255, 0, 255};
    auto solid = [](ardeno::test::RGBA c) {
        return ardeno::test::makeBitmap(64, 64, [c](int, int) { return c; });
    };
    // Starting without idle framebuffers makes the 64 x 64 one given up by the smooth picture the
    // likely one for the plain picture to reuse.
    PrismelContext::sharedFramebufferCache().purgeAllUnassignedFramebuffers();
    {
        // The inner scope ends this picture's life before the plain one is created, so its texture
        // is free to be handed out again.
        auto smooth = std::make_shared<PrismelPicture>(solid(red), true);
        ASSERT_EQ(smooth->textureSize(), (Size{64, 64}));
    }
    auto shrink = std::make_shared<PrismelFilter>();
    // Going from 64 to 4 pixels is a 16-fold reduction, where mipmap filtering would read level 4
    // and not the base image. Any red in the output would then come from the earlier picture.
    shrink->forceProcessingAtSize({4, 4});
    const ardeno::Bitmap out = renderThrough(solid(green), shrink);
    ASSERT_EQ(out.width(), 4);
    EXPECT_TRUE(ardeno::test::pixelsNear(
        out, 4, 4, [&](int, int) { return green; }, 1));
}

TEST(PrismelPicture, BitmapsOverTheTextureLimitAreScaledDown) {
    PrismelContext::overrideMaximumTextureSizeForTesting(256);
    const ardeno::Bitmap big = ardeno::test::makeBitmap(500, 300, [](int x, int) {
        return ardeno::test::RGBA{x < 250 ? 255 : 0, 0, x < 250 ? 0 : 255, 255};
    });
    auto picture = std::make_shared<PrismelPicture>(big);
    EXPECT_DOUBLE_EQ(picture->outputImageSize().width, 256);
    // The longer side takes the limit and the other keeps its fraction: 300 * 256 / 500 = 153.6.
    // The frame read back has whole rows, 153 of them.
    EXPECT_DOUBLE_EQ(picture->outputImageSize().height, 153.6);
    EXPECT_EQ(picture->textureSize().height, 153.6);
    EXPECT_TRUE(picture->wasRedrawn());
    auto filter = std::make_shared<PrismelFilter>();
    picture->addTarget(filter);
    filter->useNextFrameForImageCapture();
    picture->processImage();
    const auto out = filter->imageFromCurrentFramebuffer().bitmap();
    // The limit is put back before the ASSERT checks, since a failing ASSERT returns from the test
    // and would leave 256 in force for later ones.
    PrismelContext::overrideMaximumTextureSizeForTesting(0);
    ASSERT_EQ(out.width(), 256);
    ASSERT_EQ(out.height(), 153);
    // The colour edge moves from x = 250 to 128, so columns 10 and 245 are well clear of pixels
    // blended by the scaling.
    EXPECT_EQ(pixelAt(out, 10, 70)[0], 255);
    EXPECT_EQ(pixelAt(out, 245, 70)[2], 255);
}

TEST(PrismelPicture, ASecondProcessWhileOneIsInFlightIsDropped) {
    auto picture = std::make_shared<PrismelPicture>(asymmetricBitmap(8, 8));
    std::atomic<int> completions{0};
    bool second = true;
    // Hold the queue so the first pass cannot finish before the second request.
    std::promise<void> release;
    // A shared future can be copied along with the lambda that holds it; a plain future can only
    // be moved.
    auto gate = release.get_future().share();
    dispatchAsyncOnProcessingQueue([gate] { gate.wait(); });
    EXPECT_TRUE(picture->processImageWithCompletionHandler([&] { ++completions; }));
    second = picture->processImageWithCompletionHandler([&] { ++completions; });
    release.set_value();
    // This empty job waits its turn behind the first pass, so the counter is final when it is
    // read.
    dispatchSyncOnProcessingQueue([] {});
    EXPECT_FALSE(second);
    EXPECT_EQ(completions.load(), 1);
    // Being accepted again shows that the finished pass cleared the in-flight state, and that a
    // null handler is allowed.
    EXPECT_TRUE(picture->processImageWithCompletionHandler(nullptr));
}

TEST(PrismelPicture, LateTargetsAreFedAtOnceUntilTargetsAreRemoved) {
    auto picture = std::make_shared<PrismelPicture>(asymmetricBitmap(8, 8));
    picture->processImage();
    dispatchSyncOnProcessingQueue([] {});
    auto late = std::make_shared<PrismelFilter>();
    late->useNextFrameForImageCapture();
    // No processImage follows: adding the target delivers the frame already made, which is why the
    // capture is requested first.
    picture->addTarget(late);
    EXPECT_FALSE(late->imageFromCurrentFramebuffer().empty());

    picture->removeAllTargets();
    EXPECT_FALSE(picture->hasProcessedImage());
    auto waiting = std::make_shared<PrismelFilter>();
    picture->addTarget(waiting);
    // Removing the targets also cleared the processed state, so this filter gets no frame and its
    // input size stays zero.
    EXPECT_EQ(waiting->inputTextureSize(), (Size{0, 0}));
}

TEST(PrismelPicture, OrientationTagIsIgnoredAndTheOneCallReadbackWorks) {
    const auto bitmap = asymmetricBitmap(6, 3);
    auto picture =
        std::make_shared<PrismelPicture>(ardeno::Image(bitmap, 2.0, ardeno::ImageOrientation::Right));
    auto filter = std::make_shared<PrismelFilter>();
    picture->addTarget(filter);
    std::promise<ardeno::Image> result;
    // This call covers both the capture request and the processing. The future then blocks until
    // the handler has delivered the image, which keeps the promise alive long enough.
    picture->processImageUpToFilter(filter, [&](ardeno::Image image) { result.set_value(std::move(image)); });
    const auto image = result.get_future().get();
    // The scale of 2 is dropped along with the tag; applying Right would have turned the 6 x 3
    // image into 3 x 6.
    EXPECT_EQ(image.scale(), 1.0);
    EXPECT_EQ(ardeno::test::maxChannelDifference(image.bitmap(), bitmap), 0);
}

TEST(PrismelPicture, UndecodableBytesAreAnErrorNotAStop) {
    const std::uint8_t junk[] = {1, 2, 3, 4, 5};
    auto picture = PrismelPicture::fromData(junk);
    EXPECT_FALSE(picture.ok());
    EXPECT_FALSE(picture.error().empty());
    EXPECT_FALSE(PrismelPicture::fromURL("/nonexistent/photo.jpg").ok());
}

TEST(PrismelPicture, FilteringOneImage) {
    auto filter = std::make_shared<PrismelFilter>();
    // A half turn sends output (0, 0) to source (3, 2). Unlike the picture readback above, this
    // call carries the input's scale and orientation over to the result.
    filter->setInputRotation(rotate180, 0);
    const auto bitmap = asymmetricBitmap(4, 3);
    const auto out =
        filter->imageByFilteringImage(ardeno::Image(bitmap, 2.0, ardeno::ImageOrientation::Left));
    EXPECT_EQ(out.scale(), 2.0);
    EXPECT_EQ(out.imageOrientation(), ardeno::ImageOrientation::Left);
    EXPECT_TRUE(ardeno::test::pixelsNear(
        out.bitmap(), 4, 3, [&](int x, int y) { return pixelAt(bitmap, 3 - x, 2 - y); }, 0));
}

TEST(PrismelPictureDeathTest, AnEmptyBitmapStops) {
    // The threadsafe style runs the death test in a freshly started copy of the test program,
    // which avoids forking while other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(PrismelPicture(ardeno::Bitmap::rgba(0, 5)),
                 "Passed image must not be empty - it should be at least 1px tall and wide");
}
