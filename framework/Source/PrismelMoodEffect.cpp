#include "PrismelMoodEffect.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "Linux/PrismelPicture.h"
#include "PrismelContext.h"
#include "PrismelFilterGroup.h"
#include "PrismelGaussianBlurFilter.h"
#include "PrismelOverlayAtOpacityFilter.h"
#include "PrismelOverlayBlendFilter.h"
#include "PrismelReadBack.h"
#include "PrismelShaderSource.h"
#include "PrismelThreeInputFilter.h"
#include "PrismelTwoInputFilter.h"
#include "PrismelTwoPassTextureSamplingFilter.h"
#include "platform/Drawing.h"

namespace prismel {

using ardeno::Error;
using ardeno::Expected;
using ardeno::Image;
using ardeno::makeError;

namespace {

// The image through one blur, read back (empty when no frame came back).
Image blurred(const std::shared_ptr<PrismelGaussianBlurFilter>& blur, const Image& image, float radius) {
    blur->setBlurRadiusInPixels(radius);
    auto frame = drawAndReadBack(blur, {image});
    return frame ? Image(std::move(frame).value()) : Image();
}

// overlay(base, glow): the base is the blend's first input.
Image overlaid(const Image& base, const Image& glow) {
    auto frame = drawAndReadBack(std::make_shared<PrismelOverlayBlendFilter>(), {base, glow});
    return frame ? Image(std::move(frame).value()) : Image();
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
    const std::string coordinates = std::to_string(1 + 2 * interpolated);
    // The taps are fitted to the kernel, so their lines are written here into the files' holes.
    std::string offsets;
    for (std::size_t i = 0; i < interpolated; ++i) {
        const std::string offset = decimal(samples[i].first);
        offsets += "    blurCoordinates[" + std::to_string(2 * i + 1) +
                   "] = inputTextureCoordinate.xy + step * " + offset + ";\n";
        offsets += "    blurCoordinates[" + std::to_string(2 * i + 2) +
                   "] = inputTextureCoordinate.xy - step * " + offset + ";\n";
    }
    std::string taps;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::string weight = decimal(samples[i].second);
        if (i < interpolated) {
            taps += "    sum += (texture2D(inputImageTexture, blurCoordinates[" + std::to_string(2 * i + 1) +
                    "]) + texture2D(inputImageTexture, blurCoordinates[" + std::to_string(2 * i + 2) +
                    "])) * " + weight + ";\n";
        } else {
            const std::string offset = decimal(samples[i].first);
            taps += "    sum += (texture2D(inputImageTexture, blurCoordinates[0] + step * " + offset +
                    ") + texture2D(inputImageTexture, blurCoordinates[0] - step * " + offset + ")) * " +
                    weight + ";\n";
        }
    }
    BlurPass pass;
    pass.vertexShader =
        shaderSource("PrismelMoodBlur.vert", {{"COORDINATES", coordinates}, {"OFFSETS", offsets}});
    pass.fragmentShader =
        shaderSource("PrismelMoodBlur.frag",
                     {{"COORDINATES", coordinates}, {"CENTRE_WEIGHT", decimal(w[0])}, {"TAPS", taps}});
    return pass;
}

// A blur of taps w[0..n] on one side, both passes (the first runs down the columns).
std::shared_ptr<PrismelTwoPassTextureSamplingFilter> blurOfTaps(const std::vector<double>& w) {
    const BlurPass pass = blurPass(w);
    return std::make_shared<PrismelTwoPassTextureSamplingFilter>(pass.vertexShader, pass.fragmentShader,
                                                                 pass.vertexShader, pass.fragmentShader);
}

// A grid the photo is worked on: the photo itself, or a copy whose pixels each stand for a block
// of scale × scale photo pixels (the last blocks reaching past the photo's edge where its size is
// not a multiple), with a ring `ring` pixels wide around it.
struct Grid {
    Size full;
    int scale = 1;
    int ring = 1;
    Size inner() const { return {std::ceil(full.width / scale), std::ceil(full.height / scale)}; }
    Size padded() const {
        const Size i = inner();
        return scale == 1 ? i : Size{i.width + 2.0 * ring, i.height + 2.0 * ring};
    }
    // Photo texture coordinates to this grid's.
    Size coordinateScale() const {
        return {full.width / (scale * padded().width), full.height / (scale * padded().height)};
    }
    Size coordinateOffset() const {
        return scale == 1 ? Size{0, 0} : Size{ring / padded().width, ring / padded().height};
    }
    // This grid's texture coordinates to the photo's: the inverse mapping.
    Size inverseScale() const { return {1 / coordinateScale().width, 1 / coordinateScale().height}; }
    Size inverseOffset() const {
        return {-coordinateOffset().width * inverseScale().width,
                -coordinateOffset().height * inverseScale().height};
    }
};

// A full-size kernel run on a grid (both passes; the first runs down the columns).
std::shared_ptr<PrismelFilter> blurOnGrid(const std::vector<double>& kernel, const Grid& grid) {
    return blurOfTaps(binnedTaps(kernel, grid.scale));
}

// A grid whose ring holds samples of its own made to repeat the photo's edge pixels, as a blur at
// full size reads beyond the border: each ring sample takes the value at the nearest edge pixel's
// centre. Inside the photo it is the grid itself.
std::shared_ptr<PrismelFilter> edgeRepeated(const Grid& grid) {
    auto filter = std::make_shared<PrismelFilter>(shaderSource("PrismelMoodEdgeRepeat.frag"));
    const Size scale = grid.coordinateScale(), offset = grid.coordinateOffset();
    const Size edge{0.5 / grid.full.width, 0.5 / grid.full.height};
    filter->setSize({edge.width * scale.width + offset.width, edge.height * scale.height + offset.height},
                    "lowest");
    filter->setSize(
        {(1 - edge.width) * scale.width + offset.width, (1 - edge.height) * scale.height + offset.height},
        "highest");
    filter->forceProcessingAtSize(grid.padded());
    return filter;
}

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
std::shared_ptr<PrismelFilter> scaledDownCopy(const Grid& grid) {
    // The number of samples follows from the grid's scale: their lines fill the file's hole.
    const int half = grid.scale / 2;
    std::string samples;
    for (int j = 0; j < half; ++j)
        for (int i = 0; i < half; ++i)
            samples += "    sum += texture2D(inputImageTexture, centre + texelStep * vec2(" +
                       std::to_string(2 * i + 1 - half) + ".0, " + std::to_string(2 * j + 1 - half) +
                       ".0));\n";
    return drawnOnGrid(std::make_shared<PrismelFilter>(
                           shaderSource("PrismelMoodScaledDownCopy.frag",
                                        {{"SAMPLES", samples}, {"MEAN", decimal(1.0 / (half * half))}})),
                       grid);
}

// overlay(base, glow at an opacity) at full size, each input read from its own grid.
std::shared_ptr<PrismelTwoInputFilter> glowOverlay(double opacity, Size full, const Grid& base,
                                                   const Grid& glow) {
    auto blend = std::make_shared<PrismelOverlayAtOpacityFilter>(opacity);
    blend->setBaseCoordinates(base.coordinateScale(), base.coordinateOffset());
    blend->setOverlayCoordinates(glow.coordinateScale(), glow.coordinateOffset());
    // Its size is the photo's, whatever grid its first input comes on.
    blend->forceProcessingAtSize(full);
    return blend;
}

// The chain's outputs, kept so that their targets can be taken apart when the effect ends.
struct MoodChain {
    std::vector<std::shared_ptr<PrismelOutput>> outputs;
    template <typename T>
    std::shared_ptr<T> keep(std::shared_ptr<T> output) {
        outputs.push_back(output);
        return output;
    }
    ~MoodChain() {
        for (const auto& output : outputs) output->removeAllTargets();
    }
    // The chain from `first` to `last` as one filter.
    std::shared_ptr<PrismelFilterGroup> group(const PrismelFilterPtr& first, const PrismelFilterPtr& last) {
        auto group = std::make_shared<PrismelFilterGroup>();
        group->setInitialFilters({first});
        group->setTerminalFilter(last);
        return group;
    }
};

// The engine's blur of a radius applied to a full-size source on a grid of the scale its sigma
// allows, the copy made first when the grid is smaller; at full size the engine's own blur.
std::shared_ptr<PrismelFilter> blurredOnGrid(MoodChain& chain, const std::shared_ptr<PrismelOutput>& source,
                                             float radius, Size full, Grid& grid) {
    const std::vector<double> kernel = engineKernel(radius);
    grid = Grid{full, scaleForSigma(sigmaOf(kernel))};
    std::shared_ptr<PrismelFilter> blur;
    if (grid.scale > 1) {
        auto copy = chain.keep(scaledDownCopy(grid));
        source->addTarget(copy);
        blur = chain.keep(blurOnGrid(kernel, grid));
        copy->addTarget(blur);
    } else {
        auto engineBlur = chain.keep(std::make_shared<PrismelGaussianBlurFilter>());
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
std::shared_ptr<PrismelFilter> halfGridPrefilter(const Grid& grid) {
    return drawnOnGrid(std::make_shared<PrismelFilter>(shaderSource("PrismelMoodHalfGridPrefilter.frag")),
                       grid);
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

// Catmull-Rom interpolation of the half grid's samples along one axis (PrismelMoodCubic*.glsl).
// Every photo pixel falls a quarter or three quarters of the way between two samples; the vertex
// stage works out the positions of the four samples around it (texel for texel, the sample before
// the pixel's is the one its grid position falls in), the fragment stage their weights from that
// position's fraction.

// The half grid's rows brought to the photo's rows: each column of the grid, the photo's height.
std::shared_ptr<PrismelFilter> rowsToPhoto(const Grid& grid) {
    auto filter = std::make_shared<ReadsFirstInputTexelForTexel<PrismelFilter>>(
        shaderSource("PrismelMoodRowsToPhoto.vert"), shaderSource("PrismelMoodRowsToPhoto.frag"));
    filter->setFloat(static_cast<GLfloat>(grid.coordinateScale().height), "rowScale");
    filter->setFloat(static_cast<GLfloat>(grid.coordinateOffset().height), "rowOffset");
    filter->setFloat(static_cast<GLfloat>(grid.padded().height), "rows");
    filter->forceProcessingAtSize({grid.padded().width, grid.full.height});
    return filter;
}

// R1 = overlay(B, soft glow) onto the quarter grid, each of its pixels the mean of R1 at the half
// grid's samples in its block; positions past the photo's edge take its edge pixels, which a blur
// at full size repeats beyond the border. First input B, second the soft glow, both on the half grid.
std::shared_ptr<PrismelTwoInputFilter> softOverlayOnGrid(const Grid& half, const Grid& quarter) {
    const int points = quarter.scale / half.scale;
    // The number of points follows from the grids' scales: their lines fill the file's hole.
    std::string samples;
    for (int j = 0; j < points; ++j)
        for (int i = 0; i < points; ++i)
            samples += "    sum += softOverlay(centre + texelStep * vec2(" +
                       std::to_string(half.scale * (2 * i + 1 - points) / 2) + ".0, " +
                       std::to_string(half.scale * (2 * j + 1 - points) / 2) + ".0));\n";
    auto blend = drawnOnGrid(std::make_shared<PrismelTwoInputFilter>(shaderSource(
                                 "PrismelMoodSoftOverlay.frag",
                                 {{"SAMPLES", samples}, {"MEAN", decimal(1.0 / (points * points))}})),
                             quarter);
    blend->setSize(half.coordinateScale(), "halfScale");
    blend->setSize(half.coordinateOffset(), "halfOffset");
    blend->setFloat(static_cast<GLfloat>(kMoodSoftGlowOpacity), "softOpacity");
    return blend;
}

// R2 at full size: B across the columns from its rows at full height (first input), the soft glow
// from the half grid (second) and the wide glow from the quarter grid (third), both read bilinearly.
// Both overlays are over an opaque base. The cubic may overshoot black or white a little; the
// overlays keep such a value beyond it, so the write's clamp gives what clamping B first would.
std::shared_ptr<PrismelThreeInputFilter> moodComposition(const Grid& half, const Grid& quarter) {
    auto composition = std::make_shared<ReadsFirstInputTexelForTexel<PrismelThreeInputFilter>>(
        shaderSource("PrismelMoodComposition.vert"), shaderSource("PrismelMoodComposition.frag"));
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
    static const bool supported =
        PrismelContext::deviceSupportsOpenGLESExtension("GL_OES_texture_half_float") &&
        PrismelContext::deviceSupportsOpenGLESExtension("GL_EXT_color_buffer_half_float");
    return supported;
}

GPUTextureOptions halfFloats() {
    GPUTextureOptions options;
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

// The Mood whose first blurs run on the half grid, as one group: its first filter takes the photo,
// its last is the one to read back.
std::shared_ptr<PrismelFilterGroup> moodOnHalfGrid(MoodChain& chain, float radius, Size full) {
    const Grid half{full, 2, kHalfGridRing};
    auto prefilter = chain.keep(halfGridPrefilter(half));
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
    b->setFirstPassTextureOptions(GPUTextureOptions());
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
    return chain.group(prefilter, r2);
}

// The Mood whose first two blurs run at full size, as the reference draws them: on a copy scaled
// down, blurs this narrow would miss by several levels on a photo's fine detail.
std::shared_ptr<PrismelFilterGroup> moodAtFullSize(MoodChain& chain, float radius, Size full) {
    // B: the two first blurs.
    auto first = chain.keep(std::make_shared<PrismelGaussianBlurFilter>());
    first->setBlurRadiusInPixels(radius);
    auto b = chain.keep(std::make_shared<PrismelGaussianBlurFilter>());
    b->setBlurRadiusInPixels(radius * 0.5f);
    first->addTarget(b);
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
    return chain.group(first, r2);
}

}  // namespace

Image moodGlowCopy(const Image& image, double opacity) {
    return ardeno::imageWithOpacity(image, opacity, 1.0);
}

Expected<Image> moodEffect(const Image& image, float radius) {
    if (image.empty()) return makeError("The Mood effect has no photo to work on");
    MoodChain chain;
    auto picture = chain.keep(std::make_shared<PrismelPicture>(image));
    const Size full = picture->outputImageSize();
    const auto mood = firstBlursOnHalfGrid(image, radius) ? moodOnHalfGrid(chain, radius, full)
                                                          : moodAtFullSize(chain, radius, full);
    auto result = drawAndReadBack(mood, {picture});
    if (!result) return moodFailed();
    return Image(std::move(result).value(), 1.0, image.imageOrientation());
}

Expected<Image> exactMoodEffect(const Image& image, float radius) {
    if (image.empty()) return makeError("The Mood effect has no photo to work on");
    auto blur = std::make_shared<PrismelGaussianBlurFilter>();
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

}  // namespace prismel
