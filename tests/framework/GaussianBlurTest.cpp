/*
 * Checks a Gaussian blur whose shaders are generated as text for a given radius and sigma. The
 * weights are computed independently here and compared first with the numbers written in the
 * shader text, then with rendered images of a single white line, whose blurred profile is the
 * kernel itself. Other tests follow the filter's state: rounding sigma, choosing a sample radius,
 * reusing programs, and deriving sigma from the image size. The last one repeats the passes and
 * watches the number of live framebuffers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>

#include "EngineTestSupport.h"
#include "PrismelContext.h"
#include "PrismelFramebuffer.h"
#include "PrismelGaussianBlurFilter.h"

using namespace prismel;
using ardeno::test::makeBitmap;
using ardeno::test::pixelAt;
using ardeno::test::pixelsNear;
using ardeno::test::renderThrough;
using ardeno::test::RGBA;

namespace {

// Counts matches that do not overlap. The search text must not be empty, or the position would not
// advance and the loop would not end.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The normalised Gaussian w[0..r] computed independently, in double precision.
std::vector<double> gaussian(int radius, double sigma) {
    // Only one side of the symmetric kernel is stored, with w[i] standing for both i and -i. Sigma
    // must not be 0, as it is divided by.
    std::vector<double> w(radius + 1);
    double sum = 0;
    for (int i = 0; i <= radius; ++i) {
        w[i] = std::exp(-i * i / (2 * sigma * sigma));
        // The centre counts once and the other weights twice, so after the division w[0] plus
        // twice the rest is 1. For radius 1 and sigma 1 the sum is 1 + 2 × 0.6065 = 2.213, giving
        // 0.452 and 0.274.
        sum += i ? 2 * w[i] : w[i];
    }
    for (double& v : w) v /= sum;
    return w;
}

// Opaque black with one white row (or column) through the middle.
ardeno::Bitmap line(int width, int height, bool horizontal) {
    return makeBitmap(width, height, [=](int x, int y) {
        // Integer division puts the line at index 12 of 25, the exact middle when the length is
        // odd.
        const bool on = horizontal ? y == height / 2 : x == width / 2;
        return on ? RGBA{255, 255, 255, 255} : RGBA{0, 0, 0, 255};
    });
}

RGBA grey(double level) {
    const int v = static_cast<int>(std::lround(level * 255));
    return {v, v, v, 255};
}

// Distances count the same on both sides, and beyond the radius the weight is 0, so the expected
// image is black there.
double weightAt(const std::vector<double>& w, int distance) {
    distance = std::abs(distance);
    return distance < static_cast<int>(w.size()) ? w[distance] : 0.0;
}

}  // namespace

TEST(PrismelGaussianBlurFilter, SigmaGivesTheSampleRadiusAndTapCount) {
    struct Case {
        double value;
        double sigma;
        unsigned radius;
        // The shader has 1 + radius / 2 × 2 taps at these even radii. Up to 15 get their
        // coordinates from varyings, the centre and seven pairs, and the remaining pairs are
        // computed in the fragment shader. Radius 18 has nine pairs, so two are left over; radius
        // 62 has 31 and leaves 24.
        std::size_t varyings, fragmentStagePairs;
    };
    // In this order, so that each value changes sigma.
    const Case cases[] = {
        {0.4, 0, 0, 0, 0}, {0.5, 1, 4, 5, 0},   {4, 4, 10, 11, 0}, {6, 6, 14, 15, 0},
        {8, 8, 18, 15, 2}, {103, 103, 0, 0, 0}, {2, 2, 6, 7, 0},   {60.2, 60, 62, 15, 24},
    };
    auto blur = std::make_shared<PrismelGaussianBlurFilter>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        blur->setBlurRadiusInPixels(c.value);
        // The getter returns the rounded sigma, not the value passed in: 0.5 reads back as 1 and
        // 60.2 as 60.
        EXPECT_EQ(blur->blurRadiusInPixels(), c.sigma);
        EXPECT_EQ(blur->sampleRadius(), c.radius);
        EXPECT_EQ(PrismelGaussianBlurFilter::sampleRadiusForSigma(c.sigma), c.radius);
        const std::string vertex =
            PrismelGaussianBlurFilter::vertexShaderForOptimizedBlurOfRadius(c.radius, c.sigma);
        const std::string fragment =
            PrismelGaussianBlurFilter::fragmentShaderForOptimizedBlurOfRadius(c.radius, c.sigma);
        // A radius of 0, which sigma 103 gives as well as sigma 0, yields the plain pass-through
        // shaders, so there are no taps to count.
        if (c.radius == 0) {
            EXPECT_EQ(vertex, kPrismelVertexShaderString);
            EXPECT_EQ(fragment, kPrismelPassthroughFragmentShaderString);
            continue;
        }
        EXPECT_EQ(count(vertex, "varying vec2 blurCoordinates[" + std::to_string(c.varyings) + "];"), 1u);
        EXPECT_EQ(count(vertex, "] = inputTextureCoordinate.xy"), c.varyings);
        // A varying feeds one tap and a fragment-stage pair two, so sigma 8 has 15 + 2 × 2 = 19.
        EXPECT_EQ(count(fragment, "sum += texture2D("), c.varyings + 2 * c.fragmentStagePairs);
        EXPECT_EQ(count(fragment, "blurCoordinates[0] + singleStepOffset * "), c.fragmentStagePairs);
        EXPECT_EQ(count(fragment, "blurCoordinates[0] - singleStepOffset * "), c.fragmentStagePairs);
    }
}

TEST(PrismelGaussianBlurFilter, TheShaderTextsCarryTheWeightsAndOffsetsWithSixDecimals) {
    const std::string vertex = PrismelGaussianBlurFilter::vertexShaderForOptimizedBlurOfRadius(18, 8.0);
    const std::string fragment = PrismelGaussianBlurFilter::fragmentShaderForOptimizedBlurOfRadius(18, 8.0);
    // Generating again with the same arguments must give the identical text.
    EXPECT_EQ(vertex, PrismelGaussianBlurFilter::vertexShaderForOptimizedBlurOfRadius(18, 8.0));
    EXPECT_EQ(vertex.substr(vertex.size() - 2), "}\n");
    const std::string ending = "        gl_FragColor = sum;\n     }\n";
    EXPECT_EQ(fragment.substr(fragment.size() - ending.size()), ending);
    EXPECT_NE(fragment.find("highp vec2 singleStepOffset = vec2(texelWidthOffset, texelHeightOffset);\n"),
              std::string::npos);

    const std::vector<double> w = gaussian(18, 8.0);
    auto offset = [&](int i) {
        // Pair i merges the samples at 2i + 1 and 2i + 2 into one fetch between them, placed at
        // their weighted mean so that linear filtering returns both in the right proportion. For
        // sigma 8, pair 0 lies at about 1.494 rather than 1.5, as the nearer sample weighs more.
        return (w[2 * i + 1] * (2 * i + 1) + w[2 * i + 2] * (2 * i + 2)) / (w[2 * i + 1] + w[2 * i + 2]);
    };
    const std::regex vertexLine(
        R"(         blurCoordinates\[(\d+)\] = inputTextureCoordinate\.xy ([+-]) singleStepOffset \* (\d+\.\d{6});\n)");
    int lines = 0;
    for (std::sregex_iterator it(vertex.begin(), vertex.end(), vertexLine), end; it != end; ++it, ++lines) {
        const int index = std::stoi((*it)[1]);
        // Indices 1 and 2 are the two sides of pair 0, 3 and 4 of pair 1, and so on, with the odd
        // index on the positive side.
        EXPECT_EQ((*it)[2], index % 2 ? "+" : "-");
        // The tolerance leaves room for the rounding to six decimals, which alone can be off by
        // 0.5e-6.
        EXPECT_NEAR(std::stod((*it)[3]), offset((index - 1) / 2), 2e-6) << index;
    }
    // One fewer than the 15 varyings, because the centre has no offset and its line does not match
    // the pattern.
    EXPECT_EQ(lines, 14);

    // The bracket right after the index keeps this pattern from matching the taps that add an
    // offset in the fragment shader.
    const std::regex tap(
        R"(sum \+= texture2D\(inputImageTexture, blurCoordinates\[(\d+)\]\) \* (\d+\.\d{6});\n)");
    lines = 0;
    for (std::sregex_iterator it(fragment.begin(), fragment.end(), tap), end; it != end; ++it, ++lines) {
        const int index = std::stoi((*it)[1]);
        // The centre keeps its own weight, while a merged tap carries the sum of two: index 3
        // belongs to pair 1 and weighs w[3] + w[4].
        const double expected =
            index == 0 ? w[0] : w[2 * ((index - 1) / 2) + 1] + w[2 * ((index - 1) / 2) + 2];
        EXPECT_NEAR(std::stod((*it)[2]), expected, 2e-6) << index;
    }
    EXPECT_EQ(lines, 15);
    const std::regex farTap(
        R"(sum \+= texture2D\(inputImageTexture, blurCoordinates\[0\] ([+-]) singleStepOffset \* (\d+\.\d{6})\) \* (\d+\.\d{6});\n)");
    std::vector<double> farOffsets;
    for (std::sregex_iterator it(fragment.begin(), fragment.end(), farTap), end; it != end; ++it) {
        // The seven pairs 0 to 6 are in the varyings, so counting goes on from 7. The size is read
        // before the push below, so matches 0 and 1 give pair 7, and 2 and 3 give pair 8, which
        // ends at w[18].
        const int pair = 7 + static_cast<int>(farOffsets.size()) / 2;
        farOffsets.push_back(std::stod((*it)[2]));
        EXPECT_NEAR(farOffsets.back(), offset(pair), 2e-6);
        EXPECT_NEAR(std::stod((*it)[3]), w[2 * pair + 1] + w[2 * pair + 2], 2e-6);
    }
    EXPECT_EQ(farOffsets.size(), 4u);
}

TEST(PrismelGaussianBlurFilter, StartsAtRadiusFourSigmaTwoAndTheSameSigmaRebuildsNothing) {
    auto blur = std::make_shared<PrismelGaussianBlurFilter>();
    EXPECT_EQ(blur->blurRadiusInPixels(), 2.0);
    // The starting radius is smaller than the 6 that sigma 2 gets when it is set after another
    // value, so a new filter and one brought back to sigma 2 do not blur alike.
    EXPECT_EQ(blur->sampleRadius(), 4u);
    EXPECT_EQ(blur->texelSpacingMultiplier(), 1.0);
    EXPECT_EQ(blur->blurPasses(), 0u);
    GLProgram* const initial = blur->filterProgram();
    // Both passes run the same program object, not merely equal ones.
    EXPECT_EQ(initial, blur->secondFilterProgram());
    blur->setBlurRadiusInPixels(2.4);  // still sigma 2: keeps the radius-4 shaders
    EXPECT_EQ(blur->filterProgram(), initial);
    EXPECT_EQ(blur->sampleRadius(), 4u);

    blur->setBlurRadiusInPixels(5);
    GLProgram* const five = blur->filterProgram();
    EXPECT_NE(five, initial);
    // Read after sigma 5 has its program, so any growth from here on would come from a needless
    // rebuild.
    const std::size_t programs = PrismelContext::sharedImageProcessingContext()->programCacheSize();
    blur->setBlurRadiusInPixels(4.5);  // halves round away from zero: 5 again
    blur->setBlurRadiusInPixels(5.49);
    EXPECT_EQ(blur->filterProgram(), five);
    EXPECT_EQ(PrismelContext::sharedImageProcessingContext()->programCacheSize(), programs);
    // A second filter with the same sigma shares the compiled program.
    auto other = std::make_shared<PrismelGaussianBlurFilter>();
    other->setBlurRadiusInPixels(5);
    // Equal pointers show that the program is shared rather than compiled a second time.
    EXPECT_EQ(other->filterProgram(), five);
}

// A white line blurs into the normalised Gaussian weights across it, whichever pass does the work.
TEST(PrismelGaussianBlurFilter, ABlurredLineMatchesTheNormalisedWeights) {
    for (const double sigma : {1.0, 3.0, 8.0}) {
        const unsigned radius = PrismelGaussianBlurFilter::sampleRadiusForSigma(sigma);
        const std::vector<double> w = gaussian(static_cast<int>(radius), sigma);
        // The line sits at radius + 4, so four pixels remain beyond the kernel on either side and
        // the image's edge does not affect the profile. Sigma 1 has radius 4 and a length of 17.
        const int length = 2 * static_cast<int>(radius) + 9;
        // A row is spread by the vertical pass and a column by the horizontal one. The other pass
        // runs along the line and changes nothing, as the weights sum to 1.
        for (const bool horizontal : {true, false}) {
            SCOPED_TRACE(testing::Message() << "sigma " << sigma << (horizontal ? ", row" : ", column"));
            auto blur = std::make_shared<PrismelGaussianBlurFilter>();
            blur->setBlurRadiusInPixels(sigma);
            const int width = horizontal ? 5 : length, height = horizontal ? length : 5;
            const ardeno::Bitmap out = renderThrough(line(width, height, horizontal), blur);
            EXPECT_TRUE(pixelsNear(
                out, width, height,
                [&](int x, int y) { return grey(weightAt(w, horizontal ? y - height / 2 : x - width / 2)); },
                1));
        }
    }
}

// A sample radius handed to the generators directly may be odd: its last tap then stands alone,
// and the line's profile is the Gaussian cut off at exactly that radius.
TEST(PrismelGaussianBlurFilter, AnOddSampleRadiusBlursWithExactlyItsTaps) {
    for (const auto& [radius, sigma] : {std::pair{3u, 2.0}, std::pair{5u, 2.0}, std::pair{17u, 6.0}}) {
        SCOPED_TRACE(radius);
        const std::vector<double> w = gaussian(static_cast<int>(radius), sigma);
        auto blur = std::make_shared<PrismelGaussianBlurFilter>();
        // The shaders are put in directly because the radii that setBlurRadiusInPixels chose in
        // the cases above are all even. Radius 3 has the merged pair 1 and 2, then 3 by itself.
        blur->switchToVertexShader(
            PrismelGaussianBlurFilter::vertexShaderForOptimizedBlurOfRadius(radius, sigma),
            PrismelGaussianBlurFilter::fragmentShaderForOptimizedBlurOfRadius(radius, sigma));
        const int height = 2 * static_cast<int>(radius) + 9;
        const ardeno::Bitmap out = renderThrough(line(5, height, true), blur);
        EXPECT_TRUE(pixelsNear(
            out, 5, height, [&](int, int y) { return grey(weightAt(w, y - height / 2)); }, 1));
    }
}

TEST(PrismelGaussianBlurFilter, TurnedRightTheLineIsBlurredAcrossItsNewDirection) {
    // Sigma 3 has sample radius 8, so the 25 pixels across the line leave four to spare on both
    // sides.
    const std::vector<double> w = gaussian(8, 3.0);
    auto blur = std::make_shared<PrismelGaussianBlurFilter>();
    blur->setBlurRadiusInPixels(3);
    blur->setInputRotation(rotateRight, 0);
    const ardeno::Bitmap out = renderThrough(line(7, 25, true), blur);  // a row becomes a column
    ASSERT_EQ(out.width(), 25);
    ASSERT_EQ(out.height(), 7);
    // Row 12 of 25 becomes column 12, the middle either way, so the distance is now measured in x.
    EXPECT_TRUE(pixelsNear(
        out, 25, 7, [&](int x, int) { return grey(weightAt(w, x - 12)); }, 1));
}

TEST(PrismelGaussianBlurFilter, SigmaZeroPassesTheImageThrough) {
    auto blur = std::make_shared<PrismelGaussianBlurFilter>();
    // Rounds to sigma 0 and so to the pass-through shaders, which must return the input exactly.
    blur->setBlurRadiusInPixels(0.4);
    const ardeno::Bitmap input = ardeno::test::asymmetricBitmap(9, 6);
    EXPECT_TRUE(pixelsNear(
        renderThrough(input, blur), 9, 6, [&](int x, int y) { return pixelAt(input, x, y); }, 0));
}

TEST(PrismelGaussianBlurFilter, RadiusAsAFractionAppliesAtTheNextSize) {
    PrismelGaussianBlurFilter blur;
    blur.setBlurRadiusAsFractionOfImageWidth(0.1);
    EXPECT_TRUE(blur.shouldResizeBlurRadiusWithImageSize());
    // The pending fraction is turned into a sigma here: 0.1 × 60 = 6.
    blur.setInputSize({60, 20}, 0);
    EXPECT_EQ(blur.blurRadiusInPixels(), 6.0);
    EXPECT_FALSE(blur.shouldResizeBlurRadiusWithImageSize());
    blur.setInputSize({90, 20}, 0);  // the fraction applies once, at the next size only
    EXPECT_EQ(blur.blurRadiusInPixels(), 6.0);

    // Setting one fraction clears the other, so a single dimension decides the sigma.
    blur.setBlurRadiusAsFractionOfImageHeight(0.25);
    EXPECT_EQ(blur.blurRadiusAsFractionOfImageWidth(), 0.0);
    // The size is the same as before, yet the pending fraction still applies: 0.25 × 20 = 5.
    blur.setInputSize({90, 20}, 0);
    EXPECT_EQ(blur.blurRadiusInPixels(), 5.0);

    blur.setBlurRadiusAsFractionOfImageHeight(0.25);  // unchanged: no resize pending
    EXPECT_FALSE(blur.shouldResizeBlurRadiusWithImageSize());
    blur.setBlurRadiusAsFractionOfImageWidth(-1);  // ignored
    EXPECT_EQ(blur.blurRadiusAsFractionOfImageHeight(), 0.25);
}

// Repeated passes blur the blurred result: the line's profile is the kernel convolved with itself.
TEST(PrismelGaussianBlurFilter, RepeatedPassesBlurTheResultAgainWithoutLeaking) {
    const std::vector<double> w = gaussian(8, 3.0);
    // The kernel convolved with itself at distance d. It reaches 16 pixels from the line, since
    // weightAt gives 0 outside the radius, and the 41-pixel image leaves four more on both sides.
    auto twice = [&](int d) {
        double sum = 0;
        for (int k = -8; k <= 8; ++k) sum += weightAt(w, k) * weightAt(w, d - k);
        return sum;
    };
    auto blur = std::make_shared<PrismelGaussianBlurFilter>();
    blur->setBlurRadiusInPixels(3);
    blur->setBlurPasses(2);
    const ardeno::Bitmap input = line(5, 41, true);
    // Allows one level more than a single pass does, as the second pass works on values already
    // rounded once.
    EXPECT_TRUE(pixelsNear(
        renderThrough(input, blur), 5, 41, [&](int, int y) { return grey(twice(y - 20)); }, 2));

    // Counted after the first render, so the framebuffers that a blur of this size needs already
    // exist.
    const auto framebuffers = PrismelFramebuffer::liveFramebufferObjects();
    blur->setBlurPasses(3);
    // Checking that the output is not empty makes sure the frames were really drawn, as the count
    // would also hold if nothing ran.
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(renderThrough(input, blur).empty());
    EXPECT_EQ(PrismelFramebuffer::liveFramebufferObjects(), framebuffers);
}
