#include "PrismelLookupTableGroup.h"

#include "platform/ImageCodec.h"
#include "platform/Resources.h"

namespace prismel {

ardeno::Expected<ardeno::Bitmap> PrismelLookupTableGroup::loadLookupTable(const std::string& name) {
    const auto refuse = [&](const std::string& why) {
        return ardeno::makeError("Lookup table \"" + name +
                                 "\" could not be loaded; it must be added to the application's resources (" +
                                 why + ")");
    };
    auto path = ardeno::resourcePath(name);
    if (!path) return refuse(path.error());
    auto image = ardeno::decodeImageFile(*path);
    if (!image) return refuse(image.error());
    ardeno::Bitmap table = image->bitmap().toRGBA();
    if (table.empty()) return refuse("the image holds no pixels");
    return table;
}

void PrismelLookupTableGroup::useLookupTable(const ardeno::Bitmap& table) {
    lookupTable_ = table;
    lookupImageSource_ = std::make_shared<PrismelPicture>(table);
    lookupFilter_ = std::make_shared<PrismelLookupFilter>();
    lookupImageSource_->addTarget(lookupFilter_, 1);
    lookupImageSource_->processImage();
    setInitialFilters({lookupFilter_});
    setTerminalFilter(lookupFilter_);
}

}  // namespace prismel
