#include "app/MoodEffect.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "Linux/PrismelPicture.h"
#include "PrismelGaussianBlurFilter.h"
#include "PrismelOverlayBlendFilter.h"
#include "PrismelTwoInputFilter.h"
#include "PrismelTwoPassTextureSamplingFilter.h"
#include "app/EditSession.h"
#include "platform/Drawing.h"

namespace ardeno {

using prismel::PrismelPicture;

namespace {

// The image through one blur, read back.
Image blurred(const std::shared_ptr<prismel::PrismelGaussianBlurFilter>& blur, const Image& image,
              float radius) {
    auto picture = std::make_shared<PrismelPicture>(image);
    blur->setBlurRadiusInPixels(radius);
    picture->addTarget(blur);
    blur->useNextFrameForImageCapture();
    picture->processImage();
    Image result = blur->imageFromCurrentFramebuffer();
    picture->removeAllTargets();
    return result;
}

// overlay(base, glow): the base reaches the blend first, as its first input.
Image overlaid(const Image& base, const Image& glow) {
    auto blend = std::make_shared<prismel::PrismelOverlayBlendFilter>();
    auto basePicture = std::make_shared<PrismelPicture>(base);
    blend->useNextFrameForImageCapture();
    basePicture->processImage();
    basePicture->addTarget(blend);
    auto glowPicture = std::make_shared<PrismelPicture>(glow);
    glowPicture->addTarget(blend);
    blend->useNextFrameForImageCapture();
    glowPicture->processImage();
    Image result = blend->imageFromCurrentFramebuffer();
    basePicture->removeAllTargets();
    glowPicture->removeAllTargets();
    return result;
}

Error moodFailed() { return makeError("The Mood effect could not be applied"); }

// ---------------------------------------------------------------------------------------------
// The Mood in one chain: no read-back between the steps, and each glow blurred on a copy scaled
// down by a power of two (with a ring of the photo's edge pixels around it), then brought back to
// full size with bilinear filtering by the blend that reads it.

// A blur runs on a copy this many times smaller as long as its sigma stays at least
// kMinimumScaledSigma there, where the Gaussian is smooth enough for bilinear filtering to bring it
// back within a fraction of a level. At most 4: the wide glow's taps end near one sigma, a sharp
// edge that a copy scaled by 8 softens enough to show (4 levels on a photo, against 3 at 4), and
// by 4 its blur is already a sixteenth of the work.
constexpr double kMinimumScaledSigma = 2.0;
constexpr int kLargestScale = 4;

int scaleForSigma(double sigma) {
    int scale = 1;
    while (scale < kLargestScale && sigma / (scale * 2) >= kMinimumScaledSigma) scale *= 2;
    return scale;
}

// Eight decimals with a point whatever the locale: a decimal comma would break the shader.
std::string decimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 8);
    return std::string(buffer, result.ptr);
}

// The engine's blur for a radius as a full kernel, taps -n..n: its sigma the nearest whole pixel,
// its taps cut where the Gaussian falls below 1/256 (for the wide glow near one sigma); a radius
// that rounds to no blur gives the single tap 1.
std::vector<double> engineKernel(float radius) {
    using prismel::PrismelGaussianBlurFilter;
    const double sigma = std::round(static_cast<double>(radius));
    const unsigned n = PrismelGaussianBlurFilter::sampleRadiusForSigma(sigma);
    if (n == 0) return {1.0};
    const std::vector<float> w = PrismelGaussianBlurFilter::standardGaussianWeights(n, sigma);
    std::vector<double> kernel(2 * n + 1);
    for (unsigned i = 0; i <= n; ++i) kernel[n + i] = kernel[n - i] = w[i];
    return kernel;
}

double sigmaOf(const std::vector<double>& kernel) {
    const double centre = static_cast<double>(kernel.size() / 2);
    double variance = 0;
    for (std::size_t i = 0; i < kernel.size(); ++i)
        variance += kernel[i] * (static_cast<double>(i) - centre) * (static_cast<double>(i) - centre);
    return std::sqrt(variance);
}

// A full-size kernel on a copy whose pixels are `step` full-size pixels wide: each tap, a pixel
// wide, shares its weight among the copy's pixels it overlaps. One side, w[0..m], with
// w[0] + 2 × (w[1] + … + w[m]) = 1.
std::vector<double> binnedTaps(const std::vector<double>& kernel, double step) {
    const int n = static_cast<int>(kernel.size() / 2);
    const int m = static_cast<int>(std::ceil((n + 0.5) / step - 0.5));
    std::vector<double> w(static_cast<std::size_t>(m) + 1, 0.0);
    for (int j = -n; j <= n; ++j)
        for (int k = 0; k <= m; ++k) {
            // Tap j covers [j - 0.5, j + 0.5], the copy's pixel k [(k - 0.5) step, (k + 0.5) step].
            const double overlap = std::min(j + 0.5, (k + 0.5) * step) - std::max(j - 0.5, (k - 0.5) * step);
            if (overlap > 0)
                w[static_cast<std::size_t>(k)] += kernel[static_cast<std::size_t>(j + n)] * overlap;
        }
    double sum = w[0];
    for (std::size_t k = 1; k < w.size(); ++k) sum += 2 * w[k];
    for (double& v : w) v /= sum;
    return w;
}

// One pass of a symmetric blur along texelWidthOffset/texelHeightOffset, each pair of taps folded
// into one bilinear sample at their weighted mean distance.
std::string blurPassShader(const std::vector<double>& w) {
    std::string shader =
        "varying highp vec2 textureCoordinate;\n"
        "uniform sampler2D inputImageTexture;\n"
        "uniform highp float texelWidthOffset;\n"
        "uniform highp float texelHeightOffset;\n"
        "void main()\n"
        "{\n"
        "    highp vec2 step = vec2(texelWidthOffset, texelHeightOffset);\n"
        "    mediump vec4 sum = texture2D(inputImageTexture, textureCoordinate) * " +
        decimal(w[0]) + ";\n";
    for (std::size_t a = 1; a < w.size(); a += 2) {
        const double wa = w[a], wb = a + 1 < w.size() ? w[a + 1] : 0.0;
        if (wa + wb <= 0) continue;
        const double offset = (wa * static_cast<double>(a) + wb * static_cast<double>(a + 1)) / (wa + wb);
        shader += "    sum += (texture2D(inputImageTexture, textureCoordinate + step * " + decimal(offset) +
                  ") + texture2D(inputImageTexture, textureCoordinate - step * " + decimal(offset) + ")) * " +
                  decimal(wa + wb) + ";\n";
    }
    shader += "    gl_FragColor = sum;\n}\n";
    return shader;
}

// A grid the photo is worked on: the photo itself, or a copy whose pixels each stand for a block
// of scale × scale photo pixels (the last blocks reaching past the photo's edge where its size is
// not a multiple), with a ring one pixel wide around it.
struct Grid {
    prismel::Size full;
    int scale = 1;
    prismel::Size inner() const { return {std::ceil(full.width / scale), std::ceil(full.height / scale)}; }
    prismel::Size padded() const {
        const prismel::Size i = inner();
        return scale == 1 ? i : prismel::Size{i.width + 2, i.height + 2};
    }
    // Photo texture coordinates to this grid's.
    prismel::Size coordinateScale() const {
        return {full.width / (scale * padded().width), full.height / (scale * padded().height)};
    }
    prismel::Size coordinateOffset() const {
        return scale == 1 ? prismel::Size{0, 0} : prismel::Size{1 / padded().width, 1 / padded().height};
    }
};

// A full-size kernel run on a grid (both passes; the first runs down the columns).
std::shared_ptr<prismel::PrismelFilter> blurOnGrid(const std::vector<double>& kernel, const Grid& grid) {
    return std::make_shared<prismel::PrismelTwoPassTextureSamplingFilter>(
        blurPassShader(binnedTaps(kernel, grid.scale)), blurPassShader(binnedTaps(kernel, grid.scale)));
}

// The photo-size input scaled down onto a grid: each pixel the mean of its scale × scale block, read
// as (scale / 2)² bilinear samples that each average a 2 × 2 block, so fine detail does not fold
// into a blur as it would with one sample a pixel. The ring's samples fall outside the input and
// are clamped to its edge pixels: a blur at full size repeats the edge pixel beyond the border,
// and the ring makes the blur on the grid repeat that same pixel, not the mean of a block.
std::shared_ptr<prismel::PrismelFilter> scaledDownCopy(const Grid& grid) {
    const int half = grid.scale / 2;
    std::string shader =
        "varying highp vec2 textureCoordinate;\n"
        "uniform sampler2D inputImageTexture;\n"
        "uniform highp vec2 texelStep;\n"
        "uniform highp vec2 coordinateScale;\n"
        "uniform highp vec2 coordinateOffset;\n"
        "void main()\n"
        "{\n"
        "    highp vec2 centre = textureCoordinate * coordinateScale + coordinateOffset;\n"
        "    mediump vec4 sum = vec4(0.0);\n";
    for (int j = 0; j < half; ++j)
        for (int i = 0; i < half; ++i)
            shader += "    sum += texture2D(inputImageTexture, centre + texelStep * vec2(" +
                      std::to_string(2 * i + 1 - half) + ".0, " + std::to_string(2 * j + 1 - half) +
                      ".0));\n";
    shader += "    gl_FragColor = sum * " + decimal(1.0 / (half * half)) + ";\n}\n";
    auto filter = std::make_shared<prismel::PrismelFilter>(shader);
    const prismel::Size full = grid.full, scale = grid.coordinateScale(), offset = grid.coordinateOffset();
    filter->setSize({1.0 / full.width, 1.0 / full.height}, "texelStep");
    // The grid's texture coordinates to the photo's: the inverse of the grid's own mapping.
    filter->setSize({1 / scale.width, 1 / scale.height}, "coordinateScale");
    filter->setSize({-offset.width / scale.width, -offset.height / scale.height}, "coordinateOffset");
    filter->forceProcessingAtSize(grid.padded());
    return filter;
}

// overlay(base, glow at an opacity) at full size, each input read from its own grid.
std::shared_ptr<prismel::PrismelTwoInputFilter> glowOverlay(double opacity, prismel::Size full,
                                                            const Grid& base, const Grid& glow) {
    auto blend = overlayBlendAtOpacity(opacity);
    blend->setSize(base.coordinateScale(), "baseScale");
    blend->setSize(base.coordinateOffset(), "baseOffset");
    blend->setSize(glow.coordinateScale(), "overlayScale");
    blend->setSize(glow.coordinateOffset(), "overlayOffset");
    // Its size is the photo's, whatever grid its first input comes on.
    blend->forceProcessingAtSize(full);
    return blend;
}

// The chain's outputs, kept so that their targets can be taken apart when the effect ends.
struct MoodChain {
    std::vector<std::shared_ptr<prismel::PrismelOutput>> outputs;
    template <typename T>
    std::shared_ptr<T> keep(std::shared_ptr<T> output) {
        outputs.push_back(output);
        return output;
    }
    ~MoodChain() {
        for (const auto& output : outputs) output->removeAllTargets();
    }
};

// The engine's blur of a radius applied to a full-size source on a grid of the scale its sigma
// allows, the copy made first when the grid is smaller; at full size the engine's own blur.
std::shared_ptr<prismel::PrismelFilter> blurredOnGrid(MoodChain& chain,
                                                      const std::shared_ptr<prismel::PrismelOutput>& source,
                                                      float radius, prismel::Size full, Grid& grid) {
    const std::vector<double> kernel = engineKernel(radius);
    grid = Grid{full, scaleForSigma(sigmaOf(kernel))};
    std::shared_ptr<prismel::PrismelFilter> blur;
    if (grid.scale > 1) {
        auto copy = chain.keep(scaledDownCopy(grid));
        source->addTarget(copy);
        blur = chain.keep(blurOnGrid(kernel, grid));
        copy->addTarget(blur);
    } else {
        auto engineBlur = chain.keep(std::make_shared<prismel::PrismelGaussianBlurFilter>());
        engineBlur->setBlurRadiusInPixels(radius);
        source->addTarget(engineBlur);
        blur = engineBlur;
    }
    return blur;
}

}  // namespace

float moodRadiusForSize(prismel::Size size, int resizeMoodMaxSize) {
    if (resizeMoodMaxSize == 0) return kMoodScaledRadius;
    const int largest = static_cast<int>(std::max(size.width, size.height));
    if (largest >= 4031) return kMoodRadius4032;
    if (largest >= 3087) return kMoodRadius3088;
    if (largest >= 2047) return kMoodRadius2048;
    if (largest >= 1241) return kMoodRadius1241;
    return kMoodRadiusSmall;
}

Image moodGlowCopy(const Image& image, double opacity) { return imageWithOpacity(image, opacity, 1.0); }

prismel::Size moodWorkingSize(prismel::Size photo, int resizeMoodMaxSize) {
    if (resizeMoodMaxSize == 1) return photo;
    const double w = photo.width, h = photo.height, side = kMoodScaledLongSide;
    // Each side keeps at least one pixel, however thin the photo.
    return w > h ? prismel::Size{side, std::max(1.0, side * h / w)}
                 : prismel::Size{std::max(1.0, side * w / h), side};
}

Expected<Image> moodEffect(const Image& image, float radius) {
    if (image.empty()) return makeError("The Mood effect has no photo to work on");
    MoodChain chain;
    auto picture = chain.keep(std::make_shared<PrismelPicture>(image));
    const prismel::Size full = picture->outputImageSize();

    // B: the two first blurs at full size, as the reference draws them. On a copy scaled down the
    // first blur (sigma 4 at most) would save a third of the time but miss by up to 6 levels on a
    // photo's fine detail: too narrow for bilinear filtering to bring back.
    std::shared_ptr<prismel::PrismelOutput> b = picture;
    for (const float r : {radius, radius * 0.5f}) {
        auto blur = chain.keep(std::make_shared<prismel::PrismelGaussianBlurFilter>());
        blur->setBlurRadiusInPixels(r);
        b->addTarget(blur);
        b = blur;
    }
    const Grid bGrid{full, 1};
    Grid softGrid;
    auto soft = blurredOnGrid(chain, b, kMoodSoftGlowRadius, full, softGrid);
    auto r1 = chain.keep(glowOverlay(kMoodSoftGlowOpacity, full, bGrid, softGrid));
    // The blend's first input is B, its second the glow: the order the blend pairs them in.
    b->addTarget(r1, 0);
    soft->addTarget(r1, 1);

    Grid wideGrid;
    auto wide = blurredOnGrid(chain, r1, kMoodWideGlowRadius, full, wideGrid);
    auto r2 = chain.keep(glowOverlay(kMoodWideGlowOpacity, full, Grid{full, 1}, wideGrid));
    r1->addTarget(r2, 0);
    wide->addTarget(r2, 1);

    r2->useNextFrameForImageCapture();
    picture->processImage();
    const Image result = r2->imageFromCurrentFramebuffer();
    if (result.empty()) return moodFailed();
    return Image(result.bitmap(), 1.0, image.imageOrientation());
}

Expected<Image> exactMoodEffect(const Image& image, float radius) {
    if (image.empty()) return makeError("The Mood effect has no photo to work on");
    auto blur = std::make_shared<prismel::PrismelGaussianBlurFilter>();
    const Image a = blurred(blur, image, radius);
    if (a.empty()) return moodFailed();
    const Image b = blurred(blur, a, radius * 0.5f);
    if (b.empty()) return moodFailed();

    const Image soft = blurred(blur, b, kMoodSoftGlowRadius);
    if (soft.empty()) return moodFailed();
    const Image r1 = overlaid(b, moodGlowCopy(soft, kMoodSoftGlowOpacity));
    if (r1.empty()) return moodFailed();

    const Image wide = blurred(blur, r1, kMoodWideGlowRadius);
    if (wide.empty()) return moodFailed();
    const Image r2 = overlaid(r1, moodGlowCopy(wide, kMoodWideGlowOpacity));
    if (r2.empty()) return moodFailed();
    return Image(r2.bitmap(), 1.0, image.imageOrientation());
}

}  // namespace ardeno
