/*
 * Writes the GLSL text of a blur from a sample radius and a sigma, and installs the programs built
 * from it. A new sigma goes from setBlurRadiusInPixels() through sampleRadiusForSigma() to the two
 * text builders, and switchToVertexShader() puts the result into both passes. Both builders take
 * their counts from tapsFor(), so the coordinates the vertex stage fills are the ones the fragment
 * stage reads. setupFilterForSize() can turn a fraction of the image size into a sigma and so
 * start the same path from a resize, while renderToTextureWithVertices() can repeat the pair of
 * passes.
 */
#include "PrismelGaussianBlurFilter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "PrismelContext.h"
#include "PrismelShaderSource.h"

namespace prismel {

namespace {

constexpr const char* kSourceFile = "framework/Source/PrismelGaussianBlurFilter";

// Six decimals, always with a point: printf's %f would follow the process locale, and a decimal
// comma would break the shader.
std::string sixDecimals(double value) {
    char buffer[64];
    // to_chars writes no terminating zero, so the string is built from the end pointer it returns.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// weights[0] is the centre texel and weights[d] the texel at distance d on either side. Pair i
// covers distances 2i+1 and 2i+2, so weights must reach index 2 * allPairs.
struct BlurTaps {
    std::vector<float> weights;
    unsigned interpolatedPairs = 0;  // folded into varyings by the vertex stage
    unsigned allPairs = 0;
};

BlurTaps tapsFor(unsigned blurRadius, double sigma) {
    BlurTaps taps;
    taps.weights = PrismelGaussianBlurFilter::standardGaussianWeights(blurRadius, sigma);
    // An odd radius leaves its last pair one tap short: that tap pairs with a zero weight, which
    // puts the pair's sample exactly on it.
    if (blurRadius % 2 == 1) taps.weights.push_back(0.0f);
    // Radius 4 gives 2 pairs, (1,2) and (3,4). Radius 5 gives 3, the last being (5,6) with the
    // zero weight at 6. Radius 20 gives 10, of which 7 go through varyings and 3 are left to the
    // fragment shader.
    taps.allPairs = (blurRadius + 1) / 2;
    taps.interpolatedPairs = std::min(taps.allPairs, 7u);
    return taps;
}

// The pair (2i+1, 2i+2) read as one linear sample at the weighted mean of its two distances.
float pairOffset(const std::vector<float>& w, unsigned i) {
    const unsigned a = 2 * i + 1, b = 2 * i + 2;
    // A linear fetch between two texels returns their mix, so one sample here, scaled by w[a] +
    // w[b], equals two separate taps. At radius 4 and sigma 2 the first pair lands at about 1.407
    // and the second at about 3.294.
    return (w[a] * static_cast<float>(a) + w[b] * static_cast<float>(b)) / (w[a] + w[b]);
}

}  // namespace

unsigned PrismelGaussianBlurFilter::sampleRadiusForSigma(double sigma) {
    if (sigma < 1.0) return 0;
    // Solves the Gaussian for the distance where it equals 1/256. For sigma 2 the logarithm is
    // about -3.93, the root about 5.61, floored to 5 and raised to 6.
    const double logarithm = std::log(std::sqrt(2.0 * std::numbers::pi * sigma * sigma) / 256.0);
    // A logarithm above zero would put a negative number under the square root below; radius 0
    // makes the builders return the passthrough shaders instead.
    if (logarithm >= 0.0) return 0;
    auto radius = static_cast<unsigned>(std::floor(std::sqrt(-2.0 * sigma * sigma * logarithm)));
    if (radius % 2 == 1) ++radius;
    return radius;
}

std::vector<float> PrismelGaussianBlurFilter::standardGaussianWeights(unsigned blurRadius, double sigma) {
    const auto s = static_cast<float>(sigma);
    std::vector<float> weights(blurRadius + 1);
    float sum = 0.0f;
    for (unsigned i = 0; i <= blurRadius; ++i) {
        const auto fi = static_cast<float>(i);
        weights[i] = (1.0f / std::sqrt(2.0f * std::numbers::pi_v<float> * s * s)) *
                     std::exp(-(fi * fi) / (2.0f * s * s));
        // Each distance but 0 occurs on both sides of the centre, so it counts twice.
        sum += i == 0 ? weights[i] : 2.0f * weights[i];
    }
    // Cutting the tail off leaves the sum short of 1, which would darken the image; dividing by
    // the sum restores the brightness.
    for (float& w : weights) w /= sum;
    return weights;
}

// The shaders' fixed text is in their files; the number of samples, their offsets and their
// weights follow from the radius and sigma, so those lines are written here.
std::string PrismelGaussianBlurFilter::vertexShaderForOptimizedBlurOfRadius(unsigned blurRadius,
                                                                            double sigma) {
    // Radius 0 has no pairs to write. The fragment builder makes the same test, so the two plain
    // shaders are used together.
    if (blurRadius < 1) return kPrismelVertexShaderString;
    const BlurTaps taps = tapsFor(blurRadius, sigma);
    std::string offsets;
    for (unsigned i = 0; i < taps.interpolatedPairs; ++i) {
        const std::string offset = sixDecimals(pairOffset(taps.weights, i));
        // Odd indices hold the positive side and the following even ones the negative side; the
        // fragment shader gives both the same weight.
        offsets += "         blurCoordinates[" + std::to_string(2 * i + 1) +
                   "] = inputTextureCoordinate.xy + singleStepOffset * " + offset + ";\n";
        offsets += "         blurCoordinates[" + std::to_string(2 * i + 2) +
                   "] = inputTextureCoordinate.xy - singleStepOffset * " + offset + ";\n";
    }
    return shaderSource(
        "PrismelGaussianBlurFilter.vert",
        {{"COORDINATES", std::to_string(1 + 2 * taps.interpolatedPairs)}, {"OFFSETS", offsets}});
}

std::string PrismelGaussianBlurFilter::fragmentShaderForOptimizedBlurOfRadius(unsigned blurRadius,
                                                                              double sigma) {
    if (blurRadius < 1) return kPrismelPassthroughFragmentShaderString;
    const BlurTaps taps = tapsFor(blurRadius, sigma);
    const std::vector<float>& w = taps.weights;
    std::string sum =
        "sum += texture2D(inputImageTexture, blurCoordinates[0]) * " + sixDecimals(w[0]) + ";\n";
    for (unsigned i = 0; i < taps.interpolatedPairs; ++i) {
        // One sample stands for two taps, so it carries both weights. At radius 4 and sigma 2 the
        // centre has about 0.204 and the pairs about 0.304 and 0.094; with each pair sampled on
        // both sides that adds up to 1.
        const std::string weight = sixDecimals(w[2 * i + 1] + w[2 * i + 2]);
        sum += "sum += texture2D(inputImageTexture, blurCoordinates[" + std::to_string(2 * i + 1) + "]) * " +
               weight + ";\n";
        sum += "sum += texture2D(inputImageTexture, blurCoordinates[" + std::to_string(2 * i + 2) + "]) * " +
               weight + ";\n";
    }
    // Pairs beyond the varyings the vertex stage can pass are offset here instead.
    if (taps.allPairs > taps.interpolatedPairs) {
        sum += "highp vec2 singleStepOffset = vec2(texelWidthOffset, texelHeightOffset);\n";
        for (unsigned i = taps.interpolatedPairs; i < taps.allPairs; ++i) {
            const std::string weight = sixDecimals(w[2 * i + 1] + w[2 * i + 2]);
            const std::string offset = sixDecimals(pairOffset(w, i));
            sum += "sum += texture2D(inputImageTexture, blurCoordinates[0] + singleStepOffset * " + offset +
                   ") * " + weight + ";\n";
            sum += "sum += texture2D(inputImageTexture, blurCoordinates[0] - singleStepOffset * " + offset +
                   ") * " + weight + ";\n";
        }
    }
    return shaderSource("PrismelGaussianBlurFilter.frag",
                        {{"COORDINATES", std::to_string(1 + 2 * taps.interpolatedPairs)}, {"TAPS", sum}});
}

PrismelGaussianBlurFilter::PrismelGaussianBlurFilter()
    // Built for radius 4 at sigma 2 directly (the sigma rule would give 6): the blur's starting look.
    : PrismelTwoPassTextureSamplingFilter(
          vertexShaderForOptimizedBlurOfRadius(4, 2.0), fragmentShaderForOptimizedBlurOfRadius(4, 2.0),
          vertexShaderForOptimizedBlurOfRadius(4, 2.0), fragmentShaderForOptimizedBlurOfRadius(4, 2.0)) {
    // The flag for fractional sizing is still false here, so this reaches only the base class's
    // sizing and rebuilds no shader.
    setTexelSpacingMultiplier(1.0);
    blurRadiusInPixels_ = 2.0;
    // Setting sigma 2 again keeps this radius, since nothing is rebuilt; going to another sigma
    // and back to 2 gives radius 6.
    sampleRadius_ = 4;
}

void PrismelGaussianBlurFilter::switchToVertexShader(const std::string& newVertexShader,
                                                     const std::string& newFragmentShader) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        // Both passes run the same text, so this is one program taken twice.
        filterProgram_ = cachedProgram(
            newVertexShader, newFragmentShader,
            [this](GLProgram* program) {
                // Stored inside the callback so that initializeAttributes() runs with the member
                // already on the new program; the assignment outside comes only once
                // cachedProgram() returns.
                filterProgram_ = program;
                initializeAttributes();
            },
            kSourceFile);
        secondFilterProgram_ = cachedProgram(
            newVertexShader, newFragmentShader,
            [this](GLProgram* program) {
                secondFilterProgram_ = program;
                initializeSecondaryAttributes();
            },
            kSourceFile);
        // Attribute and uniform locations belong to one program, so those of the previous program
        // can't be kept after the swap.
        filterPositionAttribute_ = static_cast<GLint>(filterProgram_->attributeIndex("position"));
        filterTextureCoordinateAttribute_ =
            static_cast<GLint>(filterProgram_->attributeIndex("inputTextureCoordinate"));
        filterInputTextureUniform_ = filterProgram_->uniformIndex("inputImageTexture");
        PrismelContext::setActiveShaderProgram(filterProgram_);
        glEnableVertexAttribArray(static_cast<GLuint>(filterPositionAttribute_));
        glEnableVertexAttribArray(static_cast<GLuint>(filterTextureCoordinateAttribute_));
        bindSecondProgramLocations();
        bindTexelOffsetUniforms();
        // The texel offsets are set up again for the current size once the new uniform locations
        // are bound. With a fraction pending, this call can lead back into
        // setBlurRadiusInPixels().
        setupFilterForSize(sizeOfFBO());
        glFinish();
    });
}

void PrismelGaussianBlurFilter::setBlurRadiusInPixels(double newValue) {
    const double sigma = std::round(newValue);  // halves away from zero
    if (sigma != blurRadiusInPixels_) {
        // Stored before the switch because the switch can call back here through
        // setupFilterForSize(); a nested call that rounds to the same sigma then rebuilds nothing
        // and the recursion ends.
        blurRadiusInPixels_ = sigma;
        sampleRadius_ = sampleRadiusForSigma(sigma);
        switchToVertexShader(vertexShaderForOptimizedBlurOfRadius(sampleRadius_, sigma),
                             fragmentShaderForOptimizedBlurOfRadius(sampleRadius_, sigma));
    }
    shouldResizeBlurRadiusWithImageSize_ = false;
}

void PrismelGaussianBlurFilter::setTexelSpacingMultiplier(double newValue) {
    texelSpacingMultiplier_ = newValue;
    verticalTexelSpacing_ = newValue;
    horizontalTexelSpacing_ = newValue;
    setupFilterForSize(sizeOfFBO());
}

// Only records the fraction; the sigma is worked out at the next setupFilterForSize(). Negative
// values are ignored, and 0 leaves the current sigma in place. The height fraction is cleared so
// that at most one of the two is in force.
void PrismelGaussianBlurFilter::setBlurRadiusAsFractionOfImageWidth(double newValue) {
    if (newValue < 0) return;
    shouldResizeBlurRadiusWithImageSize_ = blurRadiusAsFractionOfImageWidth_ != newValue && newValue > 0;
    blurRadiusAsFractionOfImageWidth_ = newValue;
    blurRadiusAsFractionOfImageHeight_ = 0;
}

void PrismelGaussianBlurFilter::setBlurRadiusAsFractionOfImageHeight(double newValue) {
    if (newValue < 0) return;
    shouldResizeBlurRadiusWithImageSize_ = blurRadiusAsFractionOfImageHeight_ != newValue && newValue > 0;
    blurRadiusAsFractionOfImageHeight_ = newValue;
    blurRadiusAsFractionOfImageWidth_ = 0;
}

void PrismelGaussianBlurFilter::setupFilterForSize(Size filterFrameSize) {
    PrismelTwoPassTextureSamplingFilter::setupFilterForSize(filterFrameSize);
    if (!shouldResizeBlurRadiusWithImageSize_) return;
    // A width of 1000 at fraction 0.004 gives sigma 4. setBlurRadiusInPixels() lowers the flag, so
    // later calls stop above until a fraction setter raises it again.
    if (blurRadiusAsFractionOfImageWidth_ > 0)
        setBlurRadiusInPixels(filterFrameSize.width * blurRadiusAsFractionOfImageWidth_);
    else
        setBlurRadiusInPixels(filterFrameSize.height * blurRadiusAsFractionOfImageHeight_);
}

void PrismelGaussianBlurFilter::renderToTextureWithVertices(const GLfloat* vertices,
                                                            const GLfloat* textureCoordinates) {
    // The default of 0 passes counts as one run. Repeated Gaussians add their variances, so 4 runs
    // at sigma 2 look like one at sigma 4.
    const unsigned runs = std::max(blurPasses_, 1u);
    if (runs == 1 || preventRendering_) {
        PrismelTwoPassTextureSamplingFilter::renderToTextureWithVertices(vertices, textureCoordinates);
        return;
    }
    // Each further run blurs the previous result, which is already upright: its vertical pass steps
    // along the height, and only the last run holds its frame for a pending capture.
    const bool capturing = usingNextFrameForImageCapture_;
    const GLfloat rotatedWidthOffset = verticalPassTexelWidthOffset_;
    const GLfloat rotatedHeightOffset = verticalPassTexelHeightOffset_;
    for (unsigned run = 0; run < runs; ++run) {
        usingNextFrameForImageCapture_ = capturing && run + 1 == runs;
        if (run == 0) {
            PrismelTwoPassTextureSamplingFilter::renderToTextureWithVertices(vertices, textureCoordinates);
            continue;
        }
        // The move empties the output slot, so the next run writes to another framebuffer than the
        // one it reads.
        firstInputFramebuffer_ = std::move(secondOutputFramebuffer_);  // keeps the fetch's lock
        firstInputLocked_ = true;
        verticalPassTexelWidthOffset_ = 0.0f;
        // One step as a share of the height: spacing 1 at height 500 gives 0.002.
        verticalPassTexelHeightOffset_ = static_cast<GLfloat>(verticalTexelSpacing_ / sizeOfFBO().height);
        PrismelTwoPassTextureSamplingFilter::renderToTextureWithVertices(
            vertices, textureCoordinatesForRotation(noRotation));
    }
    // The next frame's first run reads its original input again, so it needs the offsets that held
    // before the loop.
    verticalPassTexelWidthOffset_ = rotatedWidthOffset;
    verticalPassTexelHeightOffset_ = rotatedHeightOffset;
    usingNextFrameForImageCapture_ = capturing;
}

}  // namespace prismel
