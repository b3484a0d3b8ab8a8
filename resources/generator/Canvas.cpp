/*
 * Converts, resizes, blurs and composites images held as interleaved floats, row after row. The
 * resizes and premultiplied() return a new canvas, while blur() and compositeOver() change theirs
 * in place. resizeArea() and blur() work one axis at a time, which keeps the cost per pixel low.
 * Values above 1 pass through these steps and are cut only when toBitmap() quantizes them.
 */
#include "resources/generator/Canvas.h"

#include <algorithm>
#include <cmath>

#include "resources/generator/Random.h"

namespace ardeno::resgen {

namespace {

std::uint8_t quantize(float v, double dither) {
    const double q = std::floor(std::clamp(static_cast<double>(v), 0.0, 1.0) * 255.0 + 0.5 + dither);
    return static_cast<std::uint8_t>(std::clamp(q, 0.0, 255.0));
}

// Weights of an area-averaging reduction along one axis: for each output index, the input range
// and the coverage of each input sample.
struct AxisTap {
    int first = 0;
    std::vector<float> weights;
};

// Each output sample covers in / out input samples, and its weights add up to 1. Reducing 5 to 2
// gives a span of 2.5: output 0 starts at input 0 with weights 0.4, 0.4, 0.2, and output 1 starts
// at input 2 with 0.2, 0.4, 0.4.
std::vector<AxisTap> areaTaps(int in, int out) {
    std::vector<AxisTap> taps(out);
    const double scale = static_cast<double>(in) / out;
    for (int o = 0; o < out; ++o) {
        const double a = o * scale, b = (o + 1) * scale;
        const int first = static_cast<int>(std::floor(a));
        // ceil(b) - 1 is the last sample the span touches, so a span ending exactly on a boundary
        // leaves the next sample out. The min() guards against a rounding error reaching past the
        // end.
        const int last = std::min(in - 1, static_cast<int>(std::ceil(b)) - 1);
        taps[o].first = first;
        for (int i = first; i <= last; ++i) {
            const double w = std::min<double>(b, i + 1) - std::max<double>(a, i);
            taps[o].weights.push_back(static_cast<float>(w / scale));
        }
    }
    return taps;
}

// stride is the distance in floats between neighbouring samples: the channel count along a row, a
// whole row's floats down a column. Samples are copied to line first because the filter still
// needs the unblurred values while results are being produced. Both buffers must hold at least n
// floats.
void boxPass(std::vector<float>& line, std::vector<float>& tmp, int n, int stride, int channels, int radius,
             float* base) {
    // One running-sum box filter over a line with clamped edges.
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < n; ++i) line[i] = base[static_cast<std::size_t>(i) * stride + c];
        double sum = 0;
        // The window starts centred on sample 0, with positions outside the line repeating the
        // edge. With radius 2 the first sample is counted three times.
        for (int k = -radius; k <= radius; ++k) sum += line[std::clamp(k, 0, n - 1)];
        const double inv = 1.0 / (2 * radius + 1);
        for (int i = 0; i < n; ++i) {
            tmp[i] = static_cast<float>(sum * inv);
            // Moves the window one step by adding the sample that enters and dropping the one that
            // leaves, so the cost does not grow with the radius. With radius 1 at i = 0 it adds
            // line[2] and drops the repeated line[0].
            sum += line[std::min(i + radius + 1, n - 1)] - line[std::max(i - radius, 0)];
        }
        for (int i = 0; i < n; ++i) base[static_cast<std::size_t>(i) * stride + c] = tmp[i];
    }
}

}  // namespace

Bitmap toBitmap(const Canvas& canvas, std::uint32_t ditherSeed) {
    Bitmap bitmap = Bitmap::rgba(canvas.width, canvas.height);
    std::uint8_t* out = bitmap.mutableData();
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const float* p = canvas.at(x, y);
            std::uint8_t* q = out + (static_cast<std::size_t>(y) * canvas.width + x) * 4;
            // One dither value serves the three colour channels, so a grey pixel stays grey
            // instead of picking up coloured noise. The sum of two lattice values less 1 is
            // centred on zero: 0.7 and 0.6 shift the pixel by 0.3 of a level.
            const double d = ditherSeed ? latticeValue(ditherSeed, x, y) + latticeValue(ditherSeed + 1, x, y) - 1.0 : 0.0;
            if (canvas.channels == 1) {
                q[0] = q[1] = q[2] = quantize(p[0], d);
                q[3] = 255;
            } else {
                for (int c = 0; c < 3; ++c) q[c] = quantize(p[c], d);
                // Alpha is not dithered, so fully opaque and fully clear pixels stay exactly 255
                // and 0.
                q[3] = canvas.channels == 4 ? quantize(p[3], 0.0) : 255;
            }
        }
    }
    return bitmap;
}

Canvas fromBitmap(const Bitmap& bitmap, int channels) {
    // The conversion guarantees four bytes per pixel for the indexing below, so channels may be at
    // most 4. Asking for 1 keeps red, not a brightness.
    const Bitmap rgba = bitmap.toRGBA();
    Canvas canvas(rgba.width(), rgba.height(), channels);
    for (int y = 0; y < canvas.height; ++y) {
        const std::uint8_t* row = rgba.row(y);
        for (int x = 0; x < canvas.width; ++x)
            for (int c = 0; c < channels; ++c) canvas.at(x, y)[c] = row[x * 4 + c] / 255.0f;
    }
    return canvas;
}

Canvas resizeArea(const Canvas& src, int width, int height) {
    const auto tx = areaTaps(src.width, width);
    const auto ty = areaTaps(src.height, height);
    // Holds the new width at the old height. Averaging along rows and then down columns gives the
    // same result as weighting each pixel by the area covered, with far fewer reads.
    Canvas rows(width, src.height, src.channels);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < src.channels; ++c) {
                double s = 0;
                for (std::size_t k = 0; k < tx[x].weights.size(); ++k)
                    s += tx[x].weights[k] * src.at(tx[x].first + static_cast<int>(k), y)[c];
                rows.at(x, y)[c] = static_cast<float>(s);
            }
    Canvas out(width, height, src.channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < src.channels; ++c) {
                double s = 0;
                for (std::size_t k = 0; k < ty[y].weights.size(); ++k)
                    s += ty[y].weights[k] * rows.at(x, ty[y].first + static_cast<int>(k))[c];
                out.at(x, y)[c] = static_cast<float>(s);
            }
    return out;
}

Canvas resizeBilinear(const Canvas& src, int width, int height) {
    Canvas out(width, height, src.channels);
    const double sx = static_cast<double>(src.width) / width, sy = static_cast<double>(src.height) / height;
    for (int y = 0; y < height; ++y) {
        // The half-pixel shifts line up pixel centres, not corners. Enlarging 2 to 4 gives
        // positions -0.25, 0.25, 0.75 and 1.25, and the clamp turns the outer two into 0 and 1, so
        // the edges repeat.
        const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, src.height - 1.0);
        const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, src.height - 1);
        const float wy = static_cast<float>(fy - y0);
        for (int x = 0; x < width; ++x) {
            const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, src.width - 1.0);
            const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, src.width - 1);
            const float wx = static_cast<float>(fx - x0);
            for (int c = 0; c < src.channels; ++c) {
                const float a = src.at(x0, y0)[c] + (src.at(x1, y0)[c] - src.at(x0, y0)[c]) * wx;
                const float b = src.at(x0, y1)[c] + (src.at(x1, y1)[c] - src.at(x0, y1)[c]) * wx;
                out.at(x, y)[c] = a + (b - a) * wy;
            }
        }
    }
    return out;
}

Canvas resizeMax(const Canvas& src, int width, int height) {
    Canvas out(width, height, src.channels);
    for (int y = 0; y < height; ++y) {
        // Blocks meet without gaps or overlap in a reduction: 10 rows to 3 gives 0-3, 3-6 and
        // 6-10, with the end excluded. The max() keeps at least one row in each block when the
        // output is larger than the source.
        const int y0 = y * src.height / height, y1 = std::max(y0 + 1, (y + 1) * src.height / height);
        for (int x = 0; x < width; ++x) {
            const int x0 = x * src.width / width, x1 = std::max(x0 + 1, (x + 1) * src.width / width);
            // The output starts at 0, so a block holding only negative values gives 0.
            float* o = out.at(x, y);
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx)
                    for (int c = 0; c < src.channels; ++c) o[c] = std::max(o[c], src.at(xx, yy)[c]);
        }
    }
    return out;
}

void blur(Canvas& canvas, double sigma) {
    if (sigma <= 0.3) return;
    // Three box passes of this width have the variance of the Gaussian.
    const int radius = std::max(1, static_cast<int>(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    // Sized for the longer side, so the same two buffers serve rows and columns.
    const int n = std::max(canvas.width, canvas.height);
    std::vector<float> line(n), tmp(n);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < canvas.height; ++y)
            boxPass(line, tmp, canvas.width, canvas.channels, canvas.channels, radius, canvas.at(0, y));
        for (int x = 0; x < canvas.width; ++x)
            boxPass(line, tmp, canvas.height, canvas.width * canvas.channels, canvas.channels, radius,
                    canvas.at(x, 0));
    }
}

// Needs exactly four channels, as it steps through the data four floats at a time. Alpha itself is
// kept as it is.
Canvas premultiplied(const Canvas& rgba) {
    Canvas out = rgba;
    for (std::size_t i = 0; i < out.data.size(); i += 4)
        for (int c = 0; c < 3; ++c) out.data[i + c] *= out.data[i + 3];
    return out;
}

void compositeOver(Canvas& rgb, const Canvas& rgba) {
    for (int y = 0; y < rgb.height; ++y)
        for (int x = 0; x < rgb.width; ++x) {
            float* d = rgb.at(x, y);
            const float* s = rgba.at(x, y);
            // The source colour already carries its alpha, so it is added without another
            // multiplication. With alpha 0.25, a stored 0.2 over 0.4 gives 0.2 + 0.4 * 0.75 = 0.5.
            for (int c = 0; c < 3; ++c) d[c] = s[c] + d[c] * (1 - s[3]);
        }
}

}  // namespace ardeno::resgen
