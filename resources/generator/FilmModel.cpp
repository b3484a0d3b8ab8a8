/*
 * Reads a film definition from JSON into a checked model and applies that model to one colour at a
 * time. Parsing builds a base curve, then lets each channel override parts of it, and returns an
 * error for a bad value it detects instead of a half-built stock. Applying goes from display
 * values to linear light for balance, exposure and mixing, back to display values for the curves,
 * then splits the result into luminance and a colour difference. The hue, saturation and toning
 * steps change only that difference, so they must keep its luminance at zero.
 */
#include "resources/generator/FilmModel.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace ardeno::resgen {

namespace {

// The engine's luminance weights (its saturation filter uses the same), so "neutral" means the
// same thing in a film and in the edit tools.
constexpr Rgb kLuma{0.2125, 0.7154, 0.0721};

double luma(const Rgb& c) { return kLuma[0] * c[0] + kLuma[1] * c[1] + kLuma[2] * c[2]; }

// Fully saturated colour of a hue (degrees), with its luminance removed: a pure tint direction.
Rgb tintDirection(double hueDegrees) {
    // The second fmod brings negative hues into range: -30 becomes 330, which is 5.5 in sixths of
    // the circle.
    const double h = std::fmod(std::fmod(hueDegrees, 360.0) + 360.0, 360.0) / 60.0;
    const double f = h - std::floor(h);
    Rgb c;
    switch (static_cast<int>(h)) {
        case 0: c = {1, f, 0}; break;
        case 1: c = {1 - f, 1, 0}; break;
        case 2: c = {0, 1, f}; break;
        case 3: c = {0, 1 - f, 1}; break;
        case 4: c = {f, 0, 1}; break;
        default: c = {1, 0, 1 - f}; break;
    }
    // The weights sum to 1, so subtracting the luminance leaves a vector whose own luminance is
    // zero. Red gives (0.7875, -0.2125, -0.2125), which can be added to a colour in any amount
    // without changing its luminance.
    const double y = luma(c);
    return {c[0] - y, c[1] - y, c[2] - y};
}

double hueOf(const Rgb& c) {
    const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    const double d = mx - mn;
    // Greys have no hue; returning 0 also avoids dividing by a zero spread.
    if (d < 1e-12) return 0;
    double h;
    if (mx == c[0]) h = (c[1] - c[2]) / d;
    else if (mx == c[1]) h = 2 + (c[2] - c[0]) / d;
    else h = 4 + (c[0] - c[1]) / d;
    h *= 60;
    return h < 0 ? h + 360 : h;
}

// Rotation about the grey axis by `degrees`.
Rgb rotateAboutGrey(const Rgb& v, double degrees) {
    // Rodrigues' rotation formula with the unit axis (1, 1, 1) / sqrt(3). Positive angles follow
    // increasing hue: 120 degrees turn red into green. The channel sum is preserved but the
    // weighted luminance is not, so the caller has to correct it.
    const double a = degrees * 3.141592653589793 / 180.0;
    const double cs = std::cos(a), sn = std::sin(a);
    const double k = 1.0 / std::sqrt(3.0);
    const Rgb u{k, k, k};
    const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    const Rgb cross{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    Rgb r;
    for (int i = 0; i < 3; ++i) r[i] = v[i] * cs + cross[i] * sn + u[i] * dot * (1 - cs);
    return r;
}

// The curve passed in supplies whatever the JSON leaves out, which is how channels inherit from
// the base.
Expected<CharacteristicCurve> parseCurve(const nlohmann::json& j, CharacteristicCurve c) {
    try {
        if (j.contains("contrast")) c.contrast = j.at("contrast").get<double>();
        // Applied after any absolute contrast, so a channel holding only a scale of 1.1 on a base
        // of 1.2 ends at 1.32.
        if (j.contains("contrastScale")) c.contrast *= j.at("contrastScale").get<double>();
        if (j.contains("pivot")) c.pivot = j.at("pivot").get<double>();
        if (j.contains("pivotShift")) c.pivotShift = j.at("pivotShift").get<double>();
        if (j.contains("toe")) c.toe = j.at("toe").get<double>();
        if (j.contains("shoulder")) c.shoulder = j.at("shoulder").get<double>();
    } catch (const nlohmann::json::exception& e) {
        return makeError(std::string("bad curve: ") + e.what());
    }
    if (auto p = c.problem(); !p.empty()) return makeError(p);
    return c;
}

Rgb rgbOf(const nlohmann::json& j) { return {j.at(0).get<double>(), j.at(1).get<double>(), j.at(2).get<double>()}; }

}  // namespace

double srgbToLinear(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

std::string CharacteristicCurve::problem() const {
    if (contrast <= 0) return "contrast must be positive";
    if (pivot <= 0 || pivot >= 1) return "pivot must lie inside 0..1";
    if (toe < 0 || toe > 1 || shoulder < 0 || shoulder > 1) return "toe and shoulder are fractions 0..1";
    // These are the joints where the straight part meets toe and shoulder. With pivot 0.45, toe
    // 0.5 and no shift, x0 is 0.225; a contrast of 2 puts y0 at exactly 0 and the curve is
    // refused, since the toe divides by y0.
    const double x0 = pivot * toe, x1 = pivot + (1 - pivot) * (1 - shoulder);
    const double y0 = pivot + pivotShift + contrast * (x0 - pivot);
    const double y1 = pivot + pivotShift + contrast * (x1 - pivot);
    if (toe > 0 && y0 <= 0) return "toe too short for this contrast (the straight part reaches black)";
    if (shoulder > 0 && y1 >= 1) return "shoulder too short for this contrast (the straight part reaches white)";
    return {};
}

double CharacteristicCurve::operator()(double x) const {
    x = std::clamp(x, 0.0, 1.0);
    const double x0 = pivot * toe, x1 = pivot + (1 - pivot) * (1 - shoulder);
    const double out = pivot + pivotShift;
    auto line = [&](double v) { return out + contrast * (v - pivot); };
    // With toe 0 the joint is at 0 and this branch is never entered, so x / x0 cannot divide by
    // zero; the shoulder works likewise at 1.
    if (x < x0) {
        const double y0 = line(x0);
        // The exponent makes the slope at x0 equal to contrast. For contrast 1.5, pivot 0.45 and
        // toe 0.5, x0 is 0.225, y0 is 0.1125 and the exponent is 3, so an input of 0.1125 gives
        // about 0.014.
        return y0 * std::pow(x / x0, contrast * x0 / y0);
    }
    if (x > x1) {
        const double y1 = line(x1);
        // The toe formula mirrored about white: it works on the distances from 1 and reaches
        // exactly 1 at x = 1.
        return 1 - (1 - y1) * std::pow((1 - x) / (1 - x1), contrast * (1 - x1) / (1 - y1));
    }
    return std::clamp(line(x), 0.0, 1.0);
}

Rgb FilmStock::operator()(const Rgb& in) const {
    // Light: exposure and colour balance (normalised so no channel is pushed past white), mixing.
    Rgb gain{std::exp2(warmth / 2), std::exp2(-tint / 2), std::exp2(-warmth / 2)};
    // Warmth 1 gives gains of 1.41, 1 and 0.71, which become 1, 0.71 and 0.5 after division: red
    // is one stop over blue, and balance alone cannot clip.
    const double top = std::max({gain[0], gain[1], gain[2]});
    Rgb light;
    for (int c = 0; c < 3; ++c) light[c] = srgbToLinear(in[c]) * gain[c] / top * std::exp2(exposure);
    Rgb mixed;
    for (int r = 0; r < 3; ++r)
        mixed[r] = std::clamp(mixer[r][0] * light[0] + mixer[r][1] * light[1] + mixer[r][2] * light[2], 0.0, 1.0);

    // Film: one characteristic curve per dye layer.
    Rgb y;
    // The curves are defined on display values, so the mixed light is encoded again first.
    for (int c = 0; c < 3; ++c) y[c] = curves[c](linearToSrgb(mixed[c]));

    // Colour: hue shifts, saturation by tone, split toning, all with the luminance kept.
    const double lum = luma(y);
    Rgb d{y[0] - lum, y[1] - lum, y[2] - lum};
    // Measured once before the loop, so overlapping shifts are all weighted by the original hue
    // and do not chase each other's results.
    const double hue = hueOf(y);
    for (const HueShift& s : hueShifts) {
        double delta = std::fabs(hue - s.hue);
        // The shorter way round the circle: hues 350 and 10 are 20 apart, not 340.
        delta = std::min(delta, 360 - delta);
        const double t = delta / s.width;
        if (t >= 1) continue;
        // A window that is flat at its centre and meets zero smoothly at its edge, so no visible
        // seam appears between hues. Halfway out the weight is 0.5625.
        const double w = (1 - t * t) * (1 - t * t);
        d = rotateAboutGrey(d, s.rotate * w);
        // Takes out the luminance the rotation introduced, before the chroma factor is applied.
        const double drift = luma(d);
        const double k = 1 + (s.saturation - 1) * w;
        for (int c = 0; c < 3; ++c) d[c] = (d[c] - drift) * k;
    }
    // Tone weights: at luminance 0.2 the shadows weigh 0.64 and the highlights 0.04.
    const double ws = (1 - lum) * (1 - lum), wh = lum * lum;
    const double sat = saturation * std::pow(shadowSaturation, ws) * std::pow(highlightSaturation, wh);
    const Rgb ts = tintDirection(shadowToneHue), th = tintDirection(highlightToneHue);
    // Toning is added after saturation, so greys are tinted too, and a stock with saturation 0
    // becomes a toned monochrome.
    for (int c = 0; c < 3; ++c) d[c] = d[c] * sat + shadowToneAmount * ws * ts[c] + highlightToneAmount * wh * th[c];

    // Out-of-range colours clip per channel, as a print's dyes do. (Scaling their chroma back
    // instead would keep the hue, but near black and white the scale changes abruptly with the
    // colour, which a 16-node table cannot follow.)
    Rgb out;
    for (int c = 0; c < 3; ++c) {
        const double v = std::clamp(lum + d[c], 0.0, 1.0);
        out[c] = black[c] + (white[c] - black[c]) * v;
    }
    return out;
}

Expected<FilmStock> parseFilmStock(const nlohmann::json& j) {
    FilmStock f;
    try {
        // Read first because the later messages start with it; a missing name throws and is
        // reported by the catch below.
        f.name = j.at("name").get<std::string>();
        f.title = j.value("title", "");
        f.exposure = j.value("exposure", 0.0);
        f.warmth = j.value("warmth", 0.0);
        f.tint = j.value("tint", 0.0);
        if (j.contains("mixer")) {
            for (int r = 0; r < 3; ++r) {
                f.mixer[r] = rgbOf(j.at("mixer").at(r));
                const double sum = f.mixer[r][0] + f.mixer[r][1] + f.mixer[r][2];
                if (std::fabs(sum - 1) > 1e-6) return makeError(f.name + ": mixer rows must sum to 1 (greys stay grey)");
            }
        }
        const nlohmann::json curve = j.value("curve", nlohmann::json::object());
        // The base is validated on its own, so it must be a workable curve even if the channels
        // override all of it.
        auto base = parseCurve(curve, CharacteristicCurve{});
        if (!base) return makeError(f.name + ": " + base.error());
        const char* names[3] = {"red", "green", "blue"};
        for (int c = 0; c < 3; ++c) {
            auto ch = parseCurve(curve.value(names[c], nlohmann::json::object()), *base);
            if (!ch) return makeError(f.name + " (" + names[c] + "): " + ch.error());
            f.curves[c] = *ch;
        }
        for (const auto& s : j.value("hueShifts", nlohmann::json::array()))
            f.hueShifts.push_back({s.at("hue").get<double>(), s.value("width", 60.0), s.value("rotate", 0.0),
                                   s.value("saturation", 1.0)});
        f.saturation = j.value("saturation", 1.0);
        f.shadowSaturation = j.value("shadowSaturation", 1.0);
        f.highlightSaturation = j.value("highlightSaturation", 1.0);
        if (j.contains("splitTone")) {
            const auto& s = j.at("splitTone");
            f.shadowToneHue = s.value("shadowHue", 0.0);
            f.shadowToneAmount = s.value("shadowAmount", 0.0);
            f.highlightToneHue = s.value("highlightHue", 0.0);
            f.highlightToneAmount = s.value("highlightAmount", 0.0);
        }
        if (j.contains("black")) f.black = rgbOf(j.at("black"));
        if (j.contains("white")) f.white = rgbOf(j.at("white"));
    } catch (const nlohmann::json::exception& e) {
        return makeError("film definition: " + std::string(e.what()));
    }
    return f;
}

}  // namespace ardeno::resgen
