// Looks as files other programs read and write: .cube text tables (3D, or 1D per channel) and
// Hald CLUT images, read into a LookTable, converted into the engine's 16 x 16-tile lookup layout,
// and written back out from any film. Everything a file can get wrong is an error value naming the
// file and the reason; nothing here aborts.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Expected.h"
#include "platform/Image.h"

namespace ardeno {

using LookColour = std::array<double, 3>;  // red, green, blue, 0..1 for sRGB levels 0..255
using LookFunction = std::function<LookColour(const LookColour&)>;

// Limits of what is read. A 129-node .cube is about 60 MB of text; anything larger is no table.
inline constexpr int kMinCubeSize = 2;
inline constexpr int kMaxCubeSize = 129;
inline constexpr int kMaxCube1DSize = 65536;
inline constexpr int kMinHaldLevel = 2;
inline constexpr int kMaxHaldLevel = 16;
inline constexpr std::uintmax_t kMaxLookFileBytes = 96ull << 20;
// Output values may stray past the domain by this share of its span (rounding in the tool that
// wrote them); further out they are clamped by no tool and the file is refused.
inline constexpr double kLookValueSlack = 0.25;

// A table as the file defines it: nodes of a 3D table (red fastest, then green, then blue) or the
// entries of a 1D table (one curve per channel), and the input domain mapped onto them.
struct LookTable {
    std::string title;
    bool oneDimensional = false;
    int size = 0;  // nodes per channel
    LookColour domainMin{0, 0, 0};
    LookColour domainMax{1, 1, 1};
    std::vector<float> values;  // size^3 (3D) or size (1D) RGB triples

    // The colour the table gives for an input colour: tetrahedral interpolation between the eight
    // nodes around it (3D, as ffmpeg's lut3d and grading tools do) or linear per channel (1D).
    // Inputs are clamped to the domain, outputs to 0..1.
    LookColour apply(const LookColour& in) const;
};

// Parsers of the two formats; `name` is the file's name for messages.
Expected<LookTable> parseCube(std::string_view text, const std::string& name);
Expected<LookTable> haldTable(const Bitmap& image, const std::string& name);
// Reads a .cube or a Hald CLUT PNG (told apart by content): the file's size is checked before it
// is read. Every error begins with the file's name.
Expected<LookTable> readLookFile(const std::filesystem::path& path);

// The engine's lookup table (RGBA, 256 x 256, 16 x 16 tiles) closest to a colour transform under
// the lookup shader's interpolation: each blue level has a tile of its own, and the 16 x 16 nodes of
// a tile are fitted by least squares to the transform over the tile's red and green levels.
Bitmap engineLookupTable(const LookFunction& look);

// What the lookup shader gives for a colour with a table in its layout (bilinear within a tile,
// linear between the two tiles around the blue level), on the CPU.
LookColour engineLookup(const Bitmap& table, const LookColour& in);
// The table the engine uses for a film at a strength in tenths: base and film table blended per
// entry and rounded to 8 bits, as the engine's table blend does.
Bitmap blendedEngineTable(const Bitmap& base, const Bitmap& film, int tenths);

// Writers. A .cube of `size` nodes per channel with TITLE, red fastest, six decimals; a Hald CLUT
// of `level` (level^3 pixels square, level^2 steps per channel).
std::string cubeText(const LookFunction& look, int size, const std::string& title);
Bitmap haldImage(const LookFunction& look, int level);

}  // namespace ardeno
