// The two-input blends against their formulas on the CPU, over every pairing of a grid of base
// colours with a grid of overlay colours, alphas included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "EngineTestSupport.h"
#include "Linux/PrismelPicture.h"
#include "PrismelAlphaBlendFilter.h"
#include "PrismelOverlayAtOpacityFilter.h"
#include "PrismelOverlayBlendFilter.h"
#include "PrismelScreenBlendFilter.h"

using namespace prismel;
using ardeno::test::makeBitmap;
using ardeno::test::pixelAt;
using ardeno::test::pixelsNear;
using ardeno::test::RGBA;

namespace {

using Colour = std::array<double, 4>;

// Sixteen steps of 17 cover the whole byte range, as 15 × 17 = 255; x and y must stay below 16 for
// the colour functions to give valid bytes.
constexpr int kSide = 16;

// Red follows x and blue follows y, while green is scrambled by the modulo. Alpha cycles through
// 255, 195, 135 and 75 by column. At (5, 2) this gives 85, (35 + 6) % 16 × 17 = 153, 34 and alpha
// 195.
RGBA baseColour(int x, int y) { return {x * 17, (x * 7 + y * 3) % 16 * 17, y * 17, 255 - (x % 4) * 60}; }

// Row 0 black, row 15 white, opaque; the rest varied, with alphas from 0 to 255.
RGBA overlayColour(int x, int y) {
    if (y == 0) return {0, 0, 0, 255};
    if (y == kSide - 1) return {255, 255, 255, 255};
    // Rows 4, 8 and 12 are opaque. Elsewhere alpha wraps at 256, so (3, 2) gets 185 and (5, 2)
    // gets 259 - 256 = 3, nearly transparent.
    return {(x * 11 + y * 5) % 16 * 17, y * 17, (15 - x) * 17, (y % 4 == 0) ? 255 : ((x + y) * 37) % 256};
}

Colour toUnit(RGBA c) { return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0}; }

// The clamp matters because a formula can leave the unit range. At (15, 0) the overlay formula
// meets red 1 with alpha 75/255 and opaque black, and gives 0.294 + 1.412, about 1.71, which has
// to become 255.
RGBA toBytes(Colour c) {
    RGBA out;
    for (int k = 0; k < 4; ++k) out[k] = static_cast<int>(std::lround(std::clamp(c[k], 0.0, 1.0) * 255.0));
    return out;
}

using Formula = std::function<Colour(Colour base, Colour overlay)>;

// The overlay's alpha scales the mix, and the result keeps the base's alpha. With base 0.8,
// overlay 0.4 at alpha 0.5 and mix 0.5, the colour moves a quarter of the way, to 0.7.
Formula alphaBlend(double mix) {
    return [mix](Colour c1, Colour c2) {
        Colour out;
        for (int k = 0; k < 3; ++k) out[k] = c1[k] + (c2[k] - c1[k]) * c2[3] * mix;
        out[3] = c1[3];
        return out;
    };
}

// Alpha is screened like the colours, so k runs to 4 here. Two halves give 1 - 0.5 × 0.5 = 0.75.
Colour screen(Colour c1, Colour c2) {
    Colour out;
    for (int k = 0; k < 4; ++k) out[k] = 1 - (1 - c2[k]) * (1 - c1[k]);
    return out;
}

Colour overlay(Colour c1, Colour c2) {
    Colour out;
    for (int k = 0; k < 3; ++k) {
        const double b = c1[k], ba = c1[3], o = c2[k], oa = c2[3];
        // The base's dark half multiplies and its light half screens. With both opaque and an
        // overlay of 0.5, a base of 0.25 stays 0.25 and one of 0.75 stays 0.75. At 2 * b == ba
        // both branches reduce to the same value, so the choice of < over <= changes nothing.
        out[k] = 2 * b < ba ? 2 * o * b + o * (1 - ba) + b * (1 - oa)
                            : oa * ba - 2 * (ba - b) * (oa - o) + o * (1 - ba) + b * (1 - oa);
    }
    out[3] = 1.0;
    return out;
}

// Renders one blended frame. The base has to be attached first, since the formulas take it as c1
// and the blends other than screen are not symmetric.
ardeno::Bitmap renderBlend(const std::shared_ptr<PrismelTwoInputFilter>& filter, const ardeno::Bitmap& base,
                           const ardeno::Bitmap& over) {
    auto first = std::make_shared<PrismelPicture>(base);
    auto second = std::make_shared<PrismelPicture>(over);
    first->addTarget(filter);
    second->addTarget(filter);
    // The capture is requested before either picture is processed, so that the blended frame can
    // be read back afterwards.
    filter->useNextFrameForImageCapture();
    first->processImage();
    second->processImage();
    ardeno::Bitmap out = filter->imageFromCurrentFramebuffer().bitmap();
    // The filter belongs to the caller and outlives these local pictures, so they let go of it
    // once the result has been copied out.
    first->removeAllTargets();
    second->removeAllTargets();
    return out;
}

}  // namespace

TEST(BlendFilters, EachMatchesItsFormulaOverEveryPairingOfAGrid) {
    const ardeno::Bitmap base = makeBitmap(kSide, kSide, baseColour);
    const ardeno::Bitmap over = makeBitmap(kSide, kSide, overlayColour);
    struct Case {
        const char* name;
        // A factory rather than a filter, so that a case gets its own instance and no mix setting
        // carries over.
        std::function<std::shared_ptr<PrismelTwoInputFilter>()> make;
        Formula formula;
    };
    const Case cases[] = {
        {"alpha, default mix", [] { return std::make_shared<PrismelAlphaBlendFilter>(); }, alphaBlend(0.5)},
        {"alpha, mix 0.3",
         [] {
             auto f = std::make_shared<PrismelAlphaBlendFilter>();
             f->setMix(0.3);
             return f;
         },
         alphaBlend(0.3)},
        {"alpha, mix 1",
         [] {
             auto f = std::make_shared<PrismelAlphaBlendFilter>();
             f->setMix(1.0);
             return f;
         },
         alphaBlend(1.0)},
        {"screen", [] { return std::make_shared<PrismelScreenBlendFilter>(); }, screen},
        {"overlay", [] { return std::make_shared<PrismelOverlayBlendFilter>(); }, overlay},
        // As the overlay of a premultiplied copy of the overlay at that opacity.
        {"overlay at opacity 0.4", [] { return std::make_shared<PrismelOverlayAtOpacityFilter>(0.4); },
         [](Colour c1, Colour c2) {
             // Scales alpha along with the colours, so opaque white becomes 0.4 in all four
             // channels. c2 is a copy, so the grid's colour is untouched.
             for (double& c : c2) c *= 0.4;
             return overlay(c1, c2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(pixelsNear(
            renderBlend(c.make(), base, over), kSide, kSide,
            [&](int x, int y) {
                // The expected pixel is worked out from the same colour functions that filled the
                // bitmaps, at the same x and y.
                return toBytes(c.formula(toUnit(baseColour(x, y)), toUnit(overlayColour(x, y))));
            },
            2));
    }
}

TEST(BlendFilters, AlphaBlendOfAnOpaqueOverlayIsAWeightedMeanWithTheBasesAlpha) {
    // The two alphas differ, so the result shows whose is kept, and green is 100 in both, so no
    // mix may move it.
    const ardeno::Bitmap base = makeBitmap(4, 4, [](int, int) { return RGBA{200, 100, 0, 128}; });
    const ardeno::Bitmap over = makeBitmap(4, 4, [](int, int) { return RGBA{0, 100, 250, 255}; });
    auto blend = std::make_shared<PrismelAlphaBlendFilter>();
    blend->setMix(0.3);
    // An exact comparison of doubles: a mix narrowed to float on the way would not equal 0.3.
    EXPECT_EQ(blend->mix(), 0.3);
    // 0.7 × base + 0.3 × overlay.
    EXPECT_TRUE(pixelsNear(
        renderBlend(blend, base, over), 4, 4,
        [](int, int) {
            return RGBA{140, 100, 75, 128};
        },
        1));
}

TEST(BlendFilters, ScreenWithBlackKeepsTheColourAndWithWhiteGivesWhite) {
    const ardeno::Bitmap base = makeBitmap(kSide, 2, [](int x, int y) {
        return RGBA{x * 17, 255 - x * 17, (x * 40 + y) % 256, 255};
    });
    const ardeno::Bitmap over = makeBitmap(kSide, 2, [](int, int y) {
        // The black row is also transparent. Screening covers alpha too, and an overlay alpha of 0
        // leaves the base's as it is.
        return y == 0 ? RGBA{0, 0, 0, 0} : RGBA{255, 255, 255, 255};
    });
    const ardeno::Bitmap out = renderBlend(std::make_shared<PrismelScreenBlendFilter>(), base, over);
    EXPECT_TRUE(pixelsNear(
        out, kSide, 2,
        [&](int x, int y) {
            return y == 0 ? pixelAt(base, x, y) : RGBA{255, 255, 255, 255};
        },
        0));
}

// The overlay over an opaque base in its short form, with a base stretched beyond black and white
// (as a cubic interpolation's overshoot can be): what the full blend gives for the base clamped
// first, at the opacities the glows use and at the ends.
TEST(BlendFilters, OverOpaqueFormMatchesTheOverlayOfTheClampedBase) {
    // The generated function text goes ahead of main, which calls it. Scaling by 1.2 and
    // subtracting 0.1 takes the base from 0..1 to -0.1..1.1, so both ends overshoot.
    const std::string shader =
        std::string(
            "varying highp vec2 textureCoordinate; varying highp vec2 textureCoordinate2; "
            "uniform sampler2D inputImageTexture; uniform sampler2D inputImageTexture2; "
            "uniform mediump float opacity; ") +
        PrismelOverlayBlendFilter::overOpaqueColourShaderFunction() +
        "void main() { mediump vec3 base = texture2D(inputImageTexture, textureCoordinate).rgb * 1.2 - 0.1; "
        "gl_FragColor = vec4(overlayOverOpaque(base, texture2D(inputImageTexture2, textureCoordinate2).rgb, "
        "opacity), 1.0); }";
    // The short form receives only rgb and an opacity, so both inputs are made opaque and the
    // uniform alone stands for the overlay's alpha.
    const auto opaque = [](RGBA c) { return RGBA{c[0], c[1], c[2], 255}; };
    const ardeno::Bitmap base =
        makeBitmap(kSide, kSide, [&](int x, int y) { return opaque(baseColour(x, y)); });
    const ardeno::Bitmap over =
        makeBitmap(kSide, kSide, [&](int x, int y) { return opaque(overlayColour(x, y)); });
    for (const double opacity : {0.0, 0.28, 0.55, 1.0}) {
        SCOPED_TRACE(opacity);
        auto blend = std::make_shared<PrismelTwoInputFilter>(shader);
        blend->setFloat(static_cast<GLfloat>(opacity), "opacity");
        EXPECT_TRUE(pixelsNear(
            renderBlend(blend, base, over), kSide, kSide,
            [&](int x, int y) {
                Colour b = toUnit(baseColour(x, y)), o = toUnit(overlayColour(x, y));
                for (int k = 0; k < 3; ++k) {
                    b[k] = std::clamp(b[k] * 1.2 - 0.1, 0.0, 1.0);
                    // The full formula wants the overlay scaled by its opacity, with that opacity
                    // as alpha. At opacity 0 both are zero and either branch returns the clamped
                    // base.
                    o[k] *= opacity;
                }
                b[3] = 1.0;
                o[3] = opacity;
                return toBytes(overlay(b, o));
            },
            1));
    }
}
