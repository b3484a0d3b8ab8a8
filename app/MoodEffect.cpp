#include "app/MoodEffect.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "Linux/PrismelPicture.h"
#include "PrismelContext.h"
#include "PrismelGaussianBlurFilter.h"
#include "PrismelOverlayBlendFilter.h"
#include "PrismelThreeInputFilter.h"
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

// One pass of a symmetric blur along texelWidthOffset/texelHeightOffset, each pair of taps of one
// sign folded into one bilinear sample at their weighted mean distance. The vertex stage works out
// the positions of the first samples, as varyings, as the engine's own blur does.
struct BlurPass {
    std::string vertexShader, fragmentShader;
};

BlurPass blurPass(const std::vector<double>& w) {
    // Offsets and weights of each side's samples beyond the centre.
    std::vector<std::pair<double, double>> samples;
    for (std::size_t a = 1; a < w.size(); a += 2) {
        const double wa = w[a], wb = a + 1 < w.size() ? w[a + 1] : 0.0;
        const auto da = static_cast<double>(a);
        if (wa * wb < 0) {
            // Taps of opposite signs have no linear sample between them.
            samples.emplace_back(da, wa);
            samples.emplace_back(da + 1, wb);
        } else if (wa + wb != 0) {
            samples.emplace_back((wa * da + wb * (da + 1)) / (wa + wb), wa + wb);
        }
    }
    constexpr std::size_t kInterpolated = 7;  // 15 varyings, within every GLES 2 implementation's
    const std::size_t interpolated = std::min(samples.size(), kInterpolated);
    const std::string varyings =
        "varying highp vec2 blurCoordinates[" + std::to_string(1 + 2 * interpolated) + "];\n";
    BlurPass pass;
    pass.vertexShader =
        "attribute vec4 position;\n"
        "attribute vec4 inputTextureCoordinate;\n"
        "uniform highp float texelWidthOffset;\n"
        "uniform highp float texelHeightOffset;\n" +
        varyings +
        "void main()\n"
        "{\n"
        "    gl_Position = position;\n"
        "    highp vec2 step = vec2(texelWidthOffset, texelHeightOffset);\n"
        "    blurCoordinates[0] = inputTextureCoordinate.xy;\n";
    for (std::size_t i = 0; i < interpolated; ++i) {
        const std::string offset = decimal(samples[i].first);
        pass.vertexShader += "    blurCoordinates[" + std::to_string(2 * i + 1) +
                             "] = inputTextureCoordinate.xy + step * " + offset + ";\n";
        pass.vertexShader += "    blurCoordinates[" + std::to_string(2 * i + 2) +
                             "] = inputTextureCoordinate.xy - step * " + offset + ";\n";
    }
    pass.vertexShader += "}\n";
    pass.fragmentShader =
        "uniform sampler2D inputImageTexture;\n"
        "uniform highp float texelWidthOffset;\n"
        "uniform highp float texelHeightOffset;\n" +
        varyings +
        "void main()\n"
        "{\n"
        "    highp vec2 step = vec2(texelWidthOffset, texelHeightOffset);\n"
        "    mediump vec4 sum = texture2D(inputImageTexture, blurCoordinates[0]) * " +
        decimal(w[0]) + ";\n";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::string weight = decimal(samples[i].second);
        if (i < interpolated) {
            pass.fragmentShader += "    sum += (texture2D(inputImageTexture, blurCoordinates[" +
                                   std::to_string(2 * i + 1) +
                                   "]) + texture2D(inputImageTexture, blurCoordinates[" +
                                   std::to_string(2 * i + 2) + "])) * " + weight + ";\n";
        } else {
            const std::string offset = decimal(samples[i].first);
            pass.fragmentShader += "    sum += (texture2D(inputImageTexture, blurCoordinates[0] + step * " +
                                   offset + ") + texture2D(inputImageTexture, blurCoordinates[0] - step * " +
                                   offset + ")) * " + weight + ";\n";
        }
    }
    pass.fragmentShader += "    gl_FragColor = sum;\n}\n";
    return pass;
}

// A blur of taps w[0..n] on one side, both passes (the first runs down the columns).
std::shared_ptr<prismel::PrismelTwoPassTextureSamplingFilter> blurOfTaps(const std::vector<double>& w) {
    const BlurPass pass = blurPass(w);
    return std::make_shared<prismel::PrismelTwoPassTextureSamplingFilter>(
        pass.vertexShader, pass.fragmentShader, pass.vertexShader, pass.fragmentShader);
}

// A grid the photo is worked on: the photo itself, or a copy whose pixels each stand for a block
// of scale × scale photo pixels (the last blocks reaching past the photo's edge where its size is
// not a multiple), with a ring `ring` pixels wide around it.
struct Grid {
    prismel::Size full;
    int scale = 1;
    int ring = 1;
    prismel::Size inner() const { return {std::ceil(full.width / scale), std::ceil(full.height / scale)}; }
    prismel::Size padded() const {
        const prismel::Size i = inner();
        return scale == 1 ? i : prismel::Size{i.width + 2.0 * ring, i.height + 2.0 * ring};
    }
    // Photo texture coordinates to this grid's.
    prismel::Size coordinateScale() const {
        return {full.width / (scale * padded().width), full.height / (scale * padded().height)};
    }
    prismel::Size coordinateOffset() const {
        return scale == 1 ? prismel::Size{0, 0}
                          : prismel::Size{ring / padded().width, ring / padded().height};
    }
    // This grid's texture coordinates to the photo's: the inverse mapping.
    prismel::Size inverseScale() const { return {1 / coordinateScale().width, 1 / coordinateScale().height}; }
    prismel::Size inverseOffset() const {
        return {-coordinateOffset().width * inverseScale().width,
                -coordinateOffset().height * inverseScale().height};
    }
};

// A full-size kernel run on a grid (both passes; the first runs down the columns).
std::shared_ptr<prismel::PrismelFilter> blurOnGrid(const std::vector<double>& kernel, const Grid& grid) {
    return blurOfTaps(binnedTaps(kernel, grid.scale));
}

// A grid whose ring holds samples of its own made to repeat the photo's edge pixels, as a blur at
// full size reads beyond the border: each ring sample takes the value at the nearest edge pixel's
// centre. Inside the photo it is the grid itself.
std::shared_ptr<prismel::PrismelFilter> edgeRepeated(const Grid& grid) {
    static const std::string kShader =
        "varying highp vec2 textureCoordinate;\n"
        "uniform sampler2D inputImageTexture;\n"
        "uniform highp vec2 lowest;\n"
        "uniform highp vec2 highest;\n"
        "void main()\n"
        "{\n"
        "    gl_FragColor = texture2D(inputImageTexture, clamp(textureCoordinate, lowest, highest));\n"
        "}\n";
    auto filter = std::make_shared<prismel::PrismelFilter>(kShader);
    const prismel::Size scale = grid.coordinateScale(), offset = grid.coordinateOffset();
    const prismel::Size edge{0.5 / grid.full.width, 0.5 / grid.full.height};
    filter->setSize({edge.width * scale.width + offset.width, edge.height * scale.height + offset.height},
                    "lowest");
    filter->setSize(
        {(1 - edge.width) * scale.width + offset.width, (1 - edge.height) * scale.height + offset.height},
        "highest");
    filter->forceProcessingAtSize(grid.padded());
    return filter;
}

// The start of a fragment shader drawn on a grid that reads the photo-size input around `centre`,
// the photo position of its pixel (see drawnOnGrid).
constexpr const char* kOnGridShaderStart =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform highp vec2 texelStep;\n"
    "uniform highp vec2 coordinateScale;\n"
    "uniform highp vec2 coordinateOffset;\n"
    "void main()\n"
    "{\n"
    "    highp vec2 centre = textureCoordinate * coordinateScale + coordinateOffset;\n";

// A filter drawn at a grid's size that reads a photo-size input: "texelStep" is one photo pixel,
// and "coordinateScale" and "coordinateOffset" take its texture coordinates to the photo's.
template <typename Filter>
std::shared_ptr<Filter> drawnOnGrid(std::shared_ptr<Filter> filter, const Grid& grid) {
    filter->setSize({1.0 / grid.full.width, 1.0 / grid.full.height}, "texelStep");
    filter->setSize(grid.inverseScale(), "coordinateScale");
    filter->setSize(grid.inverseOffset(), "coordinateOffset");
    filter->forceProcessingAtSize(grid.padded());
    return filter;
}

// The photo-size input scaled down onto a grid: each pixel the mean of its scale × scale block, read
// as (scale / 2)² bilinear samples that each average a 2 × 2 block, so fine detail does not fold
// into a blur as it would with one sample a pixel. The ring's samples fall outside the input and
// are clamped to its edge pixels: a blur at full size repeats the edge pixel beyond the border,
// and the ring makes the blur on the grid repeat that same pixel, not the mean of a block.
std::shared_ptr<prismel::PrismelFilter> scaledDownCopy(const Grid& grid) {
    const int half = grid.scale / 2;
    std::string shader = std::string(kOnGridShaderStart) + "    mediump vec4 sum = vec4(0.0);\n";
    for (int j = 0; j < half; ++j)
        for (int i = 0; i < half; ++i)
            shader += "    sum += texture2D(inputImageTexture, centre + texelStep * vec2(" +
                      std::to_string(2 * i + 1 - half) + ".0, " + std::to_string(2 * j + 1 - half) +
                      ".0));\n";
    shader += "    gl_FragColor = sum * " + decimal(1.0 / (half * half)) + ";\n}\n";
    return drawnOnGrid(std::make_shared<prismel::PrismelFilter>(shader), grid);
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

// ---------------------------------------------------------------------------------------------
// Wide first blurs on a half-size grid. After blur(r/2)(blur(r)) at the widest radius (sigmas 4 and
// 2, variance about 19 together) detail finer than an eighth of the photo's sampling rate keeps
// less than a three-hundredth of its strength, so B is taken once per 2 x 2 block, between the
// block's pixels, and brought back to full size by Catmull-Rom interpolation within a fraction of
// a level. The four full-size blur passes become one prefilter and two passes at a
// quarter of the size, and the whole composition up to the last full-size pass runs on the grids.

// The combined variance from which B is smooth enough for its half-size samples; below it (the
// narrower radii and the preview's) the blurs run at full size.
constexpr double kMinimumHalfGridVariance = 16.0;
// Cubic interpolation reads two samples beyond the pixels nearest the photo's edge.
constexpr int kHalfGridRing = 2;
// The variance of the prefilter's 1-3-3-1 taps, in photo pixels squared.
constexpr double kPrefilterVariance = 0.75;

std::vector<double> convolved(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> c(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
    return c;
}

double varianceOf(const std::vector<double>& kernel) {
    const double sigma = sigmaOf(kernel);
    return sigma * sigma;
}

// Gaussian taps on the half grid, one side, for a variance in photo pixels squared. A grid pixel
// is two photo pixels wide.
std::vector<double> halfGridTaps(double photoVariance) {
    const double variance = photoVariance / 4.0;
    const int n = static_cast<int>(std::ceil(3.5 * std::sqrt(variance)));
    std::vector<double> w(static_cast<std::size_t>(n) + 1);
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        w[static_cast<std::size_t>(i)] = std::exp(-i * i / (2 * variance));
        sum += (i == 0 ? 1 : 2) * w[static_cast<std::size_t>(i)];
    }
    for (double& v : w) v /= sum;
    return w;
}

// A symmetric kernel, taps -n..n, from one side w[0..n].
std::vector<double> bothSides(const std::vector<double>& side) {
    const std::size_t n = side.size() - 1;
    std::vector<double> kernel(2 * n + 1);
    for (std::size_t i = 0; i <= n; ++i) kernel[n + i] = kernel[n - i] = side[i];
    return kernel;
}

// What a photo pixel of parity `parity` adds to each photo pixel n in -reach..reach after the
// prefilter, a kernel on the half grid (taps -m..m) and the cubic interpolation back to full size.
std::vector<double> halfGridResponse(const std::vector<double>& gridKernel, int parity, int reach) {
    const int m = static_cast<int>(gridKernel.size() / 2);
    // The prefilter's samples that see the pixel: sample i covers pixels 2i - 1 .. 2i + 2.
    const double binomial[] = {1 / 8.0, 3 / 8.0, 3 / 8.0, 1 / 8.0};
    const auto grid = [&](int j) {
        double v = 0;
        for (int i = -1; i <= 1; ++i) {
            const int tap = j - i, slot = parity - 2 * i + 1;
            if (slot >= 0 && slot < 4 && std::abs(tap) <= m)
                v += binomial[slot] * gridKernel[static_cast<std::size_t>(tap + m)];
        }
        return v;
    };
    std::vector<double> response(static_cast<std::size_t>(2 * reach + 1));
    for (int n = -reach; n <= reach; ++n) {
        const double u = (n - 0.5) / 2, first = std::floor(u), t = u - first;
        const double w[] = {0.5 * (-t * t * t + 2 * t * t - t), 0.5 * (3 * t * t * t - 5 * t * t + 2),
                            0.5 * (-3 * t * t * t + 4 * t * t + t), 0.5 * (t * t * t - t * t)};
        double v = 0;
        for (int k = 0; k < 4; ++k) v += w[k] * grid(static_cast<int>(first) - 1 + k);
        response[static_cast<std::size_t>(n + reach)] = v;
    }
    return response;
}

// Solves a small dense system by elimination with partial pivoting.
std::vector<double> solved(std::vector<std::vector<double>> a, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            for (std::size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    for (std::size_t i = 0; i < n; ++i) b[i] /= a[i][i];
    return b;
}

// The first blur's taps on the half grid, one side, fitted by least squares so that the prefilter,
// both blurs on the grid and the interpolation back to full size together match the two blurs at
// full size (`target`, taps -n..n) for photo pixels of either parity, their weights summing to
// one. A Gaussian of the same variance misses a step edge by about a level; the fit by a sixth.
std::vector<double> fittedFirstTaps(const std::vector<double>& target, const std::vector<double>& second,
                                    int taps) {
    const int reach = static_cast<int>(target.size() / 2) + 4;
    const auto unknowns = static_cast<std::size_t>(taps) + 1;
    std::vector<std::array<std::vector<double>, 2>> basis;
    for (std::size_t m = 0; m < unknowns; ++m) {
        std::vector<double> side(unknowns, 0.0);
        side[m] = 1;
        const std::vector<double> kernel = convolved(bothSides(side), bothSides(second));
        basis.push_back({halfGridResponse(kernel, 0, reach), halfGridResponse(kernel, 1, reach)});
    }
    const int half = static_cast<int>(target.size() / 2);
    const auto exact = [&](int offset) {
        return std::abs(offset) <= half ? target[static_cast<std::size_t>(offset + half)] : 0.0;
    };
    std::vector<std::vector<double>> a(unknowns, std::vector<double>(unknowns, 0.0));
    std::vector<double> b(unknowns, 0.0);
    const auto addRow = [&](const std::vector<double>& row, double value) {
        for (std::size_t i = 0; i < unknowns; ++i) {
            for (std::size_t j = 0; j < unknowns; ++j) a[i][j] += row[i] * row[j];
            b[i] += row[i] * value;
        }
    };
    std::vector<double> row(unknowns);
    for (int parity = 0; parity < 2; ++parity)
        for (int n = -reach; n <= reach; ++n) {
            for (std::size_t m = 0; m < unknowns; ++m)
                row[m] = basis[m][static_cast<std::size_t>(parity)][static_cast<std::size_t>(n + reach)];
            addRow(row, exact(n - parity));
        }
    // The weights sum to one, as near exactly as the solve allows.
    constexpr double kUnity = 1000;
    for (std::size_t m = 0; m < unknowns; ++m) row[m] = kUnity * (m == 0 ? 1 : 2);
    addRow(row, kUnity);
    return solved(a, b);
}

// The photo onto the half grid: each sample, centred where four pixels meet, is the binomial
// 1-3-3-1 filter across those pixels and the ones beyond, read as four bilinear samples. Its zero at
// the photo's finest detail keeps that detail from folding into the samples; samples in the ring
// read the edge pixels, as a blur at full size does beyond the border.
std::shared_ptr<prismel::PrismelFilter> halfGridPrefilter(const Grid& grid) {
    static const std::string kShader =
        std::string(kOnGridShaderStart) +
        "    highp vec2 d = texelStep * 0.75;\n"
        "    gl_FragColor = (texture2D(inputImageTexture, centre - d) +\n"
        "                    texture2D(inputImageTexture, centre + d) +\n"
        "                    texture2D(inputImageTexture, centre + vec2(d.x, -d.y)) +\n"
        "                    texture2D(inputImageTexture, centre + vec2(-d.x, d.y))) * 0.25;\n"
        "}\n";
    return drawnOnGrid(std::make_shared<prismel::PrismelFilter>(kShader), grid);
}

// A filter that reads its first input texel for texel (nearest sampling): a cubic interpolation
// reads its samples anywhere inside their texels.
template <typename Base>
class ReadsFirstInputTexelForTexel : public Base {
public:
    using Base::Base;
    void renderToTextureWithVertices(const GLfloat* vertices, const GLfloat* textureCoordinates) override {
        const GLuint texture = this->firstInputFramebuffer_ ? this->firstInputFramebuffer_->texture() : 0;
        setFiltering(texture, GL_NEAREST);
        Base::renderToTextureWithVertices(vertices, textureCoordinates);
        setFiltering(texture, GL_LINEAR);
    }

private:
    static void setFiltering(GLuint texture, GLint filtering) {
        if (texture == 0) return;
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filtering);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filtering);
    }
};

// Catmull-Rom interpolation of the half grid's samples along one axis. Every photo pixel falls a
// quarter or three quarters of the way between two samples; the vertex stage works out the
// positions of the four samples around it (texel for texel, the sample before the pixel's is the
// one its grid position falls in), the fragment stage their weights from that position's fraction.
constexpr const char* kCubicFunction =
    "mediump vec4 cubic(sampler2D grid, highp float at, highp vec2 first, highp vec2 second,\n"
    "                   highp vec2 third, highp vec2 fourth)\n"
    "{\n"
    "    highp float t = fract(at);\n"
    "    highp float t2 = t * t;\n"
    "    highp float t3 = t2 * t;\n"
    "    return (texture2D(grid, first) * (-t3 + 2.0 * t2 - t) + texture2D(grid, second) * (3.0 * t3 - 5.0 * "
    "t2 + 2.0) +\n"
    "            texture2D(grid, third) * (-3.0 * t3 + 4.0 * t2 + t) + texture2D(grid, fourth) * (t3 - t2)) "
    "* 0.5;\n"
    "}\n";

// The varyings the vertex stage hands the cubic: the grid position along the axis (in grid
// pixels) and the texture coordinates of the four samples.
constexpr const char* kCubicVaryings =
    "varying highp float cubicAt;\n"
    "varying highp vec2 cubicFirst;\n"
    "varying highp vec2 cubicSecond;\n"
    "varying highp vec2 cubicThird;\n"
    "varying highp vec2 cubicFourth;\n";

// The vertex stage's part: from the pixel's coordinate on the grid `at`, one grid pixel `step`
// along the axis and the grid's size in pixels `pixels` along it (other components 0), the
// varyings above.
// The sample before the pixel is the texel of the coordinate half a grid pixel back.
constexpr const char* kCubicPlacement =
    "void placeCubic(highp vec2 at, highp vec2 step, highp vec2 pixels)\n"
    "{\n"
    "    cubicAt = dot(at, pixels) - 0.5;\n"
    "    cubicSecond = at - step * 0.5;\n"
    "    cubicFirst = cubicSecond - step;\n"
    "    cubicThird = cubicSecond + step;\n"
    "    cubicFourth = cubicSecond + step * 2.0;\n"
    "}\n";

// The half grid's rows brought to the photo's rows: each column of the grid, the photo's height.
std::shared_ptr<prismel::PrismelFilter> rowsToPhoto(const Grid& grid) {
    static const std::string kVertexShader =
        std::string(
            "attribute vec4 position;\n"
            "attribute vec4 inputTextureCoordinate;\n"
            "uniform highp float rowScale;\n"
            "uniform highp float rowOffset;\n"
            "uniform highp float rows;\n") +
        kCubicVaryings + kCubicPlacement +
        "void main()\n"
        "{\n"
        "    gl_Position = position;\n"
        "    placeCubic(vec2(inputTextureCoordinate.x, inputTextureCoordinate.y * rowScale + rowOffset),\n"
        "               vec2(0.0, 1.0 / rows), vec2(0.0, rows));\n"
        "}\n";
    static const std::string kFragmentShader =
        std::string("uniform sampler2D inputImageTexture;\n") + kCubicVaryings + kCubicFunction +
        "void main()\n"
        "{\n"
        "    gl_FragColor = cubic(inputImageTexture, cubicAt, cubicFirst, "
        "cubicSecond, cubicThird, cubicFourth);\n"
        "}\n";
    auto filter = std::make_shared<ReadsFirstInputTexelForTexel<prismel::PrismelFilter>>(kVertexShader,
                                                                                         kFragmentShader);
    filter->setFloat(static_cast<GLfloat>(grid.coordinateScale().height), "rowScale");
    filter->setFloat(static_cast<GLfloat>(grid.coordinateOffset().height), "rowOffset");
    filter->setFloat(static_cast<GLfloat>(grid.padded().height), "rows");
    filter->forceProcessingAtSize({grid.padded().width, grid.full.height});
    return filter;
}

// R1 = overlay(B, soft glow) onto the quarter grid, each of its pixels the mean of R1 at the half
// grid's samples in its block; positions past the photo's edge take its edge pixels, which a blur
// at full size repeats beyond the border. First input B, second the soft glow, both on the half grid.
std::shared_ptr<prismel::PrismelTwoInputFilter> softOverlayOnGrid(const Grid& half, const Grid& quarter) {
    const int points = quarter.scale / half.scale;
    std::string shader =
        std::string(
            "varying highp vec2 textureCoordinate;\n"
            "uniform sampler2D inputImageTexture;\n"
            "uniform sampler2D inputImageTexture2;\n"
            "uniform highp vec2 texelStep;\n"
            "uniform highp vec2 coordinateScale;\n"
            "uniform highp vec2 coordinateOffset;\n"
            "uniform highp vec2 halfScale;\n"
            "uniform highp vec2 halfOffset;\n"
            "uniform mediump float softOpacity;\n") +
        prismel::PrismelOverlayBlendFilter::overOpaqueColourShaderFunction() +
        "mediump vec3 softOverlay(highp vec2 photo)\n"
        "{\n"
        "    highp vec2 at = clamp(photo, texelStep * 0.5, 1.0 - texelStep * 0.5) * halfScale + "
        "halfOffset;\n"
        "    return overlayOverOpaque(texture2D(inputImageTexture, at).rgb, "
        "texture2D(inputImageTexture2, at).rgb, softOpacity);\n"
        "}\n"
        "void main()\n"
        "{\n"
        "    highp vec2 centre = textureCoordinate * coordinateScale + coordinateOffset;\n"
        "    mediump vec3 sum = vec3(0.0);\n";
    for (int j = 0; j < points; ++j)
        for (int i = 0; i < points; ++i)
            shader += "    sum += softOverlay(centre + texelStep * vec2(" +
                      std::to_string(half.scale * (2 * i + 1 - points) / 2) + ".0, " +
                      std::to_string(half.scale * (2 * j + 1 - points) / 2) + ".0));\n";
    shader += "    gl_FragColor = vec4(sum * " + decimal(1.0 / (points * points)) + ", 1.0);\n}\n";
    auto blend = drawnOnGrid(std::make_shared<prismel::PrismelTwoInputFilter>(shader), quarter);
    blend->setSize(half.coordinateScale(), "halfScale");
    blend->setSize(half.coordinateOffset(), "halfOffset");
    blend->setFloat(static_cast<GLfloat>(kMoodSoftGlowOpacity), "softOpacity");
    return blend;
}

// R2 at full size: B across the columns from its rows at full height (first input), the soft glow
// from the half grid (second) and the wide glow from the quarter grid (third), both read bilinearly.
// Both overlays are over an opaque base. The cubic may overshoot black or white a little; the
// overlays keep such a value beyond it, so the write's clamp gives what clamping B first would.
std::shared_ptr<prismel::PrismelThreeInputFilter> moodComposition(const Grid& half, const Grid& quarter) {
    static const std::string kVertexShader =
        "attribute vec4 position;\n"
        "attribute vec4 inputTextureCoordinate;\n"
        "attribute vec4 inputTextureCoordinate2;\n"
        "uniform highp vec2 halfScale;\n"
        "uniform highp vec2 halfOffset;\n"
        "uniform highp vec2 quarterScale;\n"
        "uniform highp vec2 quarterOffset;\n"
        "uniform highp float columns;\n"
        "varying highp vec2 soft;\n"
        "varying highp vec2 wide;\n" +
        std::string(kCubicVaryings) + kCubicPlacement +
        "void main()\n"
        "{\n"
        "    gl_Position = position;\n"
        "    soft = inputTextureCoordinate.xy * halfScale + halfOffset;\n"
        "    wide = inputTextureCoordinate.xy * quarterScale + quarterOffset;\n"
        "    placeCubic(vec2(soft.x, inputTextureCoordinate.y), vec2(1.0 / columns, 0.0), vec2(columns, "
        "0.0));\n"
        "}\n";
    static const std::string kFragmentShader =
        std::string(
            "uniform sampler2D inputImageTexture;\n"
            "uniform sampler2D inputImageTexture2;\n"
            "uniform sampler2D inputImageTexture3;\n"
            "uniform mediump float softOpacity;\n"
            "uniform mediump float wideOpacity;\n"
            "varying highp vec2 soft;\n"
            "varying highp vec2 wide;\n") +
        kCubicVaryings + kCubicFunction +
        prismel::PrismelOverlayBlendFilter::overOpaqueColourShaderFunction() +
        "void main()\n"
        "{\n"
        "    mediump vec3 b = cubic(inputImageTexture, cubicAt, cubicFirst, cubicSecond, cubicThird, "
        "cubicFourth).rgb;\n"
        "    mediump vec3 r1 = overlayOverOpaque(b, texture2D(inputImageTexture2, soft).rgb, softOpacity);\n"
        "    mediump vec3 r2 = overlayOverOpaque(r1, texture2D(inputImageTexture3, wide).rgb, wideOpacity);\n"
        "    gl_FragColor = vec4(r2, 1.0);\n"
        "}\n";
    auto composition = std::make_shared<ReadsFirstInputTexelForTexel<prismel::PrismelThreeInputFilter>>(
        kVertexShader, kFragmentShader);
    composition->setSize(half.coordinateScale(), "halfScale");
    composition->setSize(half.coordinateOffset(), "halfOffset");
    composition->setSize(quarter.coordinateScale(), "quarterScale");
    composition->setSize(quarter.coordinateOffset(), "quarterOffset");
    composition->setFloat(static_cast<GLfloat>(half.padded().width), "columns");
    composition->setFloat(static_cast<GLfloat>(kMoodSoftGlowOpacity), "softOpacity");
    composition->setFloat(static_cast<GLfloat>(kMoodWideGlowOpacity), "wideOpacity");
    composition->forceProcessingAtSize(half.full);
    return composition;
}

// B's samples and its rows at full height are brought back to full size by a cubic interpolation
// that weighs them by up to 1.2 and adds up their rounding: in half floats they carry none, and the
// Mood stays within three levels of the reference (in 8 bits it misses by four here and there). Where half
// floats cannot be drawn into, the first blurs run at full size.
bool drawsIntoHalfFloats() {
    using prismel::PrismelContext;
    static const bool supported =
        PrismelContext::deviceSupportsOpenGLESExtension("GL_OES_texture_half_float") &&
        PrismelContext::deviceSupportsOpenGLESExtension("GL_EXT_color_buffer_half_float");
    return supported;
}

prismel::GPUTextureOptions halfFloats() {
    prismel::GPUTextureOptions options;
    options.internalFormat = GL_RGBA;
    options.format = GL_RGBA;
    options.type = GL_HALF_FLOAT_OES;
    return options;
}

// The half grid serves opaque photos (every photo the editor opens; its composition leaves the
// base's alpha out) at radii wide enough for it, where half floats can be drawn into.
bool firstBlursOnHalfGrid(const Image& image, float radius) {
    return varianceOf(convolved(engineKernel(radius), engineKernel(radius * 0.5f))) >=
               kMinimumHalfGridVariance &&
           drawsIntoHalfFloats() && image.bitmap().isOpaque();
}

// The Mood whose first blurs run on the half grid; the last filter of the chain, to read back.
std::shared_ptr<prismel::PrismelFilter> moodOnHalfGrid(MoodChain& chain,
                                                       const std::shared_ptr<prismel::PrismelOutput>& picture,
                                                       float radius, prismel::Size full) {
    const Grid half{full, 2, kHalfGridRing};
    auto prefilter = chain.keep(halfGridPrefilter(half));
    picture->addTarget(prefilter);
    // The first blur on the prefiltered samples, whose ring already holds the photo's edge pixels;
    // the second repeats the first's edge pixels beyond the border, as the two blurs in turn do.
    const std::vector<double> secondKernel = engineKernel(radius * 0.5f);
    const std::vector<double> second = halfGridTaps(varianceOf(secondKernel));
    const std::vector<double> firstKernel = engineKernel(radius);
    const double firstSigma = std::sqrt((varianceOf(firstKernel) - kPrefilterVariance) / 4.0);
    const std::vector<double> first = fittedFirstTaps(convolved(firstKernel, secondKernel), second,
                                                      static_cast<int>(std::ceil(2.5 * firstSigma)));
    auto b1 = chain.keep(blurOfTaps(first));
    prefilter->addTarget(b1);
    auto b1Repeated = chain.keep(edgeRepeated(half));
    b1->addTarget(b1Repeated);
    auto b = chain.keep(blurOfTaps(second));
    // Between its passes B is rounded to 8 bits, as the engine's blurs round theirs; half floats
    // carry it from there to the interpolation. Read in 8 bits, the second pass also costs less.
    b->setOutputTextureOptions(halfFloats());
    b->setFirstPassTextureOptions(prismel::GPUTextureOptions());
    b1Repeated->addTarget(b);

    auto bRepeated = chain.keep(edgeRepeated(half));
    b->addTarget(bRepeated);
    auto soft = chain.keep(blurOnGrid(engineKernel(kMoodSoftGlowRadius), half));
    bRepeated->addTarget(soft);
    const std::vector<double> wideKernel = engineKernel(kMoodWideGlowRadius);
    const Grid quarter{full, scaleForSigma(sigmaOf(wideKernel))};
    auto r1 = chain.keep(softOverlayOnGrid(half, quarter));
    b->addTarget(r1, 0);
    soft->addTarget(r1, 1);
    auto wide = chain.keep(blurOnGrid(wideKernel, quarter));
    r1->addTarget(wide);

    auto rows = chain.keep(rowsToPhoto(half));
    rows->setOutputTextureOptions(halfFloats());
    b->addTarget(rows);
    auto r2 = chain.keep(moodComposition(half, quarter));
    rows->addTarget(r2, 0);
    soft->addTarget(r2, 1);
    wide->addTarget(r2, 2);
    return r2;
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

    if (firstBlursOnHalfGrid(image, radius)) {
        auto r2 = moodOnHalfGrid(chain, picture, radius, full);
        r2->useNextFrameForImageCapture();
        picture->processImage();
        const Image result = r2->imageFromCurrentFramebuffer();
        if (result.empty()) return moodFailed();
        return Image(result.bitmap(), 1.0, image.imageOrientation());
    }

    // B: the two first blurs at full size, as the reference draws them. On a copy scaled down
    // blurs this narrow would miss by several levels on a photo's fine detail.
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
