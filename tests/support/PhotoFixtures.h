// Photo files of a known picture made on the spot with the formats' own libraries, where no tool
// makes them: a camera raw (DNG) of a sensor mosaic, a 16-bit TIFF of chosen samples, and a HEIF
// whose rotation is its own transformation (irot) as phones write them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace ardeno::test {

// The picture: eight vertical 75 % colour bars of equal width, left to right.
inline constexpr std::array<std::array<int, 3>, 8> kColourBars = {{{191, 191, 191},
                                                                   {191, 191, 0},
                                                                   {0, 191, 191},
                                                                   {0, 191, 0},
                                                                   {191, 0, 191},
                                                                   {191, 0, 0},
                                                                   {0, 0, 191},
                                                                   {0, 0, 0}}};

// The bars at width x height as 8-bit RGB rows.
std::vector<std::uint8_t> colourBarsRGB(int width, int height);

// A DNG as a camera with an RGGB sensor would record the bars: 12-bit linear samples in 16-bit
// words, the colour matrix of a sensor that sees linear sRGB, white balance neutral, and the
// Orientation tag given (EXIF numbering). Returns false when libtiff cannot write it.
bool writeColourBarsDNG(const std::filesystem::path& path, int width, int height, int orientation = 1);

// An uncompressed 16-bit RGB TIFF of the samples given (width * height * 3), with the ICC
// profile given (none when empty).
bool writeRGB16TIFF(const std::filesystem::path& path, int width, int height, std::span<const std::uint16_t> samples,
                    std::span<const std::uint8_t> iccProfile = {});

// A HEIC of the bars stored with the transformation `orientation` (EXIF numbering, written as
// irot/imir), carrying `exif` (a TIFF block) as its Exif metadata when given.
bool writeColourBarsHEIC(const std::filesystem::path& path, int width, int height, int orientation,
                         std::span<const std::uint8_t> exif = {});

}  // namespace ardeno::test
