// The look of a film in the film lists' thumbnails: the film's own table, unblended, whatever the
// strength. The film's table is given when the group is made.
#pragma once

#include <memory>
#include <string>

#include "PrismelLookupTableGroup.h"

namespace prismel {

class PrismelThumbnailLookupFilter : public PrismelLookupTableGroup {
public:
    // An empty or "NoFilter" name is "LKUP.png". A missing table is an error naming it.
    static ardeno::Expected<std::shared_ptr<PrismelThumbnailLookupFilter>> create(
        const std::string& tableName);

    // Captures the next frame and sends the table again, so one more still image can go through
    // the same group (a still only draws once its table has arrived since the last draw).
    void prepareForImageCapture();

private:
    PrismelThumbnailLookupFilter() = default;
};

}  // namespace prismel
