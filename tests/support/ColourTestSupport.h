// Photos in other colour spaces, made for tests: an sRGB scene converted with lcms2 into Adobe RGB
// or Display P3 and stored with the profile (or the DCF mark) that says so, as cameras and phones
// store them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Image.h"

namespace ardeno::test {

// Flat patches of saturated and muted colours, greys and skin tones over a smooth ramp: the colours
// film looks care about, all inside sRGB.
Bitmap colourScene(int width, int height);

// The sRGB pixels expressed in the colour space of `profile` (relative colorimetric, 8 bits).
Bitmap fromSRGB(const Bitmap& srgb, std::span<const std::uint8_t> profile);

// A JPEG (4:4:4, quality 95) of the pixels with no ICC profile.
std::vector<std::uint8_t> plainJPEG(const Bitmap& pixels);

// The JPEG with its APP2 ICC_PROFILE segments taken out.
std::vector<std::uint8_t> withoutICCProfile(std::vector<std::uint8_t> jpeg);
// The JPEG with `profile` in APP2 ICC_PROFILE chunks of at most `chunkBytes` each, written in the
// order `order` gives (chunk numbers from 1; empty: in order) right after the JFIF APP0.
std::vector<std::uint8_t> withICCProfile(std::vector<std::uint8_t> jpeg, std::span<const std::uint8_t> profile,
                                         std::size_t chunkBytes = 65519, std::vector<int> order = {});
// The JPEG with an EXIF APP1 whose ColorSpace and InteropIndex are given, as a camera set to Adobe
// RGB writes them (0xFFFF and "R03").
std::vector<std::uint8_t> withExifColourSpace(std::vector<std::uint8_t> jpeg, std::uint16_t colourSpace,
                                              const std::string& interopIndex);

// The ICC profile carried in a JPEG's APP2 segments (in chunk order), empty when none.
std::vector<std::uint8_t> iccProfileInJPEG(std::span<const std::uint8_t> jpeg);

// Mean over the pixels of max(R,G,B) - min(R,G,B): how colourful a picture is.
double meanChroma(const Bitmap& rgba);
// Mean absolute difference over the R, G and B samples of two pictures of one size.
double meanDifference(const Bitmap& a, const Bitmap& b);

}  // namespace ardeno::test
