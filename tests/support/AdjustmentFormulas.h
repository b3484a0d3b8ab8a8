// The adjustment filters' shader arithmetic written out on the CPU, one function per filter, for
// the tests that compare rendered or baked pixels with what the formula says.
#pragma once

#include <algorithm>
#include <cmath>

#include "EngineTestSupport.h"

namespace ardeno::test::formula {

// Channels run on a 0 to 1 scale but may leave it: the formulas below return unclamped values, and
// only toByte brings them back into range.
struct Colour {
    double r, g, b, a;
};

inline Colour toUnit(RGBA c) { return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0}; }

// Clamps before scaling, so 1.2 gives 255 and -0.1 gives 0. Rounding is to nearest: 0.5 becomes
// 127.5, then 128.
inline int toByte(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }
inline RGBA toBytes(Colour c) { return {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)}; }

inline double mixd(double a, double b, double t) { return a + (b - a) * t; }

inline double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

inline Colour exposure(Colour c, double e) {
    const double k = std::pow(2.0, e);
    return {c.r * k, c.g * k, c.b * k, c.a};
}

inline Colour brightness(Colour c, double b) { return {c.r + b, c.g + b, c.b + b, c.a}; }

inline Colour contrast(Colour c, double k) {
    return {(c.r - 0.5) * k + 0.5, (c.g - 0.5) * k + 0.5, (c.b - 0.5) * k + 0.5, c.a};
}

inline Colour saturation(Colour c, double s) {
    // The weights add up to 1, so a grey pixel keeps its value at any s. With s = 0 every channel
    // becomes l, and above 1 mixd extrapolates away from it.
    const double l = 0.2125 * c.r + 0.7154 * c.g + 0.0721 * c.b;
    return {mixd(l, c.r, s), mixd(l, c.g, s), mixd(l, c.b, s), c.a};
}

// (u, v): the pixel centre in texture units; the vignette darkens towards `edge` with distance
// from the centre.
inline Colour vignette(Colour c, double u, double v, double centreX, double centreY, Colour edge, double start,
                       double end) {
    const double p = smoothstep(start, end, std::hypot(u - centreX, v - centreY));
    return {mixd(c.r, edge.r, p), mixd(c.g, edge.g, p), mixd(c.b, edge.b, p), c.a};
}

inline Colour whiteBalance(Colour c, double temperature, double tint) {
    // 5500 is neutral (t = 0) and 7500 gives t = 1. Below 5500 t is negative, so the mix at the
    // end moves away from the warm blend.
    const double t = (temperature - 5500.0) * 0.0005, n = tint / 100.0;
    const double y = 0.299 * c.r + 0.596 * c.g + 0.212 * c.b;
    const double i = 0.587 * c.r - 0.274 * c.g - 0.523 * c.b;
    const double q = std::clamp(0.114 * c.r - 0.322 * c.g + 0.311 * c.b + n * 0.5226 * 0.1, -0.5226, 0.5226);
    const double rgb[3] = {y + i + q, 0.956 * y - 0.272 * i - 1.105 * q, 0.621 * y - 0.647 * i + 1.702 * q};
    const double warm[3] = {0.93, 0.54, 0.0};
    double out[3];
    for (int k = 0; k < 3; ++k) {
        // An overlay blend whose two branches meet at 0.5, where both give warm[k]. For a channel
        // of 0.25 and warm 0.93 the result is 2 * 0.25 * 0.93 = 0.465.
        const double p = rgb[k] < 0.5 ? 2 * rgb[k] * warm[k] : 1 - 2 * (1 - rgb[k]) * (1 - warm[k]);
        out[k] = mixd(rgb[k], p, t);
    }
    return {out[0], out[1], out[2], c.a};
}

inline Colour highlightShadow(Colour c, double shadows, double highlights) {
    const double l = 0.3 * c.r + 0.3 * c.g + 0.3 * c.b;
    // This also keeps the division by l further down from dividing by zero.
    if (l <= 0) return {0, 0, 0, c.a};  // black stays black
    const double shadow =
        std::clamp(std::pow(l, 1 / (shadows + 1)) - 0.76 * std::pow(l, 2 / (shadows + 1)) - l, 0.0, 1.0);
    const double highlight = std::clamp(
        1 - (std::pow(1 - l, 1 / (2 - highlights)) - 0.8 * std::pow(1 - l, 2 / (2 - highlights))) - l, -1.0, 0.0);
    // One factor scales all three channels, which keeps their ratios. With shadows 0 and
    // highlights 1 both corrections clamp to 0, so k is 1 and the pixel is unchanged.
    const double k = (l + shadow + highlight) / l;
    return {c.r * k, c.g * k, c.b * k, c.a};
}

}  // namespace ardeno::test::formula
