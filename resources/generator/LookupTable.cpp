/*
 * Builds 256 x 256 lookup tables from a colour model, converts them to and from 8-bit bitmaps, and
 * replays the shader's lookup on the CPU to measure how far a table strays from its model. The
 * builders address nodes by red, green and blue index, while the bitmap conversions walk the same
 * floats by pixel, so both depend on one layout. The hat weights in fittedTable must match the
 * interpolation shaderLookup performs inside a tile, otherwise the solved nodes are the best ones
 * for a different lookup.
 */
#include "resources/generator/LookupTable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ardeno::resgen {

namespace {

constexpr int kNodes = 16;

// Bilinear texture fetch with edge clamping, texture coordinates 0..1 across the whole image.
Rgb sampleLinear(const LookupTable& t, double u, double v) {
    // Texel centres lie at half-integers, so after subtracting 0.5 a whole x means exactly one
    // texel: u = 0.5 / 256 gives x = 0 and weight 0.
    const double x = u * kTableSize - 0.5, y = v * kTableSize - 0.5;
    const double fx = std::floor(x), fy = std::floor(y);
    const double wx = x - fx, wy = y - fy;
    // Only the indices are clamped. At u = 0, x is -0.5 and both neighbours become texel 0, so the
    // weight no longer matters.
    const int x0 = std::clamp(static_cast<int>(fx), 0, kTableSize - 1);
    const int x1 = std::clamp(static_cast<int>(fx) + 1, 0, kTableSize - 1);
    const int y0 = std::clamp(static_cast<int>(fy), 0, kTableSize - 1);
    const int y1 = std::clamp(static_cast<int>(fy) + 1, 0, kTableSize - 1);
    Rgb out;
    for (int c = 0; c < 3; ++c) {
        const double a = t.texel(x0, y0)[c] + (t.texel(x1, y0)[c] - t.texel(x0, y0)[c]) * wx;
        const double b = t.texel(x0, y1)[c] + (t.texel(x1, y1)[c] - t.texel(x0, y1)[c]) * wx;
        out[c] = a + (b - a) * wy;
    }
    return out;
}

// Linear interpolation weight by distance from a node: at position 3.25, node 3 gets 0.75, node 4
// gets 0.25 and the rest get 0.
double hat(double t) { return std::max(0.0, 1.0 - std::fabs(t)); }

}  // namespace

Rgb shaderLookup(const LookupTable& table, const Rgb& in) {
    // Blue is blended between two tiles. On a whole level floor and ceil agree, f is 0 and a
    // single tile decides.
    const double blue = in[2] * 255.0;
    const double lower = std::floor(blue), upper = std::ceil(blue);
    auto tilePoint = [&](double tile) {
        const double row = std::floor(tile / 16.0), col = tile - row * 16.0;
        // The half-texel inset puts red 0 on the centre of the tile's first texel and red 1 on the
        // centre of its last, so filtering gives no weight to the neighbouring tile.
        const double u = col / 16.0 + 1.0 / 512.0 + (1.0 / 16.0 - 2.0 / 512.0) * in[0];
        const double v = row / 16.0 + 1.0 / 512.0 + (1.0 / 16.0 - 2.0 / 512.0) * in[1];
        return sampleLinear(table, u, v);
    };
    const Rgb a = tilePoint(lower), b = tilePoint(upper);
    const double f = blue - lower;
    return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
}

LookupTable identityTable() {
    LookupTable t;
    for (int k = 0; k < 256; ++k)
        for (int j = 0; j < kNodes; ++j)
            for (int i = 0; i < kNodes; ++i) {
                float* n = t.node(i, j, k);
                // 15 steps span 255 levels, hence 17 per node: node 3 holds 51 / 255 = 0.2. Blue
                // needs no such factor, having a tile for each level.
                n[0] = i * 17 / 255.0f;
                n[1] = j * 17 / 255.0f;
                n[2] = k / 255.0f;
            }
    return t;
}

LookupTable monochromeTable() {
    LookupTable t;
    for (int k = 0; k < 256; ++k)
        for (int j = 0; j < kNodes; ++j)
            for (int i = 0; i < kNodes; ++i) {
                // The weights sum to 1, so greys keep their value. They are applied to the encoded
                // values directly, and as the result is linear in each channel, interpolation adds
                // no error beyond rounding.
                const double y = (0.2125 * i * 17 + 0.7154 * j * 17 + 0.0721 * k) / 255.0;
                float* n = t.node(i, j, k);
                n[0] = n[1] = n[2] = static_cast<float>(y);
            }
    return t;
}

LookupTable pointSampledTable(const ColourModel& model) {
    LookupTable t;
    for (int k = 0; k < 256; ++k)
        for (int j = 0; j < kNodes; ++j)
            for (int i = 0; i < kNodes; ++i) {
                const Rgb v = model({i * 17 / 255.0, j * 17 / 255.0, k / 255.0});
                float* n = t.node(i, j, k);
                // Stored unclamped; quantized and tableBitmap clamp when they round.
                for (int c = 0; c < 3; ++c) n[c] = static_cast<float>(v[c]);
            }
    return t;
}

LookupTable fittedTable(const ColourModel& model, int step) {
    // Sample levels and the shader's interpolation weights of the 16 nodes at each of them.
    std::vector<double> levels;
    // The loop stops below 255 and 255 is appended once, so the last node has a sample for any
    // positive step. Step 17 samples exactly the nodes, which makes the fit equal to point
    // sampling. Step 19 gives only 15 levels for 16 nodes, and the normal matrix then has no
    // inverse.
    for (int l = 0; l < 255; l += step) levels.push_back(l);
    levels.push_back(255);
    const int n = static_cast<int>(levels.size());
    std::vector<std::array<double, kNodes>> a(n);
    // Level 40 sits at position 2.353, so node 2 gets 0.647 and node 3 gets 0.353.
    for (int s = 0; s < n; ++s)
        for (int i = 0; i < kNodes; ++i) a[s][i] = hat(15.0 * levels[s] / 255.0 - i);

    // P = (A^T A)^-1 A^T, by Gauss-Jordan on the 16 x 16 normal matrix.
    std::array<std::array<double, 2 * kNodes>, kNodes> m{};
    for (int i = 0; i < kNodes; ++i) {
        for (int j = 0; j < kNodes; ++j)
            for (int s = 0; s < n; ++s) m[i][j] += a[s][i] * a[s][j];
        // The right half starts as the identity; the row operations that reduce the left half to
        // the identity turn it into the inverse.
        m[i][kNodes + i] = 1;
    }
    for (int col = 0; col < kNodes; ++col) {
        int pivot = col;
        for (int r = col + 1; r < kNodes; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        std::swap(m[col], m[pivot]);
        // Copied because the division overwrites m[col][col] with 1 partway along the row. The
        // factor f below is copied for the same reason.
        const double d = m[col][col];
        for (double& v : m[col]) v /= d;
        for (int r = 0; r < kNodes; ++r) {
            if (r == col) continue;
            const double f = m[r][col];
            for (int c = 0; c < 2 * kNodes; ++c) m[r][c] -= f * m[col][c];
        }
    }
    std::vector<std::array<double, kNodes>> p(n);  // p[s][i] = P[i][s]
    for (int s = 0; s < n; ++s)
        for (int i = 0; i < kNodes; ++i) {
            double v = 0;
            for (int j = 0; j < kNodes; ++j) v += m[i][kNodes + j] * a[s][j];
            p[s][i] = v;
        }

    // The fit separates: nodes = P * M * P^T for each tile and channel.
    LookupTable t;
    std::vector<Rgb> samples(static_cast<std::size_t>(n) * n);
    std::vector<double> half(static_cast<std::size_t>(kNodes) * n);
    for (int k = 0; k < 256; ++k) {
        for (int gs = 0; gs < n; ++gs)
            for (int rs = 0; rs < n; ++rs)
                samples[static_cast<std::size_t>(gs) * n + rs] = model({levels[rs] / 255.0, levels[gs] / 255.0, k / 255.0});
        // Fitting red first and green second costs about 16 n^2 + 256 n products per channel
        // instead of 256 n^2.
        for (int c = 0; c < 3; ++c) {
            // half[i][gs] = sum over red samples of P[i][rs] * M[rs][gs]
            for (int i = 0; i < kNodes; ++i)
                for (int gs = 0; gs < n; ++gs) {
                    double v = 0;
                    for (int rs = 0; rs < n; ++rs) v += p[rs][i] * samples[static_cast<std::size_t>(gs) * n + rs][c];
                    half[static_cast<std::size_t>(i) * n + gs] = v;
                }
            for (int j = 0; j < kNodes; ++j)
                for (int i = 0; i < kNodes; ++i) {
                    double v = 0;
                    for (int gs = 0; gs < n; ++gs) v += half[static_cast<std::size_t>(i) * n + gs] * p[gs][j];
                    // Least squares can overshoot 0..1 near steep parts of the model. Nodes are
                    // clamped one by one, without refitting their neighbours.
                    t.node(i, j, k)[c] = static_cast<float>(std::clamp(v, 0.0, 1.0));
                }
        }
    }
    return t;
}

LookupTable quantized(const LookupTable& table) {
    LookupTable t = table;
    // Rounds to the nearest level exactly as tableBitmap does: 0.5 becomes 128 / 255.
    for (float& v : t.rgb) v = static_cast<float>(std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0 + 0.5) / 255.0);
    return t;
}

Bitmap tableBitmap(const LookupTable& table) {
    Bitmap b = Bitmap::rgba(kTableSize, kTableSize);
    std::uint8_t* out = b.mutableData();
    for (std::size_t p = 0; p < static_cast<std::size_t>(kTableSize) * kTableSize; ++p) {
        for (int c = 0; c < 3; ++c)
            out[p * 4 + c] = static_cast<std::uint8_t>(std::floor(std::clamp(table.rgb[p * 3 + c], 0.0f, 1.0f) * 255.0 + 0.5));
        out[p * 4 + 3] = 255;
    }
    return b;
}

LookupTable tableFromBitmap(const Bitmap& bitmap) {
    const Bitmap rgba = bitmap.toRGBA();
    LookupTable t;
    // A smaller bitmap leaves the remaining texels at 0, and a larger one is cropped to its top
    // left corner.
    for (int y = 0; y < kTableSize && y < rgba.height(); ++y)
        for (int x = 0; x < kTableSize && x < rgba.width(); ++x)
            for (int c = 0; c < 3; ++c) t.texel(x, y)[c] = rgba.row(y)[x * 4 + c] / 255.0f;
    return t;
}

TableError tableError(const LookupTable& table, const ColourModel& model, int step) {
    TableError e;
    double sum = 0;
    long count = 0;
    // White is covered only if step divides 255: step 3 reaches it, step 4 ends at 252.
    for (int b = 0; b <= 255; b += step)
        for (int g = 0; g <= 255; g += step)
            for (int r = 0; r <= 255; r += step) {
                const Rgb in{r / 255.0, g / 255.0, b / 255.0};
                const Rgb want = model(in), got = shaderLookup(table, in);
                for (int c = 0; c < 3; ++c) {
                    const double d = std::fabs(want[c] - got[c]) * 255.0;
                    e.max = std::max(e.max, d);
                    sum += d;
                    ++count;
                }
            }
    e.mean = sum / count;
    return e;
}

}  // namespace ardeno::resgen
