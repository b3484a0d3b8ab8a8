#include "platform/ImageCodec.h"

#include "platform/PhotoDecoders.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>

namespace ardeno {

namespace {

constexpr std::uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::string lowercase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string systemError(int error) { return std::strerror(error); }

// ---------------------------------------------------------------------------------------------
// EXIF Orientation

// Bounds-checked reads inside one TIFF block; the byte order comes from its header.
class TIFFReader {
public:
    TIFFReader(const std::uint8_t* data, std::size_t size, bool bigEndian)
        : data_(data), size_(size), bigEndian_(bigEndian) {}

    bool u16(std::size_t offset, std::uint16_t& out) const {
        if (offset > size_ || size_ - offset < 2) return false;
        const std::uint8_t* p = data_ + offset;
        out = bigEndian_ ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                         : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
        return true;
    }
    bool u32(std::size_t offset, std::uint32_t& out) const {
        if (offset > size_ || size_ - offset < 4) return false;
        const std::uint8_t* p = data_ + offset;
        out = bigEndian_
                  ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                  : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    bool bigEndian_;
};

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTIFFShort = 3;

// The Orientation entry of IFD0 of a TIFF block, or 0 when there is none or the block is malformed.
int orientationInTIFF(const std::uint8_t* tiff, std::size_t size) {
    if (size < 8) return 0;
    bool bigEndian;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        bigEndian = false;
    } else if (tiff[0] == 'M' && tiff[1] == 'M') {
        bigEndian = true;
    } else {
        return 0;
    }
    const TIFFReader r(tiff, size, bigEndian);
    std::uint16_t magic = 0, count = 0;
    std::uint32_t ifd = 0;
    if (!r.u16(2, magic) || magic != 42 || !r.u32(4, ifd) || !r.u16(ifd, count)) return 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        std::uint16_t tag = 0, type = 0, value = 0;
        std::uint32_t n = 0;
        if (!r.u16(entry, tag) || !r.u16(entry + 2, type) || !r.u32(entry + 4, n) ||
            !r.u16(entry + 8, value)) {
            return 0;
        }
        if (tag == kOrientationTag)
            return (type == kTIFFShort && n >= 1 && value >= 1 && value <= 8) ? value : 0;
    }
    return 0;
}

// Calls visit(marker, body, size) for each segment before the first scan, until it returns true.
template <typename Visit>
void forEachJPEGSegment(std::span<const std::uint8_t> jpeg, Visit visit) {
    std::size_t pos = 2;  // after SOI
    while (pos + 4 <= jpeg.size()) {
        if (jpeg[pos] != 0xFF) return;
        const std::uint8_t marker = jpeg[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return;                // start of scan or end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
            pos += 2;
            continue;
        }
        const std::size_t length = std::size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        if (length < 2 || pos + 2 + length > jpeg.size()) return;
        if (visit(marker, jpeg.data() + pos + 4, length - 2)) return;
        pos += 2 + length;
    }
}

// The EXIF orientation (1..8) of the first APP1 "Exif" block, or 0.
int exifOrientationOfJPEG(std::span<const std::uint8_t> jpeg) {
    int orientation = 0;
    forEachJPEGSegment(jpeg, [&](std::uint8_t marker, const std::uint8_t* body, std::size_t size) {
        if (marker != 0xE1 || size < 6 || std::memcmp(body, "Exif\0\0", 6) != 0) return false;
        orientation = orientationInTIFF(body + 6, size - 6);
        return true;
    });
    return orientation;
}

// "Exif\0\0" and a big-endian TIFF block whose IFD0 holds only the Orientation entry.
std::vector<std::uint8_t> orientationAPP1(int exifOrientation) {
    const std::uint8_t body[] = {
        'E',  'x',
        'i',  'f',
        0,    0,  //
        'M',  'M',
        0,    42,
        0,    0,
        0,    8,  // TIFF header, IFD0 at 8
        0,    1,  // one entry
        0x01, 0x12,
        0,    kTIFFShort,
        0,    0,
        0,    1,  // Orientation, SHORT, count 1
        0,    static_cast<std::uint8_t>(exifOrientation),
        0,    0,  // value, padded
        0,    0,
        0,    0,  // no next IFD
    };
    const std::size_t length = sizeof(body) + 2;
    std::vector<std::uint8_t> segment = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                                         static_cast<std::uint8_t>(length & 0xFF)};
    segment.insert(segment.end(), std::begin(body), std::end(body));
    return segment;
}

// ---------------------------------------------------------------------------------------------
// JPEG

struct TJHandle {
    tjhandle handle;
    explicit TJHandle(tjhandle h) : handle(h) {}
    ~TJHandle() {
        if (handle) tjDestroy(handle);
    }
    TJHandle(const TJHandle&) = delete;
    TJHandle& operator=(const TJHandle&) = delete;
};

Error tooLarge(std::uint64_t w, std::uint64_t h, std::uint64_t maxPixels) {
    return makeError("image too large: " + std::to_string(w) + " x " + std::to_string(h) +
                     " pixels exceeds the limit of " + std::to_string(maxPixels) + " pixels");
}

// CMYK as Adobe applications store it: every component inverted (255 = no ink).
void cmykToRGBA(std::vector<std::uint8_t>& pixels, bool inverted) {
    for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        int c = pixels[i], m = pixels[i + 1], y = pixels[i + 2], k = pixels[i + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        pixels[i] = static_cast<std::uint8_t>((c * k + 127) / 255);
        pixels[i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        pixels[i + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
        pixels[i + 3] = 255;
    }
}

// An APP14 "Adobe" marker before the first scan: its CMYK data is stored inverted.
bool hasAdobeMarker(std::span<const std::uint8_t> jpeg) {
    bool found = false;
    forEachJPEGSegment(jpeg, [&](std::uint8_t marker, const std::uint8_t* body, std::size_t size) {
        found = marker == 0xEE && size >= 5 && std::memcmp(body, "Adobe", 5) == 0;
        return found;
    });
    return found;
}

// The size declared by the frame header (SOF), 0 x 0 when there is none before the first scan.
void declaredJPEGSize(std::span<const std::uint8_t> jpeg, std::uint64_t& width, std::uint64_t& height) {
    width = height = 0;
    forEachJPEGSegment(jpeg, [&](std::uint8_t marker, const std::uint8_t* body, std::size_t size) {
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame || size < 5) return false;
        height = std::uint64_t(body[1]) << 8 | body[2];
        width = std::uint64_t(body[3]) << 8 | body[4];
        return true;
    });
}

// How the segments before the first scan end: at the scan's marker (its offset), at an end
// marker, cut short by the end of the data, or at bytes that are no marker.
struct HeaderWalk {
    enum { Scan, End, CutShort, Garbage } stop = Garbage;
    std::size_t offset = 0;
};

HeaderWalk walkHeaders(std::span<const std::uint8_t> jpeg) {
    std::size_t pos = 2;
    for (;;) {
        if (pos + 2 > jpeg.size()) return {HeaderWalk::CutShort, pos};
        if (jpeg[pos] != 0xFF) return {HeaderWalk::Garbage, pos};
        const std::uint8_t marker = jpeg[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xDA) return {HeaderWalk::Scan, pos};
        if (marker == 0xD9) return {HeaderWalk::End, pos};
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (pos + 4 > jpeg.size()) return {HeaderWalk::CutShort, pos};
        const std::size_t length = std::size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        if (length < 2) return {HeaderWalk::Garbage, pos};
        if (pos + 2 + length > jpeg.size()) return {HeaderWalk::CutShort, pos};
        pos += 2 + length;
    }
}

// An end-of-image marker after `from`. Entropy-coded data cannot hold one (a 0xFF there is
// followed by a stuffed zero), so this tells whether the file reaches its end.
bool hasEndMarkerAfter(std::span<const std::uint8_t> jpeg, std::size_t from) {
    for (std::size_t i = from; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xD9) return true;
    return false;
}

bool isProgressive(std::span<const std::uint8_t> jpeg) {
    bool progressive = false;
    forEachJPEGSegment(jpeg, [&](std::uint8_t marker, const std::uint8_t*, std::size_t) {
        progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    });
    return progressive;
}

struct JPEGPass {
    bool fatal = false;
    bool warned = false;
    std::string message;
};

JPEGPass decompressJPEG(tjhandle tj, std::span<const std::uint8_t> bytes, std::uint8_t* pixels, int width,
                        int height, bool cmyk) {
    // LIMITSCANS refuses progressive files with an absurd number of scans (a decoding-time bomb).
    const int flags = TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS;
    JPEGPass pass;
    if (tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), pixels, width, width * 4,
                      height, cmyk ? TJPF_CMYK : TJPF_RGBA, flags) != 0) {
        pass.message = tjGetErrorStr2(tj);
        pass.fatal = tjGetErrorCode(tj) == TJERR_FATAL;
        pass.warned = !pass.fatal;
    }
    return pass;
}

Expected<Image> decodeJPEG(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    // The declared size is checked before the decoder sees the data, so an absurd header costs
    // nothing (and meets the same refusal whatever the decoder's own limits are).
    std::uint64_t declaredW = 0, declaredH = 0;
    declaredJPEGSize(bytes, declaredW, declaredH);
    if (declaredW * declaredH > options.maxPixels) return tooLarge(declaredW, declaredH, options.maxPixels);
    // Data that stops before any frame header and never reaches an end marker was cut short.
    const HeaderWalk headers = walkHeaders(bytes);
    const bool cutBeforeFrame = declaredW == 0 && declaredH == 0 && headers.stop == HeaderWalk::CutShort;

    TJHandle tj(tjInitDecompress());
    if (!tj.handle) return makeError("cannot start the JPEG decoder");
    if (bytes.size() > std::numeric_limits<unsigned long>::max()) return makeError("JPEG data too large");
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width,
                            &height, &subsampling, &colorspace) != 0 ||
        width <= 0 || height <= 0) {
        if (cutBeforeFrame) return makeError("truncated JPEG: the data ends before the frame header");
        if (width <= 0 || height <= 0) return makeError("invalid JPEG: no picture in the data");
        return makeError(std::string("invalid JPEG: ") + tjGetErrorStr2(tj.handle));
    }
    if (std::uint64_t(width) * std::uint64_t(height) > options.maxPixels)
        return tooLarge(width, height, options.maxPixels);

    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    std::vector<std::uint8_t> pixels = takePixelBuffer(std::size_t(width) * std::size_t(height) * 4);
    JPEGPass pass = decompressJPEG(tj.handle, bytes, pixels.data(), width, height, cmyk);
    if (pass.fatal) return makeError("invalid JPEG: " + pass.message);
    std::string warning;
    if (pass.warned) {
        if (headers.stop != HeaderWalk::Scan || !hasEndMarkerAfter(bytes, headers.offset + 2)) {
            // No end marker. The decoder supplies one either way; decoding again with the marker in
            // place tells a file that lacks only the marker (whole picture, as other decoders show
            // it) from one cut off inside its picture (the rest would be grey). A progressive
            // decoder gives no such sign for a scan cut short, so those stay refused.
            if (isProgressive(bytes))
                return makeError("truncated JPEG: the data ends before the picture (" + pass.message + ")");
            std::vector<std::uint8_t> ended(bytes.begin(), bytes.end());
            ended.push_back(0xFF);
            ended.push_back(0xD9);
            pass = decompressJPEG(tj.handle, ended, pixels.data(), width, height, cmyk);
            if (pass.fatal) return makeError("invalid JPEG: " + pass.message);
            if (pass.warned)
                return makeError("truncated JPEG: the data ends before the picture (" + pass.message + ")");
        } else if (lowercase(pass.message).find("extraneous bytes") == std::string::npos) {
            warning = "corrupt data in the JPEG scan; the picture may be damaged (" + pass.message + ")";
        }
        // Stray bytes between markers, common in camera files, leave the picture whole: no warning.
    }
    if (cmyk) cmykToRGBA(pixels, hasAdobeMarker(bytes));
    Image image(Bitmap::rgba(width, height, std::move(pixels)), 1.0,
                orientationFromExif(exifOrientationOfJPEG(bytes)));
    image.decodeWarning = std::move(warning);
    return image;
}

// ---------------------------------------------------------------------------------------------
// PNG

// Everything the decoder touches after setjmp lives here, outside the registers a longjmp may
// restore, so it is intact (and freed) whichever way decoding ends.
struct PNGReadState {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
    std::string error;
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
};

void pngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error && error->empty()) *error = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<PNGReadState*>(png_get_io_ptr(png));
    if (state->bytes.size() - state->offset < length) png_error(png, "the data ends early (truncated file)");
    std::memcpy(out, state->bytes.data() + state->offset, length);
    state->offset += length;
}

constexpr png_alloc_size_t kMaxPNGChunkBytes = 16u << 20;

// Every chunk up to IEND must lie within the data. libpng sizes some buffers by a chunk's declared
// length before reading it, so a few hundred bytes that claim a 2 GB chunk would cost 2 GB.
bool pngChunksFitInData(std::span<const std::uint8_t> png) {
    std::size_t pos = 8;
    while (pos + 12 <= png.size()) {
        const std::size_t length = std::size_t(png[pos]) << 24 | std::size_t(png[pos + 1]) << 16 |
                                   std::size_t(png[pos + 2]) << 8 | png[pos + 3];
        if (length > png.size() - pos - 12) return false;
        if (std::memcmp(png.data() + pos + 4, "IEND", 4) == 0) return true;
        pos += 12 + length;
    }
    return false;
}

Expected<Image> decodePNG(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    if (!pngChunksFitInData(bytes)) return makeError("invalid PNG: the data ends early (truncated file)");
    PNGReadState state{bytes, 0, {}, {}, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.error, pngError, pngWarning);
    if (!png) return makeError("cannot start the PNG decoder");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return makeError("cannot start the PNG decoder");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return makeError("invalid PNG: " +
                         (state.error.empty() ? std::string("unreadable data") : state.error));
    }
    png_set_read_fn(png, &state, pngRead);
    // libpng allocates an ancillary chunk at its declared length before reading it; without a
    // bound a few hundred bytes claiming a 2 GB chunk cost 2 GB. Real metadata chunks (ICC
    // profiles, text, EXIF) stay far below this.
    png_set_chunk_malloc_max(png, kMaxPNGChunkBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (std::uint64_t(width) * std::uint64_t(height) > options.maxPixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return tooLarge(width, height, options.maxPixels);
    }
    const int colorType = png_get_color_type(png, info);
    png_set_expand(png);  // palette, low-bit grey and tRNS become 8-bit RGB(A)
    png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) png_error(png, "unsupported pixel layout");

    state.pixels.resize(std::size_t(width) * height * 4);
    state.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) state.rows[y] = state.pixels.data() + std::size_t(y) * width * 4;
    png_read_image(png, state.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return Image(Bitmap::rgba(static_cast<int>(width), static_cast<int>(height), std::move(state.pixels)));
}

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void pngFlush(png_structp) {}

// Straight RGBA of any 8-bit bitmap, or an error naming what was given.
Expected<Bitmap> rgbaOf(const Bitmap& bitmap) {
    if (bitmap.empty() || !bitmap.data()) return makeError("cannot encode an empty image");
    if (bitmap.width() > 65500 || bitmap.height() > 65500) return makeError("image too large to encode");
    Bitmap rgba = bitmap.toRGBA();
    if (rgba.empty())
        return makeError("cannot encode this pixel layout (only 8-bit components are supported)");
    return rgba;
}

// ---------------------------------------------------------------------------------------------
// Files

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        const int f = fd;
        fd = -1;
        return f;
    }
};

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ImageFormat detectImageFormat(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return ImageFormat::JPEG;
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPNGSignature, 8) == 0) return ImageFormat::PNG;
    // Raw files before TIFF: most of them are TIFF files too.
    if (isCameraRaw(bytes)) return ImageFormat::CameraRaw;
    if (isTIFF(bytes)) return ImageFormat::TIFF;
    if (isHEIF(bytes)) return ImageFormat::HEIF;
    if (isWebP(bytes)) return ImageFormat::WebP;
    return ImageFormat::Unknown;
}

Expected<Image> decodeImage(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    if (bytes.empty()) return makeError("no image data (empty file)");
    switch (detectImageFormat(bytes)) {
        case ImageFormat::JPEG:
            return decodeJPEG(bytes, options);
        case ImageFormat::PNG:
            return decodePNG(bytes, options);
        case ImageFormat::HEIF:
            return decodeHEIF(bytes, options);
        case ImageFormat::TIFF:
            return decodeTIFF(bytes, options);
        case ImageFormat::WebP:
            return decodeWebP(bytes, options);
        case ImageFormat::CameraRaw:
            return decodeCameraRaw(bytes, options);
        case ImageFormat::Unknown:
            break;
    }
    return makeError("not a photo in a known format (JPEG, PNG, HEIC, AVIF, TIFF, WebP or camera raw)");
}

Expected<Image> decodeImageFile(const std::filesystem::path& path, const DecodeOptions& options) {
    auto bytes = readFileBytes(path);
    if (!bytes) return makeError(bytes.error());
    auto image = decodeImage(*bytes, options);
    if (!image) return makeError(path.string() + ": " + image.error());
    return image;
}

namespace {

// Encodes rows of RGBA (alpha dropped: JPEG has none, and the straight colour is the picture) with
// the settings every JPEG of this program is written with. Non-zero on failure, as tjCompress2.
int compressRGBA(tjhandle tj, const std::uint8_t* rows, int width, int bytesPerRow, int height,
                 const JPEGOptions& options, unsigned char** out, unsigned long* outSize) {
    return tjCompress2(tj, rows, width, bytesPerRow, height, TJPF_RGBA, out, outSize,
                       options.chroma444 ? TJSAMP_444 : TJSAMP_420, std::clamp(options.quality, 1, 100),
                       TJFLAG_ACCURATEDCT);
}

// Encodes rows of straight RGBA (stride width * 4) as a JPEG and decodes it into out (same stride).
// Returns an empty text on success, else what went wrong.
std::string roundTripRows(const std::uint8_t* rows, int width, int height, std::uint8_t* out,
                          const JPEGOptions& options) {
    TJHandle encoder(tjInitCompress());
    TJHandle decoder(tjInitDecompress());
    if (!encoder.handle || !decoder.handle) return "cannot start the JPEG codec";
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (compressRGBA(encoder.handle, rows, width, width * 4, height, options, &jpeg, &size) != 0) {
        tjFree(jpeg);
        return std::string("JPEG encoding failed: ") + tjGetErrorStr2(encoder.handle);
    }
    const int failed = tjDecompress2(decoder.handle, jpeg, size, out, width, width * 4, height, TJPF_RGBA,
                                     TJFLAG_ACCURATEDCT);
    tjFree(jpeg);
    return failed ? std::string("JPEG decoding failed: ") + tjGetErrorStr2(decoder.handle) : std::string();
}

}  // namespace

Expected<std::vector<std::uint8_t>> encodeJPEG(const Image& image, const JPEGOptions& options) {
    auto rgba = rgbaOf(image.bitmap());
    if (!rgba) return makeError(rgba.error());
    TJHandle tj(tjInitCompress());
    if (!tj.handle) return makeError("cannot start the JPEG encoder");
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    if (compressRGBA(tj.handle, rgba->data(), rgba->width(), static_cast<int>(rgba->bytesPerRow()),
                     rgba->height(), options, &out, &outSize) != 0) {
        const std::string message = tjGetErrorStr2(tj.handle);
        tjFree(out);
        return makeError("JPEG encoding failed: " + message);
    }
    std::vector<std::uint8_t> jpeg(out, out + outSize);
    tjFree(out);

    const int exif = exifFromOrientation(image.imageOrientation());
    if (exif != 1) {
        // APP1 goes after the JFIF APP0 when there is one (JFIF wants to be first), else after SOI.
        std::size_t at = 2;
        if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0)
            at = 4 + (std::size_t(jpeg[4]) << 8 | jpeg[5]);
        const auto app1 = orientationAPP1(exif);
        jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), app1.begin(), app1.end());
    }
    return jpeg;
}

Expected<Image> jpegRoundTrip(const Image& image, const JPEGOptions& options) {
    auto rgba = rgbaOf(image.bitmap());
    if (!rgba) return makeError(rgba.error());
    const int width = rgba->width(), height = rgba->height();
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> pixels = takePixelBuffer(stride * static_cast<std::size_t>(height));
    const std::uint8_t* in = rgba->data();

    // Blocks (at most 16 rows for 4:2:0) are coded on their own, so halves split on a block row keep
    // every coefficient; only the decoder's chroma interpolation reaches across the seam, one row
    // each side. Small images are not worth a thread.
    constexpr int kBlockRows = 16;
    const int seam = height / 2 / kBlockRows * kBlockRows;
    if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) < (1u << 20) ||
        seam < 2 * kBlockRows) {
        if (auto error = roundTripRows(in, width, height, pixels.data(), options); !error.empty())
            return makeError(error);
        return Image(Bitmap::rgba(width, height, std::move(pixels)), 1.0, image.imageOrientation());
    }
    // The strip of one block row each side of the seam has both of the seam's rows in its inside.
    std::vector<std::uint8_t> strip(stride * 2 * kBlockRows);
    std::string lowerError;
    const auto lowerHalf = [&] {
        lowerError =
            roundTripRows(in + stride * seam, width, height - seam, pixels.data() + stride * seam, options);
    };
    std::thread lower;
    try {
        lower = std::thread(lowerHalf);
    } catch (const std::system_error&) {
        lowerHalf();  // no thread to be had: the halves one after the other
    }
    std::string upperError = roundTripRows(in, width, seam, pixels.data(), options);
    std::string stripError = upperError.empty() ? roundTripRows(in + stride * (seam - kBlockRows), width,
                                                                2 * kBlockRows, strip.data(), options)
                                                : std::string();
    if (lower.joinable()) lower.join();
    for (const std::string* error : {&upperError, &lowerError, &stripError})
        if (!error->empty()) return makeError(*error);
    std::memcpy(pixels.data() + stride * (seam - 1), strip.data() + stride * (kBlockRows - 1), stride * 2);
    return Image(Bitmap::rgba(width, height, std::move(pixels)), 1.0, image.imageOrientation());
}

Expected<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap) {
    auto rgba = rgbaOf(bitmap);
    if (!rgba) return makeError(rgba.error());
    std::string error;
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
    if (!png) return makeError("cannot start the PNG encoder");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return makeError("cannot start the PNG encoder");
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(rgba->height()));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return makeError("PNG encoding failed: " + error);
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rgba->width()), static_cast<png_uint_32>(rgba->height()),
                 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < rgba->height(); ++y)
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(rgba->row(y));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Expected<Image> decodePhotoFile(const std::filesystem::path& path, const DecodeOptions& options) {
    auto bytes = readFileBytes(path);
    if (!bytes) return makeError(bytes.error());
    auto image = decodeImage(*bytes, options);
    if (!image) return makeError(path.string() + ": " + image.error());
    // A JPEG has no alpha: its pixels are opaque, with nothing to look for.
    if (detectImageFormat(*bytes) != ImageFormat::JPEG &&
        image->bitmap().layout().alphaInfo == AlphaInfo::Last) {
        std::string warning = std::move(image->decodeWarning);
        Image flat(flattenedOntoWhite(image->bitmap()), image->scale(), image->imageOrientation());
        flat.decodeWarning = std::move(warning);
        return flat;
    }
    return image;
}

Bitmap flattenedOntoWhite(const Bitmap& rgba) {
    const BitmapLayout& layout = rgba.layout();
    if (layout.alphaInfo != AlphaInfo::Last || layout.bitsPerPixel != 32 || layout.bitsPerComponent != 8 ||
        layout.byteOrder != ByteOrder::Default)
        return rgba;
    bool opaque = true;
    for (int y = 0; y < rgba.height() && opaque; ++y) {
        const std::uint8_t* p = rgba.row(y);
        for (int x = 0; x < rgba.width(); ++x)
            if (p[std::size_t(x) * 4 + 3] != 255) {
                opaque = false;
                break;
            }
    }
    if (opaque) return rgba;
    std::vector<std::uint8_t> out = takePixelBuffer(std::size_t(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y) {
        const std::uint8_t* p = rgba.row(y);
        std::uint8_t* q = out.data() + std::size_t(y) * rgba.width() * 4;
        for (int x = 0; x < rgba.width(); ++x, p += 4, q += 4) {
            const int a = p[3];
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<std::uint8_t>((p[c] * a + 255 * (255 - a) + 127) / 255);
            q[3] = 255;
        }
    }
    return Bitmap::rgba(rgba.width(), rgba.height(), std::move(out));
}

namespace {

std::string kindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

}  // namespace

Expected<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes) {
    FileDescriptor file;
    // Non-blocking, so opening a named pipe with no writer returns at once instead of waiting.
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0) return makeError(path.string() + ": cannot open (" + systemError(errno) + ")");
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return makeError(path.string() + ": cannot read (" + systemError(errno) + ")");
    if (!S_ISREG(info.st_mode)) {
        const std::string kind = kindOfFile(info.st_mode);
        return makeError(path.string() + ": not a regular file" +
                         (kind == "not a regular file" ? "" : " (" + kind + ")"));
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > maxBytes)
        return makeError(path.string() + ": the file is too large (" + megabytes(size) + "; the limit is " +
                         megabytes(maxBytes) + ")");
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);

    // One buffer of the file's size: no growth, so a large file is never held twice.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    auto readInto = [&](std::uint8_t* at, std::size_t room) -> ssize_t {
        for (;;) {
            const ssize_t n = ::read(file.fd, at, room);
            if (n >= 0 || errno != EINTR) return n;
        }
    };
    while (filled < bytes.size()) {
        const ssize_t n = readInto(bytes.data() + filled, bytes.size() - filled);
        if (n < 0) return makeError(path.string() + ": read failed (" + systemError(errno) + ")");
        if (n == 0) break;  // the file shrank meanwhile
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    // A file that grew while being read: take the rest, still within the bound.
    std::uint8_t more[65536];
    for (;;) {
        const ssize_t n = readInto(more, sizeof more);
        if (n < 0) return makeError(path.string() + ": read failed (" + systemError(errno) + ")");
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes)
            return makeError(path.string() + ": the file is too large (the limit is " + megabytes(maxBytes) +
                             ")");
        bytes.insert(bytes.end(), more, more + n);
    }
    return bytes;
}

namespace {

constexpr char kTemporaryPrefix[] = ".ardeno-";
constexpr char kTemporarySuffix[] = ".tmp";

// ".ardeno-" + 12 random hex digits + ".tmp": 24 bytes whatever the final name, so a temporary
// name fits wherever the final one does.
std::string temporaryName() {
    static thread_local std::mt19937_64 random(std::random_device{}() ^ (std::uint64_t(::getpid()) << 32));
    char digits[16];
    std::snprintf(digits, sizeof digits, "%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
    return std::string(kTemporaryPrefix) + digits + kTemporarySuffix;
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

void syncFolder(const std::filesystem::path& folder) {
    FileDescriptor dir;
    dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd >= 0) ::fsync(dir.fd);
}

// A temporary file in a folder: unnamed where the file system allows (O_TMPFILE), so a process
// killed while writing leaves nothing behind; else a hidden name of our own, which
// removeStaleTemporaryFiles clears at a later start.
struct TemporaryFile {
    FileDescriptor file;
    std::filesystem::path name;  // empty while unnamed
};

Expected<void> createTemporaryFile(const std::filesystem::path& folder, TemporaryFile& temp, bool unnamed) {
    // Naming an unnamed file later goes through /proc/self/fd; without /proc, use a named one.
    static const bool canNameLater = ::access("/proc/self/fd", X_OK) == 0;
    if (unnamed && canNameLater) {
        temp.file.fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (temp.file.fd >= 0) return {};
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return makeError(folder.string() + ": cannot write in this folder (" + systemError(errno) + ")");
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp.name = folder / temporaryName();
        temp.file.fd = ::open(temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (temp.file.fd >= 0) return {};
        if (errno != EEXIST) break;
    }
    const int error = errno;
    temp.name.clear();
    return makeError(folder.string() + ": cannot write in this folder (" + systemError(error) + ")");
}

// Writes and flushes the bytes; the file stays open (an unnamed one would vanish when closed).
Expected<void> fillTemporaryFile(TemporaryFile& temp, std::span<const std::uint8_t> bytes) {
    if (!writeAll(temp.file.fd, bytes.data(), bytes.size()) || ::fsync(temp.file.fd) != 0)
        return makeError(systemError(errno));
    return {};
}

void discardTemporaryFile(TemporaryFile& temp) {
    if (!temp.name.empty()) ::unlink(temp.name.c_str());
    temp.name.clear();
}

// Gives the temporary file the name `target` unless a file already has it: link() fails with
// EEXIST then, and so does renameat2(RENAME_NOREPLACE), used where hard links are not supported.
// Returns 0 or the error.
int linkTemporaryFile(TemporaryFile& temp, const std::filesystem::path& target) {
    if (temp.name.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(temp.file.fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        return errno;
    }
    if (::link(temp.name.c_str(), target.c_str()) == 0) return 0;
    int error = errno;
    if (error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS) {
        if (::renameat2(AT_FDCWD, temp.name.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            temp.name.clear();
            return 0;
        }
        error = errno;
    }
    return error;
}

}  // namespace

Expected<void> writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    if (path.filename().empty()) return makeError(path.string() + ": not a file name");
    const std::filesystem::path folder = folderOf(path);
    // A named temporary: rename() needs one, and replacing is the point here.
    TemporaryFile temp;
    if (auto created = createTemporaryFile(folder, temp, false); !created)
        return makeError(path.string() + ": cannot create a temporary file (" + created.error() + ")");
    if (auto filled = fillTemporaryFile(temp, bytes); !filled) {
        discardTemporaryFile(temp);
        return makeError(path.string() + ": write failed (" + filled.error() + ")");
    }
    if (::close(temp.file.release()) != 0) {
        const int error = errno;
        discardTemporaryFile(temp);
        return makeError(path.string() + ": close failed (" + systemError(error) + ")");
    }
    if (::rename(temp.name.c_str(), path.c_str()) != 0) {
        const int error = errno;
        discardTemporaryFile(temp);
        return makeError(path.string() + ": cannot replace the file (" + systemError(error) + ")");
    }
    // The rename itself becomes durable once the folder's entry is on disk.
    syncFolder(folder);
    return {};
}

Expected<std::filesystem::path> publishNewFile(const std::filesystem::path& folder,
                                               std::span<const std::uint8_t> bytes,
                                               const std::function<std::string(int attempt)>& nameFor,
                                               int attempts) {
    TemporaryFile temp;
    if (auto created = createTemporaryFile(folder, temp, true); !created) return makeError(created.error());
    struct Cleanup {
        TemporaryFile& temp;
        ~Cleanup() { discardTemporaryFile(temp); }
    } cleanup{temp};
    if (auto filled = fillTemporaryFile(temp, bytes); !filled)
        return makeError(folder.string() + ": write failed (" + filled.error() + ")");
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::filesystem::path target = folder / nameFor(attempt);
        const int error = linkTemporaryFile(temp, target);
        if (error == 0) {
            syncFolder(folder);
            return target;
        }
        if (error != EEXIST)
            return makeError(target.string() + ": cannot write (" + systemError(error) + ")");
        if (attempts == 1) return makeError(target.string() + " already exists; not overwritten");
    }
    return makeError(folder.string() + ": no free file name left for " + nameFor(0));
}

bool isTemporaryFileName(const std::string& name) {
    auto endsWith = [&](std::string_view suffix) {
        return name.size() >= suffix.size() && name.ends_with(suffix);
    };
    auto digitsAfter = [&](std::size_t from) {
        return from < name.size() && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(from), name.end(),
                                                 [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    if (name.size() < 2 || name[0] != '.') return false;
    if (name.starts_with(kTemporaryPrefix) && endsWith(kTemporarySuffix)) return true;
    // Names earlier versions used: ".ardeno-save-XXXXXX", ".<photo>.jpg.partial" (and .png),
    // ".<name>.tmp-<digits>".
    if (name.starts_with(".ardeno-save-") && name.size() == 19) return true;
    if (endsWith(".jpg.partial") || endsWith(".png.partial")) return true;
    const std::size_t tmp = name.rfind(".tmp-");
    return tmp != std::string::npos && tmp > 0 && digitsAfter(tmp + 5);
}

int removeStaleTemporaryFiles(const std::filesystem::path& folder, std::chrono::seconds maxAge) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    if (error) return 0;
    const auto now = std::chrono::system_clock::now();
    int removed = 0;
    for (; it != end; it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        if (!isTemporaryFileName(name)) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
        if (now - modified < maxAge) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

Error imageTooLarge(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels) {
    return tooLarge(width, height, maxPixels);
}

int exifOrientationOfBlock(std::span<const std::uint8_t> block) {
    if (block.size() >= 6 && std::memcmp(block.data(), "Exif\0\0", 6) == 0) block = block.subspan(6);
    return orientationInTIFF(block.data(), block.size());
}

ImageOrientation orientationFromExif(int exifOrientation) {
    switch (exifOrientation) {
        case 2:
            return ImageOrientation::UpMirrored;
        case 3:
            return ImageOrientation::Down;
        case 4:
            return ImageOrientation::DownMirrored;
        case 5:
            return ImageOrientation::LeftMirrored;
        case 6:
            return ImageOrientation::Right;
        case 7:
            return ImageOrientation::RightMirrored;
        case 8:
            return ImageOrientation::Left;
        default:
            return ImageOrientation::Up;
    }
}

int exifFromOrientation(ImageOrientation orientation) {
    switch (orientation) {
        case ImageOrientation::Up:
            return 1;
        case ImageOrientation::UpMirrored:
            return 2;
        case ImageOrientation::Down:
            return 3;
        case ImageOrientation::DownMirrored:
            return 4;
        case ImageOrientation::LeftMirrored:
            return 5;
        case ImageOrientation::Right:
            return 6;
        case ImageOrientation::RightMirrored:
            return 7;
        case ImageOrientation::Left:
            return 8;
    }
    return 1;
}

}  // namespace ardeno
