/*
 * Loads lookup tables by name and wires them into a filter group. loadLookupTable() finds the
 * file, decodes it to RGBA and keeps the result in a cache shared by the whole process and guarded
 * by a mutex. useLookupTable() then makes the table the second input of one lookup filter, and
 * useLookupTables() first gives that filter a base table to mix with.
 */
#include "PrismelLookupTableGroup.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "platform/ImageCodec.h"
#include "platform/LookFolder.h"
#include "platform/Resources.h"

namespace prismel {

ardeno::Expected<ardeno::Bitmap> PrismelLookupTableGroup::loadLookupTable(const std::string& name) {
    const auto refuse = [&](const std::string& why) {
        return ardeno::makeError("Lookup table \"" + name +
                                 "\" could not be loaded; it must be added to the application's resources (" +
                                 why + ")");
    };
    // Imported looks live in the user's looks folder; every other table is a bundle resource.
    const bool imported = ardeno::isImportedLookName(name);
    auto path = imported ? ardeno::importedLookPath(name) : ardeno::resourcePath(name);
    if (imported && path && !std::filesystem::is_regular_file(*path))
        return ardeno::makeError("The imported look \"" + ardeno::importedLookDisplayName(name) +
                                 "\" is not in " + ardeno::importedLooksDirectory().string());
    if (!path) return refuse(path.error());

    // Tables are small and every preview, strength change and strip cell asks for one again, so
    // decoded tables are kept, keyed by file and its modification, like a cached named image.
    static std::mutex cacheMutex;
    static std::map<std::string, ardeno::Bitmap> cache;
    // With an error code these calls don't throw, so a file that can't be queried is left for the
    // decoder to report.
    std::error_code ec;
    const auto stamp = std::filesystem::last_write_time(*path, ec).time_since_epoch().count();
    const std::string key = path->string() + "@" + std::to_string(stamp) + ":" +
                            std::to_string(std::filesystem::file_size(*path, ec));
    {
        std::lock_guard lock(cacheMutex);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    // Decoded without holding the mutex, so a slow file doesn't block other lookups. Two threads
    // may decode the same table; emplace() keeps the first copy.
    auto image = ardeno::decodeImageFile(*path);
    if (!image && imported)
        return ardeno::makeError("The imported look \"" + ardeno::importedLookDisplayName(name) +
                                 "\" could not be read: " + image.error());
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
    // Input 1 is the table, which leaves input 0 for the image. The filter is attached before
    // processImage() so that it is already a target when the picture is processed.
    lookupImageSource_->addTarget(lookupFilter_, 1);
    lookupImageSource_->processImage();
    setInitialFilters({lookupFilter_});
    setTerminalFilter(lookupFilter_);
}

void PrismelLookupTableGroup::useLookupTables(const ardeno::Bitmap& base, const ardeno::Bitmap& film,
                                              std::shared_ptr<PrismelLookupFilter> filter) {
    // The filter must not be null here, unlike in useLookupTable(). The base table is set first
    // because the move below gives the pointer away.
    filter->setBaseLookupTable(base);
    useLookupTable(film, std::move(filter));
}

}  // namespace prismel
