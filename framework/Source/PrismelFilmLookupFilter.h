// The film look of the editor and the camera: a lookup whose table is the chosen film's table at
// the chosen strength. The strength is applied once, when the group is made, by blending the base
// table with the film's table on the GPU, so every pixel then costs one lookup whatever the
// strength. Settings are read from the film state at construction only: a new film or strength
// means a new group.
#pragma once

#include <memory>

#include "PrismelFilmState.h"
#include "PrismelLookupTableGroup.h"

namespace prismel {

class PrismelFilmLookupFilter : public PrismelLookupTableGroup {
public:
    // Reads filterName (an empty or "NoFilter" name becomes "LKUP.png", written back into the
    // state), filterMix, or filterMixCamera while filterIsCamera is set. Names beginning with "BW"
    // blend from "LKUP_BW.png" instead of "LKUP.png". A missing table is an error naming it.
    static ardeno::Expected<std::shared_ptr<PrismelFilmLookupFilter>> create(PrismelFilmState& state);

    // The table blend of strength `tenths` (10 gives the film's own table; other values, even past
    // 10, blend and extrapolate, clamped to the 8-bit range).
    static ardeno::Expected<ardeno::Bitmap> blendedLookupTable(const ardeno::Bitmap& base,
                                                               const ardeno::Bitmap& film, int tenths);

private:
    PrismelFilmLookupFilter() = default;
};

}  // namespace prismel
