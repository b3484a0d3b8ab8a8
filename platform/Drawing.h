// Redrawing bitmaps: scaled redraws into GPU-ready buffers, upright copies of tagged images,
// quarter turns and mirrors, drawing at an opacity onto a transparent canvas, and even-odd masks.
// Scaled drawing runs on cairo image surfaces; their ARGB32 format is 32-bit little-endian words
// with premultiplied alpha first, which the picture source uploads unchanged as GL_BGRA.
#pragma once

#include <span>

#include "platform/Image.h"

namespace ardeno {

// The layout of a cairo ARGB32 buffer of the given size, row stride width * 4.
BitmapLayout premultipliedBGRALayout(int width, int height);

// src (any 8-bit layout) stretched to fill width x height, drawn with a high-quality filter into
// a zero-filled premultiplied BGRA buffer. Sizes must be 1..32767.
Bitmap redrawPremultipliedBGRA(const Bitmap& src, int width, int height);

// Pixel-exact quarter turns and mirrors (as seen on screen); the result keeps src's layout,
// row stride width * bytes per pixel. Four quarter turns, or any mirror twice, give src back.
Bitmap rotateClockwise(const Bitmap& src);
Bitmap rotateCounterClockwise(const Bitmap& src);
Bitmap rotate180(const Bitmap& src);
Bitmap flipHorizontal(const Bitmap& src);  // left-right mirror
Bitmap flipVertical(const Bitmap& src);    // top-bottom mirror

// The pixels of `src` as they are shown when tagged with `orientation` (all eight tags).
Bitmap orientedBitmap(const Bitmap& src, ImageOrientation orientation);

// The image redrawn so its pixels are upright: tag Up, same scale, pixel-exact, layout kept.
Image uprightImage(const Image& image);

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The import fit: the longer side brought down to maxLongerSide (keeping the aspect ratio, a
// square by its height), never up; each side the integer part of the scaled value, at least 1.
PixelSize fitLongerSide(double width, double height, double maxLongerSide);

// Upright as above, then fitted to maxLongerSide by fitLongerSide on its displayed pixel size.
// An image already within the limit is copied pixel-exact; a reduced one is redrawn with a
// high-quality filter into premultiplied BGRA. The result has scale 1.
Image uprightImage(const Image& image, int maxLongerSide);

// A fully transparent canvas of the image's size in points times canvasScale, with the image
// drawn upright onto it, filling it, at the given opacity (0..1). Premultiplied BGRA, scale
// canvasScale: the building block of overlay strengths and the Mood glow copies.
Image imageWithOpacity(const Image& image, double opacity, double canvasScale = 1.0);

// The image drawn upright and stretched into a transparent canvas of exactly width x height
// pixels; premultiplied BGRA, scale 1.
Image scaledImage(const Image& image, int width, int height);

struct RectF {
    double x = 0, y = 0, width = 0, height = 0;
};

// A transparent width x height canvas with the image drawn upright and scaled into `rect`; edges
// that fall between pixels blend with the canvas. Premultiplied BGRA, scale 1.
Image imageInRect(const Image& image, int width, int height, const RectF& rect);

struct Colour {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Colour&) const = default;
    static Colour grey(double level) { return {level, level, level, 1}; }
    static Colour black() { return {0, 0, 0, 1}; }
    static Colour clear() { return {0, 0, 0, 0}; }
};

// A transparent width x height canvas with the union of `rects` filled by the even-odd rule in
// `colour` (a rectangle inside another punches a hole: the crop tool's dimming mask).
// Premultiplied BGRA.
Bitmap fillEvenOdd(int width, int height, std::span<const RectF> rects, Colour colour);

}  // namespace ardeno
