/*
 * Turns a table name or a ready bitmap into a look, and a look into a filter group that holds both
 * tables. create loads the tables, picks the shader with or without exposure and sends the first
 * strength; after that setStrength touches just the atomic value and the uniform. lookupTable
 * works out the same mix on the CPU when asked and keeps the last blend under a mutex for repeated
 * calls.
 */
#include "PrismelFilmLookupFilter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "PrismelExposureLookupFilter.h"
#include "platform/LookFolder.h"

namespace prismel {

PrismelFilmLook PrismelFilmLook::forTable(std::string tableName, int strength) {
    PrismelFilmLook look;
    if (tableName.empty() || tableName == "NoFilter") tableName = kPrismelIdentityTableName;
    look.fromLookFile = ardeno::isImportedLookName(tableName);
    look.baseTableName = tableName.starts_with("BW") && !look.fromLookFile ? kPrismelMonochromeTableName
                                                                           : kPrismelIdentityTableName;
    // Moved last, because both tests above still read the name.
    look.tableName = std::move(tableName);
    look.strength = strength;
    return look;
}

PrismelFilmLook PrismelFilmLook::forLookTable(ardeno::Bitmap table, std::string name, int strength) {
    PrismelFilmLook look;
    look.tableName = std::move(name);
    look.strength = strength;
    look.fromLookFile = true;
    look.table = std::move(table);
    return look;
}

ardeno::Expected<std::shared_ptr<PrismelFilmLookupFilter>> PrismelFilmLookupFilter::create(
    const PrismelFilmLook& look, double exposure) {
    const std::string& filmName = look.tableName;
    const int strength = look.strength;
    const std::string& baseName = look.baseTableName;
    // Zero here also selects the plain lookup below instead of the exposure one.
    if (look.fromLookFile) exposure = 0.0;
    auto loadFilm = [&]() -> ardeno::Expected<ardeno::Bitmap> {
        if (!look.table.empty()) return look.table;
        return loadLookupTable(filmName);
    };

    // Both tables load before any filter is built, so a failed load returns with nothing to undo.
    auto base = loadLookupTable(baseName);
    if (!base) return ardeno::makeError(base.error());
    auto film = loadFilm();
    if (!film) return ardeno::makeError(film.error());

    std::shared_ptr<PrismelFilmLookupFilter> group(new PrismelFilmLookupFilter());
    std::shared_ptr<PrismelLookupFilter> lookup;
    if (exposure != 0.0) {
        // true picks the shader with a base table, which the strength mix needs in this branch as
        // well.
        auto exposed = std::make_shared<PrismelExposureLookupFilter>(true);
        exposed->setExposure(exposure);
        lookup = std::move(exposed);
    } else {
        lookup = std::make_shared<PrismelLookupFilter>(kPrismelBaseMixLookupFragmentShaderString);
    }
    group->baseTable_ = *base;
    group->useLookupTables(*base, *film, std::move(lookup));
    // Stored directly rather than through setStrength: strength_ starts at 10, so a look at 10
    // would count as unchanged and its uniform would never be sent.
    group->strength_ = strength;
    group->lookupFilter_->setStrength(static_cast<double>(static_cast<float>(strength) / 10.0f));
    return group;
}

void PrismelFilmLookupFilter::setStrength(int tenths) {
    // exchange stores and compares in one atomic step.
    if (strength_.exchange(tenths) == tenths) return;
    lookupFilter_->setStrength(static_cast<double>(static_cast<float>(tenths) / 10.0f));
}

namespace {

// A texel of a table resampled to `width` x `height` the way texture filtering reads it: bilinear
// between the four texels around the centre of the target texel.
std::array<double, 4> resampledTexel(const ardeno::Bitmap& table, int width, int height, int x, int y) {
    if (table.width() == width && table.height() == height) {
        const std::uint8_t* p = table.row(y) + static_cast<std::size_t>(x) * 4;
        return {double(p[0]), double(p[1]), double(p[2]), double(p[3])};
    }
    // Shrinking 512 texels to 64, target 0 gives 0.5 * 512 / 64 - 0.5 = 3.5, an even mix of texels
    // 3 and 4.
    const double fx = (x + 0.5) * table.width() / width - 0.5, fy = (y + 0.5) * table.height() / height - 0.5;
    // floor, not a plain cast: doubling a table puts target 0 at -0.25, which must give texel -1
    // with weight 0.25, and the clamp below turns that into the edge texel.
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double tx = fx - x0, ty = fy - y0;
    std::array<double, 4> out{};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const int sx = std::clamp(x0 + i, 0, table.width() - 1),
                      sy = std::clamp(y0 + j, 0, table.height() - 1);
            const double w = (i ? tx : 1 - tx) * (j ? ty : 1 - ty);
            const std::uint8_t* p = table.row(sy) + static_cast<std::size_t>(sx) * 4;
            for (int c = 0; c < 4; ++c) out[c] += w * p[c];
        }
    return out;
}

}  // namespace

const ardeno::Bitmap& PrismelFilmLookupFilter::lookupTable() const {
    const int strength = strength_;
    // The film's table is returned at its own size; other strengths give the base table's size.
    if (strength == 10) return lookupTable_;
    std::lock_guard lock(blendMutex_);
    if (strength == 0) return baseTable_;
    if (blendedStrength_ == strength) return blended_;
    const int width = baseTable_.width(), height = baseTable_.height();
    const double m = static_cast<float>(strength) / 10.0f;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* b = baseTable_.row(y) + static_cast<std::size_t>(x) * 4;
            const auto f = resampledTexel(lookupTable_, width, height, x, y);
            // The film texel's alpha scales the mix. With alpha 255, base 100 and film 200,
            // strength 5 gives 150, 15 gives 250, and 20 gives 300, clamped to 255.
            const double w = m * f[3] / 255.0;
            std::uint8_t* out = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            for (int c = 0; c < 3; ++c)
                out[c] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(b[c] + w * (f[c] - b[c])), 0L, 255L));
            out[3] = b[3];
        }
    blended_ = ardeno::Bitmap::rgba(width, height, std::move(pixels));
    // Recorded after the blend is stored, under the same lock, so the two always match.
    blendedStrength_ = strength;
    return blended_;
}

}  // namespace prismel
