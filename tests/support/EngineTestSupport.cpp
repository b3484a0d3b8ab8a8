/*
 * Builds RGBA test bitmaps from per-pixel functions, renders a bitmap through a filter chain and
 * compares pixels channel by channel. Both comparison functions pass their input through asRGBA
 * before reading it, because pixelAt takes four bytes per pixel in R, G, B, A order without
 * looking at the layout. Components are held as ints, so differences can go negative before
 * std::abs.
 */
#include "EngineTestSupport.h"

#include <cstdlib>
#include <sstream>

namespace ardeno::test {

Bitmap makeBitmap(int width, int height, const std::function<RGBA(int, int)>& colourAt) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const RGBA c = colourAt(x, y);
            // Rows are packed without padding: at width 5, pixel (2, 1) starts at byte (1 * 5 + 2)
            // * 4 = 28. The cast keeps the low 8 bits, so colourAt has to stay within 0 to 255;
            // 256 would be stored as 0.
            for (int k = 0; k < 4; ++k) pixels[(static_cast<std::size_t>(y) * width + x) * 4 + k] = static_cast<std::uint8_t>(c[k]);
        }
    return Bitmap::rgba(width, height, std::move(pixels));
}

Bitmap asymmetricBitmap(int width, int height) {
    return makeBitmap(width, height, [&](int x, int y) {
        // The max keeps a bitmap one pixel wide or high from dividing by zero. At width 5, x = 2
        // gives red 510 / 4 = 127, and pixel (2, 1) gets blue 74 + 91 = 165.
        return RGBA{(x * 255) / std::max(1, width - 1), (y * 255) / std::max(1, height - 1), (x * 37 + y * 91) % 256, 255};
    });
}

RGBA pixelAt(const Bitmap& bitmap, int x, int y) {
    const std::uint8_t* p = bitmap.row(y) + static_cast<std::size_t>(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

Bitmap renderThrough(const Bitmap& input, const std::shared_ptr<prismel::PrismelFilter>& first,
                     const std::shared_ptr<prismel::PrismelFilter>& last) {
    auto picture = std::make_shared<prismel::PrismelPicture>(input);
    picture->addTarget(first);
    // The capture is requested before processImage runs the chain, and the result is taken before
    // the targets are removed. Only the picture is connected here, so the caller must already have
    // linked first to last.
    last->useNextFrameForImageCapture();
    picture->processImage();
    Bitmap result = last->imageFromCurrentFramebuffer().bitmap();
    picture->removeAllTargets();
    return result;
}

namespace {

// The pixels as straight RGBA bytes, so that any two bitmaps compare channel by channel whatever
// their layouts; a bitmap already in that layout is used as it is.
Bitmap asRGBA(const Bitmap& bitmap) {
    const BitmapLayout& l = bitmap.layout();
    const bool plain = l.bitsPerComponent == 8 && l.bitsPerPixel == 32 && !l.floatComponents &&
                       l.byteOrder == ByteOrder::Default &&
                       (l.alphaInfo == AlphaInfo::Last || l.alphaInfo == AlphaInfo::NoneSkipLast);
    return plain || bitmap.empty() ? bitmap : bitmap.toRGBA();
}

}  // namespace

int maxChannelDifference(const Bitmap& first, const Bitmap& second, std::source_location where) {
    const Bitmap a = asRGBA(first), b = asRGBA(second);
    // Emptiness is tested on the converted bitmaps, so a failed conversion ends here as well,
    // while the message gives the sizes of the originals.
    if (a.width() != b.width() || a.height() != b.height() || a.empty() || b.empty()) {
        // Reported where the comparison was asked for, so the failure points at the test.
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "cannot compare pixels: the first bitmap is " << first.width() << " x " << first.height()
            << ", the second " << second.width() << " x " << second.height()
            << (a.empty() != first.empty() || b.empty() != second.empty() ? " (a layout that cannot be read)"
                                                                          : "");
        // ADD_FAILURE_AT does not leave the function, so an answer is still needed; 1 << 20 is far
        // above 255, the largest real difference.
        return kNoComparison;
    }
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const RGBA p = pixelAt(a, x, y), q = pixelAt(b, x, y);
            for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(p[k] - q[k]));
        }
    return worst;
}

::testing::AssertionResult pixelsNear(const Bitmap& actual, int width, int height,
                                      const std::function<RGBA(int, int)>& expected, int tolerance) {
    if (actual.width() != width || actual.height() != height || actual.empty())
        return ::testing::AssertionFailure() << "the image is " << actual.width() << " x " << actual.height()
                                             << ", expected " << width << " x " << height;
    const Bitmap rgba = asRGBA(actual);
    if (rgba.empty()) return ::testing::AssertionFailure() << "the image's layout cannot be read as RGBA";
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const RGBA p = pixelAt(rgba, x, y), e = expected(x, y);
            // The bound is inclusive: with tolerance 2, 102 against 100 passes and 103 fails. The
            // first mismatch in row order ends the search.
            for (int k = 0; k < 4; ++k)
                if (std::abs(p[k] - e[k]) > tolerance) {
                    std::ostringstream s;
                    s << "pixel (" << x << ", " << y << ") is (" << p[0] << ", " << p[1] << ", " << p[2] << ", " << p[3]
                      << "), expected (" << e[0] << ", " << e[1] << ", " << e[2] << ", " << e[3] << ") within "
                      << tolerance;
                    return ::testing::AssertionFailure() << s.str();
                }
        }
    return ::testing::AssertionSuccess();
}

}  // namespace ardeno::test
