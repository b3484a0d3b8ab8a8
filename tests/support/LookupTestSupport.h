// Helpers for the lookup-table tests: tables in the 16 x 16-tile layout built from a colour
// function, a CPU model of the lookup shader (bilinear sampling included), and a temporary
// resource folder that ARDENO_RESOURCES points at while it lives.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "EngineTestSupport.h"
#include "TempDirectory.h"
#include "platform/Image.h"

namespace ardeno::test {

// The table whose node (red i, green j) of tile k holds f(17 i, 17 j, k); alpha 255 unless f says.
Bitmap lookupTableFrom(const std::function<RGBA(int r, int g, int b)>& f);
Bitmap identityLookupTable();
// Every colour to its luminance: a black-and-white base.
Bitmap monochromeLookupTable();
// A film-like table (tone curve, channel crossover, a little per-node jitter): smooth as a film's
// table is, yet different along every axis, so any misplaced tile or swapped axis shows.
Bitmap syntheticFilmLookupTable(unsigned seed = 1);

// What the lookup shader computes for an 8-bit colour: both tiles sampled with bilinear
// filtering and edge clamping, mixed by the blue fraction; the input's alpha kept.
RGBA cpuLookup(const Bitmap& table, RGBA colour);

// Per entry base + m (film - base), rounded and clamped to 8 bits; the base's alpha.
Bitmap cpuBlend(const Bitmap& base, const Bitmap& film, double m);

// Every combination of 256 levels: red along x, green along y, blue covering all levels.
Bitmap allLevelsImage();

// A temporary bundle folder; ARDENO_RESOURCES names it until the object goes away.
class ResourceFolder {
public:
    ResourceFolder();
    ~ResourceFolder();
    ResourceFolder(const ResourceFolder&) = delete;
    ResourceFolder& operator=(const ResourceFolder&) = delete;

    // Written as PNG, whatever the name's extension says (the codec sniffs the bytes).
    void add(const std::string& name, const Bitmap& table);
    void addBytes(const std::string& name, const std::string& bytes);
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDirectory dir_{"ardeno-lookup"};
    bool hadPrevious_ = false;
    std::string previous_;
};

}  // namespace ardeno::test
