// A separable Gaussian blur: a vertical then a horizontal pass, each folding pairs of taps into one
// linearly interpolated sample. The shaders are generated for each sigma (a whole number of
// pixels) with as many taps as the Gaussian needs before it falls below 1/256.
#pragma once

#include <string>
#include <vector>

#include "PrismelTwoPassTextureSamplingFilter.h"

namespace prismel {

class PrismelGaussianBlurFilter : public PrismelTwoPassTextureSamplingFilter {
public:
    PrismelGaussianBlurFilter();

    // Shader texts for a sample radius and sigma; one (radius, sigma) always gives one text.
    static std::string vertexShaderForOptimizedBlurOfRadius(unsigned blurRadius, double sigma);
    static std::string fragmentShaderForOptimizedBlurOfRadius(unsigned blurRadius, double sigma);
    // The distance at which the normalised Gaussian falls to 1/256, made even; 0 below sigma 1 and
    // where the Gaussian never reaches 1/256 of its peak inside the sampled range (sigma > ~102).
    static unsigned sampleRadiusForSigma(double sigma);
    // w[0..radius], normalised so that w[0] + 2 × (w[1] + … + w[radius]) = 1; single precision.
    static std::vector<float> standardGaussianWeights(unsigned blurRadius, double sigma);

    void switchToVertexShader(const std::string& newVertexShader, const std::string& newFragmentShader);

    double blurRadiusInPixels() const { return blurRadiusInPixels_; }
    // Sigma in pixels, taken to the nearest whole number; a value that rounds to the current sigma
    // rebuilds nothing.
    void setBlurRadiusInPixels(double newValue);
    double texelSpacingMultiplier() const { return texelSpacingMultiplier_; }
    void setTexelSpacingMultiplier(double newValue);
    double blurRadiusAsFractionOfImageWidth() const { return blurRadiusAsFractionOfImageWidth_; }
    void setBlurRadiusAsFractionOfImageWidth(double newValue);
    double blurRadiusAsFractionOfImageHeight() const { return blurRadiusAsFractionOfImageHeight_; }
    void setBlurRadiusAsFractionOfImageHeight(double newValue);
    bool shouldResizeBlurRadiusWithImageSize() const { return shouldResizeBlurRadiusWithImageSize_; }
    unsigned blurPasses() const { return blurPasses_; }
    void setBlurPasses(unsigned newValue) { blurPasses_ = newValue; }
    // The sample radius of the current shaders.
    unsigned sampleRadius() const { return sampleRadius_; }

    void setupFilterForSize(Size filterFrameSize) override;
    void renderToTextureWithVertices(const GLfloat* vertices, const GLfloat* textureCoordinates) override;

private:
    double blurRadiusInPixels_ = 2.0;
    double texelSpacingMultiplier_ = 1.0;
    double blurRadiusAsFractionOfImageWidth_ = 0.0;
    double blurRadiusAsFractionOfImageHeight_ = 0.0;
    bool shouldResizeBlurRadiusWithImageSize_ = false;
    unsigned blurPasses_ = 0;
    unsigned sampleRadius_ = 4;
};

}  // namespace prismel
