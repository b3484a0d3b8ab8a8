#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "EngineTestSupport.h"
#include "Linux/PrismelPicture.h"
#include "LookupTestSupport.h"
#include "PrismelExposureFilter.h"
#include "PrismelExposureLookupFilter.h"
#include "PrismelLookupFilter.h"

using namespace prismel;
using namespace ardeno::test;

namespace {

template <typename Lookup>
std::shared_ptr<Lookup> withTable(std::shared_ptr<Lookup> filter, const ardeno::Bitmap& table,
                                  PrismelPicturePtr& tablePicture) {
    tablePicture = std::make_shared<PrismelPicture>(table);
    tablePicture->addTarget(filter, 1);
    tablePicture->processImage();
    return filter;
}

// Every level of red and green against a spread of blue, random colours with random alpha, and the
// corners of the cube.
ardeno::Bitmap testColours() {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> level(0, 255);
    return makeBitmap(256, 320, [&](int x, int y) {
        if (y < 256) return RGBA{x, y, (x * 7 + y * 13) % 256, 255};
        if (y == 256 && x < 8) return RGBA{(x & 1) * 255, (x & 2) ? 255 : 0, (x & 4) ? 255 : 0, 255};
        return RGBA{level(random), level(random), level(random), level(random)};
    });
}

}  // namespace

// The fused pass stands in for an exposure filter followed by a lookup filter in the editor, the
// command line and the camera: at most 1 level from their output, and that only rarely. Without the
// rounding between the two steps a film table moves pixels by up to 4 levels.
TEST(PrismelExposureLookupFilter, IsWithinOneLevelOfTheExposurePassFollowedByTheLookup) {
    const auto input = testColours();
    // Film tables are smooth from node to node; a steep one shows a moved level most. (A table that
    // jumps several levels between neighbouring nodes, unlike any film, can move 2.)
    const auto clamp8 = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0) + 0.5); };
    const ardeno::Bitmap tables[] = {
        identityLookupTable(), lookupTableFrom([&](int r, int g, int b) {
            const auto s = [](double v) { return v * v * (3 - 2 * v); };  // an S-curve, 1.5 x at mid-grey
            return RGBA{clamp8(255 * s(r / 255.0)), clamp8(255 * (0.7 * s(g / 255.0) + 0.3 * b / 255.0)),
                        clamp8(255 * (0.1 + 0.8 * s(b / 255.0))), 255};
        })};
    for (double exposure : {-0.1, -1.3, 0.0, 0.4}) {
        for (const auto& table : tables) {
            SCOPED_TRACE(::testing::Message() << "exposure " << exposure << ", table " << (&table - tables));
            PrismelPicturePtr twoPassTable, fusedTable;
            auto exposureFilter = std::make_shared<PrismelExposureFilter>();
            exposureFilter->setExposure(exposure);
            auto lookup = withTable(std::make_shared<PrismelLookupFilter>(), table, twoPassTable);
            exposureFilter->addTarget(lookup);
            const auto twoPasses = renderThrough(input, exposureFilter, lookup);
            exposureFilter->removeAllTargets();

            auto fusedFilter = std::make_shared<PrismelExposureLookupFilter>();
            fusedFilter->setExposure(exposure);
            withTable(fusedFilter, table, fusedTable);
            const auto fused = renderThrough(input, fusedFilter);
            EXPECT_TRUE(pixelsNear(
                fused, input.width(), input.height(), [&](int x, int y) { return pixelAt(twoPasses, x, y); },
                1));
            const auto* a = fused.data();
            const auto* b = twoPasses.data();
            std::size_t moved = 0;
            for (std::size_t i = 0; i < fused.byteCount(); ++i) moved += a[i] != b[i];
            EXPECT_LT(static_cast<double>(moved) / static_cast<double>(fused.byteCount()), 0.05);
        }
    }
}
