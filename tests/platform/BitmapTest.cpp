#include <gtest/gtest.h>

#include "platform/Image.h"

namespace ardeno {
namespace {

TEST(Bitmap, LargeBuffersAreReusedOnceTheirLastCopyGoes) {
    const std::size_t bytes = 640 * 480 * 4;
    const std::uint8_t* released = nullptr;
    {
        Bitmap frame = Bitmap::rgba(640, 480, takePixelBuffer(bytes));
        const Bitmap copy = frame;  // a copy keeps the buffer alive
        released = frame.data();
    }
    std::vector<std::uint8_t> next = takePixelBuffer(bytes);
    EXPECT_EQ(next.data(), released);
    EXPECT_EQ(next.size(), bytes);
    EXPECT_NE(takePixelBuffer(bytes).data(), released);  // taken once only
}

TEST(Bitmap, WritingToASharedBitmapLeavesItsCopiesAlone) {
    Bitmap a = Bitmap::rgba(600, 600);
    const Bitmap b = a;
    a.mutableData()[0] = 9;
    EXPECT_EQ(a.data()[0], 9);
    EXPECT_EQ(b.data()[0], 0);
    EXPECT_NE(a.data(), b.data());
}

// Opaque means every alpha byte is 255, wherever the layout keeps it: a translucent pixel is found
// at an odd or an even column, in the last column of an odd width, in RGBA and in cairo's B, G, R, A;
// layouts without alpha are opaque.
TEST(Bitmap, IsOpaqueFindsATranslucentPixelWhereverTheLayoutKeepsAlpha) {
    const auto rgba = [](int width, int height, int translucentIndex) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height) * 4, 255);
        if (translucentIndex >= 0) pixels[static_cast<std::size_t>(translucentIndex) * 4 + 3] = 254;
        return Bitmap::rgba(width, height, std::move(pixels));
    };
    EXPECT_TRUE(rgba(5, 3, -1).isOpaque());
    for (const int index : {0, 1, 4, 14}) EXPECT_FALSE(rgba(5, 3, index).isOpaque()) << index;

    BitmapLayout bgra{4, 2, 16, 8, 32, AlphaInfo::PremultipliedFirst, ByteOrder::Little32, false};
    std::vector<std::uint8_t> pixels(32, 255);
    pixels[5 * 4 + 3] = 0;  // the alpha of pixel 5, last in memory
    EXPECT_FALSE(Bitmap(bgra, pixels).isOpaque());
    pixels[5 * 4 + 3] = 255;
    pixels[5 * 4] = 0;  // its blue
    EXPECT_TRUE(Bitmap(bgra, pixels).isOpaque());

    BitmapLayout rgbx{2, 2, 8, 8, 32, AlphaInfo::NoneSkipLast, ByteOrder::Default, false};
    EXPECT_TRUE(Bitmap(rgbx, std::vector<std::uint8_t>(16, 0)).isOpaque());
}

}  // namespace
}  // namespace ardeno
