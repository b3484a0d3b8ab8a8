// The edit tools declared once (codes, ranges, labels, the filters they make), and the two widget
// models the tool panel (EditToolPanel) adds: the overlay list that carries the open tool's code as
// its tag, and the edit panel that remembers how it last slid.
#pragma once

#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "PrismelFilter.h"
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

// How a tool is used: a slider that makes one filter, an overlay blended over the photo (its
// number chosen from a list), the grain texture, the quarter turns and mirrors, the square crop.
enum class EditToolKind { Slider, Overlay, Grain, RotateFlip, Crop };

// How the value label reads a slider value.
enum class EditLabelRule {
    SignedPercent,  // n = round(100 v): "0%", "+n%", "-n%"
    GrainPercent,   // the same sign, tenths of the 0 to 10 range: "+70%"
    Kelvin,         // the slider snaps to whole steps, the label shows "5500K"
    None,           // no value label (overlays snap to whole tenths)
};

// One edit tool, declared once: the editor's panel, the command line's options and help, and the
// tests all read this. Slider values are what the editor's slider holds; option values are what
// the command line takes (they differ only for the temperature, which the command line takes in
// the kelvin the editor's label shows; the percentages of the other labels are taken as well).
struct EditToolSpec {
    int code;
    EditToolKind kind;
    const char* name;                // the panel's title ("Dust & Scratch" on phones, see panelName)
    const char* option;              // the command line's option, "" for none
    double minimum, maximum, start;  // slider range and the value a tool opens with
    EditLabelRule label;
    bool wholeOption = false;  // the option takes whole numbers only
    // Slider value ↔ option value; plain values when null.
    double (*optionFromSlider)(double) = nullptr;
    double (*sliderFromOption)(double) = nullptr;
    // The filter a slider tool makes at a slider value (null for the other kinds).
    std::shared_ptr<prismel::PrismelFilter> (*makeFilter)(float value) = nullptr;

    double optionValue(double slider) const { return optionFromSlider ? optionFromSlider(slider) : slider; }
    double sliderValue(double option) const { return sliderFromOption ? sliderFromOption(option) : option; }
    // The option's range, in option values, lowest first.
    double optionMinimum() const;
    double optionMaximum() const;
    // The label for a slider value, or nothing for tools without one.
    std::string valueLabel(double slider) const;
    // A percentage as the value label shows it ("+20%", "-35%", "70%") as a slider value; nothing
    // for tools whose label is not a percentage or for text that is not one.
    std::optional<double> sliderFromLabelPercent(std::string_view text) const;
};

// Every edit tool, in the panel's order.
std::span<const EditToolSpec> editTools();
// The tool with that code or command-line option; null when there is none.
const EditToolSpec* editToolForCode(int code);
const EditToolSpec* editToolForOption(std::string_view option);
// The strength of the overlays, a command-line option of its own (tenths, 0 to 10, default 10).
inline constexpr const char* kOverlayStrengthOption = "--overlay-strength";
// The title the tool's panel shows on this device.
std::string panelName(const EditToolSpec& tool, bool tablet);

}  // namespace ardeno
