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

}  // namespace
}  // namespace ardeno
