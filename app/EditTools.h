// The edit tools' codes and the few widget models they add to the editor screen: the overlay list
// that carries the open tool's code as its tag, and the edit panel that remembers how it last slid.
#pragma once

#include <cmath>

#include "PrismelTwoInputFilter.h"
#include "app/FilmCatalogue.h"
#include "app/Widgets.h"

namespace ardeno {

// Codes of the edit tools. The open tool's code stays in the editor after the panel closes; the
// overlay tools' codes are also the overlay list's tag (see overlayImageName).
namespace EditCode {
inline constexpr int Exposure = 11;
inline constexpr int Brightness = 12;
inline constexpr int Contrast = 13;
inline constexpr int Saturation = 14;
inline constexpr int Vignette = 15;
inline constexpr int Sharpen = 16;
inline constexpr int Temperature = 17;
inline constexpr int Highlights = 18;
inline constexpr int Shadows = 19;
inline constexpr int Leak = 20;
inline constexpr int RotateFlip = 21;
inline constexpr int DustScratch = 22;
inline constexpr int Leak2 = 23;
inline constexpr int Grain = 24;
inline constexpr int Crop = 25;
inline constexpr int Frames = 26;
}  // namespace EditCode

// The tag of the light-leak choice sheet.
inline constexpr int kLeakSheetTag = 20;

// A list whose tag tells what it lists.
struct TaggedStrip : Strip {
    int tag = 0;
};

// A panel that slides in and out; its frame is where the last slide ends.
struct SlidingPanel : Panel {
    double slideSeconds = 0;  // duration of the last slide
    int slides = 0;           // slides so far
};

// Nearest integer of a single-precision value, halves away from zero (the slider's snapping).
inline int nearestInteger(float v) { return static_cast<int>(std::lround(v)); }

// The white balance temperature for a Temperature slider value: the label rises as the
// temperature falls (10 → 10000 K, 55 → 5500 K, 100 → 1000 K).
inline double temperatureForSlider(float v) { return 11000.0 - 100.0 * nearestInteger(v); }

}  // namespace ardeno
