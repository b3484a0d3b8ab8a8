// Sniffing of the formats the libraries decode, and what every one of their decoders does last.
#include "platform/PhotoDecoders.h"

#include <cstring>
#include <string_view>

namespace ardeno {

namespace {

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

// The brands of the leading ISO-BMFF 'ftyp' box (major first), empty when there is none.
std::vector<std::string_view> bmffBrands(std::span<const std::uint8_t> bytes) {
    std::vector<std::string_view> brands;
    if (bytes.size() < 16 || !startsWith(bytes, "ftyp", 4)) return brands;
    const std::size_t size = std::min<std::size_t>(bigEndian32(bytes.data()), bytes.size());
    if (size < 16) return brands;
    const auto brandAt = [&](std::size_t at) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data() + at), 4);
    };
    brands.push_back(brandAt(8));
    for (std::size_t at = 16; at + 4 <= size && brands.size() < 64; at += 4) brands.push_back(brandAt(at));
    return brands;
}

bool isCR3(std::span<const std::uint8_t> bytes) {
    const auto brands = bmffBrands(bytes);
    return !brands.empty() && brands.front() == "crx ";
}

// Bounds-checked reads of a TIFF file, in its byte order.
class TIFFWalker {
public:
    explicit TIFFWalker(std::span<const std::uint8_t> bytes)
        : bytes_(bytes), bigEndian_(bytes.size() >= 2 && bytes[0] == 'M') {}

    bool u16(std::size_t at, std::uint32_t& out) const {
        if (at > bytes_.size() || bytes_.size() - at < 2) return false;
        const std::uint8_t* p = bytes_.data() + at;
        out = bigEndian_ ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
        return true;
    }
    bool u32(std::size_t at, std::uint32_t& out) const {
        if (at > bytes_.size() || bytes_.size() - at < 4) return false;
        const std::uint8_t* p = bytes_.data() + at;
        out = bigEndian_ ? bigEndian32(p)
                         : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        return true;
    }

    // Whether the directory at `ifd`, the directories chained after it or their sub-directories
    // (one level, as raw files keep the sensor image) describe a raw sensor image.
    bool holdsRawImage(std::uint32_t ifd, int depth = 0) const {
        for (int chained = 0; ifd != 0 && chained < 8; ++chained) {
            std::uint32_t count = 0;
            if (!u16(ifd, count) || count > 1000) return false;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
                std::uint32_t tag = 0, type = 0, n = 0, value = 0;
                if (!u16(entry, tag) || !u16(entry + 2, type) || !u32(entry + 4, n)) return false;
                if (tag == kDNGVersion) return true;
                if (tag == kPhotometric && u16(entry + 8, value) && (value == kCFA || value == kLinearRaw))
                    return true;
                if (tag == kSubIFDs && depth == 0 && n >= 1 && n <= 8) {
                    // One offset is stored in the entry itself, more are stored where it points.
                    std::uint32_t at = 0;
                    if (n > 1 && !u32(entry + 8, at)) return false;
                    for (std::uint32_t k = 0; k < n; ++k) {
                        std::uint32_t sub = 0;
                        if (n == 1 ? !u32(entry + 8, sub) : !u32(std::size_t(at) + 4 * k, sub)) break;
                        if (holdsRawImage(sub, depth + 1)) return true;
                    }
                }
            }
            if (!u32(std::size_t(ifd) + 2 + std::size_t(count) * 12, ifd)) return false;
        }
        return false;
    }

private:
    static constexpr std::uint32_t kPhotometric = 262, kSubIFDs = 330, kDNGVersion = 0xC612;
    static constexpr std::uint32_t kCFA = 32803, kLinearRaw = 34892;
    std::span<const std::uint8_t> bytes_;
    bool bigEndian_;
};

}  // namespace

bool isHEIF(std::span<const std::uint8_t> bytes) {
    if (isCR3(bytes)) return false;
    for (std::string_view brand : bmffBrands(bytes))
        for (std::string_view heif : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"})
            if (brand == heif) return true;
    return false;
}

bool isWebP(std::span<const std::uint8_t> bytes) { return startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8); }

bool isTIFF(std::span<const std::uint8_t> bytes) {
    return startsWith(bytes, std::string_view("II*\0", 4)) || startsWith(bytes, std::string_view("MM\0*", 4));
}

bool isCameraRaw(std::span<const std::uint8_t> bytes) {
    if (startsWith(bytes, "FUJIFILMCCD-RAW") || isCR3(bytes)) return true;
    // Olympus (ORF) and Panasonic (RW2) put their own mark where TIFF's 42 would be.
    for (std::string_view magic : {std::string_view("IIRO", 4), std::string_view("IIRS", 4),
                                   std::string_view("MMOR", 4), std::string_view("IIU\0", 4)})
        if (startsWith(bytes, magic)) return true;
    if (!isTIFF(bytes)) return false;
    if (startsWith(bytes, "CR", 8)) return true;  // Canon CR2
    const TIFFWalker tiff(bytes);
    std::uint32_t ifd0 = 0;
    return tiff.u32(4, ifd0) && tiff.holdsRawImage(ifd0);
}

Expected<Image> finishDecodedPhoto(const DecodedPixels& pixels, std::span<const std::uint8_t> iccProfile,
                                   ImageOrientation orientation, const char* format) {
    std::string warning;
    Bitmap bitmap = convertToSRGB(pixels, iccProfile, &warning);
    if (bitmap.empty()) return makeError(std::string("cannot convert the ") + format + " pixels");
    Image image(std::move(bitmap), 1.0, orientation);
    // An unusable profile leaves the colours as stored: said as the JPEG decoder says it.
    image.decodeWarning = std::move(warning);
    return image;
}

}  // namespace ardeno
