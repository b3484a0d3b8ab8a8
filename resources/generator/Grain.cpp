// Film grain as it forms: silver grains are discs of random size (log-normal) scattered at random
// and clumping where they overlap, in a fine and a coarser population; the enlarger softens them a
// little. The result is low-pass, clumpy noise, not white noise, centred on the overlay blend's
// neutral grey. A small independent part per channel stands for the dye clouds of colour film.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "resources/generator/Overlays.h"
#include "resources/generator/Random.h"

namespace ardeno::resgen {

namespace {

void addGrains(Canvas& field, Pcg32& rng, double radius, double spread, double coverage, double weight) {
    const double area = static_cast<double>(field.width) * field.height;
    const long count = std::lround(coverage * area / (3.141592653589793 * radius * radius));
    for (long n = 0; n < count; ++n) {
        const double cx = rng.range(0, field.width), cy = rng.range(0, field.height);
        const double r = std::clamp(radius * std::exp(spread * rng.normal()), 0.3, radius * 3);
        const int x0 = static_cast<int>(std::floor(cx - r - 1)), x1 = static_cast<int>(std::ceil(cx + r + 1));
        const int y0 = static_cast<int>(std::floor(cy - r - 1)), y1 = static_cast<int>(std::ceil(cy + r + 1));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // Wrapped, so the texture has no seam where it is stretched or turned.
                const int wx = (x % field.width + field.width) % field.width;
                const int wy = (y % field.height + field.height) % field.height;
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d2 = dx * dx + dy * dy;
                if (d2 >= (r + 0.5) * (r + 0.5)) continue;
                const double cov = std::min(1.0, r + 0.5 - std::sqrt(d2));
                field.at(wx, wy)[0] += static_cast<float>(weight * cov);
            }
    }
}

void normalise(Canvas& field) {
    double sum = 0, sq = 0;
    for (float v : field.data) sum += v;
    const double mean = sum / field.data.size();
    for (float v : field.data) sq += (v - mean) * (v - mean);
    const double sd = std::sqrt(sq / field.data.size());
    for (float& v : field.data) v = static_cast<float>((v - mean) / sd);
}

}  // namespace

Canvas renderGrain(const nlohmann::json& recipe, std::uint64_t seed, int width, int height) {
    Pcg32 rng(seed);
    Canvas mono(width, height, 1);
    for (const auto& layer : recipe.at("layers"))
        addGrains(mono, rng, layer.at("radius").get<double>(), layer.at("spread").get<double>(),
                  layer.at("coverage").get<double>(), layer.at("weight").get<double>());
    blur(mono, recipe.value("softness", 0.6));
    normalise(mono);

    const double chroma = recipe.value("chroma", 0.0);
    const double amplitude = recipe.at("amplitude").get<double>();  // standard deviation, 0..1
    const auto& fine = recipe.at("layers").at(0);
    Canvas out(width, height, 3);
    for (int c = 0; c < 3; ++c) {
        Canvas dye(width, height, 1);
        if (chroma > 0) {
            // Dye clouds are soft blobs a little larger than the grains that seeded them.
            for (float& v : dye.data) v = static_cast<float>(rng.normal());
            blur(dye, fine.at("radius").get<double>() * 1.5);
            normalise(dye);
        }
        double sum = 0;
        for (std::size_t i = 0; i < mono.data.size(); ++i) {
            const double v = (mono.data[i] * (1 - chroma) + (chroma > 0 ? dye.data[i] * chroma : 0.0)) * amplitude;
            out.data[i * 3 + c] = static_cast<float>(v);
            sum += v;
        }
        // Exactly the neutral grey on average, so the blend does not shift the photo's tone.
        const double shift = 128.0 / 255.0 - sum / mono.data.size();
        for (std::size_t i = 0; i < mono.data.size(); ++i) out.data[i * 3 + c] += static_cast<float>(shift);
    }
    return out;
}

}  // namespace ardeno::resgen
