// The film look of the editor and the camera: a lookup that reads the chosen film's table and its
// base table at the same point and mixes them by the strength, a uniform. A new film means a new
// group; a new strength is setStrength on the group that is there, with no table blended, read
// back or uploaded.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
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

    // The strength in tenths: 10 is the film's own table, 0 the base table; other values, even
    // past 10, mix and extrapolate, clamped to the 8-bit range by the framebuffer. Only the uniform
    // changes; an unchanged value changes nothing. Any thread; the next frame draws with it.
    int strength() const { return strength_; }
    void setStrength(int tenths);

    // The blend of the two tables at the current strength, per entry and rounded to 8 bits as a
    // table blended once would be (a film table of another size resampled to the base's).
    const ardeno::Bitmap& lookupTable() const override;

private:
    PrismelFilmLookupFilter() = default;

    ardeno::Bitmap baseTable_;
    std::atomic<int> strength_ = 10;
    mutable std::mutex blendMutex_;
    mutable ardeno::Bitmap blended_;
    mutable int blendedStrength_ = -1000;
};

}  // namespace prismel
