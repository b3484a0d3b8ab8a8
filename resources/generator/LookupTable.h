// Lookup tables in the engine's layout: a 256 x 256 image of 16 x 16 tiles, tile k (column k % 16,
// row k / 16) holding blue level k, red along x and green along y. The lookup shader samples a tile
// at 1/512 + (1/16 - 2/512) * r, i.e. texel 15 * r inside the tile, so the 16 texels of a tile row
// are nodes at red levels 0, 17, 34, ... 255 with bilinear interpolation between them. This file
// builds such tables from a colour model (by least squares over the shader's interpolation) and
// emulates the shader on the CPU to measure them.
#pragma once

#include <functional>
#include <vector>

#include "platform/Image.h"
#include "resources/generator/FilmModel.h"

namespace ardeno::resgen {

constexpr int kTableSize = 256;
constexpr int kTileSize = 16;

using ColourModel = std::function<Rgb(const Rgb&)>;

struct LookupTable {
    LookupTable() : rgb(static_cast<std::size_t>(kTableSize) * kTableSize * 3, 0.0f) {}
    float* texel(int x, int y) { return rgb.data() + (static_cast<std::size_t>(y) * kTableSize + x) * 3; }
    const float* texel(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * kTableSize + x) * 3;
    }
    // Node (red i, green j) of the tile for blue level k.
    float* node(int i, int j, int k) { return texel((k % 16) * kTileSize + i, (k / 16) * kTileSize + j); }

    std::vector<float> rgb;  // 0..1
};

// What the lookup shader returns for an input colour (each 0..1), bilinear filtering included.
Rgb shaderLookup(const LookupTable& table, const Rgb& in);

LookupTable identityTable();
// The neutral black-and-white base: every colour to its luminance.
LookupTable monochromeTable();
// Nodes set to the model's value at the node colours.
LookupTable pointSampledTable(const ColourModel& model);
// Nodes chosen so that the shader's interpolation is closest (least squares) to the model over red
// and green levels taken every `step` levels; blue levels are exact tiles.
LookupTable fittedTable(const ColourModel& model, int step);
// Rounded to 8 bits, as stored.
LookupTable quantized(const LookupTable& table);

Bitmap tableBitmap(const LookupTable& table);
LookupTable tableFromBitmap(const Bitmap& bitmap);

struct TableError {
    double max = 0;   // 8-bit levels
    double mean = 0;  // 8-bit levels, over channels and colours
    Rgb worst{};      // input colour of the largest error
};
// Shader result against the model over every colour whose levels are multiples of `step`.
TableError tableError(const LookupTable& table, const ColourModel& model, int step);

}  // namespace ardeno::resgen
