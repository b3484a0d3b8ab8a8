// TIFF through libtiff, read from memory. Strip-organised RGB, grey and CMYK images of 8 or 16
// bits are read as stored, so 16-bit samples reach the conversion to sRGB whole and are rounded
// once; everything else libtiff can show (palettes, YCbCr, tiles, odd bit depths) goes through its
// RGBA reader at 8 bits. The Orientation tag becomes the image's tag; the pixels stay as stored.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/PhotoDecoders.h"

namespace ardeno {

namespace {

// The file in memory, as libtiff's client I/O sees it.
struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    std::uint64_t offset = 0;
    std::string error;  // libtiff's first error message
};

tmsize_t readMemory(thandle_t handle, void* out, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->offset >= file->bytes.size()) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(size), file->bytes.size() - file->offset);
    std::memcpy(out, file->bytes.data() + file->offset, n);
    file->offset += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t writeMemory(thandle_t, void*, tmsize_t) { return 0; }
toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = file->offset;
    if (whence == SEEK_END) base = file->bytes.size();
    file->offset = base + offset;
    return file->offset;
}
int closeMemory(thandle_t) { return 0; }
toff_t sizeOfMemory(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int mapMemory(thandle_t handle, void** base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    *base = const_cast<std::uint8_t*>(file->bytes.data());
    *size = file->bytes.size();
    return 1;
}
void unmapMemory(thandle_t, void*, toff_t) {}

int keepError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* file = static_cast<MemoryFile*>(user);
    if (file->error.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        file->error = text;
    }
    return 1;  // handled: nothing goes to stderr
}
int dropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TIFFCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TIFFHandle = std::unique_ptr<TIFF, TIFFCloser>;

Error invalid(const MemoryFile& file, const char* what) {
    return makeError(std::string("invalid TIFF image: ") + (file.error.empty() ? what : file.error.c_str()));
}

// Straight alpha from premultiplied, in place; `n` samples a pixel, alpha last.
template <typename Sample>
void unpremultiply(Sample* p, std::size_t count, int n, std::uint32_t top) {
    for (std::size_t i = 0; i < count; ++i, p += n) {
        const std::uint32_t a = p[n - 1];
        if (a == 0 || a == top) continue;
        for (int c = 0; c < n - 1; ++c)
            p[c] = static_cast<Sample>(std::min<std::uint32_t>(top, (std::uint32_t(p[c]) * top + a / 2) / a));
    }
}

struct Layout {
    std::uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG,
                  format = SAMPLEFORMAT_UINT;
    std::uint16_t inkSet = INKSET_CMYK;
    int colours = 0;     // colour samples of a pixel (1 grey, 3 RGB, 4 CMYK); 0 for the RGBA reader
    bool alpha = false;  // the first extra sample is alpha
    bool premultiplied = false;
};

Layout layoutOf(TIFF* tif) {
    Layout l;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &l.inkSet);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric)) l.photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra) {
        l.alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA;
        l.premultiplied = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    int colours = 0;
    if (l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE) colours = 1;
    if (l.photometric == PHOTOMETRIC_RGB) colours = 3;
    if (l.photometric == PHOTOMETRIC_SEPARATED && l.inkSet == INKSET_CMYK) colours = 4;
    const bool direct = !TIFFIsTiled(tif) && l.planar == PLANARCONFIG_CONTIG &&
                        l.format == SAMPLEFORMAT_UINT && (l.bits == 8 || l.bits == 16) && colours > 0 &&
                        l.samples >= colours && !(colours == 4 && l.alpha);
    l.colours = direct ? colours : 0;
    if (direct && l.samples == colours) l.alpha = false;
    return l;
}

// Rows read as stored, the samples a pixel carries beyond colour and alpha dropped.
Expected<DecodedPixels> readRows(TIFF* tif, MemoryFile& file, const Layout& l, int width, int height) {
    DecodedPixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.channels = l.colours + (l.alpha ? 1 : 0);
    pixels.bitsPerComponent = l.bits;
    pixels.cmyk = l.colours == 4;
    pixels.cmykInverted = false;
    const std::size_t sampleBytes = l.bits / 8;
    const std::size_t inPixel = l.samples * sampleBytes, outPixel = pixels.channels * sampleBytes;
    const tmsize_t scanline = TIFFScanlineSize(tif);
    if (scanline <= 0 || std::size_t(scanline) < inPixel * width) return invalid(file, "bad row size");
    std::vector<std::uint8_t> row(static_cast<std::size_t>(scanline));
    pixels.bytes.resize(outPixel * width * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
            return invalid(file, "the data ends early (truncated file)");
        std::uint8_t* out = pixels.bytes.data() + outPixel * width * std::size_t(y);
        if (inPixel == outPixel) {
            std::memcpy(out, row.data(), outPixel * width);
        } else {
            for (int x = 0; x < width; ++x)
                std::memcpy(out + outPixel * x, row.data() + inPixel * x, outPixel);
        }
    }
    const std::size_t count = std::size_t(width) * height;
    if (l.photometric == PHOTOMETRIC_MINISWHITE) {
        if (l.bits == 8) {
            for (std::size_t i = 0; i < count; ++i) pixels.bytes[i * outPixel] ^= 0xFF;
        } else {
            auto* s = reinterpret_cast<std::uint16_t*>(pixels.bytes.data());
            for (std::size_t i = 0; i < count; ++i) s[i * pixels.channels] ^= 0xFFFF;
        }
    }
    if (l.alpha && l.premultiplied) {
        if (l.bits == 8)
            unpremultiply(pixels.bytes.data(), count, pixels.channels, 255);
        else
            unpremultiply(reinterpret_cast<std::uint16_t*>(pixels.bytes.data()), count, pixels.channels,
                          65535);
    }
    return pixels;
}

// libtiff's RGBA reader, asked for the file's own orientation so that it turns nothing.
Expected<DecodedPixels> readThroughRGBA(TIFF* tif, MemoryFile& file, int width, int height,
                                        std::uint16_t orientation) {
    char why[1024] = "";
    if (!TIFFRGBAImageOK(tif, why))
        return makeError(std::string("unsupported TIFF image: ") + (why[0] ? why : "unknown pixel layout"));
    DecodedPixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.channels = 4;
    pixels.bytes.resize(std::size_t(width) * height * 4);
    auto* raster = reinterpret_cast<std::uint32_t*>(pixels.bytes.data());
    if (!TIFFReadRGBAImageOriented(tif, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                   raster, orientation, 0))
        return invalid(file, "the pixels cannot be read");
    // Packed as A,B,G,R from the high byte: R,G,B,A in memory on a little-endian machine only.
    for (std::size_t i = 0, n = std::size_t(width) * height; i < n; ++i) {
        const std::uint32_t v = raster[i];
        std::uint8_t* p = pixels.bytes.data() + i * 4;
        p[0] = static_cast<std::uint8_t>(TIFFGetR(v));
        p[1] = static_cast<std::uint8_t>(TIFFGetG(v));
        p[2] = static_cast<std::uint8_t>(TIFFGetB(v));
        p[3] = static_cast<std::uint8_t>(TIFFGetA(v));
    }
    // The reader premultiplies whatever alpha it finds.
    unpremultiply(pixels.bytes.data(), std::size_t(width) * height, 4, 255);
    return pixels;
}

// The most bytes of samples one byte of a strip can give back, by compression, or 0 when no
// bound holds (CCITT fax codes a blank row in one bit; zstd, LZMA and WebP have ratios in the
// thousands and beyond). Twice each format's own maximum, to keep clear of any rounding: stored
// samples give one; PackBits at most 64 (a run of 128 in two bytes); LZW at most about 2560 (a
// 3838-byte string in a 12-bit code); deflate 1032. JPEG is bounded by pixels, not samples: 512
// a byte (see the JPEG decoder), taken for the three samples of a colour pixel.
std::uint64_t maxSampleBytesPerByte(std::uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return 2;
        case COMPRESSION_PACKBITS:
            return 2 * 64;
        case COMPRESSION_LZW:
            return 2 * 2560;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return 2 * 1032;
        case COMPRESSION_JPEG:
            return 2 * 512 * 3;
        default:
            return 0;
    }
}

}  // namespace

Expected<Image> decodeTIFF(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    MemoryFile file{bytes, 0, {}};
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> open(TIFFOpenOptionsAlloc(),
                                                                            TIFFOpenOptionsFree);
    if (!open) return makeError("cannot start the TIFF decoder");
    TIFFOpenOptionsSetErrorHandlerExtR(open.get(), keepError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(open.get(), dropWarning, nullptr);
    // No single allocation beyond what the largest allowed picture needs (a hostile header can
    // claim huge strips).
    TIFFOpenOptionsSetMaxSingleMemAlloc(open.get(), static_cast<tmsize_t>(std::min<std::uint64_t>(
                                                        options.maxPixels * 8 + (1u << 20), 1ull << 34)));
    // The buffer is "mapped" as it is, so uncompressed strips are read in place.
    const TIFFHandle tif(TIFFClientOpenExt("memory", "r", &file, readMemory, writeMemory, seekMemory,
                                           closeMemory, sizeOfMemory, mapMemory, unmapMemory, open.get()));
    if (!tif) return invalid(file, "unreadable header");

    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0)
        return invalid(file, "no picture in the data");
    if (std::uint64_t(width) * height > options.maxPixels)
        return imageTooLarge(width, height, options.maxPixels);
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return invalid(file, "the picture is too large");
    // A file far too small for its declared samples is damaged: refused before a buffer of the
    // picture's size is made for what the reader would fail to fill.
    std::uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::uint64_t sampleBytes =
        std::uint64_t(height) * ((std::uint64_t(width) * samples * bits + 7) / 8);
    if (const std::uint64_t ratio = maxSampleBytesPerByte(compression);
        ratio > 0 && sampleBytes / ratio > bytes.size())
        return tooLittleData("TIFF image", width, height, bytes.size());

    // A raw file this program does not recognise opens on its preview; never show that as the photo.
    std::uint32_t subfileType = 0;
    if (TIFFGetField(tif.get(), TIFFTAG_SUBFILETYPE, &subfileType) && (subfileType & FILETYPE_REDUCEDIMAGE))
        return makeError(
            "unsupported TIFF image: it holds only a reduced-size preview (an unknown camera raw file?)");

    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    std::vector<std::uint8_t> icc;
    std::uint32_t iccSize = 0;
    void* iccData = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccSize, &iccData) && iccData && iccSize > 0)
        icc.assign(static_cast<const std::uint8_t*>(iccData),
                   static_cast<const std::uint8_t*>(iccData) + iccSize);

    const Layout layout = layoutOf(tif.get());
    auto pixels = layout.colours > 0 ? readRows(tif.get(), file, layout, int(width), int(height))
                                     : readThroughRGBA(tif.get(), file, int(width), int(height), orientation);
    if (!pixels) return makeError(pixels.error());
    // The RGBA reader turns a CMYK image into RGB, which its CMYK profile no longer describes.
    if (layout.colours == 0 && layout.photometric == PHOTOMETRIC_SEPARATED) icc.clear();
    return finishDecodedPhoto(*pixels, icc, orientationFromExif(orientation), "TIFF");
}

}  // namespace ardeno
