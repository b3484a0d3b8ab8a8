// --report: how close the stored tables come to their film models through the lookup shader, what
// the JPEG storage costs in accuracy and bytes, and how different the looks are on a photo.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "resources/generator/Bundle.h"
#include "resources/generator/Canvas.h"
#include "resources/generator/LookupTable.h"

namespace ardeno::resgen {

namespace {

constexpr int kGridStep = 3;  // every third level of each channel: 86^3 colours

// Colours and their model values at matching indices, computed once per film so that measuring
// many tables does not run the model again.
struct Grid {
    std::vector<Rgb> inputs;
    std::vector<Rgb> model;
};

// 255 is a multiple of the step, so both black and white are included. Blue varies slowest and red
// fastest.
Grid modelGrid(const FilmStock& stock) {
    Grid g;
    for (int b = 0; b <= 255; b += kGridStep)
        for (int gr = 0; gr <= 255; gr += kGridStep)
            for (int r = 0; r <= 255; r += kGridStep) {
                const Rgb in{r / 255.0, gr / 255.0, b / 255.0};
                g.inputs.push_back(in);
                g.model.push_back(stock(in));
            }
    return g;
}

// Measures like tableError, but against the precomputed grid, and also records where the largest
// error lies.
TableError errorOf(const LookupTable& t, const Grid& g) {
    TableError e;
    double sum = 0;
    for (std::size_t i = 0; i < g.inputs.size(); ++i) {
        const Rgb got = shaderLookup(t, g.inputs[i]);
        for (int c = 0; c < 3; ++c) {
            const double d = std::fabs(got[c] - g.model[i][c]) * 255.0;
            // Must precede the update of e.max, after which d could no longer exceed it. On a tie
            // the first colour stays.
            if (d > e.max) e.worst = g.inputs[i];
            e.max = std::max(e.max, d);
            sum += d;
        }
    }
    e.mean = sum / (3.0 * g.inputs.size());
    return e;
}

struct Config {
    int quality;
    bool chroma444;
};

// sweep and sweepBytes run parallel to the list of configs. storedTable is kept because the photo
// comparison later looks colours up in it.
struct FilmFigures {
    TableError point, fitted, stored8, jpeg;
    std::vector<TableError> sweep;
    std::vector<std::size_t> sweepBytes;
    LookupTable storedTable;
};

// Encodes and decodes the table, so the result carries the rounding and compression losses. If
// either step fails the result is the all-zero table; after a failed encode *bytes keeps the
// caller's value.
LookupTable storedJpeg(const LookupTable& t, const JPEGOptions& o, std::size_t* bytes) {
    auto enc = encodeJPEG(Image(tableBitmap(t)), o);
    if (!enc) return {};
    if (bytes) *bytes = enc->size();
    auto dec = decodeImage(*enc);
    if (!dec) return {};
    return tableFromBitmap(dec->bitmap());
}

// Calls f once for each index below n, in no fixed order, and returns when all calls are done. The
// calling thread takes part. f may write only to data belonging to its own index, and an exception
// that leaves it on a pool thread ends the program.
template <typename F>
void parallelFor(int n, int threads, F f) {
    std::atomic<int> next{0};
    auto worker = [&]() {
        for (int i; (i = next++) < n;) f(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
}

// CIELAB (D65) of a display-encoded sRGB colour.
Rgb lab(const Rgb& c) {
    const double r = srgbToLinear(c[0]), g = srgbToLinear(c[1]), b = srgbToLinear(c[2]);
    // Dividing by the white point brings white to about 1 on all three axes, which gives L = 100
    // and a = b = 0.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    // The cube root is infinitely steep at 0, so dark values use a straight line instead. The two
    // meet at the threshold, where both give about 0.207, and t = 0 gives 16 / 116, hence L = 0.
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

}  // namespace

// Works in two stages: first the tables of all films are measured and printed, then their looks
// are compared on the photo. Worker threads only fill per-film slots, and the text is printed
// between the parallel parts, so its order is fixed. An unreadable photo returns 1 after the table
// figures have already been printed.
int printReport(const Definitions& d, const std::filesystem::path& samplePhoto, int threads,
                const std::filesystem::path& previewFolder) {
    const int fitStep = d.lookup.at("fitStep").get<int>();
    const JPEGOptions chosen = lookupJpegOptions(d);
    std::vector<Config> configs;
    // This order fixes the index shared by configs, sweep and sweepBytes: entry 3 is quality 90
    // with 4:4:4.
    for (int q : {85, 90, 95, 98, 100})
        for (bool c444 : {false, true}) configs.push_back({q, c444});

    const int films = static_cast<int>(d.stocks.size());
    // Sized before the workers start, so each can fill its own element without the vector moving.
    std::vector<FilmFigures> figs(films);
    parallelFor(films, threads, [&](int i) {
        const FilmStock& stock = d.stocks[i];
        const ColourModel model = [&](const Rgb& c) { return stock(c); };
        const Grid grid = modelGrid(stock);
        FilmFigures& f = figs[i];
        f.point = errorOf(quantized(pointSampledTable(model)), grid);
        const LookupTable fitted = fittedTable(model, fitStep);
        f.fitted = errorOf(fitted, grid);
        // Against the float figure this shows the cost of rounding alone; the JPEG figure against
        // this one shows the cost of compression.
        f.stored8 = errorOf(quantized(fitted), grid);
        for (const Config& c : configs) {
            // Reset for each config, so a failed encode counts as 0 bytes.
            std::size_t bytes = 0;
            f.sweep.push_back(errorOf(storedJpeg(fitted, {c.quality, c.chroma444}, &bytes), grid));
            f.sweepBytes.push_back(bytes);
        }
        // The sweep keeps only errors and sizes, so the shipped setting is encoded once more to
        // obtain its decoded table. This also works when that setting is not part of the sweep.
        f.storedTable = storedJpeg(fitted, chosen, nullptr);
        f.jpeg = errorOf(f.storedTable, grid);
    });

    std::printf("Lookup tables: model vs. lookup shader, 8-bit levels over %d^3 colours (every %d levels)\n",
                255 / kGridStep + 1, kGridStep);
    std::printf("point = model sampled at the nodes, 8-bit; fitted = least-squares nodes (float / 8-bit);\n");
    std::printf("stored = the shipped JPEG (quality %d, %s) decoded again\n\n", chosen.quality,
                chosen.chroma444 ? "4:4:4" : "4:2:0");
    std::printf("%-12s %-28s %15s %15s %15s %15s\n", "film", "look", "point max/mean", "fitted float",
                "fitted 8-bit", "stored JPEG");
    for (int i = 0; i < films; ++i) {
        const auto& f = figs[i];
        // The precision in %-28.28s cuts long titles, which keeps the columns aligned.
        std::printf("%-12s %-28.28s %7.2f / %5.2f %7.2f / %5.2f %7.2f / %5.2f %7.2f / %5.2f\n",
                    d.stocks[i].name.c_str(), d.stocks[i].title.c_str(), f.point.max, f.point.mean, f.fitted.max,
                    f.fitted.mean, f.stored8.max, f.stored8.mean, f.jpeg.max, f.jpeg.mean);
    }

    std::printf("\nWhere the largest errors lie (input colour, 8-bit):\n");
    for (int i = 0; i < films; ++i) {
        const auto w = [](const TableError& e) {
            char b[48];
            std::snprintf(b, sizeof b, "(%3.0f,%3.0f,%3.0f)", e.worst[0] * 255, e.worst[1] * 255, e.worst[2] * 255);
            return std::string(b);
        };
        std::printf("  %-12s fitted %s  stored %s\n", d.stocks[i].name.c_str(), w(figs[i].fitted).c_str(),
                    w(figs[i].jpeg).c_str());
    }

    std::printf("\nJPEG storage of the fitted tables (all films): worst max, average mean, total bytes\n");
    for (std::size_t c = 0; c < configs.size(); ++c) {
        double worst = 0, mean = 0;
        std::size_t bytes = 0;
        for (const auto& f : figs) {
            worst = std::max(worst, f.sweep[c].max);
            // All films use the same grid size, so the average of their means equals the mean over
            // all samples.
            mean += f.sweep[c].mean / films;
            bytes += f.sweepBytes[c];
        }
        // No row is marked when the shipped quality is not among those swept.
        const bool isChosen = configs[c].quality == chosen.quality && configs[c].chroma444 == chosen.chroma444;
        std::printf("  quality %3d %s: max %6.2f  mean %5.2f  %8zu bytes%s\n", configs[c].quality,
                    configs[c].chroma444 ? "4:4:4" : "4:2:0", worst, mean, bytes, isChosen ? "  <- shipped" : "");
    }

    // The looks on the start photo, through the shipped tables.
    auto photo = decodeImageFile(samplePhoto);
    if (!photo) {
        std::fprintf(stderr, "ardeno-resgen: %s\n", photo.error().c_str());
        return 1;
    }
    const Canvas full = fromBitmap(photo->bitmap(), 3);
    // Keeps the aspect ratio in whole pixels: 4000 x 3000 becomes 480 x 360. The minimum of 1
    // covers extremely wide photos.
    const int w = 480, h = std::max(1, full.height * w / full.width);
    const Canvas small = resizeArea(full, w, h);
    std::vector<Rgb> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = small.at(x, y);
            // Averaging produces values between levels; rounding returns them to multiples of
            // 1/255, as an 8-bit photo would supply.
            pixels.push_back({std::round(p[0] * 255) / 255, std::round(p[1] * 255) / 255, std::round(p[2] * 255) / 255});
        }
    std::vector<std::vector<Rgb>> looks(films);
    parallelFor(films, threads, [&](int i) {
        Canvas preview(w, h, 3);
        for (std::size_t k = 0; k < pixels.size(); ++k) {
            Rgb out = shaderLookup(figs[i].storedTable, pixels[k]);
            for (double& v : out) v = std::round(std::clamp(v, 0.0, 1.0) * 255) / 255;  // the 8-bit framebuffer
            // Appended in pixel order, so entry k is the same pixel in each look and in original.
            // meanDelta depends on this.
            looks[i].push_back(lab(out));
            for (int c = 0; c < 3; ++c) preview.data[k * 3 + c] = static_cast<float>(out[c]);
        }
        // Previews are optional: a failed encode or write changes neither the report nor the exit
        // status.
        if (!previewFolder.empty())
            if (auto bytes = encodeJPEG(Image(toBitmap(preview, 0)), {90, true}))
                (void)writeFileAtomically(previewFolder / d.stocks[i].name, *bytes);
    });
    std::vector<Rgb> original;
    for (const Rgb& p : pixels) original.push_back(lab(p));
    // Averages the distances pixel by pixel, so opposite shifts in different areas do not cancel
    // out. A difference of (3, 4, 0) counts as 5.
    auto meanDelta = [&](const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
        double s = 0;
        for (std::size_t k = 0; k < a.size(); ++k)
            s += std::sqrt(std::pow(a[k][0] - b[k][0], 2) + std::pow(a[k][1] - b[k][1], 2) + std::pow(a[k][2] - b[k][2], 2));
        return s / a.size();
    };

    std::printf("\nOn %s (%dx%d): mean colour difference (CIE76 Delta E) between looks\n",
                samplePhoto.filename().c_str(), w, h);
    std::printf("%-8s", "");
    // Short labels: T01 for TLVN_01.jpg, M01 for MOOD_01.jpg.
    auto label = [&](int i) { return d.stocks[i].name.substr(0, 1) + d.stocks[i].name.substr(5, 2); };
    // label() needs names of at least five characters, as substr throws when its start lies past
    // the end.
    for (int j = 0; j < films; ++j) std::printf(" %4s", label(j).c_str());
    std::printf("  vs photo\n");
    struct Pair { double de; int a, b; };
    std::vector<Pair> pairs;
    for (int i = 0; i < films; ++i) {
        std::printf("%-8s", label(i).c_str());
        for (int j = 0; j < films; ++j) {
            if (j == i) {
                std::printf("    -");
                continue;
            }
            const double de = meanDelta(looks[i], looks[j]);
            // The printed matrix is symmetric, but only its upper half is collected, so each pair
            // counts once: 4 films give 6 pairs.
            if (j > i) pairs.push_back({de, i, j});
            std::printf(" %4.1f", de);
        }
        std::printf("  %5.1f\n", meanDelta(looks[i], original));
    }
    // The summary and the list of closest pairs read this ascending order by position. With 6
    // pairs the median is the fourth value, the upper of the middle two.
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.de < b.de; });
    double sum = 0;
    for (const auto& p : pairs) sum += p.de;
    std::printf("\n%zu pairs: smallest %.1f, median %.1f, mean %.1f, largest %.1f\nclosest pairs:", pairs.size(),
                pairs.front().de, pairs[pairs.size() / 2].de, sum / pairs.size(), pairs.back().de);
    for (std::size_t k = 0; k < std::min<std::size_t>(6, pairs.size()); ++k)
        std::printf(" %s/%s %.1f%s", d.stocks[pairs[k].a].name.c_str(), d.stocks[pairs[k].b].name.c_str(), pairs[k].de,
                    k + 1 < 6 ? "," : "\n");
    return 0;
}

}  // namespace ardeno::resgen
