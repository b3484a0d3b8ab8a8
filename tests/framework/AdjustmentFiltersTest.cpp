// The single-input adjustments against their formulas computed on the CPU, over a grid of colours
// and alphas, within 8-bit tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "AdjustmentFormulas.h"
#include "EngineTestSupport.h"
#include "Linux/PrismelPicture.h"
#include "PrismelBrightnessFilter.h"
#include "PrismelContrastFilter.h"
#include "PrismelExposureFilter.h"
#include "PrismelHighlightShadowFilter.h"
#include "PrismelSaturationFilter.h"
#include "PrismelSharpenFilter.h"
#include "PrismelVignetteFilter.h"
#include "PrismelWhiteBalanceFilter.h"

using namespace prismel;
using ardeno::test::makeBitmap;
using ardeno::test::pixelAt;
using ardeno::test::pixelsNear;
using ardeno::test::renderThrough;
using ardeno::test::RGBA;

namespace {

using ardeno::test::formula::Colour;
using ardeno::test::formula::toBytes;
using ardeno::test::formula::toUnit;
namespace formula = ardeno::test::formula;

// Renders small synthetic pictures through each adjustment filter and compares every pixel with
// the same adjustment worked out on the CPU. A table pairs a filter factory with its expected
// formula, and one test walks it over a colour grid. The other tests cover what the grid cannot
// show: neutral settings, default values, framebuffers handed along a chain, black pixels, the
// sharpen filter's neighbours and filters of one kind used in turn. The side of 16 suits the
// grid's steps of 17, since 15 × 17 = 255 reaches full scale exactly.
constexpr int kSide = 16;

// 16 × 16 colours spanning the cube, black and white included, with alpha varying by row.
RGBA gridColour(int x, int y) { return {x * 17, y * 17, (x * 5 + y * 11) % 16 * 17, 255 - y * 9}; }

// The shader formulas, in plain arithmetic. (u, v) is the pixel centre in texture units.
using Formula = std::function<Colour(Colour c, double u, double v)>;

// The value is captured by copy, as in the wrappers below, because the returned function is kept
// in a table long after this call has ended. The position is ignored, since the result depends on
// the pixel's colour alone.
Formula exposure(double e) {
    return [e](Colour c, double, double) { return formula::exposure(c, e); };
}

Formula brightness(double b) {
    return [b](Colour c, double, double) { return formula::brightness(c, b); };
}

Formula contrast(double k) {
    return [k](Colour c, double, double) { return formula::contrast(c, k); };
}

Formula saturation(double s) {
    return [s](Colour c, double, double) { return formula::saturation(c, s); };
}

// The one formula here that uses the pixel's position. The filter's colour has three components,
// so it is widened with an alpha of 1 to fit the CPU formula.
Formula vignette(Point centre, GPUVector3 colour, double start, double end) {
    return [=](Colour c, double u, double v) {
        return formula::vignette(c, u, v, centre.x, centre.y, Colour{colour.one, colour.two, colour.three, 1},
                                 start, end);
    };
}

Formula whiteBalance(double temperature, double tintValue) {
    return [=](Colour c, double, double) { return formula::whiteBalance(c, temperature, tintValue); };
}

// Shadows come first and highlights second. Both are plain doubles, so swapped arguments would
// compile and give wrong expectations.
Formula highlightShadow(double shadows, double highlights) {
    return [=](Colour c, double, double) { return formula::highlightShadow(c, shadows, highlights); };
}

// One row of the comparison: make builds the filter already set up, and formula gives the colour
// it should draw. The two hold their settings separately, so a changed value must be changed in
// both.
struct AdjustmentCase {
    const char* name;
    std::function<PrismelFilterPtr()> make;
    Formula formula;
};

// Wraps a setup function into a factory that builds a new filter on each call, so no state passes
// from one use to the next. F must be named by the caller, as nothing in the arguments reveals it;
// Setup is deduced, which lets the rows pass generic lambdas.
template <typename F, typename Setup>
std::function<PrismelFilterPtr()> maker(Setup setup) {
    return [setup] {
        auto filter = std::make_shared<F>();
        setup(*filter);
        return filter;
    };
}

// The values lie on both sides of neutral where the setting has two sides. The "vignette defaults"
// row sets nothing on the filter, so it also checks that the built-in centre, colour, start and
// end draw as the numbers given to the formula.
const AdjustmentCase kCases[] = {
    {"exposure -0.1", maker<PrismelExposureFilter>([](auto& f) { f.setExposure(-0.1); }), exposure(-0.1)},
    {"exposure +0.7", maker<PrismelExposureFilter>([](auto& f) { f.setExposure(0.7); }), exposure(0.7)},
    {"exposure -1.5", maker<PrismelExposureFilter>([](auto& f) { f.setExposure(-1.5); }), exposure(-1.5)},
    {"brightness +0.2", maker<PrismelBrightnessFilter>([](auto& f) { f.setBrightness(0.2); }),
     brightness(0.2)},
    {"brightness -0.3", maker<PrismelBrightnessFilter>([](auto& f) { f.setBrightness(-0.3); }),
     brightness(-0.3)},
    {"contrast 1.6", maker<PrismelContrastFilter>([](auto& f) { f.setContrast(1.6); }), contrast(1.6)},
    {"contrast 0.4", maker<PrismelContrastFilter>([](auto& f) { f.setContrast(0.4); }), contrast(0.4)},
    {"saturation 0", maker<PrismelSaturationFilter>([](auto& f) { f.setSaturation(0.0); }), saturation(0.0)},
    {"saturation 1.8", maker<PrismelSaturationFilter>([](auto& f) { f.setSaturation(1.8); }),
     saturation(1.8)},
    {"vignette defaults", maker<PrismelVignetteFilter>([](auto&) {}),
     vignette({0.5, 0.5}, {0, 0, 0}, 0.3, 0.75)},
    {"vignette tinted, off centre", maker<PrismelVignetteFilter>([](auto& f) {
         f.setVignetteCenter({0.3, 0.6});
         f.setVignetteColor({0.2f, 0.4f, 0.9f});
         f.setVignetteStart(0.1);
         f.setVignetteEnd(0.5);
     }),
     vignette({0.3, 0.6}, {0.2f, 0.4f, 0.9f}, 0.1, 0.5)},
    {"white balance 7000 K, tint 30", maker<PrismelWhiteBalanceFilter>([](auto& f) {
         f.setTemperature(7000);
         f.setTint(30);
     }),
     whiteBalance(7000, 30)},
    {"white balance 4000 K, tint -40", maker<PrismelWhiteBalanceFilter>([](auto& f) {
         f.setTemperature(4000);
         f.setTint(-40);
     }),
     whiteBalance(4000, -40)},
    {"shadows 0.5, highlights 0.6", maker<PrismelHighlightShadowFilter>([](auto& f) {
         f.setShadows(0.5);
         f.setHighlights(0.6);
     }),
     highlightShadow(0.5, 0.6)},
    {"shadows 1, highlights 0", maker<PrismelHighlightShadowFilter>([](auto& f) {
         f.setShadows(1.0);
         f.setHighlights(0.0);
     }),
     highlightShadow(1.0, 0.0)},
};

}  // namespace

TEST(AdjustmentFilters, EachMatchesItsFormulaOverAGridOfColours) {
    const ardeno::Bitmap input = makeBitmap(kSide, kSide, gridColour);
    for (const AdjustmentCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The filter is created here for this one render and is not kept.
        const ardeno::Bitmap out = renderThrough(input, c.make());
        ASSERT_EQ(out.width(), kSide);
        EXPECT_TRUE(pixelsNear(
            out, kSide, kSide,
            [&](int x, int y) {
                // The half moves from the pixel's corner to its centre, where the shader samples:
                // column 0 is at 0.5 / 16 = 0.03125 and column 15 at 0.96875. Without it the
                // vignette's distances would be off by half a pixel.
                return toBytes(c.formula(toUnit(gridColour(x, y)), (x + 0.5) / kSide, (y + 0.5) / kSide));
            },
            2));
    }
}

// Except for the vignette, the filters are used as constructed, so this relies on their defaults
// being neutral. One level of difference is allowed for rounding on the way through the shader.
TEST(AdjustmentFilters, NeutralSettingsLeaveAnImageUnchanged) {
    // Alpha varies along x only: the sharpen filter takes its alpha from the pixel below.
    auto colour = [](int x, int y) {
        // The smallest alpha is 255 - 15 × 13 = 60, so no pixel is fully transparent.
        return RGBA{(x * 37 + y * 11) % 256, (y * 53) % 256, (x * y * 7) % 256, 255 - x * 13};
    };
    const ardeno::Bitmap input = makeBitmap(kSide, kSide, colour);
    const std::pair<const char*, std::function<PrismelFilterPtr()>> neutral[] = {
        {"exposure", [] { return std::make_shared<PrismelExposureFilter>(); }},
        {"brightness", [] { return std::make_shared<PrismelBrightnessFilter>(); }},
        {"contrast", [] { return std::make_shared<PrismelContrastFilter>(); }},
        {"saturation", [] { return std::make_shared<PrismelSaturationFilter>(); }},
        {"sharpen", [] { return std::make_shared<PrismelSharpenFilter>(); }},
        {"white balance", [] { return std::make_shared<PrismelWhiteBalanceFilter>(); }},
        {"highlights and shadows", [] { return std::make_shared<PrismelHighlightShadowFilter>(); }},
        {"vignette starting past the corners",
         [] {
             // The default vignette does draw, so it has to be moved out of the picture. From the
             // centre (0.5, 0.5) a corner is √0.5, about 0.707, away, which is less than the start
             // of 0.8.
             auto f = std::make_shared<PrismelVignetteFilter>();
             f->setVignetteStart(0.8);
             f->setVignetteEnd(1.0);
             return f;
         }},
    };
    for (const auto& [name, make] : neutral) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(pixelsNear(renderThrough(input, make()), kSide, kSide, colour, 1));
    }
}

// A neutral exposure between two passes hands its input framebuffer on instead of drawing a copy:
// after an upload (a picture's texture, held without a lock) and after a filter (a pooled, locked
// framebuffer), run twice so a lock given back twice or never would show. A rotation or a non-zero
// value still draws.
TEST(AdjustmentFilters, NeutralExposureInsideAChainHandsItsInputOn) {
    auto colour = [](int x, int y) { return RGBA{x * 13, y * 29 % 256, (x * y) % 256, 255 - x * 7}; };
    // Half as high as wide, so a quarter turn shows in the output's size as well as in its pixels.
    const ardeno::Bitmap input = makeBitmap(kSide, kSide / 2, colour);
    // filterUpstream chooses whether the exposure filter is fed by another filter or straight by
    // the picture.
    struct Case {
        const char* name;
        bool filterUpstream;
        double exposure;
        PrismelInputRotation rotation;
    };
    const Case cases[] = {
        {"after the upload", false, 0.0, noRotation},
        {"after a filter", true, 0.0, noRotation},
        {"rotated", true, 0.0, rotateRight},
        {"exposure 0.7", false, 0.7, noRotation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three filters are built once per case and outlive both runs, so the second run meets
        // whatever the first one left behind in them.
        auto upstream = std::make_shared<PrismelFilter>();
        auto exposure = std::make_shared<PrismelExposureFilter>();
        auto last = std::make_shared<PrismelFilter>();
        exposure->setExposure(c.exposure);
        exposure->setInputRotation(c.rotation, 0);
        upstream->addTarget(exposure);
        exposure->addTarget(last);
        // Both conditions are needed: a neutral value with a rotation still has pixels to move,
        // and an unrotated input with a real exposure still has colours to change.
        const bool handsOn = c.exposure == 0.0 && c.rotation == noRotation;
        for (int run = 0; run < 2; ++run) {
            auto picture = std::make_shared<PrismelPicture>(input);
            // Without a filter upstream the picture feeds the exposure directly. The upstream
            // filter then gets no input, its completion block does not run, and handed keeps the
            // picture's own framebuffer.
            picture->addTarget(c.filterUpstream ? PrismelInputPtr(upstream) : PrismelInputPtr(exposure));
            // What the upstream hands on (a filter lets go of its own reference once it has).
            PrismelFramebufferPtr handed = picture->framebufferForOutput();
            // Replaces the picture's framebuffer with the upstream filter's. The block refers to a
            // local of this run, and the next run installs a new one before it processes anything.
            upstream->setFrameProcessingCompletionBlock(
                [&](PrismelOutput* out, FrameTime) { handed = out->framebufferForOutput(); });
            bool sameFramebuffer = false;
            // Compares the framebuffers by identity, not by content: a drawn copy would have equal
            // pixels and still count as not handed on.
            exposure->setFrameProcessingCompletionBlock([&](PrismelOutput* out, FrameTime) {
                sameFramebuffer = out->framebufferForOutput() == handed;
            });
            // The capture is requested before the picture is processed and read afterwards; this
            // order must be kept.
            last->useNextFrameForImageCapture();
            picture->processImage();
            const ardeno::Bitmap out = last->imageFromCurrentFramebuffer().bitmap();
            // Detaches this run's picture, so that the next run's new one is the chain's only
            // source.
            picture->removeAllTargets();
            EXPECT_EQ(sameFramebuffer, handsOn);
            if (c.rotation != noRotation) {
                ASSERT_EQ(out.width(), kSide / 2);
                // Turned right, output (x, y) shows input (y, 7 - x), so the output's first pixel
                // (0, 0) is the input's (0, 7). Pixels are only moved, so no tolerance is given.
                EXPECT_TRUE(pixelsNear(
                    out, kSide / 2, kSide, [&](int x, int y) { return colour(y, kSide / 2 - 1 - x); }, 0));
            } else {
                // A neutral exposure has to reproduce the input exactly, while 0.7 goes through
                // the shader's arithmetic and may differ by two levels.
                EXPECT_TRUE(pixelsNear(
                    out, kSide, kSide / 2,
                    [&](int x, int y) {
                        return toBytes(formula::exposure(toUnit(colour(x, y)), c.exposure));
                    },
                    c.exposure == 0.0 ? 0 : 2));
            }
        }
    }
}

// The comparisons are exact because these are stored settings, not computed results. The test of
// neutral settings builds on them: contrast, saturation and highlights rest at 1, the amounts of
// change at 0.
TEST(AdjustmentFilters, DefaultsAreTheNeutralValues) {
    EXPECT_EQ(PrismelExposureFilter().exposure(), 0.0);
    EXPECT_EQ(PrismelBrightnessFilter().brightness(), 0.0);
    EXPECT_EQ(PrismelContrastFilter().contrast(), 1.0);
    EXPECT_EQ(PrismelSaturationFilter().saturation(), 1.0);
    EXPECT_EQ(PrismelSharpenFilter().sharpness(), 0.0);
    PrismelWhiteBalanceFilter whiteBalance;
    EXPECT_EQ(whiteBalance.temperature(), 5500.0);
    EXPECT_EQ(whiteBalance.tint(), 0.0);
    PrismelHighlightShadowFilter highlightShadow;
    EXPECT_EQ(highlightShadow.shadows(), 0.0);
    EXPECT_EQ(highlightShadow.highlights(), 1.0);
    // These defaults are not neutral. The corners, about 0.707 from the centre, lie between 0.3
    // and 0.75 and are therefore tinted.
    PrismelVignetteFilter vignette;
    EXPECT_EQ(vignette.vignetteCenter(), (Point{0.5, 0.5}));
    EXPECT_EQ(vignette.vignetteStart(), 0.3);
    EXPECT_EQ(vignette.vignetteEnd(), 0.75);
}

// Black has no luminance to scale by: it must come out black, whatever the settings, with its alpha.
TEST(AdjustmentFilters, HighlightShadowKeepsBlackBlack) {
    // A chequerboard of black and brown, so each black pixel has coloured neighbours. Black's
    // alpha falls with x from 255 to 185, which shows whether it is passed through.
    auto colour = [](int x, int y) {
        return (x + y) % 2 ? RGBA{0, 0, 0, 255 - x * 10} : RGBA{90, 60, 30, 255};
    };
    const ardeno::Bitmap input = makeBitmap(8, 8, colour);
    // The settings are neutral, then both at the far end of their range, then one in between.
    for (const auto& [shadows, highlights] : {std::pair{0.0, 1.0}, {1.0, 0.0}, {0.6, 0.3}}) {
        SCOPED_TRACE(shadows);
        auto filter = std::make_shared<PrismelHighlightShadowFilter>();
        filter->setShadows(shadows);
        filter->setHighlights(highlights);
        const ardeno::Bitmap out = renderThrough(input, filter);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if ((x + y) % 2) {
                    // Compared without tolerance: even one level of colour in a black pixel, or of
                    // change in its alpha, fails.
                    EXPECT_EQ(pixelAt(out, x, y), (RGBA{0, 0, 0, 255 - x * 10})) << x << ", " << y;
                }
    }
}

// rgb = centre × (1 + 4s) − s × (left + right + top + bottom), edges clamped; alpha from the pixel
// below (the row before in memory), so alpha varies by row here.
TEST(AdjustmentFilters, SharpenMatchesItsFourNeighbourKernel) {
    const ardeno::Bitmap input = makeBitmap(kSide, kSide, gridColour);
    // Clamping the coordinates repeats the border pixels, as the texture does: at(-1, y) reads
    // column 0.
    auto at = [&](int x, int y) {
        return toUnit(gridColour(std::clamp(x, 0, kSide - 1), std::clamp(y, 0, kSide - 1)));
    };
    // The weights add up to 1 for any sharpness, so flat areas keep their colour: 0.5 gives 3 for
    // the centre and -0.5 for each neighbour. With -0.4 the neighbours count positively, 0.4 each,
    // against a centre of -0.6.
    for (const double s : {0.5, 2.0, -0.4}) {
        SCOPED_TRACE(s);
        auto filter = std::make_shared<PrismelSharpenFilter>();
        filter->setSharpness(s);
        EXPECT_TRUE(pixelsNear(
            renderThrough(input, filter), kSide, kSide,
            [&](int x, int y) {
                // Top is y + 1 and bottom is y - 1, because texture rows count upwards. The
                // colours would not notice a swap, as the sum is symmetric, but the alpha is taken
                // from b.
                const Colour c = at(x, y), l = at(x - 1, y), r = at(x + 1, y), t = at(x, y + 1),
                             b = at(x, y - 1);
                // The pointer to member selects the channel, so one expression serves red, green
                // and blue.
                auto channel = [&](double Colour::*k) {
                    return c.*k * (1 + 4 * s) - s * (l.*k + r.*k + t.*k + b.*k);
                };
                return toBytes({channel(&Colour::r), channel(&Colour::g), channel(&Colour::b), b.a});
            },
            2));
    }
}

// Turned sideways, the neighbour steps must still be one texel of the input, not of the output.
TEST(AdjustmentFilters, SharpenStepsByInputTexelsWhenRotated) {
    // The sides differ so that a mix-up shows: a texel is 1/12 of the width but 1/6 of the height,
    // and a step meant for one axis would be twice or half as long on the other.
    const int w = 12, h = 6;
    auto colour = [](int x, int y) {
        return RGBA{(x * 21) % 256, (y * 43) % 256, ((x + y) * 29) % 256, 255};
    };
    const ardeno::Bitmap input = makeBitmap(w, h, colour);
    auto filter = std::make_shared<PrismelSharpenFilter>();
    filter->setSharpness(1.0);
    filter->setInputRotation(rotateRight, 0);
    const ardeno::Bitmap out = renderThrough(input, filter);
    ASSERT_EQ(out.width(), h);
    ASSERT_EQ(out.height(), w);
    auto at = [&](int x, int y) { return toUnit(colour(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1))); };
    EXPECT_TRUE(pixelsNear(
        out, h, w,
        [&](int ox, int oy) {
            // Carries the output pixel's centre back to the input, where scaling by the input's
            // size and cutting off the fraction gives the pixel. Output (0, 0) lands on (0.5,
            // 5.5), which is input pixel (0, 5). Centres fall halfway between whole numbers, so
            // small rounding errors cannot pick a neighbour.
            const Point p = PrismelFilter::rotatedPoint({(ox + 0.5) / h, (oy + 0.5) / w}, rotateRight);
            const int x = static_cast<int>(p.x * w), y = static_cast<int>(p.y * h);
            const Colour c = at(x, y), l = at(x - 1, y), r = at(x + 1, y), t = at(x, y + 1), b = at(x, y - 1);
            // The centre's weight of 5 is 1 + 4s for the sharpness of 1 set above; the two must
            // change together.
            auto channel = [&](double Colour::*k) { return c.*k * 5 - (l.*k + r.*k + t.*k + b.*k); };
            return toBytes({channel(&Colour::r), channel(&Colour::g), channel(&Colour::b), b.a});
        },
        2));
}

// Filters of one kind share a program; each must draw with its own value.
TEST(AdjustmentFilters, TwoFiltersOfOneKindKeepTheirOwnValues) {
    const ardeno::Bitmap input = makeBitmap(4, 4, [](int, int) { return RGBA{100, 100, 100, 255}; });
    auto darker = std::make_shared<PrismelExposureFilter>();
    auto brighter = std::make_shared<PrismelExposureFilter>();
    // One stop down halves 100 to 50 and one stop up doubles it to 200, so neither result is
    // clipped and both are exact.
    darker->setExposure(-1.0);
    brighter->setExposure(1.0);
    EXPECT_EQ(pixelAt(renderThrough(input, darker), 1, 1), (RGBA{50, 50, 50, 255}));
    EXPECT_EQ(pixelAt(renderThrough(input, brighter), 1, 1), (RGBA{200, 200, 200, 255}));
    // The darker filter is drawn again after the brighter one. If a filter set its value in the
    // shared program only once, this render would come out with the brighter filter's 200.
    EXPECT_EQ(pixelAt(renderThrough(input, darker), 1, 1), (RGBA{50, 50, 50, 255}));
}
