// Small helpers for the comparison scripts in bench/: convert a film's lookup table into the
// formats other tools read (a .cube for ffmpeg's lut3d, a Hald image for ImageMagick's
// -hald-clut), make a test photo of a given size, and the bare decode-plus-encode floor.
//
//   ardeno-lut-tools cube TABLE OUT.cube [N]     (default N = 33)
//   ardeno-lut-tools hald TABLE OUT.png [LEVEL]  (default level 8: a 512 x 512 image, 64 steps)
//   ardeno-lut-tools photo IN OUT.jpg WIDTH HEIGHT
//   ardeno-lut-tools floor IN.jpg OUT.jpg        (decode, encode at quality 90)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/Drawing.h"
#include "platform/ImageCodec.h"

using namespace ardeno;

namespace {

// The film lookup on the CPU, as the lookup shader samples the 16 x 16-tile table: bilinear within
// a tile for red and green, linear between the two tiles around the blue level.
class Table {
public:
    explicit Table(Bitmap rgba) : t_(std::move(rgba)) {}

    std::array<double, 3> lookup(double r, double g, double b) const {
        const double k = b * 255.0;
        const int lower = static_cast<int>(std::floor(k)), upper = static_cast<int>(std::ceil(k));
        const auto a = sampleTile(lower, r, g), c = sampleTile(upper, r, g);
        const double f = k - std::floor(k);
        return {a[0] + (c[0] - a[0]) * f, a[1] + (c[1] - a[1]) * f, a[2] + (c[2] - a[2]) * f};
    }

private:
    std::array<double, 3> sampleTile(int tile, double r, double g) const {
        const double x = (tile % 16) / 16.0 + 1.0 / 512 + (1.0 / 16 - 2.0 / 512) * r;
        const double y = (tile / 16) / 16.0 + 1.0 / 512 + (1.0 / 16 - 2.0 / 512) * g;
        return bilinear(x * t_.width() - 0.5, y * t_.height() - 0.5);
    }
    std::array<double, 3> texel(int x, int y) const {
        x = std::clamp(x, 0, t_.width() - 1);
        y = std::clamp(y, 0, t_.height() - 1);
        const std::uint8_t* p = t_.row(y) + x * 4;
        return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
    }
    std::array<double, 3> bilinear(double fx, double fy) const {
        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        const double ax = fx - x0, ay = fy - y0;
        const auto p00 = texel(x0, y0), p10 = texel(x0 + 1, y0), p01 = texel(x0, y0 + 1), p11 = texel(x0 + 1, y0 + 1);
        std::array<double, 3> out{};
        for (int k = 0; k < 3; ++k)
            out[k] = (p00[k] * (1 - ax) + p10[k] * ax) * (1 - ay) + (p01[k] * (1 - ax) + p11[k] * ax) * ay;
        return out;
    }
    Bitmap t_;
};

Table loadTable(const char* path) {
    auto image = decodeImageFile(path);
    if (!image) {
        std::fprintf(stderr, "%s\n", image.error().c_str());
        std::exit(1);
    }
    return Table(image->bitmap());
}

int cube(const char* table, const char* out, int n) {
    const Table t = loadTable(table);
    std::ofstream f(out);
    f << "TITLE \"Ardeno Film\"\nLUT_3D_SIZE " << n << "\n";
    char line[96];
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {  // red fastest, as the format wants
                const auto c = t.lookup(r / double(n - 1), g / double(n - 1), b / double(n - 1));
                std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", c[0], c[1], c[2]);
                f << line;
            }
    return f ? 0 : 1;
}

int hald(const char* table, const char* out, int level) {
    const Table t = loadTable(table);
    const int steps = level * level, side = level * level * level;
    Bitmap image = Bitmap::rgba(side, side);
    std::uint8_t* p = image.mutableData();
    for (int i = 0; i < side * side; ++i) {  // red fastest, then green, then blue
        const int r = i % steps, g = (i / steps) % steps, b = i / (steps * steps);
        const auto c = t.lookup(r / double(steps - 1), g / double(steps - 1), b / double(steps - 1));
        for (int k = 0; k < 3; ++k) p[i * 4 + k] = static_cast<std::uint8_t>(std::lround(c[k] * 255));
        p[i * 4 + 3] = 255;
    }
    auto png = encodePNG(image);
    return png && writeFileAtomically(out, *png) ? 0 : 1;
}

int photo(const char* in, const char* out, int width, int height) {
    auto image = decodeImageFile(in);
    if (!image) return 1;
    auto jpeg = encodeJPEG(scaledImage(*image, width, height), JPEGOptions{92});
    return jpeg && writeFileAtomically(out, *jpeg) ? 0 : 1;
}

int floorJob(const char* in, const char* out) {
    auto image = decodeImageFile(in);
    if (!image) return 1;
    auto jpeg = encodeJPEG(*image, JPEGOptions{90});
    return jpeg && writeFileAtomically(out, *jpeg) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "cube" && argc >= 4) return cube(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 33);
    if (what == "hald" && argc >= 4) return hald(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 8);
    if (what == "photo" && argc == 6) return photo(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    if (what == "floor" && argc == 4) return floorJob(argv[2], argv[3]);
    std::fprintf(stderr, "usage: ardeno-lut-tools cube|hald TABLE OUT [N] | photo IN OUT W H | floor IN OUT\n");
    return 2;
}
