// libFuzzer target over everything a photo file reaches on import and save: the decode (JPEG, PNG,
// HEIF/AVIF, TIFF, WebP or camera raw, with the colour conversion through an embedded or declared
// profile) with its orientation applied and the import fit, the property reading (HEIF's through
// its Exif block), and the merge of those properties into a fresh JPEG, which is read back once
// more. The input is also tried as an ICC profile itself, on a few pixels.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ColourManagement.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"
#include "platform/ImageProperties.h"

namespace {

// A small JPEG made once, the way a render's result is: the target of the property merge.
const std::vector<std::uint8_t>& freshJPEG() {
    static const std::vector<std::uint8_t> jpeg = [] {
        auto encoded = ardeno::encodeJPEG(ardeno::Image(ardeno::Bitmap::rgba(16, 8)));
        return encoded ? *encoded : std::vector<std::uint8_t>{};
    }();
    return jpeg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    // A lower pixel bound than the application's keeps each run fast; the checks are the same.
    ardeno::DecodeOptions options;
    options.maxPixels = 1u << 20;
    if (auto image = ardeno::decodeImage(bytes, options)) {
        const ardeno::Image upright = ardeno::uprightImage(*image, 64);
        if (!upright.empty()) (void)upright.bitmap().toRGBA();
    }

    // Profiles are small: larger inputs are photos, tried above.
    if (size > 0 && size <= 1u << 16) {
        ardeno::DecodedPixels pixels;
        pixels.width = 4;
        pixels.height = 2;
        pixels.channels = 3 + static_cast<int>(data[0] & 1);
        pixels.bytes.resize(std::size_t(pixels.width) * pixels.height * std::size_t(pixels.channels));
        for (std::size_t i = 0; i < pixels.bytes.size(); ++i) pixels.bytes[i] = static_cast<std::uint8_t>(i * 37);
        std::string warning;
        (void)ardeno::convertToSRGB(pixels, bytes, &warning);
    }

    std::vector<std::string> warnings;
    auto properties = ardeno::readImageProperties(bytes, &warnings);
    if (properties) {
        auto merged = ardeno::writeImageProperties(freshJPEG(), *properties);
        if (merged) (void)ardeno::readImageProperties(*merged);
    }
    return 0;
}
