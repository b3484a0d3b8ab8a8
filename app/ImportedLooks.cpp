/*
 * Keeps converted look files as PNG tables in one folder and turns a film at a given strength into
 * a colour function on the CPU. An import runs its files through lookFileTable, encodes the
 * results and publishes them under their film names. Listing, finding and removing read the folder
 * again on each call, so the folder is the record and no list is cached here. The film name joins
 * the parts: stripFilmName gives it for a row, and filmLookFunction loads the table it stands for.
 */
#include "app/ImportedLooks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "PrismelFilmLookupFilter.h"
#include "app/EditSession.h"
#include "app/FilmCatalogue.h"
#include "platform/ImageCodec.h"
#include "platform/LookFolder.h"

namespace fs = std::filesystem;

namespace ardeno {

std::vector<ImportedLook> importedLooks() {
    std::vector<ImportedLook> looks;
    std::error_code ec;
    // A folder that cannot be opened sets ec, so the loop does not start and the list is empty. An
    // error from is_regular_file below skips just that entry, because increment sets or clears ec
    // again before the loop tests it.
    for (fs::directory_iterator it(importedLooksDirectory(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (!isImportedLookName(file) || isTemporaryFileName(file)) continue;
        const std::string name = importedLookDisplayName(file);
        if (!lookNameProblem(name).empty() || !it->is_regular_file(ec)) continue;
        looks.push_back({name, file});
    }
    // Directory order is unspecified and strip rows index this list, so the sort keeps rows steady
    // between calls. It compares bytes: "Zinc" comes before "amber".
    std::sort(looks.begin(), looks.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return looks;
}

std::optional<ImportedLook> findImportedLook(const std::string& nameOrFilmName) {
    const std::string name = importedLookDisplayName(nameOrFilmName);
    for (auto& look : importedLooks())
        if (look.name == name) return look;
    return std::nullopt;
}

Expected<Bitmap> lookFileTable(const fs::path& file) {
    auto table = readLookFile(file);
    if (!table) return makeError(table.error());
    const LookTable& t = *table;
    // The lambda holds a reference to the local table, which works because engineLookupTable
    // finishes all its calls before it returns.
    return engineLookupTable([&t](const LookColour& c) { return t.apply(c); });
}

Expected<std::vector<ImportedLook>> importLookFiles(const std::vector<fs::path>& files,
                                                    const std::optional<std::string>& name) {
    if (files.empty()) return makeError("no look file given");
    if (name && files.size() > 1) return makeError("a name can be given to one look file at a time");
    if (name) {
        if (const std::string problem = lookNameProblem(*name); !problem.empty())
            return makeError("the name \"" + *name + "\" cannot be used: " + problem);
    }

    struct Pending {
        ImportedLook look;
        std::vector<std::uint8_t> png;
    };
    // Encoded tables wait in memory until every file has passed, so a bad third file ends the
    // import with nothing written for the first two.
    std::vector<Pending> pending;
    std::set<std::string> taken;
    for (const auto& look : importedLooks()) taken.insert(look.name);
    for (const fs::path& file : files) {
        auto table = lookFileTable(file);
        if (!table) return makeError(table.error());
        auto png = encodePNG(*table);
        if (!png) return makeError(file.filename().string() + ": " + png.error());
        const std::string lookName = name ? *name : safeLookName(file.stem().string());
        // The set holds the folder's names and those of earlier files in this import, so two files
        // whose stems give the same name are refused at the second.
        if (taken.count(lookName))
            return makeError(file.filename().string() + ": a look named \"" + lookName +
                             "\" already exists; it is not replaced (choose another name with --name)");
        taken.insert(lookName);
        pending.push_back({{lookName, importedLookFilmName(lookName)}, std::move(*png)});
    }

    const fs::path folder = importedLooksDirectory();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return makeError(folder.string() + ": cannot be made (" + ec.message() + ")");
    removeStaleTemporaryFiles(folder);
    std::vector<ImportedLook> written;
    for (const Pending& p : pending) {
        auto done = publishNewFile(
            folder, p.png, [&](int) { return p.look.filmName; }, 1);
        if (!done) {
            // Undoes the looks already written. Errors here are ignored so that the caller gets
            // the reason the write failed.
            for (const ImportedLook& look : written) fs::remove(folder / look.filmName, ec);
            return makeError(done.error());
        }
        written.push_back(p.look);
    }
    return written;
}

Expected<void> removeImportedLook(const std::string& name) {
    auto look = findImportedLook(name);
    if (!look) return makeError("there is no imported look named \"" + importedLookDisplayName(name) + "\"");
    auto path = importedLookPath(look->filmName);
    if (!path) return makeError(path.error());
    std::error_code ec;
    // remove returns false without an error code when the file has already gone, so both results
    // are tested; the message then has no reason in brackets.
    if (!fs::remove(*path, ec) || ec)
        return makeError(path->string() + ": cannot be removed" + (ec ? " (" + ec.message() + ")" : ""));
    return {};
}

std::string stripFilmName(std::string_view category, int row, const std::vector<ImportedLook>& looks) {
    if (category != kImportedCategory) return filmFileName(category, row);
    return row >= 0 && static_cast<std::size_t>(row) < looks.size()
               ? looks[static_cast<std::size_t>(row)].filmName
               : std::string();
}

Expected<LookFunction> filmLookFunction(const std::string& filmName, int strength) {
    const prismel::PrismelFilmLook look = prismel::PrismelFilmLook::forTable(filmName, strength);
    auto base = prismel::PrismelLookupTableGroup::loadLookupTable(look.baseTableName);
    if (!base) return makeError(base.error());
    auto film = prismel::PrismelLookupTableGroup::loadLookupTable(look.tableName);
    if (!film) return makeError(film.error());
    // Shared ownership keeps the table alive after this call and lets copies of the returned
    // function use one bitmap.
    auto table = std::make_shared<Bitmap>(blendedEngineTable(*base, *film, strength));
    if (look.fromLookFile)
        return LookFunction([table](const LookColour& c) { return engineLookup(*table, c); });
    // The chain's exposure pass stores its product in 8 bits before the lookup reads it.
    const double gain = std::pow(2.0, static_cast<double>(kChainExposure));
    return LookFunction([table, gain](const LookColour& c) {
        // Rounding to 255 steps is part of the result: a product of 0.5 becomes 127.5, then 128,
        // and is looked up as 128/255.
        LookColour exposed{};
        for (int k = 0; k < 3; ++k)
            exposed[k] = std::round(std::clamp(c[k] * gain, 0.0, 1.0) * 255.0) / 255.0;
        return engineLookup(*table, exposed);
    });
}

}  // namespace ardeno
