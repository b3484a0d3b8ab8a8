/*
 * Writes small photo files whose content is known in advance, so that decoders can be checked
 * against it. The colour bars reach the HEIC as 8-bit RGB rows from colourBarsRGB, and the DNG as
 * a mosaic with one linearized channel per pixel, while the TIFF takes its samples from the
 * caller. Each writer owns its library handles through unique_ptr, so early returns release them
 * too, and reports failure as false.
 */
#include "PhotoFixtures.h"

#include <libheif/heif.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ardeno::test {

namespace {

struct TIFFCloser {
    // TIFFClose also writes out what is still pending, including the tag directory, so a file is
    // complete only once its writer has returned. unique_ptr skips this call when the open gave
    // null.
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// Decodes an 8-bit sRGB level to linear light between 0 and 1, since a sensor records linear light
// while the bars are given as sRGB. Level 191 is 0.749 encoded and about 0.521 linear.
double linear(int srgb) {
    const double v = srgb / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

}  // namespace

std::vector<std::uint8_t> colourBarsRGB(int width, int height) {
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(std::size_t(y) * width + x) * 3 + c] = static_cast<std::uint8_t>(kColourBars[x * 8 / width][c]);
    return rgb;
}

bool writeColourBarsDNG(const std::filesystem::path& path, int width, int height, int orientation) {
    const std::unique_ptr<TIFF, TIFFCloser> tif(TIFFOpen(path.c_str(), "w"));
    if (!tif) return false;
    TIFF* t = tif.get();
    // The largest 12-bit value, 2^12 - 1. It scales the samples and is also written as the white
    // level, which tells a reader that full scale is 4095 and not 65535 in the 16-bit words.
    constexpr std::uint32_t kWhite = 4095;
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    // The whole image is one strip. The tags are set before the first scanline, because libtiff
    // fixes the layout when writing starts.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(t, TIFFTAG_MAKE, "Ardeno");
    TIFFSetField(t, TIFFTAG_MODEL, "Test Sensor");
    const std::uint16_t patternSize[2] = {2, 2};
    // Colour codes 0 red, 1 green, 2 blue, row by row over the 2 x 2 cell. They must agree with
    // the channel formula in the pixel loop, or a reader would swap colours.
    const std::uint8_t rggb[4] = {0, 1, 1, 2};
    TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, patternSize);
    TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, rggb);
    const std::uint8_t version[4] = {1, 4, 0, 0}, backward[4] = {1, 1, 0, 0};
    TIFFSetField(t, TIFFTAG_DNGVERSION, version);
    TIFFSetField(t, TIFFTAG_DNGBACKWARDVERSION, backward);
    TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Ardeno Test Sensor");
    // XYZ (D65) to the camera's colours, which are linear sRGB.
    const float xyzToCamera[9] = {3.2404542f,  -1.5371385f, -0.4985314f, -0.9692660f, 1.8760108f,
                                  0.0415560f, 0.0556434f,  -0.2040259f, 1.0572252f};
    TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, xyzToCamera);
    TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
    const float neutral[3] = {1.0f, 1.0f, 1.0f};
    TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    const float black = 0.0f;
    TIFFSetField(t, TIFFTAG_BLACKLEVEL, 1, &black);
    const std::uint32_t white = kWhite;
    TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, &white);

    std::vector<std::uint16_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The sum gives 0 at even x and y, 1 where just one of them is odd, and 2 where both
            // are. In the yellow bar (191, 191, 0) the red and green sites store about 0.521 *
            // 4095 = 2133 and the blue sites 0.
            const int channel = (y % 2) + (x % 2);  // R G / G B
            const double value = linear(kColourBars[x * 8 / width][channel]) * kWhite;
            row[std::size_t(x)] = static_cast<std::uint16_t>(std::lround(value));
        }
        if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) < 0) return false;
    }
    return true;
}

bool writeRGB16TIFF(const std::filesystem::path& path, int width, int height, std::span<const std::uint16_t> samples,
                    std::span<const std::uint8_t> iccProfile) {
    const std::unique_ptr<TIFF, TIFFCloser> tif(TIFFOpen(path.c_str(), "w"));
    // Surplus samples are accepted and not read.
    if (!tif || samples.size() < std::size_t(width) * height * 3) return false;
    TIFF* t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    // The count is cast because libtiff reads it from variable arguments as a 32-bit value, and a
    // size_t there would not match.
    if (!iccProfile.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(iccProfile.size()), iccProfile.data());
    for (int y = 0; y < height; ++y) {
        // TIFFWriteScanline takes a non-const buffer, so each row is copied out of the const span.
        // At width 2, row 1 is samples 6 up to 12.
        std::vector<std::uint16_t> row(samples.begin() + std::ptrdiff_t(y) * width * 3,
                                       samples.begin() + std::ptrdiff_t(y + 1) * width * 3);
        if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) < 0) return false;
    }
    return true;
}

bool writeColourBarsHEIC(const std::filesystem::path& path, int width, int height, int orientation,
                         std::span<const std::uint8_t> exif) {
    // Declared first so that it is destroyed last, after the encoder and the image.
    const std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_encoder* encoderRaw = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoderRaw).code != heif_error_Ok)
        return false;
    const std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(encoderRaw, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 95);
    // Full-resolution chroma keeps the colours of neighbouring bars from blending at their edges.
    // The encoding is still lossy, so decoded levels are near the bars' values, not equal to them.
    heif_encoder_set_parameter(encoder.get(), "chroma", "444");
    heif_image* imageRaw = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &imageRaw).code !=
        heif_error_Ok)
        return false;
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(imageRaw, heif_image_release);
    heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const std::vector<std::uint8_t> rgb = colourBarsRGB(width, height);
    // Copied row by row because the plane's stride may be larger than the width * 3 bytes of a
    // packed row.
    for (int y = 0; y < height; ++y)
        std::copy_n(rgb.data() + std::size_t(y) * width * 3, std::size_t(width) * 3, plane + std::size_t(y) * stride);
    heif_encoding_options* options = heif_encoding_options_alloc();
    // The pixels are handed over unrotated; the orientation is only recorded for a reader to
    // apply.
    options->image_orientation = static_cast<heif_orientation>(orientation);
    heif_image_handle* handle = nullptr;
    const heif_error encoded = heif_context_encode_image(context.get(), image.get(), encoder.get(), options, &handle);
    // Freed before the result is checked, so that both outcomes release the options.
    heif_encoding_options_free(options);
    if (encoded.code != heif_error_Ok) return false;
    // Exif attaches to the encoded image's handle, so it comes after encoding and before the
    // context is written to the file.
    if (!exif.empty()) heif_context_add_exif_metadata(context.get(), handle, exif.data(), static_cast<int>(exif.size()));
    heif_image_handle_release(handle);
    return heif_context_write_to_file(context.get(), path.c_str()).code == heif_error_Ok;
}

}  // namespace ardeno::test
