// Light leaks and flares. Light is accumulated as an exposure per channel and developed with
// 1 - exp(-exposure), the way film saturates: the red layer burns first, so glows run from deep
// red at their edge through orange to yellow-white at their core, and fall to black where no
// light arrived. Both kinds are smooth, so they are computed at a reduced size and enlarged.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "resources/generator/FilmModel.h"
#include "resources/generator/Overlays.h"
#include "resources/generator/Random.h"

namespace ardeno::resgen {

namespace {

using json = nlohmann::json;

// Here p is the lowest channel level, while q falls and t rises within the current sixth of the
// circle. Negative hues wrap, which the prism needs because its starting hue can be as low as -20.
Rgb hsv(double hueDegrees, double s, double v) {
    const double h = std::fmod(std::fmod(hueDegrees, 360.0) + 360.0, 360.0) / 60.0;
    const double f = h - std::floor(h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (static_cast<int>(h)) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

Rgb pick(const json& list, Pcg32& rng) {
    // The bounds include both ends, hence the -1; entries are equally likely and the list must not
    // be empty.
    const auto& e = list.at(rng.integer(0, static_cast<int>(list.size()) - 1));
    return {e.at(0).get<double>(), e.at(1).get<double>(), e.at(2).get<double>()};
}

// Limits come from the recipe's pair when present, otherwise from the caller.
double rangeOf(const json& r, const char* key, Pcg32& rng, double lo, double hi) {
    if (r.contains(key)) return rng.range(r.at(key).at(0).get<double>(), r.at(key).at(1).get<double>());
    return rng.range(lo, hi);
}

// Develops accumulated light and enlarges it to the final size. A light that fell mostly outside
// the picture is brought up to `minPeak`, so no item of a set comes out nearly empty.
Canvas develop(Canvas exposure, int width, int height, double minPeak = 0) {
    // The peak is taken over all three channels and scales them together, which keeps the colour
    // ratios. A peak of 0.3 with a minimum of 1.2 is multiplied by 4; a wholly dark canvas is left
    // alone, which also avoids dividing by zero.
    const float peak = *std::max_element(exposure.data.begin(), exposure.data.end());
    if (peak > 0 && peak < minPeak)
        for (float& v : exposure.data) v *= static_cast<float>(minPeak / peak);
    // An exposure of 1 develops to 0.63 and 3 to 0.95, so values stay below 1 however many lights
    // overlap. Developing must come after all light is summed, since the curve is not additive.
    for (float& v : exposure.data) v = static_cast<float>(1.0 - std::exp(-std::max(0.0f, v)));
    return resizeBilinear(exposure, width, height);
}

double sq(double v) { return v * v; }
double dist2(double x, double y) { return std::sqrt(x * x + y * y); }

// The edges may be given in reverse, as the discs below do, and the step then falls instead of
// rising. For radius 0.05 and softness 0.01 it is 1 up to a distance of 0.04 and 0 from 0.06.
double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

}  // namespace

// Draws the leak's shape first, then evaluates it per pixel without further random draws. Each
// pixel is reduced to a distance from the leaking edge and a position along it, so one formula
// serves sides and corners.
Canvas renderLeak(const json& recipe, std::uint64_t seed, int width, int height) {
    Pcg32 rng(seed);
    // Fogging has no sharp detail at all: a quarter of the size is plenty.
    const int w = width / 4, h = height / 4;
    const double aspect = static_cast<double>(w) / h;
    Canvas light(w, h, 3);

    Rgb k = pick(recipe.at("palettes"), rng);
    const double strength = rangeOf(recipe, "strength", rng, 1.5, 3.5);
    const int edge = rng.integer(0, 7);  // left, right, top, bottom, then the four corners
    const double reach0 = rangeOf(recipe, "reach", rng, 0.12, 0.4);
    const double baseAlong = rng.range(0.1, 0.5);
    // A Gaussian swelling along the edge; the streaks below use the same form with much smaller
    // widths.
    struct Bump { double pos, width, weight; };
    std::vector<Bump> bumps(rng.integer(1, 4));
    for (auto& b : bumps) b = {rng.range(0.0, 1.0), rng.range(0.08, 0.4), rng.range(0.4, 1.2)};
    std::vector<Bump> streaks(rng.chance(0.5) ? rng.integer(1, 3) : 0);
    for (auto& s : streaks) s = {rng.range(0.1, 0.9), rng.range(0.01, 0.05), rng.range(0.3, 1.0)};
    const auto noiseSeed = static_cast<std::uint32_t>(rng.next());
    const double hueDrift = rng.range(-0.25, 0.25);  // the far end of the leak a little redder or yellower

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Both coordinates are divided by the height, so u runs from 0 to aspect and v from 0
            // to 1, and circles stay round.
            const double u = (x + 0.5) / h, v = (y + 0.5) / h;  // units of the short side
            double d, s;
            switch (edge) {
                case 0: d = u; s = v; break;
                case 1: d = aspect - u; s = v; break;
                // Dividing by the aspect brings the position along a horizontal edge to 0..1, the
                // range in which bumps and streaks are placed.
                case 2: d = v; s = u / aspect; break;
                case 3: d = 1 - v; s = u / aspect; break;
                default: {
                    const double cx = (edge == 4 || edge == 6) ? 0 : aspect, cy = edge < 6 ? 0 : 1;
                    const double dx = std::fabs(u - cx), dy = std::fabs(v - cy);
                    // The factor 0.8 lets a corner glow spread a quarter further than one from a
                    // side.
                    d = dist2(dx, dy) * 0.8;
                    // Position becomes the angle around the corner: 0 along the horizontal edge
                    // and 1 along the vertical one.
                    s = std::atan2(dy, dx) / 1.5707963267948966;
                }
            }
            // The depth varies along the edge, so the leak has an uneven front; noise of 0.5 gives
            // exactly reach0.
            const double reach = reach0 * (0.55 + 0.9 * fbm(noiseSeed, s * 3, 0.5, 3));
            double along = baseAlong;
            for (const auto& b : bumps) along += b.weight * std::exp(-sq((s - b.pos) / b.width));
            double e = strength * along * std::exp(-sq(d / reach)) *
                       (0.7 + 0.6 * fbm(noiseSeed + 7, u * 2.5, v * 2.5, 4));
            // Streaks reach 2.2 times as deep as the main glow, so they stand out as narrow
            // tongues beyond it.
            for (const auto& st : streaks)
                e += strength * st.weight * std::exp(-sq((s - st.pos) / st.width)) *
                     std::exp(-sq(d / (reach * 2.2)));
            float* p = light.at(x, y);
            // Only green is altered, increasingly with distance from the edge: up to a quarter
            // more turns the far end yellower, up to a quarter less redder.
            const double t = std::clamp(d / (reach0 * 1.5), 0.0, 1.0) * hueDrift;
            p[0] = static_cast<float>(e * k[0]);
            p[1] = static_cast<float>(e * k[1] * (1 + t));
            p[2] = static_cast<float>(e * k[2]);
        }
    return develop(std::move(light), width, height);
}

// Places a light source, then adds exposure for the chosen variant. Distances are in units of the
// height. The source position and warm tint are drawn before the branch, so they are common to the
// variants, although prism and bokeh choose their own centres. A variant name that matches none of
// the three tested falls through to haze.
Canvas renderFlare(const json& recipe, std::uint64_t seed, int width, int height) {
    Pcg32 rng(seed);
    const int w = width / 2, h = height / 2;
    const double aspect = static_cast<double>(w) / h;
    const std::string variant = recipe.at("variant").get<std::string>();
    Canvas light(w, h, 3);
    // Light adds linearly, so the order of the calls for a pixel does not matter; saturation is
    // left to develop.
    auto add = [&](int x, int y, double e, const Rgb& c) {
        float* p = light.at(x, y);
        for (int i = 0; i < 3; ++i) p[i] += static_cast<float>(e * c[i]);
    };
    // A light source near an edge or corner, sometimes just outside the picture.
    const double sx = rng.chance(0.5) ? rng.range(-0.1, 0.35) * aspect : aspect - rng.range(-0.1, 0.35) * aspect;
    // The second choice mirrors the first, putting the source near the bottom. A negative draw
    // places it up to a tenth of the height outside.
    const double sy = rng.chance(0.5) ? rng.range(-0.1, 0.4) : 1 - rng.range(-0.1, 0.4);
    const Rgb warm = pick(recipe.at("warm"), rng);

    if (variant == "ghosts") {
        // The first pair shapes a tight Gaussian core, the second a wider exponential halo around
        // it.
        const double a = rng.range(2.0, 4.0), sigma = rng.range(0.03, 0.06);
        const double b = rng.range(0.4, 1.0), tail = rng.range(0.08, 0.18);
        struct Ghost { double x, y, r, soft, e, ring; Rgb c; };
        std::vector<Ghost> ghosts(rng.integer(3, 8));
        const double cx = aspect / 2, cy = 0.5;
        for (auto& g : ghosts) {
            // Ghosts lie on the line from the source through the picture's centre: 0 would be the
            // source, 1 the centre and 2 its mirror image. With a source at 0.3 and a centre at
            // 0.75, t = 2 lands at 1.2.
            const double t = rng.range(0.4, 2.2);
            g = {sx + (cx - sx) * t, sy + (cy - sy) * t, rng.range(0.015, 0.11), rng.range(0.002, 0.02),
                 rng.range(0.05, 0.25), rng.chance(0.4) ? rng.range(0.1, 0.4) : 0.0, pick(recipe.at("ghostTints"), rng)};
        }
        const bool streak = rng.chance(0.45);
        const double streakE = rng.range(0.4, 1.0), streakLen = rng.range(0.3, 0.8);
        const Rgb streakC{0.35, 0.65, 1.0};
        // Either none or an even number from 6 to 12; being even, the rays come in opposite pairs.
        const int rays = rng.chance(0.5) ? 2 * rng.integer(3, 6) : 0;
        const double rayPhase = rng.range(0.0, 3.14159), rayE = rng.range(0.2, 0.6);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double u = (x + 0.5) / h, v = (y + 0.5) / h;
                const double dx = u - sx, dy = v - sy, r = dist2(dx, dy);
                add(x, y, a * std::exp(-r * r / (2 * sigma * sigma)) + b * std::exp(-r / tail), warm);
                if (rays) {
                    const double th = std::atan2(dy, dx);
                    // The absolute cosine peaks once per ray around the full circle, and the power
                    // of 60 narrows each peak to a thin spike.
                    const double spike = std::pow(std::fabs(std::cos(rays * th / 2 + rayPhase)), 60);
                    add(x, y, rayE * spike * std::exp(-r / 0.3), warm);
                }
                if (streak)
                    add(x, y, streakE * std::exp(-sq(dy / 0.006)) * std::exp(-std::fabs(dx) / streakLen), streakC);
                for (const auto& g : ghosts) {
                    const double dist = dist2(u - g.x, v - g.y);
                    // Beyond this distance the disc is exactly zero, since softness stays below
                    // 0.02, and the rim is negligible, so the skip saves time without a visible
                    // edge.
                    if (dist > g.r + 0.1) continue;
                    const double disc = smoothstep(g.r + g.soft, g.r - g.soft, dist);
                    const double rim = g.ring * std::exp(-sq((dist - g.r) / 0.004));
                    add(x, y, g.e * disc + rim * g.e * 4, g.c);
                }
            }
    } else if (variant == "bokeh") {
        // The cluster has its own centre, separate from the source drawn above.
        const double rx = rng.chance(0.5) ? rng.range(0.1, 0.5) * aspect : aspect * rng.range(0.5, 0.9);
        const double ry = rng.range(0.15, 0.85), spread = rng.range(0.08, 0.2);
        struct Orb { double x, y, r, soft, e; Rgb c; };
        std::vector<Orb> orbs(rng.integer(10, 32));
        for (auto& o : orbs)
            o = {rx + rng.normal() * spread * 1.3, ry + rng.normal() * spread, rng.range(0.02, 0.09),
                 rng.range(0.003, 0.012), rng.range(0.12, 0.5), pick(recipe.at("warm"), rng)};
        const double glow = rng.range(0.15, 0.4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double u = (x + 0.5) / h, v = (y + 0.5) / h;
                add(x, y, glow * std::exp(-(sq(u - rx) + sq(v - ry)) / (2 * sq(spread * 1.2))), warm);
                for (const auto& o : orbs) {
                    const double dist = dist2(u - o.x, v - o.y);
                    // The margin of 0.03 exceeds the largest softness, 0.012, so no disc is cut
                    // off.
                    if (dist > o.r + 0.03) continue;
                    const double disc = smoothstep(o.r + o.soft, o.r - o.soft, dist);
                    // Discs are brighter towards the rim: 0.8 at the centre rising to 1.2 at the
                    // radius.
                    add(x, y, o.e * disc * (0.8 + 0.4 * dist / o.r), o.c);
                }
            }
    } else if (variant == "prism") {
        // The rainbow crosses the picture: its source lies inside.
        const double sx = rng.range(0.15, 0.85) * aspect, sy = rng.range(0.15, 0.85);
        const double angle = rng.range(0.0, 6.2831853);
        const double nx = std::cos(angle), ny = std::sin(angle);  // across the band
        const double bw = rng.range(0.05, 0.14), len = rng.range(0.4, 0.9), e0 = rng.range(0.5, 1.2);
        const double hue0 = rng.range(-20.0, 20.0), sweep = rng.range(220.0, 300.0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double u = (x + 0.5) / h, v = (y + 0.5) / h;
                // Distance across the band in multiples of its width, signed so that the colours
                // run from one side to the other; the distance along it is unsigned, so the band
                // fades alike both ways.
                const double across = ((u - sx) * nx + (v - sy) * ny) / bw;
                const double along = std::fabs((u - sx) * -ny + (v - sy) * nx);
                const double env = std::exp(-across * across * 0.8) * std::exp(-sq(along / len));
                // The hues are spread over 1.6 band widths to either side, where brightness has
                // dropped to about 0.13; beyond that the end colours continue into the dark.
                const double t = std::clamp((across + 1.6) / 3.2, 0.0, 1.0);
                // The sweep stays under 360 degrees, so the last hue does not come back to the
                // first.
                const Rgb c = hsv(hue0 + sweep * t, 0.85, 1.0);
                add(x, y, e0 * env, c);
                add(x, y, 0.6 * e0 * std::exp(-sq(dist2(u - sx, v - sy) / 0.12)), warm);
            }
    } else {  // haze: a soft veil of low sun from a corner, with a second smaller glow
        const double a = rng.range(0.8, 1.8), rho = rng.range(0.2, 0.4);
        const double a2 = rng.range(0.2, 0.6), rho2 = rng.range(0.06, 0.15);
        const Rgb second = pick(recipe.at("warm"), rng);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double u = (x + 0.5) / h, v = (y + 0.5) / h;
                const double r = dist2(u - sx, v - sy);
                // The exponent 1.8 falls a little more gently than a Gaussian far out; at r = rho
                // the veil is down to a / e.
                add(x, y, a * std::exp(-std::pow(r / rho, 1.8)), warm);
                add(x, y, a2 * std::exp(-sq(r / rho2)), second);
            }
    }
    // The minimum peak of 1.2 develops to about 0.70, so a flare whose source fell outside the
    // picture still shows.
    return develop(std::move(light), width, height, 1.2);
}

}  // namespace ardeno::resgen
