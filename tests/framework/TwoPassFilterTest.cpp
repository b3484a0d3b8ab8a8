#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "EngineTestSupport.h"
#include "Linux/PrismelPicture.h"
#include "PrismelContext.h"
#include "PrismelFramebufferCache.h"
#include "PrismelTwoPassFilter.h"
#include "PrismelTwoPassTextureSamplingFilter.h"

using namespace prismel;
using ardeno::test::asymmetricBitmap;
using ardeno::test::makeBitmap;
using ardeno::test::pixelAt;
using ardeno::test::pixelsNear;
using ardeno::test::renderThrough;
using ardeno::test::RGBA;

namespace {

// Reads the texel one offset step further on: a pass moves the image by one texel.
const char* kStepShader =
    "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; uniform highp float "
    "texelWidthOffset; uniform highp float texelHeightOffset; void main() { gl_FragColor = "
    "texture2D(inputImageTexture, textureCoordinate + vec2(texelWidthOffset, texelHeightOffset)); }";

// Each stage has its own "gain": the first multiplies, the second adds.
const char* kScaleShader =
    "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; uniform mediump float gain; "
    "void main() { mediump vec4 c = texture2D(inputImageTexture, textureCoordinate); gl_FragColor = "
    "vec4(c.rgb * gain, c.a); }";
const char* kOffsetShader =
    "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; uniform mediump float gain; "
    "void main() { mediump vec4 c = texture2D(inputImageTexture, textureCoordinate); gl_FragColor = "
    "vec4(c.rgb + vec3(gain), c.a); }";

void drainQueue() {
    dispatchSyncOnProcessingQueue([] {});
}

GLint uniformLocation(GLProgram* program, const char* name) {
    GLint location = -1;
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        location = program->uniformIndex(name);
    });
    return location;
}

}  // namespace

TEST(PrismelTwoPassTextureSamplingFilter, OffsetsStepAlongTheTurnedImage) {
    struct Case {
        PrismelInputRotation rotation;
        Size input;
        double vertical, horizontal;
        GLfloat verticalWidth, verticalHeight, horizontalWidth;
    };
    const Case cases[] = {
        {noRotation, {40, 20}, 1.0, 1.0, 0.0f, 1.0f / 20, 1.0f / 40},
        {noRotation, {40, 20}, 2.0, 3.0, 0.0f, 2.0f / 20, 3.0f / 40},
        {rotateRight, {40, 20}, 1.0, 1.0, 1.0f / 40, 0.0f, 1.0f / 20},
        {rotateLeft, {40, 20}, 2.0, 1.0, 2.0f / 40, 0.0f, 1.0f / 20},
        {rotate180, {40, 20}, 1.0, 2.0, 0.0f, 1.0f / 20, 2.0f / 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        PrismelTwoPassTextureSamplingFilter filter(kStepShader, kStepShader);
        EXPECT_EQ(filter.verticalTexelSpacing(), 1.0);
        EXPECT_EQ(filter.horizontalTexelSpacing(), 1.0);
        filter.setInputRotation(c.rotation, 0);
        filter.setInputSize(c.input, 0);
        filter.setVerticalTexelSpacing(c.vertical);
        filter.setHorizontalTexelSpacing(c.horizontal);
        EXPECT_FLOAT_EQ(filter.verticalPassTexelWidthOffset(), c.verticalWidth);
        EXPECT_FLOAT_EQ(filter.verticalPassTexelHeightOffset(), c.verticalHeight);
        EXPECT_FLOAT_EQ(filter.horizontalPassTexelWidthOffset(), c.horizontalWidth);
        EXPECT_EQ(filter.horizontalPassTexelHeightOffset(), 0.0f);
    }
}

// One texel along the turned image's height in the first pass, along its width in the second.
TEST(PrismelTwoPassTextureSamplingFilter, PassesShiftAlongTheirAxesInEveryRotation) {
    const int w = 6, h = 4;
    const ardeno::Bitmap input = asymmetricBitmap(w, h);
    for (const PrismelInputRotation rotation :
         {noRotation, rotateRight, rotateLeft, flipHorizontal, rotate180}) {
        SCOPED_TRACE(rotation);
        auto filter = std::make_shared<PrismelTwoPassTextureSamplingFilter>(kStepShader, kStepShader);
        filter->setInputRotation(rotation, 0);
        const ardeno::Bitmap out = renderThrough(input, filter);
        const bool swaps = rotationSwapsWidthAndHeight(rotation);
        ASSERT_EQ(out.width(), swaps ? h : w);
        ASSERT_EQ(out.height(), swaps ? w : h);
        // Where the output pixel (x, y) lies in the input, in input pixels (x, y clamped).
        auto turned = [&](int x, int y) {
            x = std::clamp(x, 0, out.width() - 1);
            y = std::clamp(y, 0, out.height() - 1);
            const Point p =
                PrismelFilter::rotatedPoint({(x + 0.5) / out.width(), (y + 0.5) / out.height()}, rotation);
            return Point{p.x * w, p.y * h};
        };
        EXPECT_TRUE(pixelsNear(
            out, swaps ? h : w, swaps ? w : h,
            [&](int x, int y) {
                // First pass: input coordinate + one texel along the input axis that maps to output y.
                const Point here = turned(x + 1, y);
                Point sample = here;
                if (swaps)
                    sample.x = std::clamp(here.x + 1.0, 0.5, w - 0.5);
                else
                    sample.y = std::clamp(here.y + 1.0, 0.5, h - 0.5);
                return pixelAt(input, static_cast<int>(sample.x), static_cast<int>(sample.y));
            },
            0));
    }
}

TEST(PrismelTwoPassTextureSamplingFilter, RotatedRightALargeInputTurnsAndStepsAlongItsWidth) {
    const ardeno::Bitmap input = makeBitmap(3000, 2000, [](int x, int y) {
        return RGBA{x % 256, y % 256, 0, 255};
    });
    auto filter = std::make_shared<PrismelTwoPassTextureSamplingFilter>(kStepShader, kStepShader);
    filter->setInputRotation(rotateRight, 0);
    filter->setVerticalTexelSpacing(2.0);
    GLfloat offsetsAtDraw[3] = {};
    filter->setFrameProcessingCompletionBlock([&](PrismelOutput*, FrameTime) {
        offsetsAtDraw[0] = filter->verticalPassTexelWidthOffset();
        offsetsAtDraw[1] = filter->verticalPassTexelHeightOffset();
        offsetsAtDraw[2] = filter->horizontalPassTexelWidthOffset();
    });
    const ardeno::Bitmap out = renderThrough(input, filter);
    ASSERT_EQ(out.width(), 2000);
    ASSERT_EQ(out.height(), 3000);
    EXPECT_FLOAT_EQ(offsetsAtDraw[0], 2.0f / 3000);
    EXPECT_EQ(offsetsAtDraw[1], 0.0f);
    EXPECT_FLOAT_EQ(offsetsAtDraw[2], 1.0f / 2000);
    // Output (x, y) shows input (y, 1999 − x) turned right; the first pass reads two texels further
    // along the input's width, the second one pixel further along the output's: input (22, 1988).
    EXPECT_EQ(pixelAt(out, 10, 20), (RGBA{22, 1988 % 256, 0, 255}));
}

// Values sent to each program are kept apart even when their locations coincide.
TEST(PrismelTwoPassFilter, EachStageKeepsItsOwnUniformValues) {
    auto filter = std::make_shared<PrismelTwoPassFilter>(kScaleShader, kOffsetShader);
    ASSERT_NE(filter->filterProgram(), filter->secondFilterProgram());
    filter->setFloat(0.5f, uniformLocation(filter->filterProgram(), "gain"), filter->filterProgram());
    filter->setFloat(0.25f, uniformLocation(filter->secondFilterProgram(), "gain"),
                     filter->secondFilterProgram());
    const ardeno::Bitmap input = makeBitmap(4, 4, [](int, int) { return RGBA{200, 100, 40, 255}; });
    // 200 × 0.5 + 64, 100 × 0.5 + 64, 40 × 0.5 + 64.
    EXPECT_TRUE(pixelsNear(
        renderThrough(input, filter), 4, 4,
        [](int, int) {
            return RGBA{164, 114, 84, 255};
        },
        1));
}

// The first pass keeps its result in the texture format asked of it: a quarter of each level,
// made four times as large again, comes back whole through half floats and to the nearest four
// levels through the output's 8 bits, the default.
TEST(PrismelTwoPassFilter, TheFirstPassKeepsItsOwnTextureFormat) {
    if (!PrismelContext::deviceSupportsOpenGLESExtension("GL_OES_texture_half_float") ||
        !PrismelContext::deviceSupportsOpenGLESExtension("GL_EXT_color_buffer_half_float"))
        GTEST_SKIP() << "half floats cannot be drawn into here";
    GPUTextureOptions halfFloats;
    halfFloats.format = GL_RGBA;
    halfFloats.type = GL_HALF_FLOAT_OES;
    const ardeno::Bitmap input = makeBitmap(16, 2, [](int x, int) { return RGBA{x * 16 + 1, 0, 0, 255}; });
    for (const bool half : {false, true}) {
        SCOPED_TRACE(half ? "half-float first pass" : "default first pass");
        // The same shader twice would be one program with one "gain"; a comment makes it two.
        auto filter =
            std::make_shared<PrismelTwoPassFilter>(kScaleShader, std::string(kScaleShader) + " // again");
        filter->setFloat(0.25f, uniformLocation(filter->filterProgram(), "gain"), filter->filterProgram());
        filter->setFloat(4.0f, uniformLocation(filter->secondFilterProgram(), "gain"),
                         filter->secondFilterProgram());
        if (half) filter->setFirstPassTextureOptions(halfFloats);
        const ardeno::Bitmap out = renderThrough(input, filter);
        for (int x = 0; x < 16; ++x) {
            const int level = x * 16 + 1;
            const int expected = half ? level : 4 * static_cast<int>(std::lround(level / 4.0));
            EXPECT_NEAR(pixelAt(out, x, 0)[0], expected, half ? 0 : 1) << "x " << x;
        }
    }
}

// The intermediate framebuffer is back in the pool before the frame is handed on; the output
// follows once its last user is done.
TEST(PrismelTwoPassFilter, TheIntermediateFramebufferReturnsWithinThePass) {
    auto& cache = PrismelContext::sharedFramebufferCache();
    const Size size{13, 7};
    const std::string key = PrismelFramebufferCache::hashForSize(size, GPUTextureOptions{}, false);
    auto filter = std::make_shared<PrismelTwoPassFilter>(kScaleShader, kOffsetShader);
    auto picture = std::make_shared<PrismelPicture>(asymmetricBitmap(13, 7));
    picture->addTarget(filter);
    drainQueue();
    const int idleBefore = cache.typeCount(key);
    int idleWhilePropagating = -1;
    filter->setFrameProcessingCompletionBlock(
        [&](PrismelOutput*, FrameTime) { idleWhilePropagating = cache.typeCount(key); });
    picture->processImage();
    drainQueue();
    EXPECT_EQ(idleWhilePropagating, idleBefore + 1);
    EXPECT_EQ(cache.typeCount(key), idleBefore + 2);
    EXPECT_EQ(filter->framebufferForOutput(), nullptr);
}

TEST(PrismelTwoPassFilter, RepeatedFramesKeepThePoolFlat) {
    auto filter = std::make_shared<PrismelTwoPassTextureSamplingFilter>(kStepShader, kStepShader);
    const ardeno::Bitmap input = asymmetricBitmap(9, 5);
    renderThrough(input, filter);
    const auto framebuffers = PrismelFramebuffer::liveFramebufferObjects();
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(renderThrough(input, filter).empty());
    EXPECT_EQ(PrismelFramebuffer::liveFramebufferObjects(), framebuffers);
}

TEST(PrismelTwoPassFilterDeathTest, ASecondStageThatDoesNotLinkStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(PrismelTwoPassFilter(kScaleShader, "void main() { gl_FragColor = broken; }"),
                 "Assertion failure in framework/Source/PrismelTwoPassFilter: Filter shader link failed");
}
