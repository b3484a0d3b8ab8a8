#include "PrismelFilmLookupFilter.h"

#include "PrismelAlphaBlendFilter.h"
#include "PrismelExposureLookupFilter.h"
#include "platform/LookFolder.h"

namespace prismel {

ardeno::Expected<ardeno::Bitmap> PrismelFilmLookupFilter::blendedLookupTable(const ardeno::Bitmap& base,
                                                                             const ardeno::Bitmap& film,
                                                                             int tenths) {
    // The base picture is added first, so it is input 0 and the blend takes its size: a film table
    // of another size is resampled by the blend's texture filtering.
    auto basePicture = std::make_shared<PrismelPicture>(base);
    auto filmPicture = std::make_shared<PrismelPicture>(film);
    auto blend = std::make_shared<PrismelAlphaBlendFilter>();
    blend->setMix(static_cast<double>(static_cast<float>(tenths) / 10.0f));
    basePicture->addTarget(blend, 0);
    blend->useNextFrameForImageCapture();
    basePicture->processImage();
    // The slot is named: the base frame may still be on its way, so the blend cannot yet tell
    // that input 0 is taken.
    filmPicture->addTarget(blend, 1);
    blend->useNextFrameForImageCapture();
    filmPicture->processImage();
    ardeno::Expected<ardeno::Bitmap> table = blend->capturedFrame();
    basePicture->removeAllTargets();
    filmPicture->removeAllTargets();
    if (!table) return ardeno::makeError("Blending the lookup tables failed: " + table.error());
    return table;
}

PrismelFilmLook PrismelFilmLook::forTable(std::string tableName, int strength) {
    PrismelFilmLook look;
    if (tableName.empty() || tableName == "NoFilter") tableName = kPrismelIdentityTableName;
    look.fromLookFile = ardeno::isImportedLookName(tableName);
    look.baseTableName = tableName.starts_with("BW") && !look.fromLookFile ? kPrismelMonochromeTableName
                                                                           : kPrismelIdentityTableName;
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
    if (look.fromLookFile) exposure = 0.0;
    auto loadFilm = [&]() -> ardeno::Expected<ardeno::Bitmap> {
        if (!look.table.empty()) return look.table;
        return loadLookupTable(filmName);
    };

    ardeno::Bitmap table;
    if (strength == 0 || strength == 10) {
        auto loaded = strength == 0 ? loadLookupTable(baseName) : loadFilm();
        if (!loaded) return ardeno::makeError(loaded.error());
        table = std::move(*loaded);
    } else {
        auto base = loadLookupTable(baseName);
        if (!base) return ardeno::makeError(base.error());
        auto film = loadFilm();
        if (!film) return ardeno::makeError(film.error());
        auto blended = blendedLookupTable(*base, *film, strength);
        if (!blended)
            return ardeno::makeError("Lookup table \"" + filmName + "\" at strength " +
                                     std::to_string(strength) + " could not be made: " + blended.error());
        table = std::move(*blended);
    }

    std::shared_ptr<PrismelFilmLookupFilter> group(new PrismelFilmLookupFilter());
    if (exposure != 0.0) {
        auto lookup = std::make_shared<PrismelExposureLookupFilter>();
        lookup->setExposure(exposure);
        group->useLookupTable(table, std::move(lookup));
    } else {
        group->useLookupTable(table);
    }
    return group;
}

}  // namespace prismel
