#include "PrismelThumbnailLookupFilter.h"

namespace prismel {

ardeno::Expected<std::shared_ptr<PrismelThumbnailLookupFilter>> PrismelThumbnailLookupFilter::create(
    PrismelFilmState& state) {
    std::string filmName = state.filterNameThumbnail();
    if (filmName.empty() || filmName == "NoFilter") {
        filmName = kPrismelIdentityTableName;
        state.setFilterNameThumbnail(filmName);
    }
    auto table = loadLookupTable(filmName);
    if (!table) return ardeno::makeError(table.error());
    std::shared_ptr<PrismelThumbnailLookupFilter> group(new PrismelThumbnailLookupFilter());
    group->useLookupTable(*table);
    return group;
}

void PrismelThumbnailLookupFilter::prepareForImageCapture() {
    useNextFrameForImageCapture();
    lookupImageSource_->processImage();
}

}  // namespace prismel
