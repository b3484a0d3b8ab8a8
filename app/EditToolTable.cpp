// The edit tools' one declaration: ranges, start values, labels, conversions and the filter each
// slider tool makes.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "PrismelBrightnessFilter.h"
#include "PrismelContrastFilter.h"
#include "PrismelExposureFilter.h"
#include "PrismelHighlightShadowFilter.h"
#include "PrismelSaturationFilter.h"
#include "PrismelSharpenFilter.h"
#include "PrismelVignetteFilter.h"
#include "PrismelWhiteBalanceFilter.h"
#include "app/EditTools.h"
#include "app/FilmCatalogue.h"
#include "app/Strings.h"

namespace ardeno {

namespace {

using prismel::PrismelFilter;

// Holds the table that defines each edit tool, along with the functions that turn a slider value
// into a filter, a label or a command-line number. Callers look a tool up by code or option and
// get a pointer into the constant table, or null. From that entry the panel takes the range, start
// value and label, and calls makeFilter with the slider value. Each filter maker goes through
// made, which builds a new filter and lets a small setter configure it, so no filter state is
// shared between calls.
template <typename Filter, typename Set>
std::shared_ptr<PrismelFilter> made(Set set) {
    auto f = std::make_shared<Filter>();
    set(*f);
    return f;
}

std::shared_ptr<PrismelFilter> exposureFilter(float v) {
    return made<prismel::PrismelExposureFilter>([v](auto& f) { f.setExposure(v); });
}
std::shared_ptr<PrismelFilter> brightnessFilter(float v) {
    return made<prismel::PrismelBrightnessFilter>([v](auto& f) { f.setBrightness(v); });
}
std::shared_ptr<PrismelFilter> contrastFilter(float v) {
    // The filter multiplies, so the slider is shifted to make 0 neutral: -0.5 to 0.5 becomes 0.5
    // to 1.5.
    return made<prismel::PrismelContrastFilter>([v](auto& f) { f.setContrast(v + 1.0f); });
}
std::shared_ptr<PrismelFilter> saturationFilter(float v) {
    // Shifted in the same way: -1 gives 0, which is grey, 0 gives 1, which is unchanged, and 1
    // gives 2.
    return made<prismel::PrismelSaturationFilter>([v](auto& f) { f.setSaturation(v + 1.0f); });
}
std::shared_ptr<PrismelFilter> vignetteFilter(float v) {
    return made<prismel::PrismelVignetteFilter>([v](auto& f) {
        // A higher value pulls the dark edge inwards: 0 starts at 0.65 and ends at 1.15, 1 starts
        // at 0.35 and ends at 0.85. The width stays 0.5.
        const float start = 1.0f - (v * 0.3f + 0.35f);
        f.setVignetteStart(start);
        f.setVignetteEnd(start + 0.5);
    });
}
std::shared_ptr<PrismelFilter> sharpenFilter(float v) {
    return made<prismel::PrismelSharpenFilter>([v](auto& f) { f.setSharpness(v); });
}
std::shared_ptr<PrismelFilter> temperatureFilter(float v) {
    return made<prismel::PrismelWhiteBalanceFilter>(
        [v](auto& f) { f.setTemperature(temperatureForSlider(v)); });
}
std::shared_ptr<PrismelFilter> highlightsFilter(float v) {
    // The filter's scale runs the other way, so slider 0 passes 1.0 and slider 1 passes 0.0.
    return made<prismel::PrismelHighlightShadowFilter>([v](auto& f) { f.setHighlights(1.0f - v); });
}
std::shared_ptr<PrismelFilter> shadowsFilter(float v) {
    // Same filter class as Highlights, but a separate object: each tool sets one property and
    // leaves the other at the filter's default.
    return made<prismel::PrismelHighlightShadowFilter>([v](auto& f) { f.setShadows(v); });
}

// The command line takes the temperature the editor's label shows: slider 80 reads "8000K", and
// --temperature 8000 is that slider value (both cool the photo).
double kelvinFromSlider(double v) { return 100.0 * nearestInteger(static_cast<float>(v)); }
// Does not round, so 7240 gives slider 72.4.
double sliderFromKelvin(double k) { return k / 100.0; }

using K = EditToolKind;
using L = EditLabelRule;

// Codes and non-empty options must be unique, because the lookups return the first match. Minimum,
// maximum and start are in slider units, also for Temperature, where 55 reads "5500K". The last
// entry makes the filter; it is null for tools that blend, turn or crop, and callers test for that
// before using it.
constexpr EditToolSpec kTools[] = {
    {EditCode::Exposure, K::Slider, N_("Exposure"), "--exposure", -0.5, 0.5, 0, L::SignedPercent, false, nullptr,
     nullptr, exposureFilter},
    {EditCode::Brightness, K::Slider, N_("Brightness"), "--brightness", -0.5, 0.5, 0, L::SignedPercent, false,
     nullptr, nullptr, brightnessFilter},
    {EditCode::Contrast, K::Slider, N_("Contrast"), "--contrast", -0.5, 0.5, 0, L::SignedPercent, false, nullptr,
     nullptr, contrastFilter},
    {EditCode::Saturation, K::Slider, N_("Saturation"), "--saturation", -1.0, 1.0, 0, L::SignedPercent, false,
     nullptr, nullptr, saturationFilter},
    {EditCode::Vignette, K::Slider, N_("Vignette"), "--vignette", 0, 1.0, 0, L::SignedPercent, false, nullptr,
     nullptr, vignetteFilter},
    {EditCode::Sharpen, K::Slider, N_("Sharpen"), "--sharpen", -0.5, 0.5, 0, L::SignedPercent, false, nullptr,
     nullptr, sharpenFilter},
    {EditCode::Temperature, K::Slider, N_("Temperature"), "--temperature", 10, 100, 55, L::Kelvin, true,
     kelvinFromSlider, sliderFromKelvin, temperatureFilter},
    {EditCode::Highlights, K::Slider, N_("Highlights"), "--highlights", 0, 1.0, 0, L::SignedPercent, false,
     nullptr, nullptr, highlightsFilter},
    {EditCode::Shadows, K::Slider, N_("Shadows"), "--shadows", 0, 1.0, 0, L::SignedPercent, false, nullptr,
     nullptr, shadowsFilter},
    {EditCode::Grain, K::Grain, N_("Grain"), "--grain", 0, 10, 7, L::GrainPercent, false, nullptr, nullptr,
     nullptr},
    {EditCode::Leak, K::Overlay, N_("Light Leaks 1"), "--leak", 0, 10, 10, L::None, true, nullptr, nullptr,
     nullptr},
    {EditCode::Leak2, K::Overlay, N_("Light Leaks 2"), "--leak2", 0, 10, 10, L::None, true, nullptr, nullptr,
     nullptr},
    {EditCode::DustScratch, K::Overlay, N_("Dust & Scratches"), "--dust", 0, 10, 10, L::None, true, nullptr,
     nullptr, nullptr},
    {EditCode::Frames, K::Overlay, N_("Frames"), "--frame", 0, 10, 10, L::None, true, nullptr, nullptr, nullptr},
    {EditCode::RotateFlip, K::RotateFlip, N_("Rotate & Flip"), "", 0, 0, 0, L::None, false, nullptr, nullptr,
     nullptr},
    {EditCode::Crop, K::Crop, N_("Crop"), "--crop", 0, 1, 0, L::None, false, nullptr, nullptr, nullptr},
};

std::string format(const char* pattern, int n) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, n);
    return text;
}

}  // namespace

// The span views a static array, so it and pointers into it stay valid for the whole run.
std::span<const EditToolSpec> editTools() { return kTools; }

// Returns null for a code without an entry, such as the panel's 0 before any tool has been opened.
const EditToolSpec* editToolForCode(int code) {
    for (const EditToolSpec& tool : kTools)
        if (tool.code == code) return &tool;
    return nullptr;
}

const EditToolSpec* editToolForOption(std::string_view option) {
    // The first-character test skips a tool with an empty option, so an empty argument matches no
    // tool.
    for (const EditToolSpec& tool : kTools)
        if (*tool.option && option == tool.option) return &tool;
    return nullptr;
}

// Overlays take their number in the list on the command line (1-based), not a slider value.
double EditToolSpec::optionMinimum() const {
    if (kind == EditToolKind::Overlay) return 1;
    // Both ends are converted and the smaller one taken, so the limits stay in order even for a
    // conversion that falls as the slider rises.
    return std::min(optionValue(minimum), optionValue(maximum));
}

double EditToolSpec::optionMaximum() const {
    if (kind == EditToolKind::Overlay) return overlayRowCount(code);
    return std::max(optionValue(minimum), optionValue(maximum));
}

// Zero is written without a sign. Examples: 0.25 gives "+25%", -0.25 gives "-25%", grain 7 gives n
// = 700 and "+70%", and temperature 72 gives "7200K".
std::string EditToolSpec::valueLabel(double slider) const {
    const float v = static_cast<float>(slider);
    const int n = nearestInteger(v * 100.0f);
    switch (label) {
        case EditLabelRule::Kelvin:
            return format("%dK", nearestInteger(v) * 100);
        case EditLabelRule::None:
            return {};
        case EditLabelRule::GrainPercent:
            // Its sign comes from n before the tenths are taken.
            return n == 0 ? "0%" : format(n < 0 ? "%d%%" : "+%d%%", n / 10);
        case EditLabelRule::SignedPercent:
            break;
    }
    // Only the plus has to be added; %d writes the minus itself.
    return n == 0 ? "0%" : format(n < 0 ? "%d%%" : "+%d%%", n);
}

// The reverse of valueLabel for the percent labels: "+25%" gives 0.25, and "+70%" on Grain gives
// 7. Kelvin and unlabelled tools give nullopt. The result is not held to the tool's range.
std::optional<double> EditToolSpec::sliderFromLabelPercent(std::string_view text) const {
    if (label != EditLabelRule::SignedPercent && label != EditLabelRule::GrainPercent) return std::nullopt;
    if (text.size() < 2 || text.back() != '%') return std::nullopt;
    // strtod needs a terminated string, which a string_view does not promise.
    const std::string number(text.substr(0, text.size() - 1));
    char* end = nullptr;
    const double percent = std::strtod(number.c_str(), &end);
    // The whole number must be consumed, so "12x%" is refused, and so are infinity and NaN, which
    // strtod would accept.
    if (end != number.c_str() + number.size() || !std::isfinite(percent)) return std::nullopt;
    // The grain's label counts tenths of its 0 to 10 range; the others a hundredth of the value.
    return label == EditLabelRule::GrainPercent ? percent / 10.0 : percent / 100.0;
}

// Only Dust & Scratches has a shorter name for the phone's panel; other tools use the table's name
// on both profiles.
std::string panelName(const EditToolSpec& tool, bool tablet) {
    if (tool.code == EditCode::DustScratch && !tablet) return N_("Dust & Scratch");
    return tool.name;
}

}  // namespace ardeno
