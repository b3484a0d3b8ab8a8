#include <gtest/gtest.h>

#include <random>
#include <set>

#include "EngineTestSupport.h"
#include "Linux/PrismelPicture.h"
#include "LookupTestSupport.h"
#include "PrismelContext.h"
#include "PrismelLookupFilter.h"

using namespace prismel;
using namespace ardeno::test;

namespace {

// Input through a lookup filter whose table picture feeds slot 1.
ardeno::Bitmap lookUp(const ardeno::Bitmap& input, const ardeno::Bitmap& table) {
    auto filter = std::make_shared<PrismelLookupFilter>();
    auto tablePicture = std::make_shared<PrismelPicture>(table);
    tablePicture->addTarget(filter, 1);
    tablePicture->processImage();
    return renderThrough(input, filter);
}

// Random colours, plus the corners of the blue range (tiles 0 and 255) and the other extremes.
ardeno::Bitmap randomColours(int width, int height, unsigned seed, bool randomAlpha) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, 255);
    return makeBitmap(width, height, [&](int x, int y) {
        if (y == 0 && x < 8) return RGBA{(x & 1) * 255, (x & 2) ? 255 : 0, (x & 4) ? 255 : 0, 255};
        return RGBA{level(random), level(random), level(random), randomAlpha ? level(random) : 255};
    });
}

}  // namespace

TEST(PrismelLookupFilter, TheIdentityTablePassesEveryLevelOfEveryChannel) {
    const auto input = allLevelsImage();
    const auto out = lookUp(input, identityLookupTable());
    EXPECT_TRUE(pixelsNear(
        out, input.width(), input.height(), [&](int x, int y) { return pixelAt(input, x, y); }, 1));
}

TEST(PrismelLookupFilter, MatchesTheLookupComputedOnTheCpu) {
    const auto table = syntheticFilmLookupTable();
    const auto input = randomColours(64, 48, 7, false);
    const auto out = lookUp(input, table);
    EXPECT_TRUE(pixelsNear(
        out, 64, 48, [&](int x, int y) { return cpuLookup(table, pixelAt(input, x, y)); }, 2));
    // The film table is far from the identity, so the comparison above has teeth.
    EXPECT_GT(maxChannelDifference(out, input), 40);
}

TEST(PrismelLookupFilter, BlueLevelsPickTilesInRowsOfSixteen) {
    // Each tile filled with one colour that encodes its own column and row.
    const auto table = makeBitmap(256, 256, [](int x, int y) {
        return RGBA{(x / 16) * 16, (y / 16) * 16, 0, 255};
    });
    const auto input = makeBitmap(4, 1, [](int x, int) {
        static const int blue[] = {0, 17, 100, 255};
        return RGBA{128, 128, blue[x], 255};
    });
    const auto out = lookUp(input, table);
    EXPECT_EQ(pixelAt(out, 0, 0), (RGBA{0, 0, 0, 255}));      // tile 0: top left
    EXPECT_EQ(pixelAt(out, 1, 0), (RGBA{16, 16, 0, 255}));    // tile 17: column 1, row 1
    EXPECT_EQ(pixelAt(out, 2, 0), (RGBA{64, 96, 0, 255}));    // tile 100: column 4, row 6
    EXPECT_EQ(pixelAt(out, 3, 0), (RGBA{240, 240, 0, 255}));  // tile 255: bottom right
}

TEST(PrismelLookupFilter, KeepsTheInputsAlphaWhateverTheTableHolds) {
    auto table = lookupTableFrom([](int r, int g, int b) { return RGBA{255 - r, g, 255 - b, 30}; });
    const auto input = randomColours(32, 16, 3, true);
    const auto out = lookUp(input, table);
    EXPECT_TRUE(pixelsNear(
        out, 32, 16, [&](int x, int y) { return cpuLookup(table, pixelAt(input, x, y)); }, 2));
}

// The intensity is kept and sent to the shader's uniform, but the lookup itself ignores it: a film
// table at a quarter intensity still gives the whole film, not a mix with the input.
TEST(PrismelLookupFilter, IntensityIsStoredAndLeavesTheResultAlone) {
    const auto table = syntheticFilmLookupTable();
    const auto input = randomColours(16, 8, 5, false);
    auto filter = std::make_shared<PrismelLookupFilter>();
    EXPECT_EQ(filter->intensity(), 1.0);
    auto tablePicture = std::make_shared<PrismelPicture>(table);
    tablePicture->addTarget(filter, 1);
    for (const double intensity : {0.25, 0.0, 1.0}) {
        SCOPED_TRACE(intensity);
        filter->setIntensity(intensity);
        EXPECT_EQ(filter->intensity(), intensity);
        tablePicture->processImage();  // a two-input filter draws once both inputs have a frame
        const auto out = renderThrough(input, filter);
        EXPECT_TRUE(pixelsNear(
            out, 16, 8, [&](int x, int y) { return cpuLookup(table, pixelAt(input, x, y)); }, 2));
        EXPECT_GT(maxChannelDifference(out, input), 40);
    }

    // A shader of its own that shows the uniform: the value set is the value drawn.
    auto shown = std::make_shared<PrismelLookupFilter>(
        "varying highp vec2 textureCoordinate;\n"
        "uniform sampler2D inputImageTexture;\n"
        "uniform sampler2D inputImageTexture2;\n"
        "uniform lowp float intensity;\n"
        "void main() { gl_FragColor = vec4(intensity, 0.0, 0.0, 1.0)"
        " + 0.0 * texture2D(inputImageTexture, textureCoordinate); }\n");
    auto secondTable = std::make_shared<PrismelPicture>(table);
    secondTable->addTarget(shown, 1);
    secondTable->processImage();
    EXPECT_TRUE(pixelsNear(
        renderThrough(input, shown), 16, 8,
        [](int, int) {
            return RGBA{255, 0, 0, 255};
        },
        1));
    shown->setIntensity(0.25);
    secondTable->processImage();
    EXPECT_TRUE(pixelsNear(
        renderThrough(input, shown), 16, 8,
        [](int, int) {
            return RGBA{64, 0, 0, 255};
        },
        1));
}

TEST(PrismelLookupFilter, ABlueBetweenLevelsReadsTheTileOfTheNearestLevel) {
    // Tile k holds k in red; drawn at eight times its width, the input's blue runs between levels
    // 100 and 101, and every output pixel reads one of the two tiles, never a mix of both.
    const auto table = makeBitmap(256, 256, [](int x, int y) {
        return RGBA{(y / 16) * 16 + x / 16, 0, 0, 255};
    });
    const auto input = makeBitmap(2, 1, [](int x, int) { return RGBA{0, 0, 100 + x, 255}; });
    auto filter = std::make_shared<PrismelLookupFilter>();
    auto tablePicture = std::make_shared<PrismelPicture>(table);
    tablePicture->addTarget(filter, 1);
    tablePicture->processImage();
    filter->forceProcessingAtSize({16, 1});
    const auto out = renderThrough(input, filter);
    ASSERT_EQ(out.width(), 16);
    std::set<int> reds;
    for (int x = 0; x < 16; ++x) reds.insert(pixelAt(out, x, 0)[0]);
    EXPECT_EQ(reds, (std::set<int>{100, 101}));
}
