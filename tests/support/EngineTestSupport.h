// Helpers for engine tests: small test bitmaps, a one-call render through a chain, pixel access
// and comparison within a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

#include "Linux/PrismelPicture.h"
#include "PrismelFilter.h"
#include "platform/Image.h"

namespace ardeno::test {

using RGBA = std::array<int, 4>;

// A bitmap whose pixels come from a function of (x, y).
Bitmap makeBitmap(int width, int height, const std::function<RGBA(int x, int y)>& colourAt);
// Every pixel a different colour, so rotations and flips are told apart.
Bitmap asymmetricBitmap(int width, int height);

RGBA pixelAt(const Bitmap& bitmap, int x, int y);

// Uploads the bitmap, runs it through the chain from `first` to `last` and reads the result back.
Bitmap renderThrough(const Bitmap& input, const std::shared_ptr<prismel::PrismelFilter>& first,
                     const std::shared_ptr<prismel::PrismelFilter>& last);
inline Bitmap renderThrough(const Bitmap& input, const std::shared_ptr<prismel::PrismelFilter>& filter) {
    return renderThrough(input, filter, filter);
}

// Largest difference of any channel between two same-size bitmaps (RGBA). Bitmaps of different
// sizes, or with no pixels, cannot be compared: that is a test failure at the caller's line, with
// both sizes, and the answer is kNoComparison, which no `<=` or `==` bound lets through.
// A two-input shader: red from the first input, green from the second.
inline constexpr const char* kPairShader =
    "varying highp vec2 textureCoordinate; varying highp vec2 textureCoordinate2; uniform sampler2D "
    "inputImageTexture; uniform sampler2D inputImageTexture2; void main() { gl_FragColor = "
    "vec4(texture2D(inputImageTexture, textureCoordinate).r, texture2D(inputImageTexture2, "
    "textureCoordinate2).g, 0.0, 1.0); }";

inline constexpr int kNoComparison = 1 << 20;
int maxChannelDifference(const Bitmap& a, const Bitmap& b,
                         std::source_location where = std::source_location::current());

// Asserts `actual` is `width` x `height` and every pixel is within `tolerance` of `expected(x, y)`
// in every channel.
::testing::AssertionResult pixelsNear(const Bitmap& actual, int width, int height,
                                      const std::function<RGBA(int x, int y)>& expected, int tolerance);

}  // namespace ardeno::test
