// A float image the generator paints into (values 0..1, display-encoded), and the few operations
// the recipes share: resampling, blur, compositing and the conversion to an 8-bit bitmap.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Image.h"

namespace ardeno::resgen {

struct Canvas {
    Canvas() = default;
    Canvas(int w, int h, int c, float fill = 0.0f)
        : width(w), height(h), channels(c), data(static_cast<std::size_t>(w) * h * c, fill) {}

    float* at(int x, int y) { return data.data() + (static_cast<std::size_t>(y) * width + x) * channels; }
    const float* at(int x, int y) const {
        return data.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    }

    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<float> data;
};

// Straight-alpha RGBA (opaque for 1 and 3 channels). A seeded triangular dither of one level keeps
// smooth glows from banding; seed 0 rounds plainly.
Bitmap toBitmap(const Canvas& canvas, std::uint32_t ditherSeed);
// Back from 8-bit RGBA, keeping `channels` of them.
Canvas fromBitmap(const Bitmap& bitmap, int channels);

// Area-averaging resize (for reductions) and bilinear resize (for enlargements).
Canvas resizeArea(const Canvas& src, int width, int height);
Canvas resizeBilinear(const Canvas& src, int width, int height);
// Reduction that keeps each block's brightest value, so specks survive in a thumbnail.
Canvas resizeMax(const Canvas& src, int width, int height);

// Approximately Gaussian blur (three box passes) with standard deviation sigma, edges clamped.
void blur(Canvas& canvas, double sigma);

// Colour times alpha, so that resampling does not bleed the colour of transparent pixels.
Canvas premultiplied(const Canvas& rgba);
// "Over" of a premultiplied RGBA canvas onto an RGB one of the same size.
void compositeOver(Canvas& rgb, const Canvas& premultipliedRgba);

}  // namespace ardeno::resgen
