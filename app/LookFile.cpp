/*
 * Reads look files into a LookTable, converts colour functions to and from the engine's tiled
 * table, and writes them out as .cube text or Hald images. readLookFile picks parseCube or
 * haldTable by content, and LookTable::apply then evaluates the result. engineLookupTable fits
 * such a function to 256 tiles, one per blue level, which engineLookup samples and
 * blendedEngineTable mixes. Grids share one node order, red fastest, then green, then blue, so a
 * change to that order in one reader or writer must be made in all of them.
 */
#include "app/LookFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/ImageCodec.h"

namespace ardeno {

namespace {

std::string_view trimmed(std::string_view s) {
    // "\r" is in the set so that lines ending in CR LF parse like those ending in LF.
    const auto first = s.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\f\v");
    return s.substr(first, last - first + 1);
}

// Splits on blanks; at most `most` words (the rest is ignored by the caller's count check).
std::vector<std::string_view> words(std::string_view s, std::size_t most = 8) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (out.size() < most) {
        at = s.find_first_not_of(" \t\r\f\v", at);
        if (at == std::string_view::npos) break;
        // The last word has no blank after it; min turns the npos into the end of the text. The
        // words are views into s and must not outlive it.
        const auto end = std::min(s.find_first_of(" \t\r\f\v", at), s.size());
        out.push_back(s.substr(at, end - at));
        at = end;
    }
    return out;
}

enum class Number { Ok, NotANumber, NotFinite };

// The whole word must be a number, so "1.0x" is refused. One leading plus is dropped and the rest
// parsed again, while "+-1" and "++1" are refused. A number too large for a double, such as 1e999,
// comes back as NotANumber, whereas "inf" and "nan" parse and come back as NotFinite.
Number parseNumber(std::string_view word, double& out) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    if (ec != std::errc() || ptr != end) {
        // from_chars takes no leading "+", which some writers put before positive values.
        if (!word.empty() && word[0] == '+' && word.size() > 1 && word[1] != '-' && word[1] != '+')
            return parseNumber(word.substr(1), out);
        return Number::NotANumber;
    }
    return std::isfinite(out) ? Number::Ok : Number::NotFinite;
}

// Takes whole numbers only: "33.0" leaves ".0" unread and fails. A negative number passes here and
// is caught by the caller's range check.
bool parseSize(std::string_view word, long long& out) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && ptr == end;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading

Expected<LookTable> parseCube(std::string_view text, const std::string& name) {
    // A line number of 0 stands for a complaint about the text as a whole and is left out of the
    // message.
    const auto refuse = [&](std::size_t line, const std::string& why) {
        return makeError(name + ": " + (line ? "line " + std::to_string(line) + ": " : std::string()) + why);
    };
    LookTable table;
    long long size3 = 0, size1 = 0;
    bool domainMinSet = false, domainMaxSet = false;
    std::size_t expected = 0, count = 0, lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // A last line without a newline ends at the end of the text; at then steps past the size
        // and the loop stops.
        const auto end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trimmed(line);
        if (line.empty()) continue;

        const char first = line[0];
        // NaN and infinity spellings count as numeric so that they reach the entry check and are
        // refused there. Otherwise such a line would pass as an unknown keyword and be skipped.
        const bool numeric = (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.' ||
                             line.starts_with("nan") || line.starts_with("NaN") || line.starts_with("inf");
        if (!numeric) {
            // Size and domain are checked once, at the first entry, and later entries rely on
            // them, so no keyword may follow that could change them.
            if (count > 0) return refuse(lineNumber, "a keyword after the table's entries");
            const auto w = words(line);
            const std::string_view key = w[0];
            if (key == "TITLE") {
                // The title runs from the first quote to the last; without a pair of quotes it is
                // what follows the five letters of the keyword.
                const auto open = line.find('"'), close = line.rfind('"');
                table.title = open != std::string_view::npos && close > open
                                  ? std::string(line.substr(open + 1, close - open - 1))
                                  : std::string(trimmed(line.substr(5)));
            } else if (key == "LUT_3D_SIZE" || key == "LUT_1D_SIZE") {
                long long n = 0;
                if (w.size() != 2 || !parseSize(w[1], n))
                    return refuse(lineNumber, std::string(key) + " needs one whole number");
                const bool three = key == "LUT_3D_SIZE";
                const long long low = three ? kMinCubeSize : 2, high = three ? kMaxCubeSize : kMaxCube1DSize;
                if (n < low || n > high)
                    return refuse(lineNumber, std::string(key) + " " + std::string(w[1]) + " is outside " +
                                                  std::to_string(low) + " to " + std::to_string(high));
                (three ? size3 : size1) = n;
            } else if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
                if (w.size() != 4) return refuse(lineNumber, std::string(key) + " needs three numbers");
                LookColour& d = key == "DOMAIN_MIN" ? table.domainMin : table.domainMax;
                for (int c = 0; c < 3; ++c)
                    if (parseNumber(w[1 + c], d[c]) != Number::Ok)
                        return refuse(lineNumber, std::string(key) + " needs three finite numbers");
                (key == "DOMAIN_MIN" ? domainMinSet : domainMaxSet) = true;
            } else if (key == "LUT_1D_INPUT_RANGE" || key == "LUT_3D_INPUT_RANGE") {
                double low = 0, high = 0;
                if (w.size() != 3 || parseNumber(w[1], low) != Number::Ok ||
                    parseNumber(w[2], high) != Number::Ok)
                    return refuse(lineNumber, std::string(key) + " needs two finite numbers");
                // One range serves all three channels. It writes the same fields as the DOMAIN
                // lines, so whichever line comes later wins.
                table.domainMin = {low, low, low};
                table.domainMax = {high, high, high};
                domainMinSet = domainMaxSet = true;
            }
            // Other keywords (vendor extensions) carry nothing the table needs.
            continue;
        }

        // True at the first entry only. The header is settled here because its lines may come in
        // any order: a size of 33 gives 33 * 33 * 33 = 35937 entries for a 3D table and 33 for a
        // 1D one.
        if (expected == 0) {
            if (size3 && size1)
                return refuse(0,
                              "both LUT_1D_SIZE and LUT_3D_SIZE are given; only one table per file is read");
            if (!size3 && !size1)
                return refuse(lineNumber, "entries before any LUT_3D_SIZE or LUT_1D_SIZE line");
            table.oneDimensional = size1 != 0;
            table.size = static_cast<int>(size1 ? size1 : size3);
            expected =
                size1 ? static_cast<std::size_t>(size1) : static_cast<std::size_t>(size3 * size3 * size3);
            // The domain must have a width above zero in each channel, because LookTable::apply
            // divides by it.
            for (int c = 0; c < 3; ++c)
                if (!(table.domainMax[c] > table.domainMin[c]))
                    return refuse(0, "DOMAIN_MAX must be above DOMAIN_MIN in every channel");
            table.values.reserve(expected * 3);
        }
        // Four words are enough to see that a line has too many, so a very long line is not split
        // to its end.
        const auto w = words(line, 4);
        if (w.size() != 3) return refuse(lineNumber, "an entry needs three numbers");
        if (count == expected)
            return refuse(lineNumber,
                          "more entries than the " + std::to_string(expected) + " the size gives");
        for (int c = 0; c < 3; ++c) {
            double v = 0;
            switch (parseNumber(w[c], v)) {
                case Number::NotANumber:
                    return refuse(lineNumber, "\"" + std::string(w[c]) + "\" is not a number");
                case Number::NotFinite:
                    return refuse(lineNumber, "a value that is not a finite number (NaN or infinity)");
                case Number::Ok:
                    break;
            }
            // The slack grows with the domain's width: twice the width allows twice the overshoot.
            // Accepted values are stored unclamped, and LookTable::apply limits the result to 0 to
            // 1.
            const double span = table.domainMax[c] - table.domainMin[c];
            if (v < table.domainMin[c] - kLookValueSlack * span ||
                v > table.domainMax[c] + kLookValueSlack * span) {
                char text[160];
                std::snprintf(text, sizeof text, "the value %g lies far outside the domain %g to %g", v,
                              table.domainMin[c], table.domainMax[c]);
                return refuse(lineNumber, text);
            }
            table.values.push_back(static_cast<float>(v));
        }
        ++count;
    }
    if (expected == 0) {
        if (!size3 && !size1)
            return refuse(0, "no LUT_3D_SIZE or LUT_1D_SIZE line: the text is no .cube table");
        return refuse(0, "the table has no entries");
    }
    // Too many entries were refused in the loop, so a shortfall, as from a file cut off midway, is
    // what remains to be caught.
    if (count < expected)
        return refuse(0, "the table has " + std::to_string(count) + " entries where its size needs " +
                             std::to_string(expected));
    (void)domainMinSet;
    (void)domainMaxSet;
    return table;
}

Expected<LookTable> haldTable(const Bitmap& image, const std::string& name) {
    const int side = image.width();
    if (side != image.height())
        return makeError(name + ": a Hald CLUT is square; this image is " + std::to_string(image.width()) +
                         " x " + std::to_string(image.height()));
    int level = 0;
    // A Hald image of level L has L^3 pixels a side, so a 512 pixel side is level 8. A side that
    // is no cube within the allowed levels leaves level at 0.
    for (int l = kMinHaldLevel; l <= kMaxHaldLevel; ++l)
        if (l * l * l == side) level = l;
    if (level == 0)
        return makeError(name + ": " + std::to_string(side) + " x " + std::to_string(side) +
                         " is no Hald CLUT of a whole level from " + std::to_string(kMinHaldLevel) + " to " +
                         std::to_string(kMaxHaldLevel) + " (level L is L^3 pixels square)");
    const Bitmap rgba = image.toRGBA();
    if (rgba.empty()) return makeError(name + ": the image's pixel format cannot be read");
    LookTable table;
    // Level 8 gives 64 nodes per axis, and 64^3 nodes are the 512 * 512 pixels, one each. Domain
    // fields keep their defaults, and alpha is not read.
    table.size = level * level;
    table.values.resize(static_cast<std::size_t>(side) * side * 3);
    // Pixel i in reading order is node i: red fastest, then green, then blue, as in a .cube.
    for (int y = 0; y < side; ++y) {
        const std::uint8_t* p = rgba.row(y);
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < 3; ++c)
                table.values[(static_cast<std::size_t>(y) * side + x) * 3 + c] = p[x * 4 + c] / 255.0f;
    }
    return table;
}

Expected<LookTable> readLookFile(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return makeError(name + ": no such file");
    if (!std::filesystem::is_regular_file(status)) return makeError(name + ": not a regular file");
    // The size is checked before the read so that a huge file is not loaded; the read gets the
    // same limit, as the file may grow in between.
    const auto bytesOnDisk = std::filesystem::file_size(path, ec);
    if (ec) return makeError(name + ": " + ec.message());
    if (bytesOnDisk > kMaxLookFileBytes)
        return makeError(name + ": " + std::to_string(bytesOnDisk >> 20) +
                         " MiB is far larger than any look file (at most " +
                         std::to_string(kMaxLookFileBytes >> 20) + " MiB)");
    auto bytes = readFileBytes(path, kMaxLookFileBytes);
    if (!bytes) return makeError(name + ": " + bytes.error());
    const std::span<const std::uint8_t> data(*bytes);
    // The content decides, not the extension. Bytes of no known image format go on to be tried as
    // .cube text.
    switch (detectImageFormat(data)) {
        case ImageFormat::PNG: {
            DecodeOptions options;
            // Allows as many pixels as the largest Hald level needs, a square with the level cubed
            // on each side.
            options.maxPixels = static_cast<std::uint64_t>(kMaxHaldLevel * kMaxHaldLevel * kMaxHaldLevel) *
                                (kMaxHaldLevel * kMaxHaldLevel * kMaxHaldLevel);
            auto image = decodeImage(data, options);
            if (!image) return makeError(name + ": " + image.error());
            return haldTable(image->bitmap(), name);
        }
        case ImageFormat::JPEG:
            return makeError(name + ": a JPEG is no look file (a Hald CLUT must be a lossless PNG)");
        case ImageFormat::HEIF:
        case ImageFormat::TIFF:
        case ImageFormat::WebP:
        case ImageFormat::CameraRaw:
            return makeError(name + ": a photo is no look file (a Hald CLUT must be a lossless PNG)");
        case ImageFormat::Unknown:
            break;
    }
    // Plain .cube text has no zero bytes, so one marks binary data and gives a clearer message
    // than a parse error would. UTF-16 text is refused here too.
    if (std::find(data.begin(), data.end(), std::uint8_t{0}) != data.end())
        return makeError(name + ": binary data, neither a .cube table nor a Hald CLUT PNG");
    return parseCube(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), name);
}

// Input outside the domain takes the value at the nearest edge. A table needs at least two nodes
// per axis and a domain wider than zero, both of which a 1D table gets from parseCube.
LookColour LookTable::apply(const LookColour& in) const {
    const int n = size;
    LookColour s{};
    // Places the colour on the grid: with 33 nodes and a domain of 0 to 1, an input of 0.5 lands
    // on node 16.
    for (int c = 0; c < 3; ++c)
        s[c] =
            std::clamp((in[c] - domainMin[c]) / (domainMax[c] - domainMin[c]) * (n - 1), 0.0, double(n - 1));
    if (oneDimensional) {
        LookColour out{};
        for (int c = 0; c < 3; ++c) {
            // At the top node hi would pass the end, so it is held at n - 1; the fraction is 0
            // there. Each channel reads its own column, so a 1D table cannot mix channels.
            const int lo = static_cast<int>(s[c]), hi = std::min(lo + 1, n - 1);
            const double f = s[c] - lo;
            out[c] = clamp01(values[lo * 3 + c] * (1 - f) + values[hi * 3 + c] * f);
        }
        return out;
    }
    int lo[3], hi[3];
    double d[3];
    for (int c = 0; c < 3; ++c) {
        lo[c] = static_cast<int>(s[c]);
        hi[c] = std::min(lo[c] + 1, n - 1);
        d[c] = s[c] - lo[c];
    }
    const auto node = [&](int r, int g, int b) {
        // Red moves one node, green n and blue n * n, the order in which parseCube and haldTable
        // store them.
        return values.data() + ((static_cast<std::size_t>(b) * n + g) * n + r) * 3;
    };
    const float* c000 = node(lo[0], lo[1], lo[2]);
    const float* c111 = node(hi[0], hi[1], hi[2]);
    // The cube between the eight nodes is cut into six tetrahedra along its main diagonal; the
    // order of the three fractions picks the one the colour lies in.
    const float *ca, *cb;
    double w0, wa, wb, w1;
    const double dr = d[0], dg = d[1], db = d[2];
    // The path from c000 to c111 steps along the axis with the largest fraction first, and the
    // weights are the gaps between the sorted fractions, so they add up to 1. Fractions 0.5, 0.25
    // and 0.1 give 0.5, 0.25, 0.15 and 0.1. In a tie the node in doubt has weight 0, so either
    // branch gives the same colour; equal fractions use just c000 and c111.
    if (dr > dg) {
        if (dg > db) {
            ca = node(hi[0], lo[1], lo[2]), cb = node(hi[0], hi[1], lo[2]);
            w0 = 1 - dr, wa = dr - dg, wb = dg - db, w1 = db;
        } else if (dr > db) {
            ca = node(hi[0], lo[1], lo[2]), cb = node(hi[0], lo[1], hi[2]);
            w0 = 1 - dr, wa = dr - db, wb = db - dg, w1 = dg;
        } else {
            ca = node(lo[0], lo[1], hi[2]), cb = node(hi[0], lo[1], hi[2]);
            w0 = 1 - db, wa = db - dr, wb = dr - dg, w1 = dg;
        }
    } else {
        if (db > dg) {
            ca = node(lo[0], lo[1], hi[2]), cb = node(lo[0], hi[1], hi[2]);
            w0 = 1 - db, wa = db - dg, wb = dg - dr, w1 = dr;
        } else if (db > dr) {
            ca = node(lo[0], hi[1], lo[2]), cb = node(lo[0], hi[1], hi[2]);
            w0 = 1 - dg, wa = dg - db, wb = db - dr, w1 = dr;
        } else {
            ca = node(lo[0], hi[1], lo[2]), cb = node(hi[0], hi[1], lo[2]);
            w0 = 1 - dg, wa = dg - dr, wb = dr - db, w1 = db;
        }
    }
    LookColour out{};
    for (int c = 0; c < 3; ++c) out[c] = clamp01(w0 * c000[c] + wa * ca[c] + wb * cb[c] + w1 * c111[c]);
    return out;
}

// ---------------------------------------------------------------------------------------------
// The engine's layout

namespace {

// The table is 16 by 16 tiles, one per blue level; within a tile red runs across and green down.
constexpr int kTableSide = 256;
constexpr int kTileSide = 16;  // texels per tile edge: red and green nodes at levels 0, 17, ... 255

// The weight a bilinear read gives a node at distance x: 1 on the node, 0 from one node away.
double hat(double x) { return std::max(0.0, 1.0 - std::fabs(x)); }

}  // namespace

// Builds the table whose bilinear reads come closest, in least squares, to the look at the sampled
// levels, rather than copying the look at the 16 nodes. The look is called 86 * 86 times for each
// of 256 blue levels, about 1.9 million calls, so it should be cheap.
Bitmap engineLookupTable(const LookFunction& look) {
    // Red and green are fitted over every third level (0, 3, ... 255); the fit is the same linear
    // map for every tile and channel, P = (A^T A)^-1 A^T with A the shader's bilinear weights.
    constexpr int kStep = 3;
    std::vector<double> levels;
    for (int l = 0; l <= 255; l += kStep) levels.push_back(l);
    const int n = static_cast<int>(levels.size());
    constexpr int kNodes = kTileSide;
    std::vector<std::array<double, kNodes>> a(n);
    // Level 54 sits at 15 * 54 / 255 = 3.18, so node 3 weighs about 0.82, node 4 about 0.18 and
    // the others 0.
    for (int s = 0; s < n; ++s)
        for (int i = 0; i < kNodes; ++i) a[s][i] = hat(15.0 * levels[s] / 255.0 - i);
    // The left half becomes A^T A and the right half starts as the identity; reducing the left
    // half to the identity leaves the inverse on the right.
    std::array<std::array<double, 2 * kNodes>, kNodes> m{};
    for (int i = 0; i < kNodes; ++i) {
        for (int j = 0; j < kNodes; ++j)
            for (int s = 0; s < n; ++s) m[i][j] += a[s][i] * a[s][j];
        m[i][kNodes + i] = 1;
    }
    for (int col = 0; col < kNodes; ++col) {  // Gauss-Jordan; the normal matrix is well conditioned
        int pivot = col;
        for (int r = col + 1; r < kNodes; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        std::swap(m[col], m[pivot]);
        // d, and f below, are copies because the loops that use them overwrite the very entry they
        // came from.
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

    Bitmap table = Bitmap::rgba(kTableSide, kTableSide);
    std::uint8_t* out = table.mutableData();
    std::vector<LookColour> samples(static_cast<std::size_t>(n) * n);
    std::vector<double> half(static_cast<std::size_t>(kNodes) * n);
    for (int k = 0; k < 256; ++k) {
        for (int gs = 0; gs < n; ++gs)
            for (int rs = 0; rs < n; ++rs)
                samples[static_cast<std::size_t>(gs) * n + rs] =
                    look({levels[rs] / 255.0, levels[gs] / 255.0, k / 255.0});
        // Blue level 35 goes to column 3, row 2, which starts at texel 48, 32. Blue needs no fit,
        // since each of its 256 levels has a tile.
        const int tileX = (k % 16) * kTileSide, tileY = (k / 16) * kTileSide;
        for (int c = 0; c < 3; ++c) {
            // The fit is done in two passes, red into half and then green, with the same weights.
            // This gives the result of a joint fit with far fewer multiplications.
            for (int i = 0; i < kNodes; ++i)
                for (int gs = 0; gs < n; ++gs) {
                    double v = 0;
                    for (int rs = 0; rs < n; ++rs)
                        v += p[rs][i] * samples[static_cast<std::size_t>(gs) * n + rs][c];
                    half[static_cast<std::size_t>(i) * n + gs] = v;
                }
            for (int j = 0; j < kNodes; ++j)
                for (int i = 0; i < kNodes; ++i) {
                    double v = 0;
                    for (int gs = 0; gs < n; ++gs) v += half[static_cast<std::size_t>(i) * n + gs] * p[gs][j];
                    const std::size_t at = (static_cast<std::size_t>(tileY + j) * kTableSide + tileX + i) * 4;
                    // A fit can overshoot near sharp bends in the look, so the value is clamped
                    // before it is narrowed to a byte, where it would wrap.
                    out[at + c] = static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0));
                }
        }
        for (int j = 0; j < kNodes; ++j)
            for (int i = 0; i < kNodes; ++i)
                out[(static_cast<std::size_t>(tileY + j) * kTableSide + tileX + i) * 4 + 3] = 255;
    }
    return table;
}

namespace {

LookColour texel(const Bitmap& t, int x, int y) {
    // Reads past the border repeat the edge texel. The bitmap must hold four bytes per pixel.
    x = std::clamp(x, 0, t.width() - 1);
    y = std::clamp(y, 0, t.height() - 1);
    const std::uint8_t* p = t.row(y) + x * 4;
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
}

LookColour bilinear(const Bitmap& t, double fx, double fy) {
    // Whole coordinates are texel centres. floor matters for negative ones: -0.5 must give -1,
    // where a plain cast would give 0 and a negative fraction.
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double ax = fx - x0, ay = fy - y0;
    const auto p00 = texel(t, x0, y0), p10 = texel(t, x0 + 1, y0), p01 = texel(t, x0, y0 + 1),
               p11 = texel(t, x0 + 1, y0 + 1);
    LookColour out{};
    for (int k = 0; k < 3; ++k)
        out[k] = (p00[k] * (1 - ax) + p10[k] * ax) * (1 - ay) + (p01[k] * (1 - ax) + p11[k] * ax) * ay;
    return out;
}

LookColour sampleTile(const Bitmap& t, int tile, double r, double g) {
    // The half texel inset keeps reads inside the tile: in a 256 wide table, r = 0 lands on the
    // tile's texel 0 and r = 1 on its texel 15, so the neighbouring tile does not bleed in.
    const double x = (tile % 16) / 16.0 + 1.0 / 512 + (1.0 / 16 - 2.0 / 512) * r;
    const double y = (tile / 16) / 16.0 + 1.0 / 512 + (1.0 / 16 - 2.0 / 512) * g;
    return bilinear(t, x * t.width() - 0.5, y * t.height() - 0.5);
}

}  // namespace

LookColour engineLookup(const Bitmap& table, const LookColour& in) {
    const double k = clamp01(in[2]) * 255.0;
    // A blue of 0.5 is level 127.5, an even mix of tiles 127 and 128. On a whole level both tiles
    // are the same, so level 255 does not reach for a tile 256.
    const int lower = static_cast<int>(std::floor(k)), upper = static_cast<int>(std::ceil(k));
    const double r = clamp01(in[0]), g = clamp01(in[1]);
    const auto a = sampleTile(table, lower, r, g), c = sampleTile(table, upper, r, g);
    const double f = k - lower;
    return {a[0] + (c[0] - a[0]) * f, a[1] + (c[1] - a[1]) * f, a[2] + (c[2] - a[2]) * f};
}

Bitmap blendedEngineTable(const Bitmap& base, const Bitmap& film, int tenths) {
    const Bitmap b = base.toRGBA();
    // The two ends skip the blend and so return the table unchanged by rounding. At 10 the result
    // has the film's size; at the other strengths it has the base's.
    if (tenths == 0) return b;
    const Bitmap f = film.toRGBA();
    if (tenths == 10) return f;
    const float mix = static_cast<float>(tenths) / 10.0f;
    Bitmap out = Bitmap::rgba(b.width(), b.height());
    std::uint8_t* o = out.mutableData();
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            // The film is sampled where the base's texel centre falls, as the blend's texture
            // filtering does when the sizes differ.
            const LookColour fc = bilinear(f, (x + 0.5) * f.width() / b.width() - 0.5,
                                           (y + 0.5) * f.height() / b.height() - 0.5);
            const std::uint8_t* bp = b.row(y) + x * 4;
            std::uint8_t* op = o + (static_cast<std::size_t>(y) * b.width() + x) * 4;
            for (int c = 0; c < 3; ++c) {
                // With bytes 100 in the base and 200 in the film, strength 4 gives 140. Alpha
                // stays the base's.
                const double v = bp[c] / 255.0 * (1 - mix) + fc[c] * mix;
                op[c] = static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0));
            }
            op[3] = bp[3];
        }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Writing

std::string cubeText(const LookFunction& look, int size, const std::string& title) {
    std::string text;
    // An entry is three numbers of 8 characters, two spaces and a newline, 27 in all; 128 more
    // leave room for the header.
    text.reserve(static_cast<std::size_t>(size) * size * size * 27 + 128);
    std::string cleanTitle;
    for (char c : title)
        if (c != '"' && c != '\n' && c != '\r') cleanTitle.push_back(c);
    text += "TITLE \"" + cleanTitle + "\"\n";
    text += "LUT_3D_SIZE " + std::to_string(size) + "\n";
    text += "DOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n";
    char line[96];
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r) {
                // The first node is 0 and the last 1, so size must be at least 2; a size of 1
                // would divide by zero. Red is the innermost loop because the format has red
                // change fastest.
                const double n = size - 1;
                const auto c = look({r / n, g / n, b / n});
                std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", clamp01(c[0]), clamp01(c[1]),
                              clamp01(c[2]));
                text += line;
            }
    return text;
}

Bitmap haldImage(const LookFunction& look, int level) {
    const int steps = level * level, side = level * level * level;
    Bitmap image = Bitmap::rgba(side, side);
    std::uint8_t* p = image.mutableData();
    const double n = steps - 1;
    for (std::size_t i = 0; i < static_cast<std::size_t>(side) * side; ++i) {
        // Splits the pixel number into grid steps. At level 8 there are 64 steps, so pixel 4161 =
        // 4096 + 64 + 1 is step 1 in each channel. This is the order haldTable reads, and level
        // must be at least 2 for n to be above zero.
        const std::size_t r = i % steps, g = (i / steps) % steps,
                          b = i / (static_cast<std::size_t>(steps) * steps);
        const auto c = look({r / n, g / n, b / n});
        for (int k = 0; k < 3; ++k)
            p[i * 4 + k] = static_cast<std::uint8_t>(std::lround(clamp01(c[k]) * 255));
        p[i * 4 + 3] = 255;
    }
    return image;
}

}  // namespace ardeno
