// Dust and scratches as a scanner sees them on a negative: light specks of every size, a few
// curling hairs and fibres, long thin scratches along the film's travel; black elsewhere.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "resources/generator/Overlays.h"
#include "resources/generator/Random.h"

namespace ardeno::resgen {

namespace {

// Antialiased disc, kept where it is brighter than what is there.
void stamp(Canvas& c, double cx, double cy, double radius, double e, double soft = 0.5) {
    // The box is clipped to the canvas, so a centre beyond the edge draws only the part that
    // shows; when nothing shows, the range is empty and no pixel is touched. Hairs and scratches
    // rely on this when they wander out.
    const int x0 = std::max(0, static_cast<int>(std::floor(cx - radius - soft - 1)));
    const int x1 = std::min(c.width - 1, static_cast<int>(std::ceil(cx + radius + soft + 1)));
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - radius - soft - 1)));
    const int y1 = std::min(c.height - 1, static_cast<int>(std::ceil(cy + radius + soft + 1)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double d = std::sqrt(dx * dx + dy * dy);
            // Coverage falls linearly across a band 2 * soft wide, centred on the radius. With
            // radius 2 and soft 0.5 it is 1 at distance 1.5, 0.5 at 2 and 0 at 2.5. A radius below
            // soft peaks under 1, so very thin lines come out dimmer rather than thicker.
            const double cov = std::clamp((radius + soft - d) / (2 * soft), 0.0, 1.0);
            float& v = c.at(x, y)[0];
            // Taking the maximum matters because hairs and scratches stamp every half pixel:
            // adding would pile up the overlaps and blow the line out.
            v = std::max(v, static_cast<float>(e * cov));
        }
}

double rangeOf(const nlohmann::json& r, const char* key, Pcg32& rng, double lo, double hi) {
    if (r.contains(key)) return rng.range(r.at(key).at(0).get<double>(), r.at(key).at(1).get<double>());
    return rng.range(lo, hi);
}

}  // namespace

Canvas renderDust(const nlohmann::json& recipe, std::uint64_t seed, int width, int height) {
    Pcg32 rng(seed);
    Canvas c(width, height, 1);
    // Radii and lengths below are written for a picture 1200 high; at 2400 they double.
    const double scale = height / 1200.0;
    const double density = rangeOf(recipe, "density", rng, 0.3, 1.5);

    const int specks = static_cast<int>(density * rng.integer(80, 360));
    for (int i = 0; i < specks; ++i) {
        const double x = rng.range(0, width), y = rng.range(0, height);
        // Log-normal size: the median is 0.55, one deviation up gives about 0.95, and the cap of 4
        // stops the long tail from producing huge blots.
        const double r = std::min(4.0, 0.55 * std::exp(0.55 * rng.normal())) * scale;
        const double e = rng.range(0.35, 1.0);
        const int lumps = rng.integer(1, 3);
        for (int l = 0; l < lumps; ++l)
            stamp(c, x + rng.normal() * r * 0.6, y + rng.normal() * r * 0.6, r * rng.range(0.6, 1.0), e);
    }
    const int balls = rng.integer(0, 4);
    for (int i = 0; i < balls; ++i)
        stamp(c, rng.range(0, width), rng.range(0, height), rng.range(3.0, 8.0) * scale, rng.range(0.12, 0.3),
              rng.range(1.5, 3.0) * scale);

    // Hairs and fibres: a walk whose curvature drifts.
    const int hairs = static_cast<int>(std::lround(density * rng.integer(1, 5)));
    for (int i = 0; i < hairs; ++i) {
        double x = rng.range(0, width), y = rng.range(0, height), th = rng.range(0, 6.2831853);
        double kappa = rng.normal() * 0.02;
        const double len = rng.range(50.0, 480.0) * scale, r = rng.range(0.35, 0.85) * scale;
        const double e = rng.range(0.45, 0.95);
        for (double t = 0; t < len; t += 0.5) {
            // Curvature is in radians per pixel. The clamp keeps the tightest bend at a radius of
            // about 17 pixels (1 / 0.06), so a hair curls without knotting into a dot.
            kappa = std::clamp(kappa + rng.normal() * 0.004, -0.06, 0.06);
            th += kappa * 0.5;
            x += std::cos(th) * 0.5;
            y += std::sin(th) * 0.5;
            // Distance to the nearer end, so both tips thin out. At scale 1, six pixels from a tip
            // fade is 0.5 and the brightness 0.7 * e; the very tip keeps 0.4 * e.
            const double fade = std::min(1.0, std::min(t, len - t) / (12 * scale));
            stamp(c, x, y, r, e * (0.4 + 0.6 * fade));
        }
    }

    // Scratches run along the film, mostly across the long side, wobbling and breaking off.
    const int scratches = rng.chance(std::min(1.0, 0.35 * density + 0.2)) ? rng.integer(1, 3) : 0;
    const auto noiseSeed = static_cast<std::uint32_t>(rng.next());
    for (int i = 0; i < scratches; ++i) {
        const bool vertical = rng.chance(0.35);
        const double span = vertical ? height : width, across = vertical ? width : height;
        const double pos = rng.range(0.05, 0.95) * across;
        // A start below zero means the scratch comes in from outside the picture; the loop then
        // begins at 0 and stops at the far edge.
        const double start = rng.range(-0.2, 0.6) * span, len = rng.range(0.3, 1.0) * span;
        const double wobble = rng.range(0.0, 3.0) * scale, period = rng.range(200.0, 900.0) * scale;
        const double r = rng.range(0.3, 0.7) * scale, e = rng.range(0.35, 0.85);
        const double phase = rng.range(0, 6.28);
        for (double t = std::max(0.0, start); t < std::min(span, start + len); t += 0.5) {
            // The index shifts both the seed and the noise row, so scratches break at different
            // places.
            const double n = fbm(noiseSeed + static_cast<std::uint32_t>(i), t / (60 * scale), i * 3.1, 3);
            if (n < 0.32) continue;  // the scratch breaks off where the grit lifted
            const double off = pos + wobble * std::sin(t / period * 6.28 + phase);
            // Brightness climbs from 0 at the break threshold to full at n = 0.57, so a gap has
            // soft ends instead of cut ones.
            const double ee = e * std::min(1.0, (n - 0.32) * 4);
            if (vertical) stamp(c, off, t, r, ee);
            else stamp(c, t, off, r, ee);
        }
    }
    return c;
}

}  // namespace ardeno::resgen
