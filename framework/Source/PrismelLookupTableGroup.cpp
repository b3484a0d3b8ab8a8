/*
 * Turns a named resource into an RGBA table and wires a table into a lookup filter. Decoded tables
 * are shared by the whole process through a cache behind a mutex. The wiring feeds the table to
 * input 1 and makes the filter both entry and exit of the group, which leaves input 0 for the
 * image.
 */
#include "PrismelLookupTableGroup.h"

#include <filesystem>
#include <map>
#include <mutex>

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

    // Tables are small and every preview, strength change and strip cell asks for one again, so
    // decoded tables are kept, keyed by file and its modification, like a cached named image.
    static std::mutex cacheMutex;
    static std::map<std::string, ardeno::Bitmap> cache;
    std::error_code ec;
    const auto stamp = std::filesystem::last_write_time(*path, ec).time_since_epoch().count();
    // The size is part of the key too, so a rewritten file gets a new entry even if its time stamp
    // is unchanged; older entries stay.
    const std::string key = path->string() + "@" + std::to_string(stamp) + ":" +
                            std::to_string(std::filesystem::file_size(*path, ec));
    {
        std::lock_guard lock(cacheMutex);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    // Decoded without the lock, so other lookups need not wait. Two threads may decode the same
    // table, and emplace then keeps the first.
    auto image = ardeno::decodeImageFile(*path);
    if (!image) return refuse(image.error());
    ardeno::Bitmap table = image->bitmap().toRGBA();
    if (table.empty()) return refuse("the image holds no pixels");
    std::lock_guard lock(cacheMutex);
    cache.emplace(key, table);
    return table;
}

void PrismelLookupTableGroup::useLookupTable(const ardeno::Bitmap& table,
                                             std::shared_ptr<PrismelLookupFilter> filter) {
    lookupTable_ = table;
    lookupImageSource_ = std::make_shared<PrismelPicture>(table);
    lookupFilter_ = filter ? std::move(filter) : std::make_shared<PrismelLookupFilter>();
    // Attached before processImage, so that the picture has a target when it sends the table.
    lookupImageSource_->addTarget(lookupFilter_, 1);
    lookupImageSource_->processImage();
    setInitialFilters({lookupFilter_});
    setTerminalFilter(lookupFilter_);
}

}  // namespace prismel
