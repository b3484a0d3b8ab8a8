#include "platform/ImageCodec.h"

#include <fcntl.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/ColourManagement.h"
#include "platform/PhotoDecoders.h"

namespace ardeno {

namespace {

constexpr std::uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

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

constexpr std::uint8_t kICCMarkerName[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};

// The sRGB profile as one APP2 "ICC_PROFILE" segment, chunk 1 of 1.
const std::vector<std::uint8_t>& sRGBICCAPP2() {
    static const std::vector<std::uint8_t> segment = [] {
        const std::vector<std::uint8_t> profile = sRGBProfile();
        const std::size_t length = 2 + 14 + profile.size();
        std::vector<std::uint8_t> out = {0xFF, 0xE2, static_cast<std::uint8_t>(length >> 8),
                                         static_cast<std::uint8_t>(length & 0xFF)};
        out.insert(out.end(), std::begin(kICCMarkerName), std::end(kICCMarkerName));
        out.push_back(1);
        out.push_back(1);
        out.insert(out.end(), profile.begin(), profile.end());
        return out;
    }();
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
    // In megabytes of RGBA before multiplying: a TIFF's sides may reach 2^32.
    const auto mb = [](std::uint64_t pixels) {
        return std::to_string((pixels + (1u << 18) - 1) >> 18) + " MB";
    };
    return makeError("image too large to open: " + std::to_string(w) + " x " + std::to_string(h) +
                     " pixels would need " + mb(w * h) + " (at most " + mb(maxPixels) + " here)");
}

// The frame header (SOF): the declared size and the marker, which says how the data is coded;
// all zero when there is none before the first scan.
struct JPEGFrame {
    std::uint64_t width = 0, height = 0;
    std::uint8_t marker = 0;
};

JPEGFrame declaredJPEGFrame(std::span<const std::uint8_t> jpeg) {
    JPEGFrame frame;
    forEachJPEGSegment(jpeg, [&](std::uint8_t marker, const std::uint8_t* body, std::size_t size) {
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!sof || size < 5) return false;
        frame = {std::uint64_t(body[3]) << 8 | body[4], std::uint64_t(body[1]) << 8 | body[2], marker};
        return true;
    });
    return frame;
}

// The most pixels a byte of a JPEG's scan data can stand for, by how it is coded, or 0 when no
// bound holds. Huffman coding spends at least one bit on each symbol, and every 8 x 8 block of the
// full-resolution component needs two in a sequential file (its DC difference and an end of block)
// and one in a progressive file (its first DC scan; the AC scans can pass over thousands of blocks
// with one end-of-band run): at most 256 and 512 pixels a byte. libjpeg-turbo reaches them with a
// flat grey picture and optimised tables (measured, 6000 x 4000: 255.6 sequential, 254.9 with its
// progressive script; with the standard tables 85 grey and 64 in colour, at quality 100 and 50
// alike). Twice those keeps clear of any rounding. Arithmetic coding has no such floor: a flat
// 6000 x 4000 picture takes 125 bytes, so those files meet only the memory limit.
std::uint64_t maxJPEGPixelsPerByte(std::uint8_t sofMarker) {
    switch (sofMarker) {
        case 0xC0:  // baseline
        case 0xC1:  // extended sequential
        case 0xC3:  // lossless: at least a bit a sample, far below this
            return 2 * 256;
        case 0xC2:
            return 2 * 512;
        default:
            return 0;
    }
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

// ---------------------------------------------------------------------------------------------
// JPEG colour: the embedded ICC profile, and the DCF mark for Adobe RGB

// The value of a tag in one IFD of a TIFF block: its 4-byte value field's offset, its type and
// count; false when the IFD does not hold it or is malformed.
struct TIFFEntry {
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::size_t valueOffset = 0;
};

bool findTIFFEntry(const TIFFReader& r, std::uint32_t ifd, std::uint16_t wanted, TIFFEntry& out) {
    std::uint16_t count = 0;
    if (!r.u16(ifd, count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        std::uint16_t tag = 0, type = 0;
        std::uint32_t n = 0;
        if (!r.u16(entry, tag) || !r.u16(entry + 2, type) || !r.u32(entry + 4, n)) return false;
        if (tag == wanted) {
            out = {type, n, entry + 8};
            return true;
        }
    }
    return false;
}

constexpr std::uint16_t kTIFFLong = 4;

// A camera set to Adobe RGB writes no profile but says so the DCF way: EXIF ColorSpace
// "uncalibrated" (0xFFFF) and the interoperability index "R03".
bool isDCFAdobeRGB(std::span<const std::uint8_t> jpeg) {
    bool adobe = false;
    forEachJPEGSegment(jpeg, [&](std::uint8_t marker, const std::uint8_t* body, std::size_t size) {
        if (marker != 0xE1 || size < 14 || std::memcmp(body, "Exif\0\0", 6) != 0) return false;
        const std::uint8_t* tiff = body + 6;
        const std::size_t tiffSize = size - 6;
        if (!((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M'))) return true;
        const TIFFReader r(tiff, tiffSize, tiff[0] == 'M');
        std::uint32_t ifd0 = 0, exifIFD = 0, interopIFD = 0;
        std::uint16_t colourSpace = 0;
        TIFFEntry entry;
        if (!r.u32(4, ifd0) || !findTIFFEntry(r, ifd0, 0x8769, entry) || entry.type != kTIFFLong ||
            !r.u32(entry.valueOffset, exifIFD))
            return true;
        if (!findTIFFEntry(r, exifIFD, 0xA001, entry) || entry.type != kTIFFShort ||
            !r.u16(entry.valueOffset, colourSpace) || colourSpace != 0xFFFF)
            return true;
        if (!findTIFFEntry(r, exifIFD, 0xA005, entry) || entry.type != kTIFFLong ||
            !r.u32(entry.valueOffset, interopIFD))
            return true;
        // InteropIndex: ASCII, "R03" and its terminator fit in the value field itself.
        if (!findTIFFEntry(r, interopIFD, 0x0001, entry) || entry.type != 2 || entry.count < 3 ||
            entry.count > 4 || entry.valueOffset + 3 > tiffSize)
            return true;
        adobe = std::memcmp(tiff + entry.valueOffset, "R03", 3) == 0;
        return true;
    });
    return adobe;
}

// The ICC profile carried in APP2 "ICC_PROFILE" markers: chunks numbered 1..n, joined in number
// order whatever order they came in. Sets `damaged` (and returns nothing) when the chunks do not
// make one whole: a number missing, repeated or out of range, or counts that disagree.
std::vector<std::uint8_t> iccProfileOf(jpeg_saved_marker_ptr markers, bool& damaged) {
    damaged = false;
    std::vector<const jpeg_marker_struct*> chunks;
    int total = 0;
    for (auto* m = markers; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 2 || m->data_length < 14 ||
            std::memcmp(m->data, kICCMarkerName, 12) != 0)
            continue;
        const int number = m->data[12], count = m->data[13];
        if (count == 0 || (total != 0 && count != total) || number < 1 || number > count) {
            damaged = true;
            return {};
        }
        total = count;
        chunks.resize(std::size_t(count), nullptr);
        if (chunks[std::size_t(number - 1)]) {
            damaged = true;
            return {};
        }
        chunks[std::size_t(number - 1)] = m;
    }
    std::vector<std::uint8_t> profile;
    for (const auto* chunk : chunks) {
        if (!chunk) {
            damaged = true;
            return {};
        }
        profile.insert(profile.end(), chunk->data + 14, chunk->data + chunk->data_length);
    }
    return profile;
}

// ---------------------------------------------------------------------------------------------
// JPEG decoding on libjpeg: its error manager keeps every warning, not only the last.

struct JPEGErrors {
    jpeg_error_mgr manager;  // first: libjpeg hands the callbacks a pointer to it
    std::jmp_buf jump;
    char fatal[JMSG_LENGTH_MAX];
    // Warnings that mean the picture may be damaged, and the first one's text.
    int damage;
    char firstDamage[JMSG_LENGTH_MAX];
    // The data ran out before an end marker (the decoder supplies one).
    bool endOfData;
};

constexpr int kMaxPaddingBeforeEnd = 8;

[[noreturn]] void jpegFatal(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JPEGErrors*>(cinfo->err);
    cinfo->err->format_message(cinfo, errors->fatal);
    std::longjmp(errors->jump, 1);
}

void jpegMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    auto* errors = reinterpret_cast<JPEGErrors*>(cinfo->err);
    ++cinfo->err->num_warnings;
    switch (cinfo->err->msg_code) {
        case JWRN_JPEG_EOF:
            errors->endOfData = true;
            return;
        case JWRN_EXTRANEOUS_DATA:
            // Stray bytes between the markers of a whole picture are common in camera files and
            // harmless; after damage they are its echo (the decoder lost its place), already counted.
            // But many bytes left over before the end marker are the rest of a scan the decoder
            // finished early: damage that threw it off without any other sign (the picture below
            // the damage is garbage). A whole picture's padding there is a byte or two.
            if (cinfo->err->msg_parm.i[1] != 0xD9 || cinfo->err->msg_parm.i[0] <= kMaxPaddingBeforeEnd)
                return;
            break;
        case JWRN_JFIF_MAJOR:
            return;  // a newer JFIF version number says nothing about the pixels
        default:
            break;
    }
    if (errors->damage++ == 0) cinfo->err->format_message(cinfo, errors->firstDamage);
}

// A progressive file of hundreds of scans costs a full pass over its coefficients for each: a
// decoding-time bomb of a few kilobytes. Real encoders write about ten.
constexpr int kMaxJPEGScans = 500;

void jpegProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxJPEGScans) {
        auto* errors = reinterpret_cast<JPEGErrors*>(cinfo->err);
        std::snprintf(errors->fatal, sizeof errors->fatal, "more than %d scans in a progressive JPEG",
                      kMaxJPEGScans);
        std::longjmp(errors->jump, 1);
    }
}

// The data in memory, handed to libjpeg a few hundred bytes at a time. With more in its buffer,
// libjpeg-turbo decodes baseline scans on a fast path that reads a bad Huffman code as zero without
// a warning (with the whole file in one buffer, as jpeg_mem_src gives it, a damaged photo decoded
// silently); below 512 bytes it takes the path that warns.
constexpr std::size_t kJPEGSourceChunk = 384;

struct JPEGChunkedSource {
    jpeg_source_mgr manager;  // first: libjpeg hands the callbacks a pointer to it
    const JOCTET* data;
    std::size_t size;
    std::size_t offset;
};

void jpegSourceStart(j_decompress_ptr) {}
void jpegSourceEnd(j_decompress_ptr) {}

boolean jpegSourceFill(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<JPEGChunkedSource*>(cinfo->src);
    if (source->offset >= source->size) {
        // Out of data: an end marker stands in, as jpeg_mem_src supplies one, with its warning.
        static const JOCTET kEnd[] = {0xFF, JPEG_EOI};
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->manager.next_input_byte = kEnd;
        source->manager.bytes_in_buffer = 2;
        return TRUE;
    }
    const std::size_t count = std::min(kJPEGSourceChunk, source->size - source->offset);
    source->manager.next_input_byte = source->data + source->offset;
    source->manager.bytes_in_buffer = count;
    source->offset += count;
    return TRUE;
}

void jpegSourceSkip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    auto* source = reinterpret_cast<JPEGChunkedSource*>(cinfo->src);
    auto remaining = static_cast<std::size_t>(count);
    while (remaining > source->manager.bytes_in_buffer) {
        remaining -= source->manager.bytes_in_buffer;
        source->manager.bytes_in_buffer = 0;
        const bool last = source->offset >= source->size;
        (void)jpegSourceFill(cinfo);
        if (last) return;  // skipped past the end: the stand-in end marker is what is left
    }
    source->manager.next_input_byte += remaining;
    source->manager.bytes_in_buffer -= remaining;
}

void useChunkedSource(jpeg_decompress_struct& cinfo, JPEGChunkedSource& source,
                      std::span<const std::uint8_t> bytes) {
    source.manager.init_source = jpegSourceStart;
    source.manager.fill_input_buffer = jpegSourceFill;
    source.manager.skip_input_data = jpegSourceSkip;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = jpegSourceEnd;
    source.manager.next_input_byte = nullptr;
    source.manager.bytes_in_buffer = 0;
    source.data = bytes.data();
    source.size = bytes.size();
    source.offset = 0;
    cinfo.src = &source.manager;
}

// Everything the decode touches after setjmp lives here, outside the frames a longjmp discards.
struct JPEGReadState {
    jpeg_decompress_struct cinfo;
    JPEGErrors errors;
    jpeg_progress_mgr progress;
    JPEGChunkedSource source;
    std::span<const std::uint8_t> bytes;
    std::uint64_t maxPixels = 0;
    std::string tooLarge;
    std::vector<std::uint8_t> profile;
    std::string profileWarning;
    std::shared_ptr<const SRGBConverter> converter;
    bool convertAfter = false;  // RGBA decoded in place, then converted in place
    bool progressive = false;
    bool incompleteProgression = false;
    std::vector<std::uint8_t> pixels;
    // Declared after the pixels it converts, so a failed decode stops it before they go.
    std::unique_ptr<RowConversion> conversion;
    std::vector<std::uint8_t> strip;
    std::vector<JSAMPROW> rows;
};

// Whether every coefficient of every component has had its last refinement: a progressive file
// whose scans ended early, or that stopped between scans, leaves some short.
bool progressionComplete(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.coef_bits) return true;
    for (int c = 0; c < cinfo.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo.coef_bits[c][k] != 0) return false;
    return true;
}

// Chooses how the pixels come out: RGBA straight from the decoder (then converted in place), or
// grey or CMYK through a strip that is converted into RGBA as it is read.
void setUpJPEGOutput(JPEGReadState& s) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    bool profileDamaged = false;
    s.profile = iccProfileOf(cinfo.marker_list, profileDamaged);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    if (profileDamaged)
        s.profileWarning = "its colour profile is incomplete or damaged; colours taken as sRGB";
    // The DCF mark speaks of colour: a camera's monochrome JPEG keeps its greys as they are.
    else if (s.profile.empty() && !cmyk && !grey && isDCFAdobeRGB(s.bytes))
        s.profile = adobeRGBProfile();

    SRGBConverter::Format format;
    if (cmyk) {
        cinfo.out_color_space = JCS_CMYK;
        // Adobe applications (the only common writers of CMYK JPEGs) store it inverted.
        format = {4, 8, true, cinfo.saw_Adobe_marker != 0};
    } else if (grey && !s.profile.empty()) {
        cinfo.out_color_space = JCS_GRAYSCALE;
        format = {1, 8, false, true};
    } else {
        cinfo.out_color_space = JCS_EXT_RGBA;
        format = {4, 8, false, true};
        if (grey) s.profile.clear();  // grey spread to RGB: a grey profile cannot apply, and there is none
    }
    if (!s.profile.empty()) {
        std::string why;
        s.converter = SRGBConverter::make(format, s.profile, &why);
        if (!s.converter) s.profileWarning = why;
    }
    if (!s.converter) s.converter = SRGBConverter::make(format, {}, nullptr);
    s.convertAfter = cinfo.out_color_space == JCS_EXT_RGBA;
    cinfo.dct_method = JDCT_ISLOW;
}

// One decode, jumping back to the caller's setjmp on a fatal error; only touches `s`.
void readJPEG(JPEGReadState& s) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    useChunkedSource(cinfo, s.source, s.bytes);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width == 0 || cinfo.image_height == 0) ERREXIT(&cinfo, JERR_EMPTY_IMAGE);
    if (std::uint64_t(cinfo.image_width) * cinfo.image_height > s.maxPixels) {
        s.tooLarge = "too large";
        return;
    }
    s.progressive = cinfo.progressive_mode != 0;
    setUpJPEGOutput(s);
    // For a progressive file this reads every scan into the coefficients.
    jpeg_start_decompress(&cinfo);
    if (s.progressive) s.incompleteProgression = !progressionComplete(cinfo);

    const std::size_t width = cinfo.output_width, height = cinfo.output_height;
    s.pixels = takePixelBuffer(width * height * 4);
    const int components = cinfo.output_components;
    const std::size_t batch = std::max(1, cinfo.rec_outbuf_height) * std::size_t(16);
    if (!s.convertAfter) s.strip.resize(width * std::size_t(components) * batch);
    s.rows.resize(batch);
    // RGBA decoded in place is converted behind the decoder, a batch at a time.
    if (s.convertAfter && !s.converter->isIdentity())
        s.conversion = std::make_unique<RowConversion>(s.converter, s.pixels.data(), width);
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t y = cinfo.output_scanline;
        const std::size_t want = std::min(batch, height - y);
        for (std::size_t i = 0; i < want; ++i)
            s.rows[i] = s.convertAfter ? s.pixels.data() + (y + i) * width * 4
                                       : s.strip.data() + i * width * std::size_t(components);
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, s.rows.data(), static_cast<JDIMENSION>(want));
        if (!s.convertAfter)
            s.converter->convert(s.strip.data(), s.pixels.data() + y * width * 4, got * width);
        if (s.conversion) s.conversion->rowsReady(cinfo.output_scanline);
    }
    jpeg_finish_decompress(&cinfo);
}

Expected<Image> decodeJPEG(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    // The declared size is checked before the decoder sees the data, so an absurd header costs
    // nothing (and meets the same refusal whatever the decoder's own limits are).
    const JPEGFrame frame = declaredJPEGFrame(bytes);
    const std::uint64_t declaredW = frame.width, declaredH = frame.height;
    if (declaredW * declaredH > options.maxPixels) return tooLarge(declaredW, declaredH, options.maxPixels);
    // Data that stops before any frame header and never reaches an end marker was cut short.
    const HeaderWalk headers = walkHeaders(bytes);
    // Scan data far too short for the declared size is a damaged or forged file: decoded, it would
    // cost the memory of the whole picture for what the decoder fills in itself.
    const std::uint64_t scanBytes = bytes.size() - std::min(bytes.size(), headers.offset);
    if (const std::uint64_t perByte = maxJPEGPixelsPerByte(frame.marker);
        perByte > 0 && declaredW * declaredH > perByte * scanBytes)
        return tooLittleData("JPEG", declaredW, declaredH, bytes.size());
    const bool cutBeforeFrame = declaredW == 0 && declaredH == 0 && headers.stop == HeaderWalk::CutShort;
    if (bytes.size() > std::numeric_limits<unsigned long>::max()) return makeError("JPEG data too large");

    auto state = std::make_unique<JPEGReadState>();
    JPEGReadState& s = *state;
    s.bytes = bytes;
    s.maxPixels = options.maxPixels;
    s.cinfo.err = jpeg_std_error(&s.errors.manager);
    s.errors.manager.error_exit = jpegFatal;
    s.errors.manager.emit_message = jpegMessage;
    s.errors.damage = 0;
    s.errors.endOfData = false;
    s.errors.fatal[0] = s.errors.firstDamage[0] = '\0';
    s.progress.progress_monitor = jpegProgress;
    if (setjmp(s.errors.jump)) {
        jpeg_destroy_decompress(&s.cinfo);
        if (cutBeforeFrame) return makeError("truncated JPEG: the data ends before the frame header");
        if (s.errors.endOfData)
            return makeError(std::string("truncated JPEG: the data ends before the picture (") +
                             s.errors.fatal + ")");
        return makeError(std::string("invalid JPEG: ") + s.errors.fatal);
    }
    jpeg_create_decompress(&s.cinfo);
    s.cinfo.progress = &s.progress;
    readJPEG(s);
    const int width = static_cast<int>(s.cinfo.output_width),
              height = static_cast<int>(s.cinfo.output_height);
    const std::uint64_t imageW = s.cinfo.image_width, imageH = s.cinfo.image_height;
    jpeg_destroy_decompress(&s.cinfo);
    if (!s.tooLarge.empty()) return tooLarge(imageW, imageH, options.maxPixels);

    std::string warning;
    if (s.errors.endOfData) {
        // No end marker: the decoder supplied one. A picture that needed no more data is whole (as
        // other decoders show it); one cut off inside a scan has the rest filled in. A progressive
        // file shows what its scans hold (a coarser picture where refinements are missing): shown
        // with a warning. A sequential one would be grey below the cut: refused.
        if (s.progressive) {
            if (s.errors.damage > 0 || s.incompleteProgression)
                warning = "truncated JPEG: the data ends before the last scan; the picture is incomplete";
        } else if (s.errors.damage > 0) {
            return makeError(std::string("truncated JPEG: the data ends before the picture (") +
                             s.errors.firstDamage + ")");
        }
    } else if (s.errors.damage > 0) {
        warning =
            std::string("corrupt data in the JPEG scan; the picture may be damaged (") +
            s.errors.firstDamage +
            (s.errors.damage > 1 ? ", and " + std::to_string(s.errors.damage - 1) + " more warnings)" : ")");
    }
    if (!s.profileWarning.empty()) warning += (warning.empty() ? "" : "; ") + s.profileWarning;

    if (s.conversion) s.conversion->finish();
    Image image(Bitmap::rgba(width, height, std::move(s.pixels)), 1.0,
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
    // The colour of the pixels: an ICC profile (from iCCP, or made from gAMA and cHRM), empty for
    // sRGB; and why a profile in the file was not used.
    std::vector<std::uint8_t> profile;
    std::string profileWarning;
    std::shared_ptr<const SRGBConverter> converter;
    // The compressed picture data (the IDAT chunks) in bytes.
    std::uint64_t pictureBytes = 0;
};

void pngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error && error->empty()) *error = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// libpng drops an ICC profile it finds malformed with only a warning; the photo must say so.
void pngReadWarning(png_structp png, png_const_charp message) {
    auto* state = static_cast<PNGReadState*>(png_get_io_ptr(png));
    if (state && message && std::strncmp(message, "iCCP", 4) == 0 && state->profileWarning.empty())
        state->profileWarning = "its colour profile cannot be read; colours taken as sRGB";
}

// The colour the PNG's chunks give its pixels: iCCP first, then sRGB, then gAMA with cHRM. A
// gamma of about 1/2.2 with sRGB's primaries (or none given) is what sRGB files written by older
// tools say, and is taken as sRGB.
void readPNGColour(png_structp png, png_infop info, PNGReadState& state) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep data = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &data, &length) && data && length > 0) {
        state.profile.assign(data, data + length);
        return;
    }
    if (png_get_valid(png, info, PNG_INFO_sRGB)) return;
    double gamma = 0;
    if (!png_get_gAMA(png, info, &gamma) || gamma <= 0) return;
    double c[8] = {};
    const bool hasChromaticities =
        png_get_cHRM(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) != 0;
    constexpr double kSRGB[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    bool sRGBPrimaries = true;
    for (int i = 0; i < 8 && hasChromaticities; ++i)
        sRGBPrimaries = sRGBPrimaries && std::abs(c[i] - kSRGB[i]) < 0.002;
    if (std::abs(gamma - 1 / 2.2) < 0.005 && sRGBPrimaries) return;
    state.profile = profileFromGammaAndChromaticities(gamma, hasChromaticities ? c : nullptr);
    if (state.profile.empty())
        state.profileWarning = "its gamma and chromaticities make no colour space; colours taken as sRGB";
}

void pngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<PNGReadState*>(png_get_io_ptr(png));
    if (state->bytes.size() - state->offset < length) png_error(png, "the data ends early (truncated file)");
    std::memcpy(out, state->bytes.data() + state->offset, length);
    state->offset += length;
}

constexpr png_alloc_size_t kMaxPNGChunkBytes = 16u << 20;

// Every chunk up to IEND must lie within the data. libpng sizes some buffers by a chunk's declared
// length before reading it, so a few hundred bytes that claim a 2 GB chunk would cost 2 GB. Adds up
// the compressed picture data (the IDAT chunks) on the way.
bool pngChunksFitInData(std::span<const std::uint8_t> png, std::uint64_t& pictureBytes) {
    pictureBytes = 0;
    std::size_t pos = 8;
    while (pos + 12 <= png.size()) {
        const std::size_t length = std::size_t(png[pos]) << 24 | std::size_t(png[pos + 1]) << 16 |
                                   std::size_t(png[pos + 2]) << 8 | png[pos + 3];
        if (length > png.size() - pos - 12) return false;
        if (std::memcmp(png.data() + pos + 4, "IEND", 4) == 0) return true;
        if (std::memcmp(png.data() + pos + 4, "IDAT", 4) == 0) pictureBytes += length;
        pos += 12 + length;
    }
    return false;
}

// Deflate gives at most 1032 bytes for one (a 258-byte match in two one-bit codes); zlib at level
// 9 gives 1028.7 on 96 MB of zeros (measured). A PNG's rows, each with its filter byte, cannot
// come from fewer compressed bytes than that; twice the bound keeps clear of any rounding.
constexpr std::uint64_t kMaxDeflateRatio = 2 * 1032;

Expected<Image> decodePNG(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    PNGReadState state{bytes, 0, {}, {}, {}, {}, {}, {}, 0};
    if (!pngChunksFitInData(bytes, state.pictureBytes))
        return makeError("invalid PNG: the data ends early (truncated file)");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.error, pngError, pngReadWarning);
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
    // Text chunks (XMP among them) are never used, and libpng would hold a text chunk twice over
    // whatever its size: they are passed over as they stream by.
    static const png_byte kTextChunks[] = "tEXt\0zTXt\0iTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (std::uint64_t(width) * std::uint64_t(height) > options.maxPixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return tooLarge(width, height, options.maxPixels);
    }
    // The rows as stored (before interlacing adds filter bytes of its passes): what the picture
    // data must inflate to at the least.
    const std::uint64_t storedRowBytes =
        (std::uint64_t(width) * png_get_channels(png, info) * png_get_bit_depth(png, info) + 7) / 8;
    if (std::uint64_t(height) * (1 + storedRowBytes) > kMaxDeflateRatio * state.pictureBytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        return tooLittleData("PNG", width, height, bytes.size());
    }
    const int colorType = png_get_color_type(png, info);
    const bool grey = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
    readPNGColour(png, info, state);
    if (!state.profile.empty()) {
        // Grey stays grey and 16 bits stay 16 for the conversion, which rounds once at its end.
        SRGBConverter::Format format;
        format.channels = png_get_channels(png, info) + (png_get_valid(png, info, PNG_INFO_tRNS) ? 1 : 0);
        if (colorType == PNG_COLOR_TYPE_PALETTE) format.channels = format.channels == 2 ? 4 : 3;
        format.bitsPerComponent = png_get_bit_depth(png, info) == 16 ? 16 : 8;
        state.converter = SRGBConverter::make(format, state.profile, &state.profileWarning);
        if (state.converter && state.converter->isIdentity()) state.converter.reset();
    }
    png_set_expand(png);  // palette, low-bit grey and tRNS become 8-bit RGB(A) or grey(+alpha)
    if (state.converter) {
        if (png_get_bit_depth(png, info) == 16 && std::endian::native == std::endian::little)
            png_set_swap(png);
    } else {
        png_set_scale_16(png);
        if (grey) png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = state.converter
                                     ? std::size_t(width) * std::size_t(png_get_channels(png, info)) *
                                           std::size_t(png_get_bit_depth(png, info) / 8)
                                     : std::size_t(width) * 4;
    if (png_get_rowbytes(png, info) != rowBytes ||
        (state.converter && (png_get_channels(png, info) != state.converter->format().channels ||
                             png_get_bit_depth(png, info) != state.converter->format().bitsPerComponent)))
        png_error(png, "unsupported pixel layout");

    state.pixels.resize(rowBytes * height);
    state.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) state.rows[y] = state.pixels.data() + std::size_t(y) * rowBytes;
    png_read_image(png, state.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    if (state.converter) {
        std::vector<std::uint8_t> rgba = takePixelBuffer(std::size_t(width) * height * 4);
        state.converter->convertInParallel(state.pixels.data(), rgba.data(), std::size_t(width) * height);
        state.pixels = std::move(rgba);
    }
    Image image(Bitmap::rgba(static_cast<int>(width), static_cast<int>(height), std::move(state.pixels)));
    image.decodeWarning = std::move(state.profileWarning);
    return image;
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

    // APP1 and APP2 go after the JFIF APP0 when there is one (JFIF wants to be first), else after SOI.
    std::size_t at = 2;
    if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) at = 4 + (std::size_t(jpeg[4]) << 8 | jpeg[5]);
    std::vector<std::uint8_t> segments;
    const int exif = exifFromOrientation(image.imageOrientation());
    if (exif != 1) segments = orientationAPP1(exif);
    // The pixels are sRGB: saying so keeps colour-managed viewers from guessing.
    const auto icc = sRGBICCAPP2();
    segments.insert(segments.end(), icc.begin(), icc.end());
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), segments.begin(), segments.end());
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
    // The pixels are sRGB: the 13-byte sRGB chunk says so.
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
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
    // Only the form temporaryName() makes: ".ardeno-", 12 lowercase hex digits, ".tmp". Looser
    // patterns (".<name>.tmp-<digits>", "*.partial") also match files of the user's or of other
    // programs, which the clean-up at start must never touch.
    constexpr std::size_t prefix = sizeof kTemporaryPrefix - 1, suffix = sizeof kTemporarySuffix - 1;
    // An earlier version's library temporary (mkstemp's ".ardeno-save-XXXXXX") carries the marker too.
    if (name.size() == 19 && name.starts_with(".ardeno-save-"))
        return std::all_of(name.begin() + 13, name.end(),
                           [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    if (name.size() != prefix + 12 + suffix) return false;
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
    return std::all_of(name.begin() + prefix, name.end() - suffix,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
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
        // Only a file this user's run of the program could have made.
        if (info.st_uid != ::geteuid()) continue;
        const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
        if (now - modified < maxAge) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

std::string fileNameWithin(const std::string& stem, const std::string& suffix, std::size_t maxBytes) {
    if (stem.size() + suffix.size() <= maxBytes || suffix.size() >= maxBytes) return stem + suffix;
    std::size_t keep = maxBytes - suffix.size();
    // Cut before a character, never inside one: UTF-8 continuation bytes are 10xxxxxx.
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    return stem.substr(0, keep) + suffix;
}

std::size_t fileNameLimit(const std::filesystem::path& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : std::size_t{255};
}

Error imageTooLarge(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels) {
    return tooLarge(width, height, maxPixels);
}

Error tooLittleData(const char* format, std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes) {
    return makeError(std::string("invalid ") + format + ": " + std::to_string(fileBytes) +
                     " bytes are far too few for the " + std::to_string(width) + " x " +
                     std::to_string(height) + " pixels it declares (a damaged or cut-short file)");
}

std::uint64_t decodedPixelLimit(std::uint64_t physicalMemoryBytes) {
    constexpr std::uint64_t kMaxDecodedBytes = 2ull << 30;
    return std::min(physicalMemoryBytes / 4, kMaxDecodedBytes) / 4;
}

std::uint64_t decodedPixelLimit() {
    static const std::uint64_t limit = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
        // Unknown memory: take a small machine's.
        const std::uint64_t memory =
            pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 2ull << 30;
        return decodedPixelLimit(memory);
    }();
    return limit;
}

Expected<void> checkDeclaredSize(std::uint64_t width, std::uint64_t height, const DecodeOptions& options) {
    // Beyond 2^32 a side the product could wrap; no format declares that much.
    if (width > 0xFFFFFFFFull || height > 0xFFFFFFFFull || width * height > options.maxPixels)
        return tooLarge(width, height, options.maxPixels);
    return {};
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
