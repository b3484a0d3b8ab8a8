/*
 * Builds lookup tables and predicts on the CPU what looking colours up in them and blending the
 * result gives. The table builders go through lookupTableFrom, which places nodes where cpuLookup
 * later reads them, so both must agree on the tile layout. ResourceFolder puts tables on disk and
 * changes the process environment while it lives, so overlapping objects have to end in reverse
 * order of creation.
 */
#include "LookupTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/ImageCodec.h"

namespace ardeno::test {

namespace {

// Clamping happens on the long that lround returns, before narrowing to int; halves round away
// from zero.
int clamp8(double v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); }

// One channel of the table sampled at texture coordinates (u, v), as GL_LINEAR with clamping does.
double sample(const Bitmap& table, double u, double v, int channel) {
    const int w = table.width(), h = table.height();
    // Texel centres lie at half-integers, hence the 0.5: with w = 256, u = 1/512 gives x = 0,
    // exactly texel 0.
    const double x = u * w - 0.5, y = v * h - 0.5;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    // Near an edge x0 can be -1 or x0 + 1 can be w; clamping repeats the border texel instead of
    // reading outside the table.
    const auto at = [&](int xi, int yi) {
        xi = std::clamp(xi, 0, w - 1);
        yi = std::clamp(yi, 0, h - 1);
        return static_cast<double>(table.row(yi)[static_cast<std::size_t>(xi) * 4 + channel]);
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

}  // namespace

Bitmap lookupTableFrom(const std::function<RGBA(int, int, int)>& f) {
    return makeBitmap(256, 256, [&](int x, int y) {
        // Tiles are numbered row by row: pixel (35, 18) lies in tile 1 * 16 + 2 = 18 and holds
        // f(51, 34, 18). The factor 17 spreads the 16 nodes over 0 to 255.
        const int k = (y / 16) * 16 + x / 16;
        return f((x % 16) * 17, (y % 16) * 17, k);
    });
}

Bitmap identityLookupTable() {
    return lookupTableFrom([](int r, int g, int b) { return RGBA{r, g, b, 255}; });
}

Bitmap monochromeLookupTable() {
    return lookupTableFrom([](int r, int g, int b) {
        const int l = clamp8(0.299 * r + 0.587 * g + 0.114 * b);
        return RGBA{l, l, l, 255};
    });
}

Bitmap syntheticFilmLookupTable(unsigned seed) {
    return lookupTableFrom([seed](int r, int g, int b) {
        const double rf = r / 255.0, gf = g / 255.0, bf = b / 255.0;
        // Unsigned arithmetic wraps, so the hash is well defined, and the same node and seed give
        // the same jitter, from -4 to 4.
        const unsigned hash = (static_cast<unsigned>(r) * 73856093u) ^
                              (static_cast<unsigned>(g) * 19349663u) ^
                              (static_cast<unsigned>(b) * 83492791u) ^ (seed * 2654435761u);
        const int jitter = static_cast<int>(hash % 9) - 4;
        return RGBA{clamp8(255 * (0.06 + 0.9 * std::pow(rf, 0.8)) + jitter),
                    clamp8(255 * (0.7 * gf + 0.2 * bf + 0.05 * rf) - jitter / 2),
                    clamp8(255 * (0.15 + 0.6 * bf * bf + 0.2 * gf)), 255};
    });
}

RGBA cpuLookup(const Bitmap& table, RGBA colour) {
    const double r = colour[0] / 255.0, g = colour[1] / 255.0, k = colour[2];
    const auto tile = [&](double level, int channel) {
        const int n = static_cast<int>(level);
        const double column = n % 16, row = n / 16;
        // A tile is sampled from the centre of its first texel to that of its last: level 255
        // moves 15 texels, from 0 to 15, so filtering never mixes in a neighbouring tile.
        const double step = 1.0 / 16 - 2.0 / 512;
        return sample(table, column / 16 + 1.0 / 512 + step * r, row / 16 + 1.0 / 512 + step * g, channel);
    };
    RGBA out{0, 0, 0, colour[3]};
    for (int c = 0; c < 3; ++c) {
        // For a whole blue level floor and ceil choose the same tile and the mixing weight is 0.
        const double lower = tile(std::floor(k), c), upper = tile(std::ceil(k), c);
        out[c] = clamp8(lower + (upper - lower) * (k - std::floor(k)));
    }
    return out;
}

Bitmap cpuBlend(const Bitmap& base, const Bitmap& film, double m) {
    return makeBitmap(base.width(), base.height(), [&](int x, int y) {
        const RGBA b = pixelAt(base, x, y), f = pixelAt(film, x, y);
        // The film's alpha scales m: base 100, film 200, m 0.5 and alpha 255 give 150. The film is
        // read at the base's coordinates, so it must cover the base's size.
        const double w = m * f[3] / 255.0;
        return RGBA{clamp8(b[0] + w * (f[0] - b[0])), clamp8(b[1] + w * (f[1] - b[1])),
                    clamp8(b[2] + w * (f[2] - b[2])), b[3]};
    });
}

Bitmap allLevelsImage() {
    // As 7 is odd, each row of 256 pixels meets every blue level once; pixel (10, 20) gets 330 %
    // 256 = 74.
    return makeBitmap(256, 256, [](int x, int y) { return RGBA{x, y, (x * 7 + y * 13) % 256, 255}; });
}

ResourceFolder::ResourceFolder() {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // flag tells an unset variable from one set to an empty string.
    if (const char* env = std::getenv("ARDENO_RESOURCES")) {
        hadPrevious_ = true;
        previous_ = env;
    }
    ::setenv("ARDENO_RESOURCES", dir_.path().c_str(), 1);
}

ResourceFolder::~ResourceFolder() {
    // This body runs before dir_ is destroyed, so the variable stops naming the folder before the
    // folder is deleted.
    if (hadPrevious_)
        ::setenv("ARDENO_RESOURCES", previous_.c_str(), 1);
    else
        ::unsetenv("ARDENO_RESOURCES");
}

void ResourceFolder::add(const std::string& name, const Bitmap& table) {
    auto png = encodePNG(table);
    if (!png) throw std::runtime_error(png.error());
    auto written = writeFileAtomically(dir_ / name, *png);
    if (!written) throw std::runtime_error(written.error());
}

void ResourceFolder::addBytes(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
}

}  // namespace ardeno::test
