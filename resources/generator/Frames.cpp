// Frames: a border around a transparent window, described by margins and a corner radius in units
// of the picture's short side (so they read the same at any size), with optional softness, rough
// or deckled edges, paper texture, an inner shadow, a keyline, sprocket holes and edge print.
#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "resources/generator/FilmModel.h"
#include "resources/generator/Overlays.h"
#include "resources/generator/Random.h"

namespace ardeno::resgen {

namespace {

using json = nlohmann::json;

// Signed distance to a rounded rectangle (negative inside).
double roundedRect(double x, double y, double l, double t, double r, double b, double radius) {
    // The rectangle is shrunk by the radius, measured as a plain box, and the radius is subtracted
    // again at the end. For a box 0..100 with radius 10, the corner point (100, 100) is 14.14 from
    // the shrunken box, so it lies 4.14 outside.
    const double cx = (l + r) / 2, cy = (t + b) / 2;
    const double hx = (r - l) / 2 - radius, hy = (b - t) / 2 - radius;
    const double qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    // The second term counts only inside the shrunken box, where it is the negative distance to
    // the nearest side.
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

Rgb rgbOr(const json& j, const char* key, Rgb fallback) {
    if (!j.contains(key)) return fallback;
    const auto& a = j.at(key);
    return {a.at(0).get<double>(), a.at(1).get<double>(), a.at(2).get<double>()};
}

// 5 x 7 dot glyphs for edge print.
const std::map<char, std::array<const char*, 7>>& glyphs() {
    static const std::map<char, std::array<const char*, 7>> g{
        {'0', {"01110", "10001", "10011", "10101", "11001", "10001", "01110"}},
        {'1', {"00100", "01100", "00100", "00100", "00100", "00100", "01110"}},
        {'2', {"01110", "10001", "00001", "00010", "00100", "01000", "11111"}},
        {'3', {"11111", "00010", "00100", "00010", "00001", "10001", "01110"}},
        {'4', {"00010", "00110", "01010", "10010", "11111", "00010", "00010"}},
        {'5', {"11111", "10000", "11110", "00001", "00001", "10001", "01110"}},
        {'6', {"00110", "01000", "10000", "11110", "10001", "10001", "01110"}},
        {'7', {"11111", "00001", "00010", "00100", "01000", "01000", "01000"}},
        {'8', {"01110", "10001", "10001", "01110", "10001", "10001", "01110"}},
        {'9', {"01110", "10001", "10001", "01111", "00001", "00010", "01100"}},
        {'A', {"01110", "10001", "10001", "11111", "10001", "10001", "10001"}},
        {'D', {"11110", "10001", "10001", "10001", "10001", "10001", "11110"}},
        {'E', {"11111", "10000", "10000", "11110", "10000", "10000", "11111"}},
        {'F', {"11111", "10000", "10000", "11110", "10000", "10000", "10000"}},
        {'I', {"01110", "00100", "00100", "00100", "00100", "00100", "01110"}},
        {'L', {"10000", "10000", "10000", "10000", "10000", "10000", "11111"}},
        {'M', {"10001", "11011", "10101", "10101", "10001", "10001", "10001"}},
        {'N', {"10001", "11001", "10101", "10011", "10001", "10001", "10001"}},
        {'O', {"01110", "10001", "10001", "10001", "10001", "10001", "01110"}},
        {'R', {"11110", "10001", "10001", "11110", "10100", "10010", "10001"}},
        {'>', {"01000", "00100", "00010", "00001", "00010", "00100", "01000"}},
    };
    return g;
}

void drawText(Canvas& c, const std::string& text, double x, double y, double dot, const Rgb& colour) {
    for (char ch : text) {
        const auto it = glyphs().find(ch);
        if (it != glyphs().end())
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    if (it->second[row][col] != '1') continue;
                    // Dots start at truncated positions and are rounded up in size, so a
                    // fractional dot leaves no gaps. With dot 2.4 and x = 10, the first column
                    // covers pixels 10 to 12 and the next 12 to 14.
                    const int px0 = static_cast<int>(x + col * dot), py0 = static_cast<int>(y + row * dot);
                    for (int py = py0; py < py0 + static_cast<int>(std::ceil(dot)); ++py)
                        for (int px = px0; px < px0 + static_cast<int>(std::ceil(dot)); ++px) {
                            if (px < 0 || py < 0 || px >= c.width || py >= c.height) continue;
                            float* p = c.at(px, py);
                            if (p[3] < 0.99f) continue;  // print only lands on the film's edge
                            for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(colour[k]);
                        }
                }
        // Five columns plus one blank. Characters without a glyph, such as a space, advance by the
        // same amount and draw nothing.
        x += 6 * dot;
    }
}

}  // namespace

// Paints in layers, each over the last: border, keyline, perforations, edge print. The order
// matters, because the keyline and holes blend with the border's colour and the print tests its
// alpha.
Canvas renderFrame(const json& d, std::uint64_t seed, int width, int height) {
    Pcg32 rng(seed);
    const double s = std::min(width, height);
    const auto& m = d.at("margins");
    const double l = m.at(0).get<double>() * s, t = m.at(1).get<double>() * s;
    // The margins are ordered left, top, right, bottom, and r and b are turned into coordinates.
    // In a 3000 by 2000 picture a right margin of 0.05 is 100 pixels, so r is 2900.
    const double r = width - m.at(2).get<double>() * s, b = height - m.at(3).get<double>() * s;
    const double radius = d.value("radius", 0.0) * s;
    const double softness = d.value("softness", 0.0) * s;
    const double rough = d.value("roughness", 0.0) * s, roughScale = d.value("roughScale", 0.02) * s;
    const double texture = d.value("texture", 0.0);
    const double innerShadow = d.value("innerShadow", 0.0);
    const double maxAlpha = d.value("alpha", 1.0);
    const Rgb colour = rgbOr(d, "color", {0, 0, 0});
    const Rgb outer = rgbOr(d, "outerColor", colour);
    const Rgb edgeColour = rgbOr(d, "edgeColor", colour);  // colour at the window edge (burns)
    const double deckle = d.value("deckle", 0.0) * s;  // width of the wavy outer band
    // The noise seeds are drawn whether or not the options use them, so switching roughness or
    // texture off does not move the perforations, whose phase comes from the next draw.
    const auto n1 = static_cast<std::uint32_t>(rng.next()), n2 = static_cast<std::uint32_t>(rng.next());
    const auto n3 = static_cast<std::uint32_t>(rng.next());

    Canvas c(width, height, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Negative in the window and positive in the border, so larger values lie deeper in
            // the frame.
            double sdf = roundedRect(px, py, l, t, r, b, radius);
            const double edgeDist = std::min({px, py, width - px, height - py});
            // Well inside the window: transparent black (keeps the PNG small), nothing to compute.
            if (sdf < -rough - 1 && (deckle <= 0 || edgeDist > deckle * 1.2 + 2)) continue;
            // Noise of 0.5 leaves the edge in place; 0.7 adds 0.4 * rough, which pushes the border
            // that far into the window. The early skip above leaves room for this.
            if (rough > 0) sdf += rough * (fbm(n1, px / roughScale, py / roughScale, 4) - 0.5) * 2;
            // A soft edge fades outwards from the window into the border over the softness; a hard
            // one gets a ramp one pixel wide, centred on the edge.
            const double cov = softness > 0 ? smoothstep(-0.5, softness, sdf) : std::clamp(sdf + 0.5, 0.0, 1.0);
            Rgb col = colour;
            if (softness > 0) {
                // A second ramp over the same distance carries the colour from the edge colour to
                // the border colour. With no softness the edge colour goes unused.
                const double k = std::clamp(sdf / softness, 0.0, 1.0);
                for (int i = 0; i < 3; ++i) col[i] = edgeColour[i] + (colour[i] - edgeColour[i]) * k;
            }
            if (texture > 0 && (cov > 0 || deckle > 0)) {
                // Fine fibre from cells of 2.5 pixels plus broader mottling from 40-pixel cells at
                // half weight. Both are centred on zero, and one value scales all three channels,
                // so the texture changes brightness and not hue.
                const double grainy = (valueNoise(n2, px / 2.5, py / 2.5) - 0.5) + 0.5 * (fbm(n3, px / 40, py / 40, 3) - 0.5);
                for (double& v : col) v *= 1 + texture * grainy;
            }
            if (innerShadow > 0 && sdf > 0) {
                // Darkest at the window edge and fading into the border by a factor of e for each
                // 1.2% of the short side, which is 12 pixels when that side is 1000.
                const double shade = innerShadow * std::exp(-sdf / (0.012 * s));
                for (double& v : col) v *= 1 - shade;
            }
            float* p = c.at(x, y);
            double alpha = cov * maxAlpha;
            if (deckle > 0) {
                // Outside a wavy line near the picture's edge lies the table the print rests on.
                const double wave = deckle * (0.5 + 0.5 * (fbm(n3 + 11, px / (0.012 * s), py / (0.012 * s), 3) - 0.5) * 2);
                // Full outside the wavy line, with a one-pixel ramp across it. With deckle 20 and
                // noise 0.5 the line runs 10 pixels in: a pixel 4 from the picture's edge is all
                // outer colour, one 15 away has none.
                const double out = std::clamp(wave - edgeDist + 0.5, 0.0, 1.0);
                for (int i = 0; i < 3; ++i) col[i] = col[i] * (1 - out) + outer[i] * out;
                // The outer band is opaque even when the border itself is limited to a lower
                // alpha.
                alpha = std::max(alpha, out);
            }
            if (alpha <= 0) continue;
            for (int i = 0; i < 3; ++i) p[i] = static_cast<float>(std::clamp(col[i], 0.0, 1.0));
            p[3] = static_cast<float>(alpha);
        }

    if (d.contains("keyline")) {
        const auto& k = d.at("keyline");
        const Rgb kc = rgbOr(k, "color", {1, 1, 1});
        const double off = k.at("offset").get<double>() * s, half = k.at("width").get<double>() * s / 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Uses the plain outline without the roughness, so the line stays straight beside
                // a rough edge. A positive offset moves it out into the border.
                const double sdf = roundedRect(x + 0.5, y + 0.5, l, t, r, b, radius) - off;
                // Measured from the line's centre: at a width of 4 pixels, coverage is 1 up to 1.5
                // away, 0.5 at 2 and 0 from 2.5.
                const double cov = std::clamp(half + 0.5 - std::fabs(sdf), 0.0, 1.0);
                if (cov <= 0) continue;
                float* p = c.at(x, y);
                const double under = p[3] > 0 ? 1.0 : 0.0;  // a transparent pixel's colour is not part of it
                for (int i = 0; i < 3; ++i) p[i] = static_cast<float>(p[i] * under * (1 - cov) + kc[i] * cov);
                p[3] = static_cast<float>(std::max<double>(p[3], cov));
            }
    }

    if (d.contains("sprockets")) {
        // Perforations along the long edges, showing the light table behind the film.
        const auto& sp = d.at("sprockets");
        // These are the full width and height of a hole, halved where the rectangle is built; the
        // pixel scan goes a full size to either side and so covers it with room to spare.
        const double hw = sp.at("width").get<double>() * s, hh = sp.at("height").get<double>() * s;
        const double pitch = sp.at("pitch").get<double>() * s, hr = 0.2 * std::min(hw, hh);
        const Rgb hc = rgbOr(sp, "color", {0.94, 0.93, 0.88});
        // Holes are centred in the top and bottom margins.
        const double cyTop = t / 2, cyBottom = (b + height) / 2;
        const double phase = rng.range(0, pitch);
        // Begins one pitch before the left edge and runs one past the right, so holes cut by the
        // picture's sides are drawn as well.
        for (double cx = phase - pitch; cx < width + pitch; cx += pitch)
            for (double cy : {cyTop, cyBottom})
                for (int y = static_cast<int>(cy - hh); y <= static_cast<int>(cy + hh); ++y)
                    for (int x = static_cast<int>(cx - hw); x <= static_cast<int>(cx + hw); ++x) {
                        if (x < 0 || y < 0 || x >= width || y >= height) continue;
                        const double sdf = roundedRect(x + 0.5, y + 0.5, cx - hw / 2, cy - hh / 2, cx + hw / 2,
                                                       cy + hh / 2, hr);
                        const double cov = std::clamp(0.5 - sdf, 0.0, 1.0);
                        float* p = c.at(x, y);
                        // Only the colour changes. Alpha stays as the border left it, so a hole
                        // shows its own light and not the photo underneath.
                        for (int i = 0; i < 3; ++i) p[i] = static_cast<float>(p[i] * (1 - cov) + hc[i] * cov);
                    }
    }

    if (d.contains("edgePrint")) {
        const auto& e = d.at("edgePrint");
        const Rgb pc = rgbOr(e, "color", {0.95, 0.6, 0.15});
        const double dot = e.value("dot", 0.0028) * s;
        const std::string top = e.value("top", ""), bottom = e.value("bottom", "");
        const double gapTop = t, gapBottom = height - b;
        // In the strip between perforations and picture, or centred in a plain rebate.
        const bool holes = d.contains("sprockets");
        // Letters are 7 dots high, so with holes the top line ends 1.5 dots above the picture and
        // the bottom one starts 1.5 dots below it. Without holes the text is centred: a margin of
        // 100 and a dot of 3 put the top line at 39.5.
        const double yTop = holes ? t - 8.5 * dot : (gapTop - 7 * dot) / 2;
        const double yBottom = holes ? b + 1.5 * dot : b + (gapBottom - 7 * dot) / 2;
        if (!top.empty()) drawText(c, top, l + 0.08 * (r - l), yTop, dot, pc);
        if (!bottom.empty()) {
            // The bottom text is printed twice, half a picture width apart, like repeating frame
            // numbers.
            drawText(c, bottom, l + 0.15 * (r - l), yBottom, dot, pc);
            drawText(c, bottom, l + 0.65 * (r - l), yBottom, dot, pc);
        }
    }
    return c;
}

}  // namespace ardeno::resgen
