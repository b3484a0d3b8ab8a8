// The film look of the editor and the camera: a lookup whose table is the chosen film's table at
// the chosen strength. The strength is applied once, when the group is made, by blending the base
// table with the film's table on the GPU, so every pixel then costs one lookup whatever the
// strength. The look is a value given at construction: a new film or strength means a new group.
#pragma once

#include <memory>
#include <string>

#include "PrismelLookupTableGroup.h"

namespace prismel {

// A film look: the film's table, the base table its strength blends from, and the strength in
// tenths (10 is the film's own table, 0 the base table).
struct PrismelFilmLook {
    std::string tableName = kPrismelIdentityTableName;
    std::string baseTableName = kPrismelIdentityTableName;
    int strength = 10;
    // A look from a look file (imported, or given as a file) is a colour transform in its own
    // right: at strength 10 it gives exactly what the file defines, so the chain's exposure step
    // is not applied before it.
    bool fromLookFile = false;
    // The film's table itself, when it comes from no file the engine can load by name.
    ardeno::Bitmap table;

    // The look of a film table at a strength: an empty or "NoFilter" name is the identity table,
    // and names beginning with "BW" blend from "LKUP_BW.png" instead of "LKUP.png". An imported
    // look's name always blends from the identity.
    static PrismelFilmLook forTable(std::string tableName, int strength);
    // A look file's table, already converted to the lookup layout, named for messages.
    static PrismelFilmLook forLookTable(ardeno::Bitmap table, std::string name, int strength);
};

class PrismelFilmLookupFilter : public PrismelLookupTableGroup {
public:
    // A missing or unreadable table is an error naming it. A non-zero exposure is applied to the
    // input before the lookup, in the same pass, with the result of an exposure filter before the
    // group (see PrismelExposureLookupFilter). A look from a look file takes no exposure.
    static ardeno::Expected<std::shared_ptr<PrismelFilmLookupFilter>> create(const PrismelFilmLook& look,
                                                                             double exposure = 0.0);

    // The table blend of strength `tenths` (10 gives the film's own table; other values, even past
    // 10, blend and extrapolate, clamped to the 8-bit range).
    static ardeno::Expected<ardeno::Bitmap> blendedLookupTable(const ardeno::Bitmap& base,
                                                               const ardeno::Bitmap& film, int tenths);

private:
    PrismelFilmLookupFilter() = default;
};

}  // namespace prismel
