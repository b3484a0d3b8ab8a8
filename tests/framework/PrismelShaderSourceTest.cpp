// The shaders compiled in from their files: looked up by name, their includes resolved by the
// build, their holes filled; a name or a hole that is not there stops the engine.
#include <gtest/gtest.h>

#include <string>

#include "PrismelFilter.h"
#include "PrismelOverlayBlendFilter.h"
#include "PrismelShaderSource.h"

using namespace prismel;

TEST(PrismelShaderSource, FilesAreCompiledInWithTheirIncludesResolved) {
    // The default stages are the files' texts.
    EXPECT_STREQ(shaderSource("PrismelFilter.vert"), kPrismelVertexShaderString);
    EXPECT_STREQ(shaderSource("PrismelFilter.frag"), kPrismelPassthroughFragmentShaderString);
    EXPECT_NE(std::string(kPrismelVertexShaderString).find("gl_Position = position;"), std::string::npos);
    // The blend's shader holds its colour function's file where it included it, once.
    const std::string blend = shaderSource("PrismelOverlayBlendFilter.frag");
    const std::string function = PrismelOverlayBlendFilter::colourShaderFunction();
    EXPECT_NE(function.find("mediump vec3 overlayColour("), std::string::npos);
    const std::size_t at = blend.find(function);
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(at, blend.find("void main()"));
    EXPECT_EQ(blend.find(function, at + 1), std::string::npos);
    // No file keeps an include line: the GL compiler would refuse it.
    for (std::size_t i = 0; i < kPrismelShaderFileCount; ++i) {
        SCOPED_TRACE(kPrismelShaderFiles[i].name);
        EXPECT_EQ(std::string(kPrismelShaderFiles[i].text).find("#include"), std::string::npos);
    }
}

TEST(PrismelShaderSource, EveryHoleOfANameIsFilled) {
    const std::string text =
        shaderSource("PrismelMoodBlur.frag",
                     {{"COORDINATES", "9"}, {"CENTRE_WEIGHT", "0.25"}, {"TAPS", "    sum += vec4(0.0);\n"}});
    EXPECT_NE(text.find("blurCoordinates[9];"), std::string::npos);
    EXPECT_NE(text.find("* 0.25;\n    sum += vec4(0.0);\n    gl_FragColor = sum;"), std::string::npos);
    EXPECT_EQ(text.find('@'), std::string::npos);
    // A hole that appears in both places of a file is filled in both.
    const std::string scaled =
        shaderSource("PrismelMoodScaledDownCopy.frag", {{"SAMPLES", ""}, {"MEAN", "1.0"}});
    EXPECT_NE(scaled.find("gl_FragColor = sum * 1.0;"), std::string::npos);
}

TEST(PrismelShaderSourceDeathTest, ANameOrAHoleThatIsNotThereStops) {
    EXPECT_DEATH(shaderSource("PrismelNoSuchFilter.frag"), "No shader file named PrismelNoSuchFilter.frag");
    EXPECT_DEATH(shaderSource("PrismelFilter.frag", {{"TAPS", ""}}), "PrismelFilter.frag has no hole @TAPS@");
    EXPECT_DEATH(shaderSource("PrismelMoodScaledDownCopy.frag", {{"SAMPLES", ""}}),
                 "PrismelMoodScaledDownCopy.frag has a hole left unfilled");
}
