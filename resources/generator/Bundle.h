// The bundle as a list of jobs read from the definitions folder. Each job makes one item (a table,
// a leak and its thumbnail, ...) from its own seed, so jobs can run on any thread in any order and
// the bytes stay the same.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Expected.h"
#include "platform/ImageCodec.h"
#include "resources/generator/FilmModel.h"

namespace ardeno::resgen {

struct Definitions {
    nlohmann::json lookup;    // lookup.json: fitting and storage of the tables
    nlohmann::json films;     // films.json
    nlohmann::json overlays;  // overlays.json: leaks, flares, dust, grain
    nlohmann::json frames;    // frames.json
    std::vector<FilmStock> stocks;
};

Expected<Definitions> loadDefinitions(const std::filesystem::path& folder);

using Output = std::pair<std::string, std::vector<std::uint8_t>>;

struct Job {
    std::vector<std::string> names;  // files it writes
    std::function<Expected<std::vector<Output>>()> make;
};

std::vector<Job> bundleJobs(const Definitions& definitions);

JPEGOptions lookupJpegOptions(const Definitions& definitions);

// Report mode: table errors, the storage trade-off and how far apart the looks are on a photo.
// With `previewFolder`, also writes the photo through every look there, for looking at them.
int printReport(const Definitions& definitions, const std::filesystem::path& samplePhoto, int threads,
                const std::filesystem::path& previewFolder);

}  // namespace ardeno::resgen
