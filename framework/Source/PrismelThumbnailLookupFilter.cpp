/*
 * Builds a lookup group around one named table, loading the table first so that a failed load
 * returns before any group is made.
 */
#include "PrismelThumbnailLookupFilter.h"

namespace prismel {

ardeno::Expected<std::shared_ptr<PrismelThumbnailLookupFilter>> PrismelThumbnailLookupFilter::create(
    const std::string& tableName) {
    const std::string filmName =
        tableName.empty() || tableName == "NoFilter" ? std::string(kPrismelIdentityTableName) : tableName;
    auto table = loadLookupTable(filmName);
    if (!table) return ardeno::makeError(table.error());
    std::shared_ptr<PrismelThumbnailLookupFilter> group(new PrismelThumbnailLookupFilter());
    group->useLookupTable(*table);
    return group;
}

// The capture request comes first, because sending the table again can complete the inputs and
// start the draw.
void PrismelThumbnailLookupFilter::prepareForImageCapture() {
    useNextFrameForImageCapture();
    lookupImageSource_->processImage();
}

}  // namespace prismel
