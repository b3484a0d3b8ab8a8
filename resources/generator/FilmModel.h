// A film stock as a small model: white balance and channel mixing on light, a characteristic
// curve per channel (toe, straight part, shoulder; different per channel for crossover), hue
// shifts, saturation by tone, split toning and the faded black and white of the print.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/Expected.h"

namespace ardeno::resgen {

using Rgb = std::array<double, 3>;

// A characteristic curve on display-encoded values: a straight part of slope `contrast` through
// (pivot, pivot + pivotShift), joined with matching slope by a power-law toe over the lowest
// `toe` fraction of the shadows and a shoulder over the highest `shoulder` fraction of the
// highlights.
struct CharacteristicCurve {
    double contrast = 1.0;
    double pivot = 0.45;
    double pivotShift = 0.0;
    double toe = 0.5;
    double shoulder = 0.5;

    double operator()(double x) const;
    // Reason the curve cannot be built (empty when it can).
    std::string problem() const;
};

struct HueShift {
    double hue = 0;        // centre, degrees (0 red, 120 green, 240 blue)
    double width = 60;     // half width of the smooth window, degrees
    double rotate = 0;     // degrees of hue rotation at the centre
    double saturation = 1; // chroma factor at the centre
};

struct FilmStock {
    std::string name;   // "TLVN_01.jpg"
    std::string title;  // what a photographer would call it
    double exposure = 0;                   // stops, on light
    double warmth = 0;                     // stops of red over blue, on light
    double tint = 0;                       // stops of magenta over green, on light
    std::array<Rgb, 3> mixer{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};  // rows sum to one
    std::array<CharacteristicCurve, 3> curves;                    // red, green, blue
    std::vector<HueShift> hueShifts;
    double saturation = 1;
    double shadowSaturation = 1;     // extra factor in the shadows
    double highlightSaturation = 1;  // extra factor in the highlights
    double shadowToneHue = 0, shadowToneAmount = 0;
    double highlightToneHue = 0, highlightToneAmount = 0;
    Rgb black{0, 0, 0};  // print black (fade)
    Rgb white{1, 1, 1};  // print white

    // Input and output are display-encoded colours in 0..1.
    Rgb operator()(const Rgb& in) const;
};

Expected<FilmStock> parseFilmStock(const nlohmann::json& definition);

// Display encoding used throughout (sRGB).
double srgbToLinear(double v);
double linearToSrgb(double v);

}  // namespace ardeno::resgen
